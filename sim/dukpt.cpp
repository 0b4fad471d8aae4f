// SPDX-License-Identifier: MIT
// DUKPT key derivation. The device's key serial number holds the initial key's identity in
// its first 59 bits and the transaction counter in its last 21; every key follows from the
// base derivation key and that number alone, so a host that knows the base key recomputes it.
#include "dukpt.h"

#include <cstring>

#include "crypto.h"

namespace sim {
namespace {

constexpr uint32_t kCounterBits = 21;
constexpr uint32_t kCounterMask = (1u << kCounterBits) - 1;
constexpr uint8_t kKeyMaskByte = 0xC0;  // C0C0C0C000000000, on both halves of a key
constexpr int kPinVariantByte = 7;      // 00000000000000FF
constexpr int kDataVariantByte = 5;     // 0000000000FF0000

void MaskKey(const uint8_t* key, int length, uint8_t* masked) {
  std::memcpy(masked, key, length);
  for (int half = 0; half < length; half += 8)
    for (int i = 0; i < 4; ++i) masked[half + i] ^= kKeyMaskByte;
}

void Xor8(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = a[i] ^ b[i];
}

// The non-reversible key generation process: a new key from the key register and the
// 64-bit register holding the key serial number's right part with the counter bit set.
bool NextKey(uint8_t* key, bool tripleDes, const uint8_t data[8]) {
  uint8_t block[8], right[8], masked[kDukptKeySize];
  bool ok;
  if (!tripleDes) {
    Xor8(data, key, block);
    ok = DesEcb(true, key, 8, block, 8, block);
    Xor8(block, key, key);
    Wipe(block, sizeof block);
    return ok;
  }
  Xor8(data, key + 8, block);
  ok = DesEcb(true, key, 8, block, 8, right);
  Xor8(right, key + 8, right);
  MaskKey(key, kDukptKeySize, masked);
  Xor8(data, masked + 8, block);
  ok = ok && DesEcb(true, masked, 8, block, 8, block);
  Xor8(block, masked + 8, key);
  std::memcpy(key + 8, right, 8);
  Wipe(block, sizeof block);
  Wipe(right, sizeof right);
  Wipe(masked, sizeof masked);
  return ok;
}

}  // namespace

uint32_t KsnCounter(const uint8_t ksn[kKsnSize]) {
  return (static_cast<uint32_t>(ksn[7]) << 16 | static_cast<uint32_t>(ksn[8]) << 8 | ksn[9]) &
         kCounterMask;
}

void SetKsnCounter(uint8_t ksn[kKsnSize], uint32_t counter) {
  ksn[7] = static_cast<uint8_t>((ksn[7] & ~(kCounterMask >> 16)) | ((counter >> 16) & 0x1F));
  ksn[8] = static_cast<uint8_t>(counter >> 8);
  ksn[9] = static_cast<uint8_t>(counter);
}

int CounterOneBits(uint32_t counter) {
  int bits = 0;
  for (; counter; counter &= counter - 1) ++bits;
  return bits;
}

bool NextDukptCounter(uint32_t counter, uint32_t* next) {
  // A counter with ten one-bits skips every value with more by adding its lowest one-bit.
  uint32_t step = CounterOneBits(counter) >= kMaxCounterOneBits ? (counter & (0u - counter)) : 1;
  uint32_t candidate = counter + step;
  if (candidate > kCounterMask) return false;
  *next = candidate;
  return true;
}

bool DukptInitialKey(const uint8_t bdk[kDukptKeySize], const uint8_t ksn[kKsnSize],
                     uint8_t initialKey[kDukptKeySize]) {
  uint8_t serial[kKsnSize], maskedBdk[kDukptKeySize];
  std::memcpy(serial, ksn, kKsnSize);
  SetKsnCounter(serial, 0);
  MaskKey(bdk, kDukptKeySize, maskedBdk);
  bool ok = DesEcb(true, bdk, kDukptKeySize, serial, 8, initialKey) &&
            DesEcb(true, maskedBdk, kDukptKeySize, serial, 8, initialKey + 8);
  Wipe(maskedBdk, sizeof maskedBdk);
  return ok;
}

bool DukptKey(const uint8_t bdk[kDukptKeySize], const uint8_t ksn[kKsnSize], bool tripleDes,
              DukptUse use, uint8_t key[kDukptKeySize]) {
  uint32_t counter = KsnCounter(ksn);
  if (counter == 0 || (!tripleDes && use != DukptUse::kPin)) return false;
  if (!DukptInitialKey(bdk, ksn, key)) return false;
  // The register: the serial number's rightmost 64 bits, counter bits set one by one from the
  // highest, each followed by a new key.
  uint8_t serial[kKsnSize];
  std::memcpy(serial, ksn, kKsnSize);
  SetKsnCounter(serial, 0);
  uint32_t reached = 0;
  bool ok = true;
  for (uint32_t bit = 1u << (kCounterBits - 1); bit && ok; bit >>= 1) {
    if (!(counter & bit)) continue;
    reached |= bit;
    SetKsnCounter(serial, reached);
    ok = NextKey(key, tripleDes, serial + 2);
  }
  int length = tripleDes ? kDukptKeySize : 8;
  int variantByte = use == DukptUse::kPin ? kPinVariantByte : kDataVariantByte;
  for (int half = 0; half < length; half += 8) key[half + variantByte] ^= 0xFF;
  if (ok && use == DukptUse::kData) {  // the data key is the variant key under itself
    uint8_t variant[kDukptKeySize];
    std::memcpy(variant, key, kDukptKeySize);
    ok = DesEcb(true, variant, kDukptKeySize, variant, kDukptKeySize, key);
    Wipe(variant, sizeof variant);
  }
  if (!ok) Wipe(key, length);
  return ok;
}

}  // namespace sim
