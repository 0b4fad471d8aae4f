// SPDX-License-Identifier: MIT
// Fixed-width decimal text, the form of every length, count and status in ABECS fields.
// Shared by the library and the Dravinoscope tool, which reads and writes the same fields.
#include "decimal.h"

#include <cstdint>

namespace bravik {

int ParseDecimal(const void* text, int n) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  unsigned value = 0;
  for (int i = 0; i < n; ++i) {
    value *= 10;
    if (p[i] >= '0' && p[i] <= '9') value += p[i] - '0';
  }
  return static_cast<int>(value);
}

void FormatDecimal(unsigned value, int n, char* out) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace bravik
