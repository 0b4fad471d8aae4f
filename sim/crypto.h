// SPDX-License-Identifier: MIT
// The simulator's cryptography, all from OpenSSL's libcrypto: the RSA public operation of the
// secure open, AES-128-CBC for enciphered packets, DES and triple DES for PIN and data blocks.
#pragma once

#include <cstdint>

namespace sim {

constexpr int kSessionKeySize = 16;
constexpr int kRsaMinBytes = 64;
constexpr int kRsaMaxBytes = 512;

// Fills n bytes from OpenSSL's random generator; false when it fails.
bool RandomBytes(uint8_t* out, int n);

// Enciphers message (at most modulusLength - 11 bytes) as a PKCS#1 v1.5 block of type 2 under
// the public key (modulus, exponent), writing modulusLength bytes to out. False when the key is
// refused or the operation fails.
bool RsaPublicEncrypt(const uint8_t* modulus, int modulusLength, const uint8_t* exponent,
                      int exponentLength, const uint8_t* message, int messageLength, uint8_t* out);

// AES-128-CBC with an all-zero IV and no padding over length bytes (a multiple of 16).
bool AesCbc(bool encrypt, const uint8_t key[kSessionKeySize], const uint8_t* in, int length,
            uint8_t* out);

// DES (8-byte key) or two-key triple DES (16-byte key) in ECB mode over length bytes (a
// multiple of 8). Key parity is not checked.
bool DesEcb(bool encrypt, const uint8_t* key, int keyLength, const uint8_t* in, int length,
            uint8_t* out);

// Overwrites n bytes with zeros in a way the compiler keeps.
void Wipe(void* bytes, int n);

}  // namespace sim
