// SPDX-License-Identifier: MIT
// Enciphered payloads of a secure session: the marker 0x12, then AES-128-CBC (zero IV, each
// packet on its own) of a block holding the payload's length, its CRC-16, the payload and
// zero bytes up to a multiple of 16.
#pragma once

#include <cstdint>

namespace bravik {

constexpr uint8_t kCipherMarker = 0x12;
constexpr int kCipherHeaderSize = 4;             // length and CRC, high bytes first
constexpr int kEncipheredPayloadMaxSize = 2049;  // marker + 128 blocks

// Writes the enciphered form of `length` payload bytes (at most 2044) to `out`, which has
// room for kEncipheredPayloadMaxSize bytes; returns its length, 1 + 16k.
int EncipherPayload(const uint8_t* payload, int length, const uint8_t key[16], uint8_t* out);

// Deciphers `received` (n bytes, marker included) into `payload`, which has room for 2044
// bytes, and sets *length. False when n - 1 is not a positive multiple of 16, the length
// field points past the deciphered data, or the CRC does not match; `payload` may then hold
// some bytes and is not to be used.
bool DecipherPayload(const uint8_t* received, int n, const uint8_t key[16], uint8_t* payload,
                     int* length);

}  // namespace bravik
