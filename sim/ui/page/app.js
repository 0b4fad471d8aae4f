// SPDX-License-Identifier: MIT
// The PIN pad's page: draws what the simulator publishes on its event stream (the state and
// the trace) and sends the person's keys, cards and menu choices back. The page keeps no PIN:
// a key goes to the simulator and is forgotten; the display shows what the PIN pad shows.
"use strict";

// The page's own texts; the PIN pad's texts stay as the host sent them.
const TEXTS = {
  pt: {
    title: "PIN pad simulado", pinpad: "PIN pad", connecting: "conectando…",
    connected: "conectado", disconnected: "desconectado — tentando de novo",
    operatorPage: "você é o operador", operatorCooperative: "operador simulado",
    operatorPassive: "operador passivo",
    chipReader: "Leitor de chip", contactlessReader: "Sem contato",
    keyCancel: "ANULA", keyClear: "LIMPA", keyEnter: "ENTRA",
    keyboardHint: "Teclado: 0–9, Enter (entra), Backspace (limpa), Esc (anula), F1–F4.",
    cards: "Cartões", magneticCard: "Cartão magnético", swipe: "Passar",
    swipeUnreadable: "Passar tarja ilegível", chipCard: "Cartão com chip", insert: "Inserir",
    insertMute: "Inserir chip mudo", remove: "Retirar", contactlessCard: "Cartão sem contato",
    tap: "Aproximar (chip)", tapStripe: "Aproximar (tarja)", ownCard: "Meu cartão",
    pan: "Número (PAN)", expiry: "Validade (MM/AA)", name: "Nome no cartão",
    ownCardInvalid: "PAN de 12 a 19 dígitos, validade MM/AA e nome de 2 a 26 letras.",
    state: "Estado", host: "Host", waiting: "Aguardando", secureSession: "Sessão segura",
    tables: "Tabelas", acquirer: "Rede", version: "Versão", records: "Registros",
    trace: "Comandos e respostas", traceNotes: "eventos do enlace e do operador",
    clearTrace: "Limpar",
    hostConnected: "conectado", hostAbsent: "nenhum", secureOn: "aberta (AES-128)",
    secureOff: "não", nothing: "nada", noCard: "vazio", cardIn: "cartão", muteCardIn: "chip mudo",
    powered: "energizado", watching: "aguardando cartão", idle: "—",
    tablesNone: "nenhuma (de fábrica)", tablesGeneral: "versão geral", tablesLoading: "carga em curso",
    tablesStale: "desatualizadas",
    waitKinds: { key: "uma tecla", pin: "a senha", event: "um evento", card: "um cartão",
      remove: "retirar o cartão", menu: "uma opção do menu", digits: "dígitos" },
  },
  en: {
    title: "Simulated PIN pad", pinpad: "PIN pad", connecting: "connecting…",
    connected: "connected", disconnected: "disconnected — retrying",
    operatorPage: "you are the operator", operatorCooperative: "simulated operator",
    operatorPassive: "passive operator",
    chipReader: "Chip reader", contactlessReader: "Contactless",
    keyCancel: "CANCEL", keyClear: "CLEAR", keyEnter: "ENTER",
    keyboardHint: "Keyboard: 0–9, Enter, Backspace (clear), Esc (cancel), F1–F4.",
    cards: "Cards", magneticCard: "Magnetic stripe card", swipe: "Swipe",
    swipeUnreadable: "Swipe an unreadable stripe", chipCard: "Chip card", insert: "Insert",
    insertMute: "Insert a mute chip", remove: "Remove", contactlessCard: "Contactless card",
    tap: "Tap (chip)", tapStripe: "Tap (stripe)", ownCard: "My card",
    pan: "Card number (PAN)", expiry: "Expiry (MM/YY)", name: "Name on the card",
    ownCardInvalid: "A PAN of 12 to 19 digits, expiry MM/YY and a name of 2 to 26 letters.",
    state: "State", host: "Host", waiting: "Waiting for", secureSession: "Secure session",
    tables: "Tables", acquirer: "Network", version: "Version", records: "Records",
    trace: "Commands and responses", traceNotes: "link and operator events",
    clearTrace: "Clear",
    hostConnected: "connected", hostAbsent: "none", secureOn: "open (AES-128)",
    secureOff: "no", nothing: "nothing", noCard: "empty", cardIn: "card", muteCardIn: "mute chip",
    powered: "powered", watching: "waiting for a card", idle: "—",
    tablesNone: "none (as from the factory)", tablesGeneral: "general version",
    tablesLoading: "load in progress", tablesStale: "stale",
    waitKinds: { key: "a key", pin: "the PIN", event: "an event", card: "a card",
      remove: "the card's removal", menu: "a menu option", digits: "digits" },
  },
};

