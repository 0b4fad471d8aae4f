// SPDX-License-Identifier: MIT
// Menus and the test runner: the menus the operator picks from, the hardware test sequence,
// the result lines, and the end sequence.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

enum class MenuKind { kConnection, kMain, kHardware };

// Prints the menu (logged) and waits for one of its keys, "0" to the highest option shown,
// or Esc; returns that key.
int ShowMenu(Pinpad& pinpad, MenuKind kind);

// Main menu until the operator leaves; then the end sequence, which ends the program.
[[noreturn]] void RunMenuLoop(Pinpad& pinpad);

// Runs the test group of --run on a connected PIN pad without reading the keyboard (the
// hardware group as its complete sequence), then the end sequence, and writes the run's
// files. Returns the exit code: 0 when every test passed and the sequence finished, 1
// otherwise, kInterruptedExitCode after an interruption. Never ends the program.
int RunUnattended(Pinpad& pinpad);

// mode 0: the complete hardware sequence; mode 1: what the operator picks in its menu.
void RunHardwareTest(Pinpad& pinpad, int mode);

// Overwrites the test's instruction line with "label....[result text]", which the log gets
// on a line of its own, and records the result. Nothing once the run is interrupted.
void PrintResult(Pinpad& pinpad, const char* label, const Result& result);

}  // namespace dravinoscope
