// SPDX-License-Identifier: MIT
// Small text and time helpers of the simulator.
#include "text.h"

#include <time.h>

namespace sim {

bool IsDigits(const char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int ParseDigits(const char* text, int n) {
  // Checking every character first means a non-digit gives -1, never a partial value; n = 0 gives
  // 0.
  if (!IsDigits(text, n)) return -1;
  int value = 0;
  for (int i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

void FormatDigits(unsigned value, int n, char* out) {
  // Fills from the right and drops higher digits: 1234 with n = 3 writes "234".
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool HexToBytes(const char* hex, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) {
    // Reads 2n characters. A bad pair returns false with the earlier bytes already written.
    int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

std::string BytesToHex(const uint8_t* bytes, int n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < n; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

void PutPadded(char* out, int width, const std::string& text) {
  for (int i = 0; i < width; ++i) out[i] = i < static_cast<int>(text.size()) ? text[i] : ' ';
}

std::string LastDigitRun(const std::string& text, int minLength, int maxLength) {
  std::string found, run;
  // Runs one step past the end as a space, so a run that ends the text is still measured.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    if (c >= '0' && c <= '9') {
      run += c;
      continue;
    }
    int length = static_cast<int>(run.size());
    // A later qualifying run replaces an earlier one. For "ab 1234 x 56789" with lengths 4 to 5
    // the result is "56789", while a 6-digit run would be skipped.
    if (length >= minLength && length <= maxLength) found = run;
    run.clear();
  }
  return found;
}

uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Because the clock is monotonic, the value suits intervals, not wall time.
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace sim
