// SPDX-License-Identifier: MIT
// Enciphered payloads of a secure session.
#include "secure_packet.h"

#include <cstring>
#include <vector>

#include "crypto.h"
#include "link.h"

namespace sim {

int SealPayload(const uint8_t key[16], const uint8_t* payload, int length, uint8_t* out) {
  // Rounds the 4-byte header plus payload up to whole AES blocks. For example, 20 payload bytes
  // make 24, padded to 32, for 33 bytes of output with the marker.
  int blockLength = (4 + length + 15) / 16 * 16;
  std::vector<uint8_t> block(blockLength, 0);
  uint16_t crc = Crc16(payload, length);
  block[0] = static_cast<uint8_t>(length >> 8);
  block[1] = static_cast<uint8_t>(length);
  block[2] = static_cast<uint8_t>(crc >> 8);
  block[3] = static_cast<uint8_t>(crc);
  std::memcpy(block.data() + 4, payload, length);
  out[0] = kCipherMarker;
  bool ok = AesCbc(true, key, block.data(), blockLength, out + 1);
  // Wipes the plain block, which held the payload in clear, whether or not enciphering succeeded.
  Wipe(block.data(), blockLength);
  return ok ? 1 + blockLength : -1;
}

int OpenPayload(const uint8_t key[16], const uint8_t* packet, int length, uint8_t* out) {
  int cipherLength = length - 1;
  // Accepts only the marker followed by one or more whole 16-byte blocks.
  if (length < 1 || packet[0] != kCipherMarker || cipherLength < 16 || cipherLength % 16 != 0)
    return -1;
  std::vector<uint8_t> block(cipherLength);
  if (!AesCbc(false, key, packet + 1, cipherLength, block.data())) return -1;
  int plainLength = block[0] << 8 | block[1];
  int result = -1;
  // The inner length must fit after the 4-byte header, and the CRC over exactly those bytes must
  // match. Otherwise the result is -1 and out is untouched.
  if (plainLength + 4 <= cipherLength) {
    uint16_t crc = static_cast<uint16_t>(block[2] << 8 | block[3]);
    if (Crc16(block.data() + 4, plainLength) == crc) {
      std::memcpy(out, block.data() + 4, plainLength);
      result = plainLength;
    }
  }
  Wipe(block.data(), cipherLength);
  return result;
}

}  // namespace sim
