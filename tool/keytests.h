// SPDX-License-Identifier: MIT
// Keypad tests: the ten digits in one entry, then single function keys.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

// The digits as a PIN entry, judged by the PIN block: a different block fails with the
// PIN pad's code 0 and the text of ST_NUMERIC_KEYS.
Result TestNumericKeys(Pinpad& pinpad);
// The digits as an ABECS 2 clear entry (GCD): other digits fail with the PIN pad's code 0.
Result TestNumericKeysAbecs(Pinpad& pinpad);
// One key read: OK when it is expectedKey; another key fails, with that key's code and the
// text of ST_SPECIAL_KEYS; a status that is no key (a time-out, an error) is the result.
Result TestSpecialKey(Pinpad& pinpad, const char* name, int expectedKey);

}  // namespace dravinoscope
