// SPDX-License-Identifier: MIT
// The commands the simulated PIN pad knows, one table row each: classic ABECS commands for
// every profile, ABECS 2 generic commands for the abecs2 profile.
#pragma once

#include "device.h"

namespace sim {

// Runs a command: fills *reply, or sets reply->waits and fills *wait.
using CommandHandler = void (*)(const Command& command, Session* session, Reply* reply, Wait* wait);

struct CommandRow {
  const char* code;
  CommandHandler handler;
};

// The row of a code, or nullptr.
const CommandRow* FindClassicCommand(const char* code);
const CommandRow* FindAbecs2Command(const char* code);

// Key codes as a status (GKY) and as a two-digit event (CKE, CEX); -1 for keys they ignore.
int KeyStatus(int key);

// The PIN pad's keys applied to a digit entry (GPN with secret digits, GCD): returns kDone when
// ENTER ended it (reply untouched), kNotify when the display changed, kContinue otherwise;
// CANCEL fills the reply with status 13 and returns kDone.
WaitResult TypeDigit(Wait* wait, int key, bool secret, Reply* reply);

// Two display lines of 16 characters: the first from line1, the second from line2.
std::string DisplayLines(const std::string& line1, const std::string& line2);

// The event an action is for a wait that watches the readers (CKE, CEX): false when the wait
// does not watch that reader, or the action does not change what it watches.
bool ReaderEvent(const Wait& wait, const Action& action, CardEvent* event);

// The chip event due at once when a wait starts: a card already in for an insertion watch,
// none for a removal watch. False when the wait must go on.
bool ChipEventAtStart(const Wait& wait, const Session& session, CardEvent* event);

// One flag of a CKE or CEX selection: '1' (and '2' where allowed) as they are, any other
// character counts as '0'.
char SelectionFlag(const std::string& selection, size_t position, bool removalAllowed);

}  // namespace sim
