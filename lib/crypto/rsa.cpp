// SPDX-License-Identifier: MIT
// RSA over a key record: byte strings to 65-word integers, one modular exponentiation,
// and back to a byte string of the modulus length.
#include "crypto/rsa.h"

#include <cstring>

#include "crypto/bignum.h"
#include "crypto/wipe.h"

namespace bravik {

int RsaRawBlock(uint8_t* out, int* outLength, const uint8_t* in, int inLength,
                const RsaKeyRecord* key, int modulusBytes, int exponentBytes) {
  if (inLength < 0 || modulusBytes < 0 || modulusBytes > kRsaMaxBytes || exponentBytes < 0 ||
      exponentBytes > kRsaMaxBytes)
    return kRsaErrData;
  // Bytes in front of what 65 words hold: any non-zero one puts m above every modulus.
  for (int i = 0; i < inLength - 4 * kBigMaxWords; ++i)
    if (in[i] != 0) return kRsaErrData;

  struct {
    uint32_t m[kBigMaxWords];
    uint32_t n[kBigMaxWords];
    uint32_t e[kBigMaxWords];
    uint32_t c[kBigMaxWords];
  } s;
  BigFromBytes(s.m, kBigMaxWords, in, inLength);
  BigFromBytes(s.n, kBigMaxWords, key->modulus, modulusBytes);
  int result = kRsaErrData;
  // Compared over the full width, so a value longer than the modulus never slips through.
  if (BigCompare(s.m, s.n, kBigMaxWords) < 0) {
    BigFromBytes(s.e, kBigMaxWords, key->exponent, exponentBytes);
    // The exponent's whole length in words, not its significant ones: the exponentiation
    // takes the same time for every private exponent of a key length.
    BigModPow(s.c, s.m, s.e, (exponentBytes + 3) / 4, s.n, kBigMaxWords);
    const int length = static_cast<int>((key->bits + 7) / 8);
    BigToBytes(out, length, s.c, kBigMaxWords);
    *outLength = length;
    result = 0;
  }
  WipeSecret(&s, sizeof s);
  return result;
}

int RsaTransform(const uint8_t* in, const uint8_t* modulus, int modulusLength,
                 const uint8_t* exponent, int exponentLength, uint8_t* out) {
  if (exponentLength > modulusLength) return -1;
  if (modulusLength > kRsaMaxBytes || modulusLength < 0) return -2;
  if (exponentLength > kRsaMaxBytes || exponentLength < 0) return -3;

  struct {
    RsaKeyRecord key;
    uint8_t block[kRsaMaxBytes];
  } s;
  std::memset(&s, 0, sizeof s);
  s.key.bits = 8u * static_cast<uint32_t>(modulusLength);
  if (modulusLength > 0) std::memcpy(s.key.modulus, modulus, modulusLength);
  if (exponentLength > 0)
    std::memcpy(s.key.exponent + (modulusLength - exponentLength), exponent, exponentLength);

  int blockLength = 0;
  int result =
      RsaRawBlock(s.block, &blockLength, in, modulusLength, &s.key, modulusLength, modulusLength);
  if (result != 0 || blockLength != modulusLength) {
    result = -4;
  } else {
    std::memcpy(out, s.block, modulusLength);
  }
  WipeSecret(&s, sizeof s);
  return result;
}

}  // namespace bravik
