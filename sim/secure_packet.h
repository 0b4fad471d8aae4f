// SPDX-License-Identifier: MIT
// The enciphered payload of a secure session: the marker 0x12, then AES-128-CBC (zero IV, each
// packet on its own) of [length:2][CRC-16 of the payload:2][payload][zero bytes to 16].
#pragma once

#include <cstdint>

namespace sim {

constexpr uint8_t kCipherMarker = 0x12;

// Builds the enciphered form of payload into out (room for length + 20 bytes) and returns its
// length (1 + 16k), or -1 when enciphering fails.
int SealPayload(const uint8_t key[16], const uint8_t* payload, int length, uint8_t* out);

// Deciphers an enciphered payload (marker included) into out (room for length bytes); returns
// the plain length, or -1 when the length, the inner length or the CRC is wrong.
int OpenPayload(const uint8_t key[16], const uint8_t* packet, int length, uint8_t* out);

}  // namespace sim
