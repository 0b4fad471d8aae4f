// SPDX-License-Identifier: MIT
// The binding against pinpad-sim on a pseudo-terminal (or a loopback port), on the profile
// that BRAVIK_PROFILE names ("classic" or "abecs2"): opens, fields as sent, parsed answers,
// the waits with their messages, cancellation, Busy, close during a wait, the event loop
// during a wait, and a whole sale.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { test } = require('node:test');

const bravik = require('..');
const { simulator } = require('../lib/testing');

const PROFILE = process.env.BRAVIK_PROFILE ?? 'abecs2';
const PARITY = JSON.parse(fs.readFileSync(process.env.BRAVIK_PARITY_CASES
  ?? path.join(__dirname, '..', '..', 'parity_cases.json'), 'utf8'));
const PAN = '4761739001010010';
const TRACK1 = 'B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000';
const TRACK2 = '4761739001010010=30122011143804400000';
const WORKING_KEY = 'A5'.repeat(16);
const ATR = '3B6500002063CB6A00';

/** Runs `body(sim)` with a simulator of the run's profile; closes what it left open. */
async function withSim(options, body) {
  const sim = await simulator({ profile: PROFILE, ...options });
  const opened = [];
  sim.open = async (openOptions = {}) => {
    const pinpad = await bravik.Pinpad.open(sim.port, { key: sim.key, ...openOptions });
    opened.push(pinpad);
    return pinpad;
  };
  try {
    return await body(sim);
  } finally {
    for (const pinpad of opened) await pinpad.close().catch(() => {});
    await sim.stop();
  }
}

/** Resolves once the simulator's trace holds `text` (a command received). */
async function waitFor(sim, text) {
  const deadline = Date.now() + 5000;
  while (!sim.trace().includes(text)) {
    if (Date.now() > deadline) throw new Error(`the simulator never received ${text}`);
    await sleep(10);
  }
}

function expectedPinBlock(method, slot, pan, pin) {
  const request = `${method}:${String(slot).padStart(2, '0')}:${WORKING_KEY}:${pan}:${pin}`;
  return execFileSync(process.env.PINPAD_SIM, ['--calc-pinblock', request], { encoding: 'utf8' }).trim();
}

const isError = (type, name) => (error) => {
  assert.ok(error instanceof type, `${error}`);
  if (name !== undefined) assert.equal(error.name, name);
  return true;
};

test('a plain open reads the identity and close shows its message', () => withSim({}, async (sim) => {
  const pinpad = await bravik.Pinpad.open(sim.port);
  assert.equal(pinpad.secure, false);
  const info = await pinpad.info();
  assert.equal(info.manufacturer, 'BRAVIK SIMULADOR');
  assert.match(info.serialNumber, /^SIM\d+$/);
  await pinpad.close('ATE LOGO');
  assert.equal(pinpad.isOpen, false);
  assert.match(sim.trace(), /CLO \[32\]"ATE LOGO {24}"/);
  await pinpad.close();
  await assert.rejects(pinpad.info(), (error) => error instanceof bravik.LibraryError
    && error.name === 'PP_ERR_NOTOPEN' && error.function === 'PP_GetInfo');
}));

test('a secure open enciphers where the PIN pad takes a key', () => withSim({}, async (sim) => {
  const pinpad = await sim.open();
  assert.equal(pinpad.secure, PROFILE === 'abecs2');
  await pinpad.display('SEGURO');
  assert.equal(sim.trace().includes('[enciphered]'), PROFILE === 'abecs2');
}));

for (const tcp of [false, true]) {
  test(`a port number is read from the session's own settings (${tcp ? 'TCP' : 'serial'})`, () => withSim({ tcp }, async (sim) => {
    const pinpad = await bravik.Pinpad.open(sim.portNumber, { settings: sim.settings });
    assert.equal((await pinpad.info()).manufacturer, 'BRAVIK SIMULADOR');
    await pinpad.close();
  }));
}

test('a port without a device is the library\'s error, and leaves no session', async () => {
  await assert.rejects(bravik.Pinpad.open('/dev/bravik-no-such-device'),
    (error) => error instanceof bravik.LibraryError && error.name === 'PP_ERR_PORTOPEN'
      && error.source === 'library');
});

