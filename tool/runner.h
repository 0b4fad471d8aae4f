// SPDX-License-Identifier: MIT
// Menus and the test runner: the menus the operator picks from, the hardware test sequence,
// the status texts of the result lines, and the end sequence.
#pragma once

#include "command_line.h"

namespace dravinoscope {

enum class MenuKind { kConnection, kMain, kHardware };

// Prints the menu (logged) and waits for one of its keys, "0" to the highest option shown,
// or Esc; returns that key.
int ShowMenu(MenuKind kind);

// Main menu until the operator leaves; then the end sequence, which ends the program.
[[noreturn]] void RunMenuLoop();

// Runs the chosen test group without reading the keyboard (the hardware group as its
// complete sequence), then the end sequence, which ends the program: exit code 0 when every
// result was OK and the sequence finished, 1 otherwise.
[[noreturn]] void RunUnattended(RunChoice choice);

// mode 0: the complete hardware sequence; mode 1: what the operator picks in its menu.
void RunHardwareTest(int mode);

// The result text of a test status.
const char* StatusMessage(int status);

// Overwrites the test's instruction line with "label....[status text]", which the log gets
// on a line of its own; recorded as a test result, OK for status 0.
void PrintResult(const char* label, int status);

}  // namespace dravinoscope
