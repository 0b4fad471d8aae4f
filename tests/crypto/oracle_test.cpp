// SPDX-License-Identifier: MIT
// The cryptography module against an independent implementation, OpenSSL's libcrypto, on
// random inputs: AES-CBC of every length for the three key sizes, multiplication, long
// division, modular exponentiation and RsaTransform, and a round trip with a key pair that
// OpenSSL generates here. The seed is fixed; BRAVIK_TEST_SEED replaces it.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "crypto/aes.h"
#include "crypto/bignum.h"
#include "crypto/rsa.h"
#include "crypto_test_util.h"

namespace bravik {
namespace {

using bravik_test::Bytes;
using bravik_test::Random;
using bravik_test::ToHex;
using Words = std::vector<uint32_t>;

// BRAVIK_TEST_SEED is parsed by strtoul with base 0, so decimal, 0x-prefixed hex and 0-prefixed
// octal all work; text that is not a number gives seed 0, and an unset variable gives the fixed
// default.
uint32_t Seed() {
  const char* text = std::getenv("BRAVIK_TEST_SEED");
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 20240611u;
}

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// BN_bin2bn reads the bytes as a big-endian number, so leading zero bytes are simply dropped.
Bn BnFromBytes(const Bytes& bytes) {
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// BN_bn2binpad left-pads the value with zeros to exactly `length` bytes and returns -1 if it needs
// more; the failure is then reported and the zero-filled buffer returned.
Bytes BnToBytes(const BIGNUM* b, size_t length) {
  Bytes out(length);
  EXPECT_GT(BN_bn2binpad(b, out.data(), static_cast<int>(length)), -1) << "value too long";
  return out;
}

// Words to bytes and back, written here rather than taken from the module under test.
Bytes WordsToBytes(const Words& words) {
  // Words are least significant first and bytes most significant first, so word i fills the four
  // bytes counted from the end, its low byte last: {0x11223344, 0x55} becomes 00 00 00 55 11 22 33
  // 44.
  Bytes out(4 * words.size());
  for (size_t i = 0; i < words.size(); ++i)
    for (int k = 0; k < 4; ++k) out[out.size() - 1 - 4 * i - k] = uint8_t(words[i] >> (8 * k));
  return out;
}

// Byte j counted from the end goes into word j / 4 at shift 8 * (j % 4); bytes beyond 4 * n are
// dropped and words the input does not reach stay zero.
Words BytesToWords(const Bytes& bytes, size_t n) {
  Words out(n, 0);
  for (size_t j = 0; j < bytes.size() && j / 4 < n; ++j)
    out[j / 4] |= uint32_t(bytes[bytes.size() - 1 - j]) << (8 * (j % 4));
  return out;
}

Bn BnFromWords(const Words& words) { return BnFromBytes(WordsToBytes(words)); }

// The value is first padded to 4 * n bytes, so one that needs more than n words fails the
// expectation in BnToBytes.
Words BnToWords(const BIGNUM* b, size_t n) { return BytesToWords(BnToBytes(b, 4 * n), n); }

uint32_t EdgyWord(Random& random) {
  static const uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  // Picks 0 to 5 of 0 to 9 choose an edge word, so about 60% of words are edges that stress
  // carries and borrows; the rest are random.
  uint32_t pick = random.Below(10);
  return pick < 6 ? kEdges[pick] : random.Word();
}

// gtest builds a new fixture for every test, so each test's random_ starts again from seed_; seed_
// is declared before random_, so it is set first. The seed is also recorded as a property in
// gtest's XML output.
class OracleTest : public testing::Test {
 protected:
  void SetUp() override { RecordProperty("seed", static_cast<int>(seed_)); }
  const uint32_t seed_ = Seed();
  Random random_{seed_};
  std::unique_ptr<BN_CTX, BnCtxFree> ctx_{BN_CTX_new()};
};

const EVP_CIPHER* CbcCipher(int bits) {
  switch (bits) {
    case 128:
      return EVP_aes_128_cbc();
    case 192:
      return EVP_aes_192_cbc();
    // Any size other than 128 or 192 gives AES-256.
    default:
      return EVP_aes_256_cbc();
  }
}

// OpenSSL's CBC over whole blocks, without padding.
Bytes OpenSslCbc(bool encrypt, int bits, const Bytes& key, const Bytes& iv, const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // With padding off, the final call adds no bytes and succeeds only when the input is whole
  // blocks; the spare block is trimmed off by the resize.
  Bytes out(in.size() + 16);
  int length = 0, final = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx, CbcCipher(bits), nullptr, key.data(), iv.data(), encrypt), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + length, &final), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(length + final);
  return out;
}

TEST_F(OracleTest, AesCbcMatchesOpenSslForEveryLengthAndKeySize) {
  for (int bits : {128, 192, 256}) {
    for (int length = 16; length <= 2048; ++length) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed_ << " bits " << bits << " length " << length);
      // Rounds up to whole blocks: a length of 17 gives 32, and 2048 stays 2048.
      const int whole = (length + 15) / 16 * 16;
      Bytes key = random_.ByteString(bits / 8), iv = random_.ByteString(16);
      Bytes in = random_.ByteString(whole);
      AesContext context;
      ASSERT_EQ(AesSetKey(&context, key.data(), bits), 0);
      // A length that is not a multiple of 16 processes the whole last block.
      Bytes expectedCipher = OpenSslCbc(true, bits, key, iv, in);
      // The random input is also deciphered as if it were ciphertext, so one buffer serves both
      // directions.
      Bytes expectedPlain = OpenSslCbc(false, bits, key, iv, in);
      Bytes out(whole);
      AesCbcEncrypt(&context, iv.data(), in.data(), out.data(), length);
      ASSERT_EQ(ToHex(out), ToHex(expectedCipher));
      // Decrypting overwrites out, and the input here is again the random block, not the
      // ciphertext just made.
      AesCbcDecrypt(&context, iv.data(), in.data(), out.data(), length);
      ASSERT_EQ(ToHex(out), ToHex(expectedPlain));
      // In place, every 61st length to keep the run short.
      if (length % 61 == 0) {
        // A fresh copy for each direction, because in must stay untouched for the comparisons.
        Bytes buffer = in;
        AesCbcEncrypt(&context, iv.data(), buffer.data(), buffer.data(), length);
        ASSERT_EQ(ToHex(buffer), ToHex(expectedCipher));
        buffer = in;
        AesCbcDecrypt(&context, iv.data(), buffer.data(), buffer.data(), length);
        ASSERT_EQ(ToHex(buffer), ToHex(expectedPlain));
      }
    }
  }
}