test('display sends the 32 characters of the screen; a text it cannot show sends nothing', () => withSim({}, async (sim) => {
  const pinpad = await sim.open();
  for (const { text, screen } of PARITY.display.cases) {
    if (screen === null) {
      await assert.rejects(pinpad.display(text), RangeError, text);
    } else {
      await pinpad.display(text);
      assert.ok(sim.trace().trimEnd().split('\n').some((line) => line.endsWith(`DSP [32]"${screen}"`)), text);
    }
  }
  assert.equal((sim.trace().match(/RX (?:\[enciphered\] )?DSP/g) ?? []).length,
    PARITY.display.cases.filter((c) => c.screen !== null).length);
}));

test("a card read is parsed and the PIN pad's messages reach the handler", () => withSim({ options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  const messages = [];
  const card = await pinpad.readCard(1500, { contactless: false, onMessage: (text) => messages.push(text) });
  const found = /TX (?:\[enciphered\] )?NTM status 000[^[]*\[32\]"(.{32})"/.exec(sim.trace());
  assert.ok(found);
  assert.equal(messages[0], `${found[1].slice(0, 16).trimEnd()}\n${found[1].slice(16).trimEnd()}`);
  assert.equal(card.cardType, bravik.CardType.CHIP);
  assert.deepEqual([card.pan, card.expiry, card.cardholderName, card.applicationLabel, card.serviceCode],
    [PAN, '301231', 'SIMULADOR/CARTAO', 'CREDITO SIMULADO', '201']);
  assert.equal(card.tracks.track2, TRACK2);
  assert.match(sim.trace(), /GCR \[\d+\]"0099000000001500/);
}));

test('the event loop runs while a card read waits', () => withSim({ scenario: ['400 insert'], options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  const order = [];
  let ticks = 0;
  const ticker = setInterval(() => { ticks += 1; }, 10);
  setTimeout(() => order.push('timer'), 100);
  const card = await pinpad.readCard(100, { contactless: false });
  order.push('card');
  clearInterval(ticker);
  assert.equal(card.pan, PAN);
  assert.deepEqual(order, ['timer', 'card']);
  // A loop blocked by the wait would run it once at most, after the card.
  assert.ok(ticks >= 5, `the interval ran ${ticks} times in a wait of 400 ms`);
}));

const CARD_TYPES = [
  { scenario: '100 swipe 12', type: 'MAGNETIC_STRIPE', tracks: [TRACK1, TRACK2, ''] },
  { scenario: '@0 insert', type: 'CHIP' },
  { scenario: '100 tap stripe', type: 'CONTACTLESS_MAGNETIC_STRIPE' },
  { scenario: '100 tap', type: 'CONTACTLESS_CHIP' },
];
for (const { scenario, type, tracks } of CARD_TYPES) {
  test(`a card read as ${type} (${scenario})`, () => withSim({ scenario: [scenario], contactless: true, options: ['--preload-tables'] }, async (sim) => {
    const pinpad = await sim.open();
    const card = await pinpad.readCard(100, { contactless: true });
    assert.equal(card.cardType, bravik.CardType[type]);
    assert.equal(card.pan, PAN);
    if (tracks) assert.deepEqual([card.tracks.track1, card.tracks.track2, card.tracks.track3], tracks);
  }));
}

test('a PIN entry gives the pin block', () => withSim({ scenario: ['100 pin 2580'] }, async (sim) => {
  const pinpad = await sim.open();
  const entry = await pinpad.getPin(PAN, { keyIndex: 12, workingKey: WORKING_KEY, message: 'SENHA:' });
  assert.equal(entry.pinBlock, expectedPinBlock(1, 12, PAN, '2580'));
  assert.equal(entry.ksn.length, 20);
}));

test("the person's CANCEL is the PIN pad's status", () => withSim({ scenario: ['100 key CANCEL'] }, async (sim) => {
  const pinpad = await sim.open();
  await assert.rejects(pinpad.getPin(PAN, { keyIndex: 12, workingKey: WORKING_KEY }), (error) =>
    error instanceof bravik.PinpadError && error.code === 13 && error.name === 'CANCEL'
    && error.source === 'pinpad' && error.err === false);
  await pinpad.display('SEGUE ABERTO');
}));

for (const key of ['ENTER', 'F2', 'CLEAR', 'CANCEL']) {
  test(`read key returns ${key}`, () => withSim({ scenario: [`50 key ${key}`] }, async (sim) => {
    const pinpad = await sim.open();
    assert.equal(await pinpad.readKey(), bravik.Key[key]);
  }));
}

const EVENTS = [
  { scenario: ['50 key F2'], watch: { magnetic: false, chip: false }, kind: 'KEY',
    check: (event) => assert.equal(event.key, bravik.Key.F2) },
  { scenario: ['50 swipe'], watch: { keys: false, chip: false }, kind: 'MAGNETIC',
    check: (event) => assert.equal(event.tracks.track2, TRACK2) },
  { scenario: ['50 insert'], watch: { keys: false, magnetic: false }, kind: 'CHIP_PRESENT' },
  { scenario: ['@0 insert', '50 remove'], watch: { keys: false, magnetic: false, chip: 'removal' },
    kind: 'CHIP_ABSENT' },
  { scenario: ['50 tap'], watch: { keys: false, magnetic: false, chip: false, contactless: true },
    kind: 'CONTACTLESS_DETECTED' },
];
for (const { scenario, watch, kind, check } of EVENTS) {
  test(`check event reports ${kind}`, () => withSim({ scenario, contactless: true }, async (sim) => {
    const pinpad = await sim.open();
    const event = await pinpad.checkEvent(watch);
    assert.equal(event.kind, kind);
    assert.equal(event.kind, bravik.EventKind[kind]);
    check?.(event);
  }));
}

test('a whole sale: identity, display, card, PIN, chip steps, removal', () => withSim({ scenario: ['@0 insert', '300 pin 1234'], options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open({ closeMessage: 'OBRIGADO' });
  assert.equal((await pinpad.info()).manufacturer, 'BRAVIK SIMULADOR');
  await pinpad.display('VALOR R$ 25,90\nINSIRA O CARTÃO');
  const card = await pinpad.readCard(2590, { contactless: false });
  assert.equal(card.cardType, bravik.CardType.CHIP);
  const entry = await pinpad.getPin(card.pan, { keyIndex: 12, workingKey: WORKING_KEY });
  assert.equal(entry.pinBlock, expectedPinBlock(1, 12, PAN, '1234'));
  assert.equal(await pinpad.chipDirect(1), ATR);
  const result = await pinpad.goOnChip('0'.repeat(83), '', '9F02', '9F279F26');
  assert.equal(result.head[0], '2');
  assert.ok(result.dataC.startsWith('9F2701809F2608'));
  const finish = await pinpad.finishChip('0000', '8A023030', '', '');
  assert.deepEqual([finish.decision, finish.dataA, finish.dataK, finish.dataD], ['0', '9F270140', '', '']);
  await pinpad.removeCard();
  await pinpad.close();
  const trace = sim.trace();
  assert.match(trace, /GCR \[\d+\]"0099000000002590/);
  assert.ok(trace.includes(`GOC [86]"${'0'.repeat(83)}000" [7]"0029F02" [11]"0049F279F26"`));
  assert.ok(trace.includes('FNC [18]"00000048A023030000" [3]"000"'));
  assert.match(trace, /CLO \[32\]"OBRIGADO {24}"/);
}));

test('numbers are integers: other types are a TypeError, out of range a RangeError, nothing sent', () => withSim({ options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  for (const amount of PARITY.amounts.other_types) {
    await assert.rejects(pinpad.readCard(amount), TypeError, String(amount));
  }
  for (const { amount, field } of PARITY.amounts.cases.filter((c) => c.field === null)) {
    await assert.rejects(pinpad.readCard(amount), RangeError, String(amount));
  }
  await assert.rejects(pinpad.networkInfo(1.5), TypeError);
  await assert.rejects(pinpad.tableVersion(true), TypeError);
  await assert.rejects(pinpad.getPin(PAN, { keyIndex: '12', workingKey: WORKING_KEY }), TypeError);
  await assert.rejects(pinpad.getPin(PAN, { keyIndex: 12, workingKey: 'A5' }), RangeError);
  assert.ok(!/ GCR | GTS | GPN | GIN /.test(sim.trace()));
  const card = await pinpad.readCard(123456789012n, { contactless: false });
  assert.equal(card.pan, PAN);
  assert.match(sim.trace(), /GCR \[\d+\]"0099123456789012/);
}));

test('an ERR answer is the PIN pad\'s status', () => withSim({ options: ['--err', 'DSP:40'] }, async (sim) => {
  const pinpad = await sim.open();
  await assert.rejects(pinpad.display('OLA'), (error) => error instanceof bravik.PinpadError
    && error.code === 40 && error.result === 1040 && error.err === true && error.source === 'pinpad'
    && error.name === 'INTERR' && error.meaning === 'PIN pad internal error');
}));

test('an abort of the signal ends the wait, the PIN pad drops the command, the session goes on', () => withSim({ operator: 'passive' }, async (sim) => {
  const pinpad = await sim.open();
  const controller = new AbortController();
  const reading = pinpad.readKey({ signal: controller.signal });
  await waitFor(sim, 'GKY');
  const reason = new Error('the cashier gave up');
  const started = Date.now();
  controller.abort(reason);
  await assert.rejects(reading, (error) => error instanceof bravik.Cancelled && error.source === 'host'
    && error.code === -1 && error.name === 'CANCELLED' && error.cause === reason);
  assert.ok(Date.now() - started < 1000);
  assert.match(sim.trace(), /GKY aborted/);
  await pinpad.display('SEGUE');
  assert.match(sim.trace(), /DSP \[32\]"SEGUE/);
}));

test('an already aborted signal ends the call before anything is sent', () => withSim({}, async (sim) => {
  const pinpad = await sim.open();
  const waits = [
    (signal) => pinpad.readKey({ signal }),
    (signal) => pinpad.readCard(100, { signal }),
    (signal) => pinpad.getPin(PAN, { keyIndex: 12, workingKey: WORKING_KEY, signal }),
    (signal) => pinpad.checkEvent({ signal }),
    (signal) => pinpad.removeCard('TIRE', { signal }),
    (signal) => pinpad.execute('MNU', {}, { signal }),
  ];
  const before = sim.trace();
  for (const wait of waits) {
    await assert.rejects(wait(AbortSignal.abort()), bravik.Cancelled);
  }
  assert.equal(sim.trace(), before);
  await assert.rejects(pinpad.readKey({ signal: {} }), TypeError);
}));

test('an abort before the wait begins ends the call before its command', () => withSim({ options: ['--late', 'GTS:800'] }, async (sim) => {
  const pinpad = await sim.open();
  const controller = new AbortController();
  const reading = pinpad.readCard(100, { signal: controller.signal });
  await waitFor(sim, 'GTS');
  controller.abort();
  await assert.rejects(reading, bravik.Cancelled);
  assert.ok(!sim.trace().includes(' GCR '));
  assert.equal(pinpad.cancel(), false);
  await pinpad.display('SEGUE');
}));

test('cancel() ends the wait in progress', () => withSim({ operator: 'passive' }, async (sim) => {
  const pinpad = await sim.open();
  assert.equal(pinpad.cancel(), false);
  const reading = pinpad.readKey();
  await waitFor(sim, 'GKY');
  assert.equal(pinpad.cancel(), true);
  await assert.rejects(reading, bravik.Cancelled);
  assert.equal(await pinpad.tableVersion().then(() => 'answered'), 'answered');
}));

test('a call while another waits is Busy at once and sends nothing', () => withSim({ operator: 'passive' }, async (sim) => {
  const pinpad = await sim.open();
  const reading = pinpad.readKey();
  const calls = [() => pinpad.display('OUTRA'), () => pinpad.info(), () => pinpad.readCard(100),
    () => pinpad.abort(), () => pinpad.execute('GIX')];
  for (const call of calls) {
    await assert.rejects(call(), (error) => error instanceof bravik.Busy && error.code === 17
      && error.name === 'PP_ERR_BUSY' && error.source === 'library');
  }
  await waitFor(sim, 'GKY');
  await assert.rejects(pinpad.display('OUTRA'), bravik.Busy);
  assert.ok(pinpad.cancel());
  await assert.rejects(reading, bravik.Cancelled);
  assert.ok(!sim.trace().includes('OUTRA'));
  await pinpad.display('AGORA SIM');
}));

test('a message handler that calls the Pinpad is Busy; one that throws leaves nothing pending', () => withSim({ options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  const refused = [];
  await pinpad.readCard(100, { contactless: false, onMessage: () => {
    refused.push(pinpad.display('DE DENTRO').catch((error) => error));
  } });
  assert.ok(refused.length > 0);
  for (const error of await Promise.all(refused)) assert.ok(error instanceof bravik.Busy);
  assert.ok(!sim.trace().includes('DE DENTRO'));
}));

test('a message handler that throws ends the wait with its error and leaves nothing pending', () => withSim({ operator: 'passive', options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  const failure = new Error("the host's screen is gone");
  await assert.rejects(pinpad.readCard(100, { onMessage: () => { throw failure; } }),
    (error) => error === failure);
  assert.match(sim.trace(), /GCR aborted/);
  await pinpad.display('SEGUE');
}));

test('close during a wait ends the wait and the session', () => withSim({ operator: 'passive', options: ['--preload-tables'] }, async (sim) => {
  const pinpad = await sim.open();
  const reading = pinpad.readCard(100);
  await waitFor(sim, 'GCR');
  const closing = pinpad.close('FECHADO');
  await assert.rejects(reading, (error) => error instanceof bravik.LibraryError && error.name === 'PP_ERR_CLOSED');
  await closing;
  assert.equal(pinpad.isOpen, false);
  const trace = sim.trace();
  assert.ok(trace.lastIndexOf('RX CAN') > trace.indexOf(' GCR '));
  assert.ok(trace.indexOf('CLO [32]"FECHADO') > trace.lastIndexOf('RX CAN'), trace);
  const again = await sim.open();
  await again.display('DE NOVO');
}));

test('await using closes the Pinpad at the end of its block', () => withSim({}, async (sim) => {
  const pinpad = await bravik.Pinpad.open(sim.port, { closeMessage: 'FIM DO BLOCO' });
  assert.equal(typeof pinpad[Symbol.asyncDispose], 'function');
  await pinpad[Symbol.asyncDispose]();
  assert.equal(pinpad.isOpen, false);
  assert.match(sim.trace(), /CLO \[32\]"FIM DO BLOCO/);
}));

test('two Pinpads on two PIN pads wait at once, each on its own session', () => withSim({ scenario: ['300 key F1'] }, async (first) => {
  await withSim({ scenario: ['100 key F4'] }, async (second) => {
    const [one, two] = await Promise.all([first.open(), second.open()]);
    const started = Date.now();
    assert.deepEqual(await Promise.all([one.readKey(), two.readKey()]), [bravik.Key.F1, bravik.Key.F4]);
    assert.ok(Date.now() - started < 1500);
  });
}));

test('table loads send as many records per command as fit, and a card read loads them when out of date', () => withSim({}, async (sim) => {
  const record = (network, index) => `284${`1${String(network).padStart(2, '0')}${String(index).padStart(2, '0')}07${'A0000000041010'.padEnd(32, '0')}01${'CREDITO'.padEnd(16)}`.padEnd(281, '0')}`;
  const records = [[1, 1], [2, 2], [2, 3], [2, 4], [2, 5]].map(([n, i]) => record(n, i));
  const pinpad = await sim.open();
  await assert.rejects(pinpad.loadTables(['1010112345'], { version: '0000000200' }), RangeError);
  assert.ok(!sim.trace().includes('TLI'));
  await pinpad.loadTables(records, { version: '0000000200' });
  assert.equal(await pinpad.tableVersion(), '0000000200');
  assert.deepEqual([...sim.trace().matchAll(/TLR \[\d+\]"(\d\d)/g)].map((m) => m[1]), ['03', '02']);
  await assert.rejects(pinpad.readCard(100, { tableVersion: '0000000900' }),
    (error) => error instanceof bravik.PinpadError && error.name === 'TABVERDIF');
  const card = await pinpad.readCard(100, { tableVersion: '0000000300',
    tables: { version: '0000000300', records: records.slice(0, 2) } });
  assert.equal(card.pan, PAN);
  assert.equal(await pinpad.tableVersion(), '0000000300');
}));

test('blocking commands: encipherment, key serial number, generic command', () => withSim({}, async (sim) => {
  const pinpad = await sim.open();
  assert.match(await pinpad.encryptBuffer('0123456789ABCDEF', { keyIndex: 12, workingKey: WORKING_KEY }), /^[0-9A-F]{16}$/);
  assert.equal(await pinpad.genericCommand('ECO DE TESTE'), 'ECO DE TESTE');
  assert.ok(sim.trace().includes('GEN [17]"00012ECO DE TESTE"'));
  await assert.rejects(pinpad.goOnChip('0'.repeat(83)), (error) => error instanceof bravik.PinpadError && error.name === 'NOCARD');
  await assert.rejects(pinpad.goOnChip('0'.repeat(82)), RangeError);
  await assert.rejects(pinpad.chipDirect(2, 'ABC'), RangeError);
}));

if (PROFILE === 'abecs2') {
  test('execute: GIX answers its records, MNU waits for the choice, a status equal to a library code is the PIN pad\'s', () => withSim({}, async (sim) => {
    const pinpad = await sim.open();
    const all = await pinpad.execute('GIX');
    assert.ok(all.records.length > 1);
    assert.ok(all.records.every(([identifier, value]) => Number.isInteger(identifier) && Buffer.isBuffer(value)));
    const some = await pinpad.execute('GIX', { 0x0001: Buffer.from('80018007', 'hex') });
    assert.equal(some.text(0x8001), 'SIM200000001');
    assert.ok(sim.trace().includes('GIX {0x0001 len 4'));
    const messages = [];
    const menu = await pinpad.execute('mnu', new Map([[27, 'Escolha\na Opção: 03'], [32, ['CRÉDITO', 'DÉBITO', 'VOUCHER']]]),
      { onMessage: (text) => messages.push(text) });
    assert.equal(menu.text(0x804D), '03');
    assert.ok(messages.length > 0);
    const trace = sim.trace();
    assert.ok(trace.includes('{0x001B len 19 "Escolha\\x0Da Opcao: 03"}'));
    assert.ok(trace.includes('{0x0020 len 7 "CREDITO"} {0x0020 len 6 "DEBITO"} {0x0020 len 7 "VOUCHER"}'));
    await assert.rejects(pinpad.execute('TLE'), (error) => error instanceof bravik.PinpadError
      && error.code === 10 && error.name === 'INVCALL' && error.err === false);
    await assert.rejects(pinpad.execute('GIX', { 70000: 'X' }), RangeError);
    await assert.rejects(pinpad.execute('GIX', { 1: 7 }), TypeError);
    await pinpad.display('SEGUE ABERTO');
  }));
} else {
  test('an ABECS 2 command on a classic PIN pad is refused by it', () => withSim({}, async (sim) => {
    const pinpad = await sim.open();
    await assert.rejects(pinpad.execute('GIX'), (error) => error instanceof bravik.PinpadError);
    await pinpad.display('SEGUE ABERTO');
  }));
}

test('stray bytes reach the debug callback, which cannot call the Pinpad', () => withSim({ options: ['--stray-bytes', '41FF'] }, async (sim) => {
  const pinpad = await sim.open();
  const received = [];
  const refused = [];
  await pinpad.setDebugCallback((value) => {
    received.push(value);
    refused.push(pinpad.display('DE DENTRO').catch((error) => error));
  });
  await pinpad.display('OLA');
  assert.deepEqual(received.slice(-2), [0x41, 0xFF]);
  for (const error of await Promise.all(refused)) assert.ok(error instanceof bravik.Busy);
  await pinpad.setDebugCallback(null);
  received.length = 0;
  await pinpad.display('OLA');
  assert.deepEqual(received, []);
  assert.ok(!sim.trace().includes('DE DENTRO'));
}));

for (const tcp of [false, true]) {
  test(`the example takes every step (${tcp ? 'TCP' : 'pseudo-terminal'})`, () => withSim({ tcp, options: ['--preload-tables'] }, async (sim) => {
    const { execFile } = require('node:child_process');
    const example = path.join(__dirname, '..', 'example', 'host_example.js');
    // The example requires the package by its name, as an integrator's program does.
    const modules = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'bravik-example-'));
    fs.symlinkSync(path.join(__dirname, '..'), path.join(modules, 'bravik'));
    const nodePath = [modules, process.env.NODE_PATH].filter(Boolean).join(path.delimiter);
    try {
      const { code, stdout } = await new Promise((resolve) => {
        execFile(process.execPath, [example, sim.port], { env: { ...process.env, NODE_PATH: nodePath }, timeout: 60000 },
          (error, out, err) => resolve({ code: error ? error.code : 0, stdout: out + err }));
      });
      assert.equal(code, 0, stdout);
      assert.match(stdout, /all steps worked\n$/);
      assert.ok(stdout.includes('PIN block') && stdout.includes('PAN 4761739001010010'), stdout);
      assert.equal(stdout.includes('parameter 0x8001   SIM200000001'), PROFILE === 'abecs2');
      const trace = sim.trace();
      for (const command of ['GIN', 'DSP', 'GPN', 'GCR', 'RMC', 'CLO']) {
        assert.ok(trace.includes(` ${command} `) || trace.includes(` ${command} [`), command);
      }
    } finally {
      fs.rmSync(modules, { recursive: true, force: true });
    }
  }));
}
