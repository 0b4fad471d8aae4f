// SPDX-License-Identifier: MIT
// The values that depend on the test keys loaded in the PIN pads under test: the working
// keys the tests send and the answers the expected keys give. A site whose PIN pads carry
// other test keys changes test_values.cpp alone.
#pragma once

namespace dravinoscope {

// Two hex digits repeated to make the enciphered working keys of the key validation test:
// 8 times then 16 "0" for single DES, 16 times for triple DES.
extern const char kPinWorkingKeyPattern[];   // PIN entries, categories '0' and '1'
extern const char kDataWorkingKeyPattern[];  // data encipherment, categories '4' and '5'

struct ExpectedKeyResult {
  char category;  // '0', '1' (PIN block of the test PIN) or '4', '5' (enciphered data)
  int slot;
  const char* value;  // 16 upper-case hex characters
};

constexpr int kExpectedKeyResultCount = 13;
extern const ExpectedKeyResult kExpectedKeyResults[kExpectedKeyResultCount];

// The numeric keypad test: the working key of its PIN entry (master key slot 12, triple
// DES) and the PIN block the digits 4831907265 give with it.
extern const char kKeypadWorkingKey[];
extern const char kKeypadPinBlock[];

}  // namespace dravinoscope
