// SPDX-License-Identifier: MIT
// Scenario playback and the cooperative operator.
#include "operator.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <fstream>
#include <sstream>

#include "text.h"

namespace sim {
namespace {

// What a step's delay counts from. Only kWait steps need a command waiting for the person;
// the others happen whatever the PIN pad is doing.
enum class Origin {
  kWait,      // the wait's start or the previous action, whichever is later
  kStart,     // the start of the simulator ("@")
  kPrevious,  // the previous action, or the start of the simulator before any ("+")
};

// The scenario's time prefixes.
const struct {
  char mark;
  Origin origin;
} kOriginMarks[] = {{'@', Origin::kStart}, {'+', Origin::kPrevious}};

// A scenario line without a prefix gets kWait. DueTime adds delayMs to the time its origin names,
// so delayMs 0 falls due at the origin itself.
struct Step {
  Origin origin = Origin::kWait;
  uint64_t delayMs = 0;
  Action action;
};

// One file-scope instance, op, holds every piece of state for the functions below. OperatorInit
// resets it. ActiveQueue decides which of the three queues (page, scenario, plan) acts.
struct Operator {
  const Config* config = nullptr;
  uint64_t startMs = 0;
  std::deque<Step> scenario;
  std::deque<Step> plan;  // the cooperative operator's steps for the current wait
  // True once MakePlan has run for the current wait, even if it planned nothing. An emptied plan
  // is then not rebuilt, so the cooperative operator acts only once per wait. OperatorWaitStarted,
  // OperatorWaitEnded and OperatorSetPagePresent clear it.
  bool planned = false;
  Wait wait;
  Session session;
  bool pagePresent = false;  // a person at the page of --ui acts instead
  std::deque<Step> page;     // what that person did, not yet taken
  uint64_t waitStartMs = 0;
  // OperatorTakeAction sets this to the poll time of each action taken, so kPrevious and kWait
  // delays count from it.
  uint64_t lastActionMs = 0;  // the start of the simulator until the first action
};

Operator op;

const struct {
  const char* name;
  int key;
} kKeyNames[] = {{"ENTER", kKeyEnter}, {"CLEAR", kKeyClear}, {"CANCEL", kKeyCancel}, {"F1", kKeyF1},
                 {"F2", kKeyF2},       {"F3", kKeyF3},       {"F4", kKeyF4}};

Action KeyAction(int key) {
  Action a;
  a.kind = ActionKind::kKey;
  a.key = key;
  return a;
}

Action CardAction(ActionKind kind) {
  Action a;
  a.kind = kind;
  return a;
}

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Appends the steps that type digits and press ENTER: the first key at firstDelay from origin,
// the others --key-interval apart while a command waits.
void AddDigits(std::deque<Step>* steps, uint64_t firstDelay, const std::string& digits,
               Origin origin) {
  // Only the first step keeps the given origin; later ones are kWait and fire only while a command
  // waits. Example: "12" with firstDelay 400, origin kStart and a key interval of 150 gives
  // (kStart 400 key 1), (kWait 150 key 2), (kWait 150 ENTER). Empty digits give ENTER alone at
  // firstDelay.
  uint64_t delay = firstDelay;
  for (char d : digits) {
    steps->push_back(Step{origin, delay, KeyAction(d - '0')});
    delay = static_cast<uint64_t>(op.config->keyIntervalMs);
    origin = Origin::kWait;
  }
  steps->push_back(Step{origin, delay, KeyAction(kKeyEnter)});
}

// What the cooperative operator does for the current wait.
void MakePlan() {
  op.plan.clear();
  // Set before the switch so that kNone, which plans nothing, still counts as planned.
  op.planned = true;
  uint64_t delay = static_cast<uint64_t>(op.config->operatorDelayMs);
  const Wait& w = op.wait;
  // Upper-casing makes the keyword search below ignore case.
  std::string prompt = Upper(w.prompt);
  switch (w.kind) {
    case WaitKind::kKey: {
      int key = kKeyEnter;
      // CLEAR is tested first, so a prompt naming both keys gets CLEAR. A prompt naming neither
      // gets ENTER.
      if (prompt.find("CLEAR") != std::string::npos || prompt.find("LIMPA") != std::string::npos)
        key = kKeyClear;
      else if (prompt.find("CANCEL") != std::string::npos ||
               prompt.find("ANULA") != std::string::npos)
        key = kKeyCancel;
      op.plan.push_back(Step{Origin::kWait, delay, KeyAction(key)});
      break;
    }
    case WaitKind::kPin: {
      std::string digits = LastDigitRun(w.prompt, w.minDigits, w.maxDigits);
      // When LastDigitRun returns an empty string, the configured PIN is typed instead.
      AddDigits(&op.plan, delay, digits.empty() ? op.config->pin : digits, Origin::kWait);
      break;
    }
    case WaitKind::kDigits:  // the message is the standard's, by index: nothing to read in it
      AddDigits(&op.plan, delay, op.config->gcdDigits, Origin::kWait);
      break;
    case WaitKind::kEvent:
    case WaitKind::kCex:
    case WaitKind::kCard: {
      // The tests run in order: a contactless watch wins over everything, a card wait always
      // inserts, then stripe, then chip insertion or removal. A wait matching none is answered
      // with ENTER.
      ActionKind kind = ActionKind::kKey;
      if (w.ctls)
        kind = ActionKind::kTap;
      else if (w.kind == WaitKind::kCard)
        kind = ActionKind::kInsert;
      else if (w.mag)
        kind = ActionKind::kSwipe;
      else if (w.chip == ChipWatch::kInsertion)
        kind = ActionKind::kInsert;
      else if (w.chip == ChipWatch::kRemoval)
        kind = ActionKind::kRemove;
      op.plan.push_back(Step{Origin::kWait, delay,
                             kind == ActionKind::kKey ? KeyAction(kKeyEnter) : CardAction(kind)});
      break;
    }
    case WaitKind::kRemove:
      op.plan.push_back(Step{Origin::kWait, delay, CardAction(ActionKind::kRemove)});
      break;
    case WaitKind::kMenu: {
      std::string number = LastDigitRun(w.prompt, 1, 2);
      int choice = number.empty() ? 1 : ParseDigits(number.data(), static_cast<int>(number.size()));
      Action a = CardAction(ActionKind::kMenu);
      // A number outside 1 to the option count falls back to option 1. Example: "3" with two
      // options chooses 1.
      a.choice = choice >= 1 && choice <= static_cast<int>(w.options.size()) ? choice : 1;
      op.plan.push_back(Step{Origin::kWait, delay, a});
      break;
    }
    case WaitKind::kNone:
      break;
  }
}

uint64_t DueTime(const Step& step) {
  switch (step.origin) {
    case Origin::kStart:
      return op.startMs + step.delayMs;
    case Origin::kPrevious:
      return op.lastActionMs + step.delayMs;
    case Origin::kWait:
      break;
  }
  // kWait counts from the later of the wait's start and the last action. Example: wait start
  // 10000, last action 10500, delay 150 gives 10650.
  return std::max(op.waitStartMs, op.lastActionMs) + step.delayMs;
}

// False while the step must wait for a command that waits for the person.
bool CanHappen(const Step& step, bool waiting) { return waiting || step.origin != Origin::kWait; }

// The queue that acts now: the page's person while one is there, else the scenario while it has
// steps, else the cooperative plan.
std::deque<Step>* ActiveQueue(bool waiting) {
  // The page queue is returned even when empty, so the scenario and the plan stay idle while a
  // page is present.
  if (op.pagePresent) return &op.page;
  // A front scenario step of kWait blocks here while nothing waits, and the cooperative plan does
  // not act while the scenario still has steps.
  if (!op.scenario.empty()) return &op.scenario;
  if (!op.config->cooperative || !waiting) return nullptr;
  // The plan is built lazily, from the wait recorded by the latest OperatorWaitStarted.
  if (!op.planned) MakePlan();
  return &op.plan;
}

bool ParseStep(const std::string& line, std::deque<Step>* steps, std::string* reason) {
  std::istringstream in(line);
  // Only the first three whitespace-separated words are read; any further words are ignored, and a
  // trailing carriage return is dropped as whitespace.
  std::string when, verb, argument;
  in >> when >> verb >> argument;
  Origin origin = Origin::kWait;
  for (const auto& mark : kOriginMarks)
    if (!when.empty() && when[0] == mark.mark) origin = mark.origin;
  std::string number = origin == Origin::kWait ? when : when.substr(1);
  // At most nine digits keeps the delay at or below 999999999 ms. Example: "+250" gives kPrevious
  // with delay 250; "@" alone has no digits and fails.
  if (number.empty() || number.size() > 9 ||
      !IsDigits(number.data(), static_cast<int>(number.size()))) {
    *reason = "a line starts with the time in milliseconds: MS, @MS or +MS";
    return false;
  }
  uint64_t delay =
      static_cast<uint64_t>(ParseDigits(number.data(), static_cast<int>(number.size())));
  verb = Upper(verb);
  std::string arg = Upper(argument);
  Action a;
  if (verb == "KEY") {
    a.kind = ActionKind::kKey;
    a.key = KeyFromName(arg);
    if (a.key < 0) {
      *reason = "key names ENTER, CLEAR, CANCEL, F1 to F4 or a digit";
      return false;
    }
  } else if (verb == "DIGITS" || verb == "PIN") {
    if (arg.empty() || !IsDigits(arg.data(), static_cast<int>(arg.size()))) {
      *reason = "digits needs the digits to type";
      return false;
    }
    // DIGITS and PIN expand into several steps through AddDigits, so this branch returns without
    // the single push at the end.
    AddDigits(steps, delay, arg, origin);
    return true;
  } else if (verb == "CANCEL") {
    a = KeyAction(kKeyCancel);
  } else if (verb == "SWIPE") {
    a.kind = ActionKind::kSwipe;
    a.unreadable = arg == "ERROR";
    // Without an argument, tracks keeps Action's default. Example: "swipe 13" sets bits 0 and 2,
    // so tracks is 5.
    if (!arg.empty() && !a.unreadable) {
      a.tracks = 0;
      for (char t : arg) {
        if (t < '1' || t > '3') {
          *reason = "swipe takes the track numbers present (e.g. 2 or 123) or error";
          return false;
        }
        a.tracks |= 1 << (t - '1');
      }
    }
  } else if (verb == "INSERT") {
    a.kind = ActionKind::kInsert;
    // Any argument other than MUTE is accepted and ignored.
    a.mute = arg == "MUTE";
  } else if (verb == "REMOVE") {
    a.kind = ActionKind::kRemove;
  } else if (verb == "TAP") {
    a.kind = ActionKind::kTap;
    a.stripeOnly = arg == "STRIPE";
    if (!arg.empty() && !a.stripeOnly) {
      *reason = "tap takes nothing (a chip card) or stripe (a card read as a magnetic stripe)";
      return false;
    }
  } else if (verb == "MENU") {
    a.kind = ActionKind::kMenu;
    // "0" gives 0 and anything longer than two characters gives -1, and both are rejected below.
    a.choice = arg.size() >= 1 && arg.size() <= 2
                   ? ParseDigits(arg.data(), static_cast<int>(arg.size()))
                   : -1;
    if (a.choice < 1) {
      *reason = "menu takes the option number";
      return false;
    }
  } else {
    *reason = "unknown action '" + verb + "'";
    return false;
  }
  steps->push_back(Step{origin, delay, a});
  return true;
}

}  // namespace

int KeyFromName(const std::string& name) {
  // Names must already be upper case; ParseStep upper-cases before calling this.
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return name[0] - '0';
  for (const auto& k : kKeyNames)
    if (name == k.name) return k.key;
  return -1;
}

void OperatorInit(const Config* config, uint64_t startMs) {
  // Assigning a fresh Operator also empties op.scenario, so OperatorLoadScenario must come after
  // this call.
  op = Operator();
  op.config = config;
  op.startMs = startMs;
  op.lastActionMs = startMs;
}

bool OperatorLoadScenario(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so error line numbers match the file.
    ++number;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string reason;
    // The first bad line stops loading, and steps parsed from earlier lines stay queued.
    if (!ParseStep(line.substr(first), &op.scenario, &reason)) {
      *error = path + ":" + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  return true;
}

void OperatorWaitStarted(const Wait& wait, const Session& session, uint64_t nowMs) {
  op.wait = wait;
  op.session = session;
  op.waitStartMs = nowMs;
  // Only the plan is discarded; remaining scenario steps carry over to the new wait.
  op.plan.clear();
  op.planned = false;
}

void OperatorWaitEnded() {
  op.wait = Wait();
  op.plan.clear();
  op.planned = false;
}

void OperatorSetPagePresent(bool present) {
  // A repeated call with the same state returns early and keeps queued page actions.
  if (present == op.pagePresent) return;
  op.pagePresent = present;
  // Leftover page actions are dropped both when a page arrives and when it leaves.
  op.page.clear();
  // The cooperative operator looks at the display afresh when it takes over again.
  op.plan.clear();
  op.planned = false;
}

bool OperatorPagePresent() { return op.pagePresent; }

void OperatorPageAction(const Action& action) {
  // kPrevious with delay 0 falls due at lastActionMs, and CanHappen lets it through whether or not
  // anything waits.
  if (op.pagePresent) op.page.push_back(Step{Origin::kPrevious, 0, action});
}

bool OperatorTakeAction(uint64_t nowMs, bool waiting, Action* action) {
  std::deque<Step>* queue = ActiveQueue(waiting);
  if (!queue || queue->empty()) return false;
  const Step& step = queue->front();
  // Only the front step is examined, so a step not yet due holds back every step behind it.
  if (!CanHappen(step, waiting) || nowMs < DueTime(step)) return false;
  *action = step.action;
  queue->pop_front();
  // The poll time is recorded rather than the due time, so a late poll pushes later relative steps
  // back. Example: a step due at 1000 taken at 1040 makes a "+100" step due at 1140.
  op.lastActionMs = nowMs;
  return true;
}

uint64_t OperatorNextDue(bool waiting) {
  std::deque<Step>* queue = ActiveQueue(waiting);
  if (!queue || queue->empty()) return 0;
  const Step& step = queue->front();
  return CanHappen(step, waiting) ? DueTime(step) : 0;
}

std::string DescribeAction(const Action& a) {
  // The card suffix is appended only for swipe, insert and tap.
  std::string card = a.card ? " (card " + a.card->pan + ")" : "";
  switch (a.kind) {
    case ActionKind::kKey:
      for (const auto& k : kKeyNames)
        if (k.key == a.key) return std::string("key ") + k.name;
      return "key " + std::to_string(a.key);
    case ActionKind::kSwipe:
      if (a.unreadable) return "swipe a card the reader cannot read";
      // Each set bit names one track. Example: tracks 5 reads "swipe tracks 1 3".
      return "swipe tracks" + std::string(a.tracks & 1 ? " 1" : "") + (a.tracks & 2 ? " 2" : "") +
             (a.tracks & 4 ? " 3" : "") + card;
    case ActionKind::kInsert:
      return (a.mute ? "insert mute chip card" : "insert chip card") + card;
    case ActionKind::kRemove:
      return "remove card";
    case ActionKind::kTap:
      return (a.stripeOnly ? "tap contactless card read as a stripe" : "tap contactless card") +
             card;
    case ActionKind::kMenu:
      return "menu option " + std::to_string(a.choice);
  }
  return "?";
}

}  // namespace sim
