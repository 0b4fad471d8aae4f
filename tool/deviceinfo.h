// SPDX-License-Identifier: MIT
// Reports on the PIN pad and the operations of the menus that are not hardware tests.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

// Identity report of a PIN pad driven with the classic commands (GIN), then its networks,
// also recorded in pinpad.identity. Sets pinpad.ctls when the model ends in "C". Returns 0
// or the failing code.
int ShowDeviceInfo(Pinpad& pinpad);
// Identity report from the ABECS 2 command GIX, then the networks, also recorded. Sets
// pinpad.ctls from the capabilities. Returns 0 or the failing code.
int ShowDeviceInfoAbecs(Pinpad& pinpad);
// The acquirer networks 01-09, also recorded.
void ListAcquirerNetworks(Pinpad& pinpad);
// The table of applications 01-25, present or absent.
void TestApplications(Pinpad& pinpad);
// Asks for a table index and, once the operator confirms, deletes that table (00: all).
void DeleteTable(Pinpad& pinpad);
// Five MNU menus in which the operator must pick options 1 to 5.
Result TestMenuAbecs(Pinpad& pinpad);
// The closing screen of ABECS 2 PIN pads (CLX): 0 or the failing call's code.
int CloseWithClx(Pinpad& pinpad);

}  // namespace dravinoscope
