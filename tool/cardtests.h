// SPDX-License-Identifier: MIT
// Card reader tests: magnetic stripe, chip and contactless, and the test tables they load
// when the PIN pad asks for them.
#pragma once

namespace dravinoscope {

constexpr int kChipMode = 3;         // accepts card type 3
constexpr int kContactlessMode = 6;  // accepts card types 5 and 6

int TestMagneticTracks();
int TestCardReader(int mode);
// Contactless test of ABECS 2 PIN pads (CEX).
int TestCtlsAbecs();
// Loads the three test AID records, then resumes the suspended card reading.
void LoadTestTables();

}  // namespace dravinoscope
