// SPDX-License-Identifier: MIT
// The PIN pad's side of a secure session for tests, built on OpenSSL: a host RSA key pair
// with its key texts, the session key enciphered for the OPN response, and enciphered
// payloads in both directions.
#pragma once

#include <openssl/evp.h>

#include <string>

#include "peer.h"

namespace bravik_test {

class HostKeyPair {
 public:
  explicit HostKeyPair(int bits = 2048, unsigned publicExponent = 65537);
  ~HostKeyPair();
  HostKeyPair(const HostKeyPair&) = delete;
  HostKeyPair& operator=(const HostKeyPair&) = delete;

  // "0", the modulus length (3 digits), the modulus, the exponent's length in bytes (1
  // digit) and the exponent ("3010001" for 65537, "103" for 3), in upper-case hex.
  const std::string& keyText() const { return keyText_; }
  // The private exponent as 2L upper-case hex digits.
  const std::string& privateExponent() const { return privateExponent_; }
  int modulusBytes() const { return modulusBytes_; }

  // The OPN response field for `sessionKey`: L, then the hex of its PKCS#1 v1.5 type-2
  // encryption under the public key.
  std::string KeyField(const Bytes& sessionKey) const;
  // The same for a block of the caller's making (L bytes), enciphered without padding.
  std::string RawKeyField(const Bytes& block) const;

 private:
  std::string EncipheredField(const Bytes& message, int padding) const;

  EVP_PKEY* key_ = nullptr;
  int modulusBytes_ = 0;
  std::string keyText_;
  std::string privateExponent_;
};

std::string HexUpper(const Bytes& bytes);
std::string Lower(std::string text);
Bytes RandomBytes(size_t n);

// The enciphered form of a payload under `key`, and the payload of an enciphered form
// (empty when it does not decipher to a well-formed block).
Bytes Encipher(const Bytes& key, const Bytes& payload);
Bytes Decipher(const Bytes& key, const Bytes& enciphered);

// A PIN pad in a secure session: reads a frame, acknowledges it and returns the command,
// deciphered when it came enciphered (*wasEnciphered tells which).
std::string ReceiveSecureCommand(PeerLink& link, const Bytes& key, bool* wasEnciphered = nullptr);
void SendSecureResponse(PeerLink& link, const Bytes& key, const std::string& payload);

}  // namespace bravik_test