TEST_F(OracleTest, AesCbcWithoutIvMatchesOpenSslWithZeroIv) {
  const Bytes zeroIv(16, 0);
  for (int bits : {128, 192, 256}) {
    Bytes key = random_.ByteString(bits / 8), in = random_.ByteString(2048);
    AesContext context;
    ASSERT_EQ(AesSetKey(&context, key.data(), bits), 0);
    Bytes out(2048);
    // A null IV must behave as sixteen zero bytes.
    AesCbcEncrypt(&context, nullptr, in.data(), out.data(), 2048);
    EXPECT_EQ(ToHex(out), ToHex(OpenSslCbc(true, bits, key, zeroIv, in))) << bits;
    AesCbcDecrypt(&context, nullptr, in.data(), out.data(), 2048);
    EXPECT_EQ(ToHex(out), ToHex(OpenSslCbc(false, bits, key, zeroIv, in))) << bits;
  }
}

TEST_F(OracleTest, BigMulMatchesBnMul) {
  for (int i = 0; i < 500; ++i) {
    // n runs from 1 to kBigMaxWords words, and the product needs 2 * n words.
    const int n = 1 + static_cast<int>(random_.Below(kBigMaxWords));
    Words b(n), c(n), a(2 * n);
    for (int k = 0; k < n; ++k) {
      b[k] = EdgyWord(random_);
      c[k] = EdgyWord(random_);
    }
    BigMul(a.data(), b.data(), c.data(), n);
    Bn product(BN_new());
    ASSERT_EQ(BN_mul(product.get(), BnFromWords(b).get(), BnFromWords(c).get(), ctx_.get()), 1);
    ASSERT_EQ(a, BnToWords(product.get(), 2 * n)) << "seed " << seed_ << " n " << n;
  }
}

