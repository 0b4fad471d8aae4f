// SPDX-License-Identifier: MIT
// Finding the PIN pad and connecting to it: the connection menu, the search of serial ports
// 01 to 48, the choice among several PIN pads, and the secure open.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

constexpr int kSearchedPorts = 48;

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
int SecureConnect(const PinpadLibrary& library, const char* port, int* secureFlag);

// A PIN pad that answered the search, as its GIN "00" answer names it.
struct FoundPinpad {
  char port[3];
  char model[20];         // not terminated
  char serialNumber[20];  // not terminated
  int abecs;              // 1: it took the secure session
};

struct SearchResult {
  FoundPinpad found[kSearchedPorts];
  int foundCount;
};

// Searches ports 01-48, a pass at a time, up to three passes until one finds a PIN pad.
// When the library makes sessions, the ports of a pass are opened at once, each in a
// session of its own on a thread of its own, so that a pass takes about as long as the
// slowest port; otherwise one after the other. The PIN pad's console shows which ports are
// being opened; it says when a pass starts again, each port in use (once), and, when no
// pass found one, that no PIN pad was found. Each PIN pad found is closed again with the
// tool's title. False when Esc or an interruption stopped it (the ports being opened are
// closed at once).
bool SearchPinpads(Pinpad& pinpad, SearchResult* result);

// The search, then the choice among the PIN pads found: 1 when a port was chosen (left in
// port, 3 bytes), 0 when none answered or the manual entry failed (port "00"),
// kSearchStopped when the operator pressed Esc.
constexpr int kSearchStopped = -1;
int DiscoverPinpads(Pinpad& pinpad, char* port);

}  // namespace dravinoscope
