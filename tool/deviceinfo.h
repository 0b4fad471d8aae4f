// SPDX-License-Identifier: MIT
// Reports on the PIN pad and the operations of the menus that are not hardware tests.
#pragma once

namespace dravinoscope {

// Identity report of a PIN pad driven with the classic commands (GIN), then its networks.
// Sets gTool.ctlsSupported when the model ends in "C". Returns 0 or the failing code.
int ShowDeviceInfo();
// Identity report from the ABECS 2 command GIX, then the networks. Sets
// gTool.ctlsSupported from the capabilities. Returns 0 or the failing code.
int ShowDeviceInfoAbecs();
// The acquirer networks 01-09.
void ListAcquirerNetworks();
// The table of applications 01-25, present or absent.
void TestApplications();
// Asks for a table index and deletes that table (00: all of them).
void DeleteTable();
// Five MNU menus in which the operator must pick options 1 to 5: 0, 79 for a wrong pick,
// 13 after Esc, or the failing code.
int TestMenuAbecs();
// The closing screen of ABECS 2 PIN pads (CLX): 0 or the failing call's code.
int CloseWithClx();

}  // namespace dravinoscope
