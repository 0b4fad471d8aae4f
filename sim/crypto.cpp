// SPDX-License-Identifier: MIT
// OpenSSL wrappers for the simulator. Single DES runs as triple DES with three equal keys, which
// the default provider offers (plain DES lives in the legacy provider).
#include "crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstring>

namespace sim {

// Returns true only when OpenSSL reports success; on false the contents of out must not be used.
bool RandomBytes(uint8_t* out, int n) { return RAND_bytes(out, n) == 1; }

void Wipe(void* bytes, int n) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
  while (n-- > 0) *p++ = 0;
}

namespace {

// Builds an RSA public key from big-endian modulus and exponent bytes through an OSSL_PARAM list,
// and returns nullptr if any step fails. The caller owns the key and frees it with EVP_PKEY_free.
// The intermediate objects are freed on every path, success or not.
EVP_PKEY* MakePublicKey(const uint8_t* modulus, int modulusLength, const uint8_t* exponent,
                        int exponentLength) {
  BIGNUM* n = BN_bin2bn(modulus, modulusLength, nullptr);
  BIGNUM* e = BN_bin2bn(exponent, exponentLength, nullptr);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* key = nullptr;
  if (n && e && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) &&
      (params = OSSL_PARAM_BLD_to_param(build)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(n);
  BN_free(e);
  return key;
}

// Padding is turned off, so the output is exactly as long as the input, and out must hold length
// bytes. The check written + last == length confirms that the whole input came out.
bool RunCipher(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv,
               const uint8_t* in, int length, uint8_t* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int written = 0, last = 0;
  bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_CipherUpdate(ctx, out, &written, in, length) == 1 &&
            EVP_CipherFinal_ex(ctx, out + written, &last) == 1 && written + last == length;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

bool RsaPublicEncrypt(const uint8_t* modulus, int modulusLength, const uint8_t* exponent,
                      int exponentLength, const uint8_t* message, int messageLength, uint8_t* out) {
  // The modulus must be 64 to 512 bytes long, that is 512 to 4096 bits.
  if (modulusLength < kRsaMinBytes || modulusLength > kRsaMaxBytes) return false;
  // A PKCS#1 v1.5 type 2 block takes 11 bytes of its own: 00 02, at least eight nonzero padding
  // bytes, then 00. A 128-byte modulus therefore carries at most 117 message bytes.
  if (messageLength > modulusLength - 11) return false;
  EVP_PKEY* key = MakePublicKey(modulus, modulusLength, exponent, exponentLength);
  if (!key) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  size_t outLength = static_cast<size_t>(modulusLength);
  bool ok =
      ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_encrypt(ctx, out, &outLength, message, static_cast<size_t>(messageLength)) == 1 &&
      outLength == static_cast<size_t>(modulusLength);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

bool AesCbc(bool encrypt, const uint8_t key[kSessionKeySize], const uint8_t* in, int length,
            uint8_t* out) {
  // Every call starts from the same IV, so chaining never carries over from one call to the next.
  static const uint8_t kZeroIv[16] = {};
  if (length <= 0 || length % 16 != 0) return false;
  return RunCipher(EVP_aes_128_cbc(), encrypt, key, kZeroIv, in, length, out);
}

bool DesEcb(bool encrypt, const uint8_t* key, int keyLength, const uint8_t* in, int length,
            uint8_t* out) {
  if (length <= 0 || length % 8 != 0) return false;
  uint8_t tripleKey[16];
  // With K1 equal to K2, EDE gives encrypt K, decrypt K, encrypt K, which is the same as single
  // DES under K.
  if (keyLength == 8) {
    std::memcpy(tripleKey, key, 8);
    std::memcpy(tripleKey + 8, key, 8);
  } else if (keyLength == 16) {
    std::memcpy(tripleKey, key, 16);
  } else {
    return false;
  }
  bool ok = RunCipher(EVP_des_ede_ecb(), encrypt, tripleKey, nullptr, in, length, out);
  // The key is wiped on both success and failure.
  Wipe(tripleKey, sizeof tripleKey);
  return ok;
}

}  // namespace sim
