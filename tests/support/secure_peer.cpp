// SPDX-License-Identifier: MIT
#include "secure_peer.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace bravik_test {
namespace {

// Writes the number big-endian into exactly `bytes` bytes with leading zeros, so the hex always
// has 2*bytes digits: the exponent 65537 at 3 bytes gives "010001". BN_bn2binpad returns -1 when
// the number does not fit, which throws.
std::string HexOfBignum(const BIGNUM* number, int bytes) {
  Bytes raw(static_cast<size_t>(bytes));
  if (BN_bn2binpad(number, raw.data(), bytes) != bytes) throw std::runtime_error("BN_bn2binpad");
  return HexUpper(raw);
}

// AES-128-CBC with an all-zero IV and padding turned off, so the input must be a whole number of
// 16-byte blocks; Encipher and Decipher only pass such blocks. The 16 spare output bytes leave
// room for what the final step may add, and the output is then cut to what update and final
// produced.
Bytes Crypt(const Bytes& key, const Bytes& input, bool encipher) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  const uint8_t iv[16] = {};
  EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), iv, encipher ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(context, 0);
  Bytes output(input.size() + 16);
  int length = 0, tail = 0;
  EVP_CipherUpdate(context, output.data(), &length, input.data(), static_cast<int>(input.size()));
  EVP_CipherFinal_ex(context, output.data() + length, &tail);
  EVP_CIPHER_CTX_free(context);
  output.resize(static_cast<size_t>(length + tail));
  return output;
}

}  // namespace

// High nibble first, two digits per byte: {0x3A, 0x05} gives "3A05"; empty input gives an empty
// string.
std::string HexUpper(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Only A to F are lowered, which is enough to turn upper-case hex into lower-case; other letters
// stay as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

Bytes RandomBytes(size_t n) {
  Bytes bytes(n);
  RAND_bytes(bytes.data(), static_cast<int>(n));
  return bytes;
}

// Any failure while setting up or generating leaves key_ null; the context and exponent are freed
// first, then the constructor throws.
HostKeyPair::HostKeyPair(int bits, unsigned publicExponent) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  BIGNUM* e = BN_new();
  BN_set_word(e, publicExponent);
  if (!context || !e || EVP_PKEY_keygen_init(context) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, e) != 1 || EVP_PKEY_keygen(context, &key_) != 1)
    key_ = nullptr;
  BN_free(e);
  EVP_PKEY_CTX_free(context);
  if (!key_) throw std::runtime_error("cannot generate an RSA key");
  BIGNUM *n = nullptr, *d = nullptr;
  EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_D, &d);
  // The modulus's real length in bytes, 256 for a 2048-bit key, written as three digits, "256".
  modulusBytes_ = BN_num_bytes(n);
  char length[16];
  std::snprintf(length, sizeof length, "%03d", modulusBytes_);
  // The fewest bytes, up to 4, that hold the exponent: 65537 is 0x010001 and needs 3, while 3
  // needs 1. Stopping at 4 keeps the shift at most 24 bits.
  int exponentBytes = 1;
  while (exponentBytes < 4 && (publicExponent >> (8 * exponentBytes)) != 0) ++exponentBytes;
  BIGNUM* exponent = BN_new();
  BN_set_word(exponent, publicExponent);
  // For a 2048-bit key with exponent 65537: "0", "256", 512 hex digits of the modulus, "3",
  // "010001".
  keyText_ = std::string("0") + length + HexOfBignum(n, modulusBytes_) +
             std::to_string(exponentBytes) + HexOfBignum(exponent, exponentBytes);
  BN_free(exponent);
  // Padded to the modulus length, so the text has 2L digits even when d's top byte is zero.
  privateExponent_ = HexOfBignum(d, modulusBytes_);
  BN_free(n);
  // The private exponent's memory is wiped before it is released.
  BN_clear_free(d);
}

HostKeyPair::~HostKeyPair() { EVP_PKEY_free(key_); }

std::string HostKeyPair::KeyField(const Bytes& sessionKey) const {
  return EncipheredField(sessionKey, RSA_PKCS1_PADDING);
}

