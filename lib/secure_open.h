// SPDX-License-Identifier: MIT
// The secure open: a session whose 16-byte AES key the PIN pad sends enciphered under the
// caller's RSA public key.
#pragma once

#include <cstdint>

namespace bravik {

// Writes n bytes from 2n hexadecimal characters, high nibble first; upper and lower case
// are read alike. Other characters give meaningless nibbles; nothing is checked.
void HexToBytes(uint8_t* out, const char* text, int n);

}  // namespace bravik
