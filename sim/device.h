// SPDX-License-Identifier: MIT
// The simulated PIN pad: its session state, the person's actions it reacts to, and the engine
// that takes frames from the link, runs commands, waits for the operator and sends responses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abecs_codes.h"
#include "config.h"
#include "keys.h"
#include "options.h"
#include "payload.h"
#include "tables.h"

namespace sim {

// Keys of the PIN pad.
enum Key { kKeyEnter = 10, kKeyClear, kKeyCancel, kKeyF1, kKeyF2, kKeyF3, kKeyF4 };  // 0-9: digits

enum class ActionKind { kKey, kSwipe, kInsert, kRemove, kTap, kMenu };

// One thing the person at the PIN pad does.
struct Action {
  ActionKind kind = ActionKind::kKey;
  int key = 0;               // kKey
  int tracks = 7;            // kSwipe: bit 0 track 1, bit 1 track 2, bit 2 track 3
  bool stripeOnly = false;   // kTap: a contactless card read as a magnetic stripe
  bool unreadable = false;   // kSwipe: a stripe the magnetic reader cannot read
  bool mute = false;         // kInsert: a chip that does not answer
  int choice = 0;            // kMenu
  std::optional<Card> card;  // kSwipe, kInsert, kTap: another card than the settings' one
};

enum class WaitKind { kNone, kKey, kPin, kEvent, kCard, kRemove, kMenu, kDigits, kCex };

struct Session;
struct Wait;
struct Reply;

enum class WaitResult { kContinue, kNotify, kDone };
using ActionHandler = WaitResult (*)(Wait* wait, const Action& action, Session* session,
                                     Reply* reply);
// Fills the answer of a wait whose time ran out; without one the answer is status 12.
using TimeoutHandler = void (*)(Reply* reply);

// What a wait watches on the chip reader.
enum class ChipWatch { kNone, kInsertion, kRemoval };

// A command that waits for the person: what it accepts and what the operator reads.
struct Wait {
  WaitKind kind = WaitKind::kNone;
  std::string code;    // code of the final response
  std::string prompt;  // the text the operator reads to decide what to do
  std::string notice;  // the 32 characters of the next notification
  int minDigits = 0, maxDigits = 0;
  std::string entered;                           // digits typed so far
  bool keys = false, mag = false, ctls = false;  // what ends the wait
  ChipWatch chip = ChipWatch::kNone;
  std::vector<std::string> options;  // a menu's options, as the host sent them
  std::string input;                 // the command's own data, kept for the final response
  int timeoutS = -1;                 // -1: the device's input time-out; 0: no limit
  bool silent = false;               // no notifications
  bool recordForm = false;           // ABECS 2 response
  ActionHandler onAction = nullptr;
  TimeoutHandler onTimeout = nullptr;
};

// What a command answers.
struct Reply {
  int status = kStOk;
  std::vector<std::string> fields;
  bool recordForm = false;
  std::vector<Record> records;
  bool closesSession = false;
  bool startsSecure = false;  // OPN: the session key in Session::key is used after the answer
  bool waits = false;         // the command waits: the answer comes when the wait ends
  bool unknown = false;       // answered with ERR
};

struct Session {
  const Config* config = nullptr;
  bool secure = false;
  uint8_t key[16] = {};
  std::string display;        // the last text shown on the display
  bool cardInserted = false;  // a chip card in the reader
  Card chipCard;              // the card in the reader while cardInserted
  bool cardMute = false;
  bool cardPowered = false;  // CHP powered the chip card on
  Tables tables;
  DukptSlots dukpt;
  bool gcrSuspended = false;
  std::string gcrInput;
  bool loadedSinceSuspend = false;
};

// Sets up the engine. The pointers stay owned by the caller.
void DeviceInit(const Config* config, const Faults* faults);

// A new host connected, or the host left (TCP): the session ends.
void DeviceHostChanged();

// Bytes from the host.
void DeviceFeed(const uint8_t* bytes, int length, uint64_t nowMs);

// Runs whatever is due: delayed responses, operator actions, time-outs, abandoned frames.
void DeviceTick(uint64_t nowMs);

// The earliest time at which DeviceTick has something to do, or 0 when nothing is planned.
uint64_t DeviceNextDeadline(uint64_t nowMs);

// For the commands: the card's data as the readers deliver them.
std::string CardTrackField(const Card& card, int track, int tracksPresent);

// The card an action presents to a reader: its own, or the settings' card.
const Card& CardOf(const Action& action, const Session& session);

// What the PIN pad is doing, for the page of --ui: read on the simulator's thread only.
struct DeviceView {
  const Session* session;
  const Wait* wait;  // nullptr while no command waits for the person
};
DeviceView DeviceCurrentView();

}  // namespace sim