TEST_F(OracleTest, BigDivModMatchesBnDiv) {
  // Divisors with random, all-ones (the estimate taken from the working word), single-bit
  // and almost-normalised top words, over every size pairing.
  const uint32_t kTopWords[] = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 1};
  for (int i = 0; i < 5000; ++i) {
    // cn may be smaller than dn; the quotient must then be zero and the remainder c itself.
    const int cn = 1 + static_cast<int>(random_.Below(kBigProductWords));
    const int dn = 1 + static_cast<int>(random_.Below(kBigMaxWords));
    // Only the low `significant` words of the divisor are set; the words above stay zero, so the
    // divisor can have leading zero words.
    const int significant = 1 + static_cast<int>(random_.Below(dn));
    Words c(cn), d(dn, 0), q(cn), r(dn);
    for (auto& w : c) w = i % 2 ? EdgyWord(random_) : random_.Word();
    for (int k = 0; k < significant; ++k) d[k] = i % 2 ? EdgyWord(random_) : random_.Word();
    const uint32_t top = kTopWords[i % 5];
    // A zero entry in kTopWords means a random top word, with the low bit set so that it and the
    // divisor are never zero. For example, i = 7 gives the top word 0x80000000 and edge words
    // throughout, since 7 is odd.
    d[significant - 1] = top != 0 ? top : (random_.Word() | 1);
    BigDivMod(q.data(), r.data(), c.data(), cn, d.data(), dn);
    Bn quotient(BN_new()), remainder(BN_new());
    ASSERT_EQ(BN_div(quotient.get(), remainder.get(), BnFromWords(c).get(), BnFromWords(d).get(),
                     ctx_.get()),
              1);
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed_ << " cn " << cn << " dn " << dn << " top " << top);
    // The quotient is compared over all cn words and the remainder over dn words, leading zeros
    // included.
    ASSERT_EQ(q, BnToWords(quotient.get(), cn));
    ASSERT_EQ(r, BnToWords(remainder.get(), dn));
  }
}

// Random 2048-bit values of the shapes that break exponentiation: exponents 0, 1, 65537,
// full length and random length, bases and moduli with leading zero bytes.
TEST_F(OracleTest, BigModPowMatchesBnModExp) {
  for (int i = 0; i < 24; ++i) {
    Bytes modulus = random_.ByteString(256);
    // Case i % 4 == 1 leaves two leading zero bytes and no top bit; case 2 starts with four 0xFF
    // bytes.
    if (i % 4 == 1) modulus[0] = modulus[1] = 0;  // leading zero bytes
    if (i % 4 == 2) modulus[0] = modulus[1] = modulus[2] = modulus[3] = 0xFF;
    modulus[0] |= i % 4 == 1 ? 0 : 0x80;
    // This keeps the modulus nonzero even when the first bytes were cleared.
    modulus[2] |= 1;                    // never zero
    // Only i % 3 == 0 forces the modulus odd. For example, i = 4 has the top bit set, may be even,
    // and takes a random-length exponent.
    if (i % 3 == 0) modulus[255] |= 1;  // odd moduli, as RSA's; others may be even
    Bytes exponent;
    switch (i % 6) {
      case 0:
        exponent = {0};
        break;
      case 1:
        exponent = {1};
        break;
      case 2:
        exponent = {0x01, 0x00, 0x01};
        break;
      case 3:
        exponent = random_.ByteString(256);
        exponent[0] |= 0x80;
        break;
      default:
        exponent = random_.ByteString(1 + random_.Below(256));
    }
    Bn m = BnFromBytes(modulus), e = BnFromBytes(exponent), b(BN_new()), expected(BN_new());
    // The base is uniform below the modulus; every fifth case shifts it right by 100 bits.
    ASSERT_EQ(BN_rand_range(b.get(), m.get()), 1);
    if (i % 5 == 0) BN_rshift(b.get(), b.get(), 100);  // leading zero bytes in the base
    ASSERT_EQ(BN_mod_exp(expected.get(), b.get(), e.get(), m.get(), ctx_.get()), 1);

    // All three are given at the full kBigMaxWords, so short exponents and moduli arrive with
    // leading zero words.
    const Words mw = BytesToWords(modulus, kBigMaxWords);
    const Words ew = BytesToWords(exponent, kBigMaxWords);
    const Words bw = BnToWords(b.get(), kBigMaxWords);
    Words a(kBigMaxWords);
    BigModPow(a.data(), bw.data(), ew.data(), kBigMaxWords, mw.data(), kBigMaxWords);
    ASSERT_EQ(a, BnToWords(expected.get(), kBigMaxWords))
        << "seed " << seed_ << " case " << i << " exponent bytes " << exponent.size();
  }
}