const KEYBOARD = { Enter: "ENTER", NumpadEnter: "ENTER", Backspace: "CLEAR", Delete: "CLEAR",
  Escape: "CANCEL", F1: "F1", F2: "F2", F3: "F3", F4: "F4" };
const TRACE_KEPT = 500;

const page = { id: 0, state: null, language: "pt" };

function $(selector) { return document.querySelector(selector); }
function text(key) { return TEXTS[page.language][key]; }

function chooseLanguage(language) {
  page.language = TEXTS[language] ? language : "en";
  try { localStorage.setItem("pinpad-language", page.language); } catch (e) { /* private mode */ }
  document.documentElement.lang = page.language === "pt" ? "pt-BR" : "en";
  for (const element of document.querySelectorAll("[data-i18n]"))
    element.textContent = text(element.dataset.i18n);
  for (const button of document.querySelectorAll("[data-lang]"))
    button.setAttribute("aria-pressed", String(button.dataset.lang === page.language));
  showConnection(document.body.dataset.connection);
  if (page.state) draw(page.state);
}

function initialLanguage() {
  let saved = null;
  try { saved = localStorage.getItem("pinpad-language"); } catch (e) { /* private mode */ }
  if (saved) return saved;
  return (navigator.language || "").toLowerCase().startsWith("pt") ? "pt" : "en";
}

function send(request) {
  return fetch("/api/action", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(request),
  }).catch(() => showConnection("closed"));
}

function pressKey(key) {
  const button = document.querySelector(`[data-key="${key}"]`);
  if (button) {
    button.classList.add("pressed");
    setTimeout(() => button.classList.remove("pressed"), 120);
  }
  send({ action: "key", key });
}

// ---- Drawing what the simulator publishes ----

function draw(state) {
  page.state = state;
  document.body.dataset.operator = state.operator;
  document.body.dataset.waiting = state.waiting;
  document.documentElement.style.setProperty("--columns", state.columns);
  $("#model").textContent = state.model;
  $("#profile").textContent = state.profile;
  const operatorTexts = { page: "operatorPage", cooperative: "operatorCooperative",
    passive: "operatorPassive" };
  $("#operator").textContent = text(operatorTexts[state.operator]);

  const display = $("#display");
  display.replaceChildren(...state.display.map((row) => {
    const line = document.createElement("div");
    line.className = "row";
    line.textContent = row;
    return line;
  }));

  const menu = $("#menu");
  menu.hidden = state.waiting !== "menu";
  menu.replaceChildren(...(state.waiting === "menu" ? state.menu : []).map((option, index) => {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.option = String(index + 1);
    const number = document.createElement("span");
    number.className = "option-number";
    number.textContent = String(index + 1);
    const label = document.createElement("span");
    label.className = "option-text";
    label.textContent = option;
    button.append(number, label);
    button.addEventListener("click", () => send({ action: "menu", choice: index + 1 }));
    return button;
  }));

  const chip = state.chip;
  $("#chip-slot").dataset.inserted = String(chip.inserted);
  $("#chip-state").textContent = !chip.inserted ? text("noCard")
    : `${text(chip.mute ? "muteCardIn" : "cardIn")} ${chip.pan}${chip.powered ? ", " + text("powered") : ""}`;
  $("#ctls").hidden = !state.contactless;
  $("#ctls").dataset.watch = String(state.watch.tap);
  $("#ctls-state").textContent = state.watch.tap ? text("watching") : text("idle");
  $("#keypad").classList.toggle("awaited", state.watch.keys);
  for (const group of document.querySelectorAll(".card-group[data-reader]")) {
    const reader = group.dataset.reader;
    const awaited = reader === "chip" ? state.watch.insert || state.watch.remove : state.watch[reader];
    group.classList.toggle("awaited", Boolean(awaited));
  }
  for (const button of document.querySelectorAll('[data-card-action="tap"], [data-own-card="tap"]'))
    button.disabled = !state.contactless;

  $("#state-host").textContent = text(state.host ? "hostConnected" : "hostAbsent");
  $("#state-waiting").textContent = state.waiting
    ? `${state.command}: ${text("waitKinds")[state.waiting]}` : text("nothing");
  $("#state-secure").textContent = text(state.secure ? "secureOn" : "secureOff");
  drawTables(state.tables);
}

