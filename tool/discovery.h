// SPDX-License-Identifier: MIT
// Finding the PIN pad and connecting to it: the connection menu, the search of serial ports
// 01 to 48, the choice among several PIN pads, and the secure open.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

// Repeats the connection menu until a PIN pad is connected (then prints its identity
// report) or the operator leaves (then the program ends: exit code 0, or 1 in a run of
// --run, which then tested nothing).
void RunConnectionStep(Pinpad& pinpad);

// Connects to port without the menu and prints the identity report: true, or false after
// the error line (the log then has the port in its name).
bool ConnectToPort(Pinpad& pinpad, const char* port);

// Opens the library session on port with the tool's RSA key pair: the library's result
// (kMissingFunction when it lacks PP_OpenSec). On success *secureFlag becomes 1 when the
// PIN pad took the secure session, 0 when it answered without a key.
int SecureConnect(Pinpad& pinpad, const char* port, int* secureFlag);

// Searches ports 01-48: 1 when a port was chosen (left in port, 3 bytes), 0 when none
// answered or the manual entry failed (port "00"), kSearchStopped when the operator pressed
// Esc (the search stops once the port being opened has answered or failed).
constexpr int kSearchStopped = -1;
int DiscoverPinpads(Pinpad& pinpad, char* port);

}  // namespace dravinoscope