TEST_F(OracleTest, RsaTransformMatchesBnModExpForAllModulusLengths) {
  for (int i = 0; i < 60; ++i) {
    // The first four cases use the full 256 bytes; the others use 1 to 256 bytes, with an exponent
    // no longer than the modulus.
    const int length = i < 4 ? 256 : 1 + static_cast<int>(random_.Below(256));
    const int exponentLength = 1 + static_cast<int>(random_.Below(length));
    Bytes modulus = random_.ByteString(length);
    // Every seventh case leaves the leading byte as drawn, which can be zero.
    modulus[0] |= i % 7 == 0 ? 0 : 0x01;
    modulus[length - 1] |= 1;  // never zero
    Bytes exponent = random_.ByteString(exponentLength);
    Bn m = BnFromBytes(modulus), b(BN_new()), expected(BN_new());
    ASSERT_EQ(BN_rand_range(b.get(), m.get()), 1);
    ASSERT_EQ(BN_mod_exp(expected.get(), b.get(), BnFromBytes(exponent).get(), m.get(), ctx_.get()),
              1);
    // The 0xEE fill makes any output byte the transform leaves unwritten show up in the
    // comparison.
    Bytes in = BnToBytes(b.get(), length), out(length, 0xEE);
    ASSERT_EQ(RsaTransform(in.data(), modulus.data(), length, exponent.data(), exponentLength,
                           out.data()),
              0);
    ASSERT_EQ(ToHex(out), ToHex(BnToBytes(expected.get(), length)))
        << "seed " << seed_ << " length " << length << " exponent " << exponentLength;
  }
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

Bytes KeyParameter(EVP_PKEY* key, const char* name, size_t length) {
  BIGNUM* value = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &value), 1) << name;
  Bytes out = BnToBytes(value, length);
  // The parameter is freed with BN_clear_free, because one of them is the private exponent.
  BN_clear_free(value);
  return out;
}

TEST_F(OracleTest, SessionKeyEncipheredByOpenSslIsRecoveredWithThePrivateExponent) {
  // A fresh 2048-bit key pair; OpenSSL enciphers a 16-byte key with PKCS #1 v1.5 as a PIN
  // pad does, and RsaTransform with the raw private exponent (no CRT) recovers the block.
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(2048));
  ASSERT_TRUE(key);
  const Bytes n = KeyParameter(key.get(), OSSL_PKEY_PARAM_RSA_N, 256);
  // Three bytes hold 65537, the public exponent OpenSSL picks by default.
  const Bytes e = KeyParameter(key.get(), OSSL_PKEY_PARAM_RSA_E, 3);
  const Bytes d = KeyParameter(key.get(), OSSL_PKEY_PARAM_RSA_D, 256);

  const Bytes sessionKey = random_.ByteString(16);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING), 1);
  Bytes cipher(256);
  size_t cipherLength = cipher.size();
  ASSERT_EQ(EVP_PKEY_encrypt(ctx, cipher.data(), &cipherLength, sessionKey.data(), 16), 1);
  EVP_PKEY_CTX_free(ctx);
  ASSERT_EQ(cipherLength, 256u);

  Bytes block(256);
  ASSERT_EQ(RsaTransform(cipher.data(), n.data(), 256, d.data(), 256, block.data()), 0);
  // A PKCS #1 v1.5 type 2 block is 00 02, nonzero padding, 00, then the message. A 16-byte key in
  // 256 bytes puts the separator at 239 and the key at 240 to 255.
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x02);
  EXPECT_EQ(block[256 - 17], 0x00);
  EXPECT_EQ(ToHex(block.data() + 240, 16), ToHex(sessionKey));

  // And the textbook round trip: public then private exponent gives the value back.
  Bytes value = random_.ByteString(256), there(256), back(256);
  // The modulus has its top bit set, so a zero first byte keeps the value below it.
  value[0] = 0;
  ASSERT_EQ(RsaTransform(value.data(), n.data(), 256, e.data(), 3, there.data()), 0);
  ASSERT_EQ(RsaTransform(there.data(), n.data(), 256, d.data(), 256, back.data()), 0);
  EXPECT_EQ(ToHex(back), ToHex(value));
}

}  // namespace
}  // namespace bravik
