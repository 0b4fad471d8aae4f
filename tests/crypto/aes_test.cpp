// SPDX-License-Identifier: MIT
// AES known answers (FIPS-197 Appendix C, NIST SP 800-38A CBC) and the CBC contract:
// lengths, absent IV, in-place operation, and the IV never advanced.
#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "crypto_test_util.h"

namespace bravik {
namespace {

using bravik_test::Bytes;
using bravik_test::FromHex;
using bravik_test::Random;
using bravik_test::ToHex;

// Builds a context for `key`, with its size in bits taken from the byte count. It uses EXPECT
// rather than ASSERT because an ASSERT may only appear in a function returning void.
AesContext ContextFor(const Bytes& key) {
  AesContext context;
  EXPECT_EQ(AesSetKey(&context, key.data(), static_cast<int>(key.size() * 8)), 0);
  return context;
}

struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Three vectors share one plaintext under 128-, 192- and 256-bit keys; the first uses a different
// key and plaintext.
const BlockVector kBlockVectors[] = {
    {"Fips197AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Fips197C1Aes128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Fips197C2Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"Fips197C3Aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const BlockVector& v, std::ostream* os) { *os << v.name; }

class AesBlockVectorTest : public testing::TestWithParam<BlockVector> {};

TEST_P(AesBlockVectorTest, EnciphersAndDeciphersTheKnownAnswer) {
  const BlockVector& v = GetParam();
  AesContext context = ContextFor(FromHex(v.key));
  Bytes plain = FromHex(v.plain), cipher = FromHex(v.cipher);
  uint8_t out[16];
  AesEncryptBlock(&context, plain.data(), out);
  EXPECT_EQ(ToHex(out, 16), ToHex(cipher));
  // Decryption reuses `out`: a call that wrote nothing would leave the cipher there and fail the
  // check.
  AesDecryptBlock(&context, cipher.data(), out);
  EXPECT_EQ(ToHex(out, 16), ToHex(plain));
}

TEST_P(AesBlockVectorTest, BlockFunctionsWorkInPlace) {
  const BlockVector& v = GetParam();
  AesContext context = ContextFor(FromHex(v.key));
  Bytes block = FromHex(v.plain);
  // Passing the same pointer for input and output checks that writing the output does not spoil
  // input still to be read.
  AesEncryptBlock(&context, block.data(), block.data());
  EXPECT_EQ(ToHex(block), ToHex(FromHex(v.cipher)));
  AesDecryptBlock(&context, block.data(), block.data());
  EXPECT_EQ(ToHex(block), ToHex(FromHex(v.plain)));
}

// Names each instance after its vector, so a failure points at the key size that broke.
INSTANTIATE_TEST_SUITE_P(Fips197, AesBlockVectorTest, testing::ValuesIn(kBlockVectors),
                         [](const testing::TestParamInfo<BlockVector>& info) {
                           return std::string(info.param.name);
                         });

// AES uses 10, 12 and 14 rounds for 128-, 192- and 256-bit keys.
TEST(AesSetKeyTest, RoundCountFollowsKeySize) {
  const struct {
    int bits;
    int rounds;
  } kSizes[] = {{128, 10}, {192, 12}, {256, 14}};
  uint8_t key[32] = {};
  for (const auto& size : kSizes) {
    AesContext context;
    EXPECT_EQ(AesSetKey(&context, key, size.bits), 0) << size.bits;
    EXPECT_EQ(context.rounds, size.rounds) << size.bits;
  }
}

TEST(AesSetKeyTest, RefusesOtherSizesAndLeavesTheContextUntouched) {
  // The refused sizes include ones a single bit from a valid size, other multiples of 32, 8, zero
  // and a negative value.
  const int kRefused[] = {0, 64, 8, 127, 129, 160, 224, 255, 257, 512, -128};
  uint8_t key[64] = {1, 2, 3};
  for (int bits : kRefused) {
    AesContext context, before;
    // Filling with 0xA5 and comparing the whole struct catches a write to any field, not just the
    // round count.
    std::memset(&context, 0xA5, sizeof context);
    std::memcpy(&before, &context, sizeof context);
    EXPECT_NE(AesSetKey(&context, key, bits), 0) << bits;
    EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0) << bits;
  }
}

TEST(AesSetKeyTest, RefusedSizeDoesNotReadTheKey) {
  AesContext context;
  // A null key with a refused size must fail without being read, so the size is checked first.
  EXPECT_NE(AesSetKey(&context, nullptr, 64), 0);
}

TEST(AesSetKeyTest, DecryptionScheduleEndsWithTheOtherScheduleEnds) {
  // The equivalent inverse cipher starts with the last encryption round key and ends with
  // the first; only the inner rounds go through InvMixColumns.
  Random random(7);
  for (int bits : {128, 192, 256}) {
    Bytes key = random.ByteString(bits / 8);
    AesContext context = ContextFor(key);
    // `last` is the first word of the final round key. For a 128-bit key, 10 rounds give 44 words
    // and `last` is 40, so decryptKeys[0..3] must equal encryptKeys[40..43], and the reverse.
    const int last = 4 * context.rounds;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(context.decryptKeys[i], context.encryptKeys[last + i]) << bits;
      EXPECT_EQ(context.decryptKeys[last + i], context.encryptKeys[i]) << bits;
    }
    // The first Nk encryption words are the key itself, big-endian.
    for (int i = 0; i < bits / 32; ++i) {
      // Key bytes 01 02 03 04 would give the word 0x01020304.
      uint32_t word = uint32_t(key[4 * i]) << 24 | uint32_t(key[4 * i + 1]) << 16 |
                      uint32_t(key[4 * i + 2]) << 8 | key[4 * i + 3];
      EXPECT_EQ(context.encryptKeys[i], word) << bits;
    }
  }
}

// NIST SP 800-38A F.2: the same four plaintext blocks and IV under three keys.
const char kCbcPlain[] =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";

struct CbcVector {
  const char* name;
  const char* key;
  const char* cipher;
};

// The three keys encipher the same plaintext and IV, so the vectors differ only in key and cipher.
const CbcVector kCbcVectors[] = {
    {"Sp80038aCbcAes128", "2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"Sp80038aCbcAes192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"Sp80038aCbcAes256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// Prints a CBC vector by its name.
void PrintTo(const CbcVector& v, std::ostream* os) { *os << v.name; }

class AesCbcVectorTest : public testing::TestWithParam<CbcVector> {};

TEST_P(AesCbcVectorTest, EnciphersAndDeciphersTheKnownAnswer) {
  const CbcVector& v = GetParam();
  AesContext context = ContextFor(FromHex(v.key));
  Bytes plain = FromHex(kCbcPlain), cipher = FromHex(v.cipher), iv = FromHex(kCbcIv);
  Bytes out(plain.size());
  AesCbcEncrypt(&context, iv.data(), plain.data(), out.data(), static_cast<int>(plain.size()));
  EXPECT_EQ(ToHex(out), ToHex(cipher));
  AesCbcDecrypt(&context, iv.data(), cipher.data(), out.data(), static_cast<int>(cipher.size()));
  EXPECT_EQ(ToHex(out), ToHex(plain));
}

TEST_P(AesCbcVectorTest, InPlaceGivesTheSameAsOutOfPlace) {
  const CbcVector& v = GetParam();
  AesContext context = ContextFor(FromHex(v.key));
  Bytes iv = FromHex(kCbcIv);
  Bytes buffer = FromHex(kCbcPlain);
  const int length = static_cast<int>(buffer.size());
  // Encrypting in place must still chain from the ciphertext it has just written over the
  // plaintext.
  AesCbcEncrypt(&context, iv.data(), buffer.data(), buffer.data(), length);
  EXPECT_EQ(ToHex(buffer), ToHex(FromHex(v.cipher)));
  AesCbcDecrypt(&context, iv.data(), buffer.data(), buffer.data(), length);
  EXPECT_EQ(ToHex(buffer), ToHex(FromHex(kCbcPlain)));
}

TEST_P(AesCbcVectorTest, EachBlockIsTheCipherOfThePlainXorThePreviousCipher) {
  const CbcVector& v = GetParam();
  AesContext context = ContextFor(FromHex(v.key));
  Bytes plain = FromHex(kCbcPlain), expected = FromHex(v.cipher), chain = FromHex(kCbcIv);
  for (size_t offset = 0; offset < plain.size(); offset += 16) {
    uint8_t block[16];
    // Rebuilds CBC by hand: each ciphertext block is the block cipher of the plaintext XOR the
    // previous ciphertext, with the IV before the first. A chaining error therefore shows at the
    // first wrong offset.
    for (int i = 0; i < 16; ++i) block[i] = plain[offset + i] ^ chain[i];
    AesEncryptBlock(&context, block, block);
    EXPECT_EQ(ToHex(block, 16), ToHex(expected.data() + offset, 16)) << offset;
    chain.assign(block, block + 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Sp80038a, AesCbcVectorTest, testing::ValuesIn(kCbcVectors),
                         [](const testing::TestParamInfo<CbcVector>& info) {
                           return std::string(info.param.name);
                         });

using CbcFunction = void (*)(const AesContext*, const uint8_t*, const uint8_t*, uint8_t*, int);

struct CbcDirection {
  const char* name;
  CbcFunction function;
};

// Both directions share one signature, so every contract test runs once for encryption and once
// for decryption.
const CbcDirection kDirections[] = {{"Encrypt", AesCbcEncrypt}, {"Decrypt", AesCbcDecrypt}};

void PrintTo(const CbcDirection& d, std::ostream* os) { *os << d.name; }

class AesCbcContractTest : public testing::TestWithParam<CbcDirection> {
 protected:
  // Each test gets a fresh context with a 128-bit key.
  AesContext context_ = ContextFor(FromHex("2b7e151628aed2a6abf7158809cf4f3c"));
};

TEST_P(AesCbcContractTest, AbsentIvIsSixteenZeroBytes) {
  Random random(11);
  Bytes in = random.ByteString(96);
  const uint8_t zeroIv[16] = {};
  Bytes withNull(96), withZero(96);
  // A null IV must behave exactly like sixteen zero bytes, in both directions.
  GetParam().function(&context_, nullptr, in.data(), withNull.data(), 96);
  GetParam().function(&context_, zeroIv, in.data(), withZero.data(), 96);
  EXPECT_EQ(ToHex(withNull), ToHex(withZero));
}

TEST_P(AesCbcContractTest, LengthZeroOrNegativeReadsAndWritesNothing) {
  // The lengths are zero, a negative value that is not a multiple of 16, one that is, and the
  // smallest int, whose negation cannot be represented.
  for (int length : {0, -5, -16, -2147483647 - 1}) {
    uint8_t out[32];
    std::memset(out, 0x5C, sizeof out);
    // A null input would crash if it were read.
    GetParam().function(&context_, nullptr, nullptr, out, length);
    for (uint8_t b : out) ASSERT_EQ(b, 0x5C) << length;
  }
}

TEST_P(AesCbcContractTest, PartialLastBlockIsProcessedWhole) {
  // Lengths 1..16 process one block, 17..32 two, and nothing beyond.
  Random random(13);
  Bytes in = random.ByteString(48);
  Bytes iv = random.ByteString(16);
  Bytes whole(32);
  GetParam().function(&context_, iv.data(), in.data(), whole.data(), 32);
  for (int length : {1, 15, 16, 17, 31, 32}) {
    // Rounded up to whole blocks, 1, 15 and 16 give 16, and 17, 31 and 32 give 32. The input holds
    // 48 bytes, so reading a padded block stays inside it.
    const int processed = (length + 15) / 16 * 16;
    Bytes out(48, 0xEE);
    GetParam().function(&context_, iv.data(), in.data(), out.data(), length);
    EXPECT_EQ(ToHex(out.data(), processed), ToHex(whole.data(), processed)) << length;
    // Bytes past the processed blocks keep their 0xEE fill, so nothing beyond the rounded length
    // is written.
    for (int i = processed; i < 48; ++i) ASSERT_EQ(out[i], 0xEE) << length;
  }
}

TEST_P(AesCbcContractTest, IvIsNeverAdvanced) {
  Random random(17);
  Bytes in = random.ByteString(64);
  Bytes iv = random.ByteString(16);
  const Bytes ivBefore = iv;
  Bytes first(64), second(64);
  GetParam().function(&context_, iv.data(), in.data(), first.data(), 64);
  // The IV buffer is unchanged after the call, and a second call with it gives the same output, so
  // no chaining state carries over.
  EXPECT_EQ(ToHex(iv), ToHex(ivBefore));
  GetParam().function(&context_, iv.data(), in.data(), second.data(), 64);
  EXPECT_EQ(ToHex(first), ToHex(second));
}

TEST_P(AesCbcContractTest, InPlaceEqualsOutOfPlaceForAllKeySizes) {
  Random random(19);
  for (int bits : {128, 192, 256}) {
    AesContext context = ContextFor(random.ByteString(bits / 8));
    Bytes iv = random.ByteString(16);
    for (int length : {16, 48, 2048}) {
      Bytes in = random.ByteString(length), out(length);
      GetParam().function(&context, iv.data(), in.data(), out.data(), length);
      // The in-place call overwrites `in`, so it runs after the out-of-place call has read it.
      GetParam().function(&context, iv.data(), in.data(), in.data(), length);
      EXPECT_EQ(ToHex(in), ToHex(out)) << bits << " " << length;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, AesCbcContractTest, testing::ValuesIn(kDirections),
                         [](const testing::TestParamInfo<CbcDirection>& info) {
                           return std::string(info.param.name);
                         });

TEST(AesCbcTest, DecipherUndoesEncipherForAllKeySizesAndLengths) {
  Random random(23);
  for (int bits : {128, 192, 256}) {
    AesContext context = ContextFor(random.ByteString(bits / 8));
    // `blocks` runs 1, 10, 19 and on to 127, fifteen lengths for each key size.
    for (int blocks = 1; blocks <= 128; blocks += 9) {
      const int length = 16 * blocks;
      Bytes iv = random.ByteString(16), plain = random.ByteString(length);
      Bytes cipher(length), back(length);
      AesCbcEncrypt(&context, iv.data(), plain.data(), cipher.data(), length);
      // Checks that encryption changed the data at all.
      EXPECT_NE(ToHex(cipher), ToHex(plain));
      AesCbcDecrypt(&context, iv.data(), cipher.data(), back.data(), length);
      EXPECT_EQ(ToHex(back), ToHex(plain)) << bits << " " << length;
    }
  }
}

TEST(AesCbcTest, DecipheringIsBlockDecipherXorPreviousCipherBlock) {
  Random random(29);
  AesContext context = ContextFor(random.ByteString(16));
  Bytes iv = random.ByteString(16), cipher = random.ByteString(80), plain(80);
  AesCbcDecrypt(&context, iv.data(), cipher.data(), plain.data(), 80);
  for (int offset = 0; offset < 80; offset += 16) {
    uint8_t block[16];
    AesDecryptBlock(&context, cipher.data() + offset, block);
    // Each plaintext block is the block decipher of its ciphertext XOR the ciphertext before it,
    // with the IV before the first; random ciphertext works because any block can be deciphered.
    const uint8_t* previous = offset == 0 ? iv.data() : cipher.data() + offset - 16;
    for (int i = 0; i < 16; ++i) block[i] ^= previous[i];
    EXPECT_EQ(ToHex(block, 16), ToHex(plain.data() + offset, 16)) << offset;
  }
}

TEST(AesCbcTest, ContextsWithDifferentKeysDoNotInterfere) {
  // The tables are shared; each context's schedule is its own.
  Random random(31);
  Bytes keyA = random.ByteString(16), keyB = random.ByteString(32);
  Bytes in = random.ByteString(64);
  AesContext a = ContextFor(keyA);
  Bytes alone(64);
  AesCbcEncrypt(&a, nullptr, in.data(), alone.data(), 64);
  AesContext b = ContextFor(keyB);
  Bytes withB(64), afterB(64);
  AesCbcEncrypt(&b, nullptr, in.data(), withB.data(), 64);
  // Encrypting under `a` after `b` was set up must give what it gave before, so setting a key
  // changes only its own context; a null IV is used throughout.
  AesCbcEncrypt(&a, nullptr, in.data(), afterB.data(), 64);
  EXPECT_EQ(ToHex(afterB), ToHex(alone));
  EXPECT_NE(ToHex(withB), ToHex(alone));
}

}  // namespace
}  // namespace bravik
