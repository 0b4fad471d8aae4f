// SPDX-License-Identifier: MIT
// Small text and time helpers shared by the simulator's modules: fixed-width decimal fields,
// hexadecimal, and the monotonic millisecond clock.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// True when all n characters are '0' to '9' (n = 0 gives true).
bool IsDigits(const char* text, int n);

// The value of n decimal digits, or -1 when one of them is not a digit.
int ParseDigits(const char* text, int n);

// Writes the n lowest decimal digits of value, zero-filled, without a terminator.
void FormatDigits(unsigned value, int n, char* out);

// Decodes 2n hexadecimal characters (either case) into n bytes; false on any other character.
bool HexToBytes(const char* hex, int n, uint8_t* out);

// Upper-case hexadecimal of n bytes.
std::string BytesToHex(const uint8_t* bytes, int n);

// Copies text into a field of exactly width characters, padded with spaces or cut.
void PutPadded(char* out, int width, const std::string& text);

// The last run of decimal digits in text whose length lies in [minLength, maxLength], or an
// empty string when there is none.
std::string LastDigitRun(const std::string& text, int minLength, int maxLength);

// Milliseconds of a monotonic clock.
uint64_t NowMs();

}  // namespace sim
