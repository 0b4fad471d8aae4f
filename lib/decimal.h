// SPDX-License-Identifier: MIT
// Fixed-width decimal text, as ABECS fields carry lengths, counts and statuses.
#pragma once

namespace bravik {

// Reads exactly n characters; a non-digit counts as 0 but still shifts the value.
int ParseDecimal(const void* text, int n);
// Writes the n lowest digits of value, zero-filled; nothing for n <= 0.
void FormatDecimal(unsigned value, int n, char* out);

}  // namespace bravik
