// SPDX-License-Identifier: MIT
// The person at the PIN pad: actions played from a scenario file, and otherwise a cooperative
// operator who does what the display asks after a human-like delay (or a passive one who does
// nothing).
#pragma once

#include <cstdint>
#include <string>

#include "device.h"

namespace sim {

// Sets up the operator; startMs is the origin of the scenario's "@" times.
void OperatorInit(const Config* config, uint64_t startMs);

// Reads a scenario file (see --help). False with *error ("file:line: reason") on failure.
bool OperatorLoadScenario(const std::string& path, std::string* error);

// The PIN pad began waiting for the person, or stopped waiting.
void OperatorWaitStarted(const Wait& wait, const Session& session, uint64_t nowMs);
void OperatorWaitEnded();

// A person at the page of --ui (see sim/ui): while present, that person is the operator and the
// scenario and the --operator mode wait; when the page leaves, they take over again.
void OperatorSetPagePresent(bool present);
bool OperatorPagePresent();
// What the page's person did; it happens at the next OperatorTakeAction, whatever the PIN pad
// is doing. Ignored while no page is present.
void OperatorPageAction(const Action& action);

// Takes the next action due at nowMs; false when none is due. waiting tells whether the PIN
// pad waits for the person (relative scenario actions and the cooperative operator act only
// then).
bool OperatorTakeAction(uint64_t nowMs, bool waiting, Action* action);

// When the next action falls due, or 0 when none is planned.
uint64_t OperatorNextDue(bool waiting);

// The key a name stands for: "0" to "9", ENTER, CLEAR, CANCEL, F1 to F4 (upper case); -1 for
// any other name.
int KeyFromName(const std::string& name);

// A readable description of an action, for the trace.
std::string DescribeAction(const Action& action);

}  // namespace sim
