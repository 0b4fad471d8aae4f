// SPDX-License-Identifier: MIT
// Enciphering and deciphering of the payloads of a secure session.
#include "secure_payload.h"

#include <cstring>

#include "crypto/aes.h"
#include "crypto/wipe.h"
#include "link.h"

namespace bravik {
namespace {

constexpr int kSessionKeyBits = 128;
constexpr int kCipherBlockMaxSize = kEncipheredPayloadMaxSize - 1;

}  // namespace

int EncipherPayload(const uint8_t* payload, int length, const uint8_t key[16], uint8_t* out) {
  // out[0] is kept for the marker, which is written after enciphering, so the block starts one
  // byte on.
  uint8_t* block = out + 1;
  const uint16_t crc = Crc16(payload, length);
  block[0] = static_cast<uint8_t>(length >> 8);
  block[1] = static_cast<uint8_t>(length);
  block[2] = static_cast<uint8_t>(crc >> 8);
  block[3] = static_cast<uint8_t>(crc);
  if (length > 0) std::memcpy(block + kCipherHeaderSize, payload, static_cast<size_t>(length));
  int size = kCipherHeaderSize + length;
  // The header and payload are rounded up to whole AES blocks: 4 + 20 bytes pad to 32, and the
  // result is 33.
  const int padded = (size + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
  // The zero bytes are only padding; the length field tells the receiver where the payload ends.
  std::memset(block + size, 0, static_cast<size_t>(padded - size));

  AesContext context;
  AesSetKey(&context, key, kSessionKeyBits);
  AesCbcEncrypt(&context, nullptr, block, block, padded);
  // The context holds the expanded session key, so it is wiped as soon as it has been used.
  WipeSecret(&context, sizeof context);
  out[0] = kCipherMarker;
  return 1 + padded;
}

bool DecipherPayload(const uint8_t* received, int n, const uint8_t key[16], uint8_t* payload,
                     int* length) {
  const int size = n - 1;
  // Every enciphered payload holds at least one block: its header needs one.
  if (size < kAesBlockSize || size % kAesBlockSize != 0 || size > kCipherBlockMaxSize) return false;
  uint8_t block[kCipherBlockMaxSize];
  AesContext context;
  AesSetKey(&context, key, kSessionKeyBits);
  AesCbcDecrypt(&context, nullptr, received + 1, block, size);
  WipeSecret(&context, sizeof context);

  // The header is read high byte first, as EncipherPayload wrote it.
  const int plainLength = (block[0] << 8) | block[1];
  const uint16_t crc = static_cast<uint16_t>((block[2] << 8) | block[3]);
  // The 5 counts the marker and the four-byte header, so the payload must lie within the
  // deciphered bytes. For n = 33, plainLength may be at most 28.
  bool accepted = plainLength + 5 <= n;
  if (accepted) {
    std::memcpy(payload, block + kCipherHeaderSize, static_cast<size_t>(plainLength));
    *length = plainLength;
    accepted = Crc16(payload, plainLength) == crc;
  }
  // The block held plaintext, so it is wiped on both outcomes.
  WipeSecret(block, sizeof block);
  return accepted;
}

}  // namespace bravik
