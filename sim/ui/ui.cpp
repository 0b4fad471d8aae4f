// SPDX-License-Identifier: MIT
// The simulator's side of the page: the PIN pad's state as the page draws it (JSON), the page's
// requests turned into the operator's actions, and the trace passed on without PIN data.
#include "ui.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "../device.h"
#include "../operator.h"
#include "../text.h"
#include "../trace.h"
#include "../transport.h"
#include "http_server.h"
#include "page_link.h"

namespace sim {
namespace ui {
namespace {

using nlohmann::json;

// Shared by UiStart, UiServe, UiPublish and UiStop. link and server exist only between a
// successful UiStart and UiStop, and each function checks one of them before it uses them.
struct Ui {
  const Config* config = nullptr;
  std::unique_ptr<PageLink> link;
  std::unique_ptr<HttpServer> server;
  // Counts kArrived minus kLeft requests seen by UiServe. The operator is told a page is present
  // while it is above zero.
  int pagesOpen = 0;
};

Ui ui;

// The names the page uses for what a command waits for.
const struct {
  // kEvent and kCex both map to "event", so the page does not tell them apart. A kind missing from
  // this table leaves "waiting" empty.
  WaitKind kind;
  const char* name;
} kWaitNames[] = {{WaitKind::kKey, "key"},     {WaitKind::kPin, "pin"},
                  {WaitKind::kEvent, "event"}, {WaitKind::kCex, "event"},
                  {WaitKind::kCard, "card"},   {WaitKind::kRemove, "remove"},
                  {WaitKind::kMenu, "menu"},   {WaitKind::kDigits, "digits"}};

// The page's card actions and what they do: a variant refines the action.
const struct {
  // A request must match action and variant exactly. An unknown variant, such as swipe with "foo",
  // matches no row, and the request is refused instead of being treated as the plain action.
  const char* action;
  const char* variant;  // "" for the plain action
  ActionKind kind;
  void (*refine)(Action* a);
} kCardActions[] = {
    {"swipe", "", ActionKind::kSwipe, nullptr},
    {"swipe", "error", ActionKind::kSwipe, [](Action* a) { a->unreadable = true; }},
    {"insert", "", ActionKind::kInsert, nullptr},
    {"insert", "mute", ActionKind::kInsert, [](Action* a) { a->mute = true; }},
    {"remove", "", ActionKind::kRemove, nullptr},
    {"tap", "", ActionKind::kTap, nullptr},
    {"tap", "stripe", ActionKind::kTap, [](Action* a) { a->stripeOnly = true; }},
};

// Indexed by static_cast<int>(kind), so the order must stay kNote, kReceived, kSent.
const char* const kTraceKindNames[] = {"note", "rx", "tx"};  // in TraceKind's order

// PIN pads show ISO 8859-1; the page reads UTF-8. Control characters show as blanks.
std::string Utf8FromLatin1(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // C0 controls, DEL and C1 controls each become one blank, so every byte still takes one
    // character on a row.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += ' ';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Latin-1 bytes 0xA0 to 0xFF are code points U+00A0 to U+00FF, which need two UTF-8 bytes.
      // For example, 0xE9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The display's rows: the text broken at 0Dh and wherever a row is full, as many rows as the
// display has.
json DisplayRows(const std::string& text, int lines, int columns) {
  json rows = json::array();
  size_t start = 0;
  // Example with 2 lines of 16: "HELLO\rWORLD" gives rows "HELLO" and "WORLD". A 20-character run
  // gives a row of 16 and a row of 4. Empty text gives one "" from the do-loop, then padding.
  // start <= size lets a text ending in CR yield one more empty row.
  while (static_cast<int>(rows.size()) < lines && start <= text.size()) {
    size_t lineBreak = text.find('\r', start);
    size_t end = lineBreak == std::string::npos ? text.size() : lineBreak;
    do {
      size_t width = std::min(end - start, static_cast<size_t>(columns));
      rows.push_back(Utf8FromLatin1(text.substr(start, width)));
      start += width;
    } while (start < end && static_cast<int>(rows.size()) < lines);
    // end + 1 steps over the CR. Without a CR, end is the size, so start goes past it and the
    // outer loop ends.
    start = end + 1;
  }
  while (static_cast<int>(rows.size()) < lines) rows.push_back("");
  return rows;
}

// The general version, the load in progress, and each acquirer that holds records.
json TablesState(const Tables& t) {
  json acquirers = json::array();
  // Index 0 is never listed, and acquirers with no records are left out. The index is sent as two
  // digits, for example 3 as "03".
  for (int i = 1; i < kAcquirerCount; ++i) {
    if (t.records[i].empty()) continue;
    char index[2];
    FormatDigits(static_cast<unsigned>(i), 2, index);
    acquirers.push_back({{"index", std::string(index, 2)},
                         {"version", t.versions[i]},
                         {"records", t.records[i].size()}});
  }
  return {{"general", t.generalVersion},
          {"loading", t.loading},
          {"stale", t.stale},
          {"acquirers", acquirers}};
}

json State() {
  DeviceView view = DeviceCurrentView();
  const Session& s = *view.session;
  const Wait* w = view.wait;
  const std::string& size = ui.config->identity.displaySize;
  // displaySize is read as two digit pairs, lines then columns, for example "0416" for 4 rows of
  // 16. A value below 1 for either falls back to 2 by 16.
  int lines = ParseDigits(size.data(), 2), columns = ParseDigits(size.data() + 2, 2);
  if (lines < 1 || columns < 1) lines = 2, columns = 16;
  std::string waiting;
  json menu = json::array();
  // Without a wait, the page gets no waiting kind, no command and no menu, and the display shows
  // the session's text. During a wait it shows the wait's notice.
  if (w) {
    for (const auto& name : kWaitNames)
      if (name.kind == w->kind) waiting = name.name;
    for (const std::string& option : w->options) menu.push_back(Utf8FromLatin1(option));
  }
  // "watch" tells the page which controls answer now. Keys are on for waits that read keys or have
  // keys set, and remove is on for removal watching or a kRemove wait. mute and pan are reported
  // only while a card is inserted.
  return {
      {"profile", ui.config->profile == Profile::kClassic ? "classic" : "abecs2"},
      {"model", ui.config->identity.model},
      {"lines", lines},
      {"columns", columns},
      {"display", DisplayRows(w ? w->notice : s.display, lines, columns)},
      {"waiting", waiting},
      {"command", w ? w->code : ""},
      {"menu", menu},
      {"watch",
       {{"keys", w && (w->keys || w->kind == WaitKind::kKey || w->kind == WaitKind::kPin ||
                       w->kind == WaitKind::kDigits || w->kind == WaitKind::kMenu)},
        {"swipe", w && w->mag},
        {"insert", w && w->chip == ChipWatch::kInsertion},
        {"remove", w && (w->chip == ChipWatch::kRemoval || w->kind == WaitKind::kRemove)},
        {"tap", w && w->ctls}}},
      {"chip",
       {{"inserted", s.cardInserted},
        {"mute", s.cardInserted && s.cardMute},
        {"powered", s.cardPowered},
        {"pan", s.cardInserted ? s.chipCard.pan : ""}}},
      {"contactless", ui.config->contactless},
      {"secure", s.secure},
      {"host", TransportHasHost()},
      {"tables", TablesState(s.tables)},
      {"operator", OperatorPagePresent()    ? "page"
                   : ui.config->cooperative ? "cooperative"
                                            : "passive"},
  };
}

// With the replace handler, bytes that are not valid UTF-8 in the trace text become U+FFFD instead
// of making dump throw.
void OnTraceLine(TraceKind kind, const std::string& stamp, const std::string& text) {
  json line = {{"t", stamp}, {"k", kTraceKindNames[static_cast<int>(kind)]}, {"x", text}};
  ui.link->PublishTrace(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool AllOf(const std::string& text, const char* allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

// A card made on the page: PAN (12 to 19 digits), expiry YYMM, the cardholder's name (2 to 26
// characters of A-Z, digits, blank, / . -). Its tracks are built as the settings' card's are;
// its label, service code and applications are the settings' card's.
bool OwnCard(const json& made, const Card& base, Card* card) {
  if (!made.is_object()) return false;
  std::string pan = made.value("pan", ""), expiry = made.value("expiry", ""),
              name = made.value("name", "");
  // Expiry is YYMM. For example, "2702" gives year 27 and month 2, and 27 % 4 is 3, so lastDay is
  // 28 and the card's expiry becomes "270228".
  int month = expiry.size() == 4 ? ParseDigits(expiry.data() + 2, 2) : -1;
  int year = expiry.size() == 4 ? ParseDigits(expiry.data(), 2) : -1;
  if (pan.size() < 12 || pan.size() > 19 || !AllOf(pan, "0123456789") || year < 0 || month < 1 ||
      month > 12 || name.size() < 2 || name.size() > 26 ||
      !AllOf(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /.-"))
    return false;
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int lastDay = kDaysInMonth[month - 1] + (month == 2 && year % 4 == 0);
  *card = base;
  card->pan = pan;
  card->cardholder = name;
  card->expiry = expiry + std::to_string(lastDay);
  // Track 2 is cut to 37 characters, so with a long PAN the trailing zeros are the part dropped.
  card->track1 = "B" + pan + "^" + name + "^" + expiry + base.serviceCode + "0000000000";
  card->track2 = (pan + "=" + expiry + base.serviceCode + "0000000000").substr(0, 37);
  card->track3.clear();
  return true;
}

// The operator's action a page's request asks for; false when the request is not one.
bool ActionOf(const std::string& body, Action* action) {
  // Parsing without exceptions gives a discarded value for bad JSON, which is_object rejects.
  json request = json::parse(body, nullptr, false);
  if (!request.is_object() || !request["action"].is_string()) return false;
  std::string verb = request["action"];
  if (verb == "key") {
    action->kind = ActionKind::kKey;
    action->key = request["key"].is_string() ? KeyFromName(request["key"]) : -1;
    return action->key >= 0;
  }
  if (verb == "menu") {
    action->kind = ActionKind::kMenu;
    // A missing or non-integer choice becomes 0 and is refused, the same as any choice below 1.
    action->choice = request["choice"].is_number_integer() ? request["choice"].get<int>() : 0;
    return action->choice >= 1;
  }
  std::string variant = request["variant"].is_string() ? request["variant"].get<std::string>() : "";
  for (const auto& row : kCardActions) {
    if (verb != row.action || variant != row.variant) continue;
    action->kind = row.kind;
    if (row.refine) row.refine(action);
    // A card that fails OwnCard refuses the whole action, not just the card.
    if (request.contains("card")) {
      Card card;
      if (!OwnCard(request["card"], ui.config->card, &card)) return false;
      action->card = card;
    }
    return true;
  }
  return false;
}

}  // namespace

bool ParseAddress(const std::string& text, std::string* host, int* port, std::string* error) {
  size_t colon = text.rfind(':');
  std::string address = text.substr(0, colon == std::string::npos ? 0 : colon);
  std::string number = colon == std::string::npos ? "" : text.substr(colon + 1);
  in_addr parsed;
  int value = number.size() >= 1 && number.size() <= 5 &&
                      IsDigits(number.data(), static_cast<int>(number.size()))
                  ? ParseDigits(number.data(), static_cast<int>(number.size()))
                  : -1;
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127 ||
      value < 0 || value > 65535) {
    *error = "the page's address is 127.x.y.z:PORT (a loopback address), not '" + text + "'";
    return false;
  }
  *host = address;
  *port = value;
  return true;
}

// The link is made before the server, whose streams use it. If the server fails, both are
// released, so UiWakeFd returns -1. The trace sink is set only once the server runs.
bool UiStart(const std::string& host, int port, const Config* config, std::string* url,
             std::string* error) {
  ui.config = config;
  ui.link.reset(new PageLink);
  if (!ui.link->ok()) {
    *error = "cannot make the page's wake-up descriptor";
    return false;
  }
  ui.server.reset(new HttpServer);
  if (!ui.server->Start(host, port, ui.link.get(), error)) {
    ui.server.reset();
    ui.link.reset();
    return false;
  }
  *url = "http://" + host + ":" + std::to_string(ui.server->port()) + "/";
  TraceSetSink(OnTraceLine);
  return true;
}

int UiWakeFd() { return ui.link ? ui.link->wakeFd() : -1; }

// Takes every waiting request, oldest first. Arrivals and departures update pagesOpen and the
// operator's page presence. Actions are parsed and handed on, and requests that are not actions
// are only noted in the trace.
void UiServe() {
  if (!ui.link) return;
  for (const PageRequest& request : ui.link->TakeRequests()) {
    if (request.kind == PageRequest::kAction) {
      Action action;
      if (ActionOf(request.body, &action))
        OperatorPageAction(action);
      else
        TraceNote("page: a request that is no action, ignored");
      continue;
    }
    ui.pagesOpen += request.kind == PageRequest::kArrived ? 1 : -1;
    TraceNote(request.kind == PageRequest::kArrived ? "page: opened" : "page: closed");
    OperatorSetPagePresent(ui.pagesOpen > 0);
  }
}

// PublishState drops JSON equal to the last one, so calling this often sends streams only real
// changes.
void UiPublish() {
  if (ui.link) ui.link->PublishState(State().dump(-1, ' ', false, json::error_handler_t::replace));
}

// The sink is removed first, so no trace line goes to a link that is being torn down. The server
// stops, ending its streams and joining its threads, before the link it uses is released.
void UiStop() {
  if (!ui.server) return;
  TraceSetSink(nullptr);
  ui.server->Stop();
  ui.server.reset();
  ui.link.reset();
}

}  // namespace ui
}  // namespace sim