function drawTables(tables) {
  const parts = [];
  if (!tables.acquirers.length) parts.push(text("tablesNone"));
  else parts.push(`${text("tablesGeneral")} ${tables.general}`);
  if (tables.loading) parts.push(text("tablesLoading"));
  if (tables.stale) parts.push(text("tablesStale"));
  $("#state-tables").textContent = parts.join("; ");
  const table = $("#acquirers");
  table.hidden = !tables.acquirers.length;
  table.tBodies[0].replaceChildren(...tables.acquirers.map((acquirer) => {
    const row = document.createElement("tr");
    for (const value of [acquirer.index, acquirer.version, acquirer.records]) {
      const cell = document.createElement("td");
      cell.textContent = String(value);
      row.append(cell);
    }
    return row;
  }));
}

function addTraceLine(line) {
  const list = $("#trace");
  const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  const item = document.createElement("li");
  item.className = line.k;
  const time = document.createElement("time");
  time.textContent = line.t;
  item.append(time, document.createTextNode(line.x));
  list.append(item);
  while (list.children.length > TRACE_KEPT) list.firstElementChild.remove();
  if (atEnd) list.scrollTop = list.scrollHeight;
}

function showConnection(connection) {
  document.body.dataset.connection = connection;
  const key = { open: "connected", closed: "disconnected" }[connection] || "connecting";
  $("#connection").textContent = text(key);
}

// ---- The live link: Server-Sent Events in, fetch out ----

function connect() {
  const events = new EventSource("/events");
  events.addEventListener("open", () => showConnection("open"));
  events.addEventListener("error", () => showConnection("closed"));
  events.addEventListener("hello", (event) => { page.id = JSON.parse(event.data).page; });
  events.addEventListener("state", (event) => draw(JSON.parse(event.data)));
  events.addEventListener("trace", (event) => addTraceLine(JSON.parse(event.data)));
  // Leaving: the simulator's own operator takes over at once instead of when the stream breaks.
  window.addEventListener("pagehide", () => {
    if (page.id) navigator.sendBeacon(`/api/leave?page=${page.id}`);
    events.close();
  });
  // A page brought back from the browser's history cache opens a stream of its own again.
  window.addEventListener("pageshow", (event) => { if (event.persisted) location.reload(); });
}

// ---- The person's input ----

function ownCard() {
  const pan = $("#own-pan").value.replace(/\D/g, "");
  const expiry = $("#own-expiry").value.replace(/\D/g, "");
  const name = $("#own-name").value.trim().toUpperCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  const valid = /^\d{12,19}$/.test(pan) && /^(0[1-9]|1[0-2])\d\d$/.test(expiry)
    && /^[A-Z0-9 /.-]{2,26}$/.test(name);
  $("#own-card-error").hidden = valid;
  // MM/YY on the card, YYMM on the tracks.
  return valid ? { pan, expiry: expiry.slice(2) + expiry.slice(0, 2), name } : null;
}

function wireInput() {
  for (const button of document.querySelectorAll("[data-key]"))
    button.addEventListener("click", () => pressKey(button.dataset.key));
  for (const button of document.querySelectorAll("[data-card-action]"))
    button.addEventListener("click", () =>
      send({ action: button.dataset.cardAction, variant: button.dataset.variant }));
  for (const button of document.querySelectorAll("[data-own-card]"))
    button.addEventListener("click", () => {
      const card = ownCard();
      if (card) send({ action: button.dataset.ownCard, variant: "", card });
    });
  for (const button of document.querySelectorAll("[data-lang]"))
    button.addEventListener("click", () => chooseLanguage(button.dataset.lang));
  $("#trace-clear").addEventListener("click", () => $("#trace").replaceChildren());
  $("#trace-notes").addEventListener("change", (event) => {
    $("#trace").dataset.notes = String(event.target.checked);
  });
  document.addEventListener("keydown", (event) => {
    if (event.target.closest("input, textarea, select") || event.altKey || event.ctrlKey || event.metaKey)
      return;
    const key = /^[0-9]$/.test(event.key) ? event.key : KEYBOARD[event.key];
    if (!key) return;
    event.preventDefault();
    pressKey(key);
  });
}

wireInput();
chooseLanguage(initialLanguage());
connect();