std::string HostKeyPair::RawKeyField(const Bytes& block) const {
  return EncipheredField(block, RSA_NO_PADDING);
}

// An RSA ciphertext is exactly L bytes, so the buffer is sized to the modulus. With RSA_NO_PADDING
// the message must be exactly L bytes and below the modulus; with PKCS#1 padding it may be at most
// L-11 bytes. Otherwise encryption fails and this throws. The field is L in three digits followed
// by the hex.
std::string HostKeyPair::EncipheredField(const Bytes& message, int padding) const {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_, nullptr);
  EVP_PKEY_encrypt_init(context);
  EVP_PKEY_CTX_set_rsa_padding(context, padding);
  Bytes enciphered(static_cast<size_t>(modulusBytes_));
  size_t length = enciphered.size();
  int result =
      EVP_PKEY_encrypt(context, enciphered.data(), &length, message.data(), message.size());
  EVP_PKEY_CTX_free(context);
  if (result <= 0) throw std::runtime_error("EVP_PKEY_encrypt");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", modulusBytes_);
  return digits + HexUpper(enciphered);
}

// Layout before enciphering: payload length in two big-endian bytes, the CRC of the payload in two
// bytes, the payload, then zeros up to a multiple of 16. The 0x12 marker is left in clear in
// front. A 5-byte payload gives 9 bytes, padded to 16, so 17 bytes are sent.
Bytes Encipher(const Bytes& key, const Bytes& payload) {
  Bytes block;
  const uint16_t crc = Crc16(payload);
  block.push_back(static_cast<uint8_t>(payload.size() >> 8));
  block.push_back(static_cast<uint8_t>(payload.size()));
  block.push_back(static_cast<uint8_t>(crc >> 8));
  block.push_back(static_cast<uint8_t>(crc));
  block.insert(block.end(), payload.begin(), payload.end());
  block.resize((block.size() + 15) / 16 * 16, 0x00);
  Bytes out{0x12};
  Bytes enciphered = Crypt(key, block, true);
  out.insert(out.end(), enciphered.begin(), enciphered.end());
  return out;
}

// Anything shorter than marker plus one block, without the 0x12 marker, or not made of whole
// blocks is refused. After deciphering, the stated length plus its 4 header bytes must fit in the
// block and the CRC must match; otherwise the result is empty. A 17-byte input gives a 16-byte
// block, which holds a payload of at most 12 bytes.
Bytes Decipher(const Bytes& key, const Bytes& enciphered) {
  if (enciphered.size() < 17 || enciphered[0] != 0x12 || (enciphered.size() - 1) % 16 != 0)
    return {};
  Bytes block = Crypt(key, Bytes(enciphered.begin() + 1, enciphered.end()), false);
  size_t length = (block[0] << 8) | block[1];
  if (length + 4 > block.size()) return {};
  Bytes payload(block.begin() + 4, block.begin() + 4 + static_cast<long>(length));
  if (Crc16(payload) != ((block[2] << 8) | block[3])) return {};
  return payload;
}

// The frame is acknowledged even when its CRC is bad; that failure only becomes a failed
// expectation. A payload whose first byte is 0x12 is taken as enciphered, and any other payload is
// returned as sent.
std::string ReceiveSecureCommand(PeerLink& link, const Bytes& key, bool* wasEnciphered) {
  PeerLink::Frame frame = link.ReadFrame();
  EXPECT_TRUE(frame.crcOk) << Hex(frame.wire);
  link.Write(kAck);
  const bool enciphered = !frame.payload.empty() && frame.payload[0] == 0x12;
  if (wasEnciphered) *wasEnciphered = enciphered;
  return ToText(enciphered ? Decipher(key, frame.payload) : frame.payload);
}

// Responses are enciphered every time, whatever form the command came in.
void SendSecureResponse(PeerLink& link, const Bytes& key, const std::string& payload) {
  link.SendResponse(Encipher(key, ToBytes(payload)));
}

}  // namespace bravik_test
