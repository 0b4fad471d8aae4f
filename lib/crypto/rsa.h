// SPDX-License-Identifier: MIT
// The RSA operation of the secure open: c = m^e mod n over big-endian byte strings of up
// to 2048 bits, by plain exponentiation (no Chinese remainder, no blinding), so the private
// operation is the same call with the private exponent.
#pragma once

#include <cstdint>

namespace bravik {

constexpr int kRsaMaxBytes = 256;  // largest modulus and exponent: 2048 bits
constexpr int kRsaErrData = 1025;  // the value is not below the modulus

// A key as RsaTransform lays it out: the whole record zeroed, the modulus at the start of
// its array, the exponent right-aligned within the modulus length. Holds key material:
// wiped by whoever builds it.
struct RsaKeyRecord {
  uint32_t bits;                   // modulus length in bits
  uint8_t modulus[kRsaMaxBytes];   // big-endian
  uint8_t exponent[kRsaMaxBytes];  // big-endian
};

// Reads `in` (inLength bytes) as m, the first modulusBytes bytes of key->modulus as n and
// the first exponentBytes bytes of key->exponent as e. When m < n, writes c = m^e mod n to
// `out` as exactly (key->bits + 7) / 8 big-endian bytes (leading zeros included), sets
// *outLength to that count and returns 0; `out` must have room for it. Otherwise returns
// kRsaErrData and writes nothing: m >= n (so a zero modulus always fails), or a length
// outside 0..kRsaMaxBytes (negative for inLength). The private exponent's copy and the
// result's working values are wiped before returning.
int RsaRawBlock(uint8_t* out, int* outLength, const uint8_t* in, int inLength,
                const RsaKeyRecord* key, int modulusBytes, int exponentBytes);

// The secure open's entry point: out (modulusLength bytes, leading zeros included) =
// in^exponent mod modulus, where `in` and `modulus` are modulusLength bytes and `exponent`
// is exponentLength bytes, all big-endian. Checks, in this order: exponentLength >
// modulusLength gives -1; modulusLength > 256 (or negative) gives -2; exponentLength > 256
// (or negative) gives -3; a refused RSA step (in not below the modulus, a zero modulus)
// gives -4. Returns 0 on success. On failure `out` is not written. `out` may be `in`.
int RsaTransform(const uint8_t* in, const uint8_t* modulus, int modulusLength,
                 const uint8_t* exponent, int exponentLength, uint8_t* out);

}  // namespace bravik
