// SPDX-License-Identifier: MIT
// AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys, and CBC mode. The link
// layer enciphers each packet under the session key with a context of its own.
#pragma once

#include <cstdint>

namespace bravik {

constexpr int kAesBlockSize = 16;
constexpr int kAesMaxRoundKeyWords = 64;

// Round keys of one key, owned by the caller. The decryption keys are those of the
// equivalent inverse cipher. Holds key material: the caller wipes it when done.
struct AesContext {
  uint32_t encryptKeys[kAesMaxRoundKeyWords];  // 4 * (rounds + 1) used
  uint32_t decryptKeys[kAesMaxRoundKeyWords];
  int rounds;  // 10, 12 or 14
};

// Expands `key` (bits / 8 bytes) into both round-key schedules of `context`.
// Returns 0 for bits 128, 192 or 256; any other value returns -1 and leaves `context`
// entirely untouched (`key` is not read).
int AesSetKey(AesContext* context, const uint8_t* key, int bits);

// Enciphers / deciphers one 16-byte block. `in` and `out` may be the same buffer (the whole
// block is read before anything is written); otherwise they must not overlap.
// `context` must have been filled by a successful AesSetKey.
void AesEncryptBlock(const AesContext* context, const uint8_t in[kAesBlockSize],
                     uint8_t out[kAesBlockSize]);
void AesDecryptBlock(const AesContext* context, const uint8_t in[kAesBlockSize],
                     uint8_t out[kAesBlockSize]);

// CBC over ceil(length / 16) whole blocks: `in` must hold that many readable blocks and
// `out` that many writable ones (a length that is not a multiple of 16 still processes the
// whole last block). length <= 0 reads and writes nothing. A null `iv` means sixteen zero
// bytes. The chaining value is a local copy: `iv` is only read, never advanced, so two
// calls with the same `iv` start the same chain. `in` and `out` may be the same buffer;
// otherwise they must not overlap.
void AesCbcEncrypt(const AesContext* context, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                   int length);
void AesCbcDecrypt(const AesContext* context, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                   int length);

}  // namespace bravik
