// SPDX-License-Identifier: MIT
// Keypad tests: the ten digits in one entry, then single function keys.
#pragma once

namespace dravinoscope {

// The digits as a PIN entry, judged by the PIN block: 0, ST_NUMERIC_KEYS, ST_CANCELLED or
// a library code.
int TestNumericKeys();
// The digits as an ABECS 2 clear entry (GCD): 0, 1 for other digits, ST_CANCELLED or a
// library code.
int TestNumericKeysAbecs();
// One key read: 0 when it is expectedKey, ST_SPECIAL_KEYS for another key or a failed poll,
// ST_CANCELLED, the start's code, or the code of a PIN pad that could not be reached.
int TestSpecialKey(const char* name, int expectedKey);

}  // namespace dravinoscope
