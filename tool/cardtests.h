// SPDX-License-Identifier: MIT
// Card reader tests: magnetic stripe, chip and contactless, and the test tables they load
// when the PIN pad asks for them.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

constexpr int kChipMode = 3;         // accepts card type 3
constexpr int kContactlessMode = 6;  // accepts card types 5 and 6

// Each test asks the person to try again (counted as retries) until a card of the right
// kind is read, the card is refused, the person cancels, or the test's time limit passes.
Result TestMagneticTracks(Pinpad& pinpad);
Result TestCardReader(Pinpad& pinpad, int mode);
// Contactless test of ABECS 2 PIN pads (CEX): no card within the PIN pad's own time is a
// time-out.
Result TestCtlsAbecs(Pinpad& pinpad);
// Loads the three test AID records, then resumes the suspended card reading.
void LoadTestTables(Pinpad& pinpad);

}  // namespace dravinoscope
