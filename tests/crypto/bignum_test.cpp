// SPDX-License-Identifier: MIT
// Word-array arithmetic: conversions, word primitives with known answers, and division and
// exponentiation checked by properties (q d + r = c with r < d, Fermat's little theorem on
// known primes, b^(x+y) = b^x b^y), by a plain 64-bit reference for one-word moduli and by
// square-and-multiply over modular multiplication for small exponents.
#include "crypto/bignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crypto_test_util.h"

namespace bravik {
namespace {

using bravik_test::Bytes;
using bravik_test::FromHex;
using bravik_test::Random;
using bravik_test::ToHex;
using Words = std::vector<uint32_t>;

// Reference arithmetic for checking results, written independently of the library.
Words ReferenceMultiply(const Words& a, const Words& b) {
  // Schoolbook product: row i adds a[i] times all of b into out starting at word i, so the
  // a.size() + b.size() output words always hold the full product, even when either input is empty
  // or zero.
  Words out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      // Cannot overflow 64 bits: the largest case is (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
      uint64_t t = uint64_t(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    // Plain assignment is enough because no earlier row reaches word i + b.size(); row i - 1 stops
    // one word lower.
    out[i + b.size()] = uint32_t(carry);
  }
  return out;
}

// The sum keeps a's length, and any carry out of a's top word is dropped, so the result is (a + b)
// mod 2^(32 a.size()). The division test relies on this to form c - 1.
Words ReferenceAdd(Words a, const Words& b) {
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // At most 2 (2^32 - 1) + 1, so t always fits, and the carry into the next word is 0 or 1.
    uint64_t t = uint64_t(a[i]) + (i < b.size() ? b[i] : 0) + carry;
    a[i] = uint32_t(t);
    carry = t >> 32;
  }
  return a;
}

// Compares as numbers, whatever the lengths.
int ReferenceCompare(const Words& a, const Words& b) {
  // Missing high words count as zero, so {5} and {5, 0} compare equal. The remainder checks need
  // this because q, r and d have different lengths.
  size_t n = a.size() > b.size() ? a.size() : b.size();
  // i-- > 0 visits n - 1 down to 0 and does nothing when both inputs are empty, which then compare
  // equal.
  for (size_t i = n; i-- > 0;) {
    uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// Right-to-left binary exponentiation over the exponent words, least significant word first. Both
// factors stay below m < 2^32, so each product fits in 64 bits. 1 % m gives 0 for m = 1 and an
// empty exponent gives 1 % m. Example: 3^5 mod 7 over bits 1, 0, 1 gives result 3, then 3, then 3
// * 4 = 12 mod 7 = 5.
uint32_t ReferencePowWord(uint32_t b, const Words& e, uint32_t m) {
  uint64_t result = 1 % m, base = b % m;
  for (uint32_t word : e)
    for (int bit = 0; bit < 32; ++bit, word >>= 1) {
      if (word & 1) result = result * base % m;
      base = base * base % m;
    }
  return uint32_t(result);
}

// The hex is read as a big-endian byte string and placed into exactly n words, so leading digits
// beyond n words are lost.
Words WordsFromHex(const char* hex, int n) {
  Bytes bytes = FromHex(hex);
  Words out(n);
  BigFromBytes(out.data(), n, bytes.data(), static_cast<int>(bytes.size()));
  return out;
}

// Words with the values that break carries and estimates, mixed with random ones.
uint32_t EdgyWord(Random& random) {
  // Zero, one, the top-bit boundary and the all-ones values are where carries, borrows and
  // quotient estimates go wrong.
  static const uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  // A pick of 0 to 5 returns an edge value; any higher pick returns a fresh random word.
  uint32_t pick = random.Below(10);
  return pick < 6 ? kEdges[pick] : random.Word();
}

// Bytes are big-endian: the last byte lands in the low byte of words[0], and the leftover first
// byte goes into words[1].
TEST(BigBytesTest, FromBytesFillsFromTheLastByte) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  uint32_t words[2];
  BigFromBytes(words, 2, bytes, 5);
  EXPECT_EQ(words[0], 0x02030405u);
  EXPECT_EQ(words[1], 1u);
}

TEST(BigBytesTest, FromBytesZeroesSpareWordsAndIgnoresBytesThatDoNotFit) {
  // Nine bytes fill two full words plus one byte, so 0xAA sits alone in words[2] and words[3] must
  // be overwritten from 9 to 0.
  Bytes bytes = FromHex("AA 01020304 05060708");
  uint32_t words[4] = {9, 9, 9, 9};
  BigFromBytes(words, 4, bytes.data(), 9);
  EXPECT_EQ(words[0], 0x05060708u);
  EXPECT_EQ(words[1], 0x01020304u);
  EXPECT_EQ(words[2], 0xAAu);
  EXPECT_EQ(words[3], 0u);
  // With only two words, the first byte cannot fit and is dropped; the low eight bytes survive.
  uint32_t two[2];
  BigFromBytes(two, 2, bytes.data(), 9);
  EXPECT_EQ(two[0], 0x05060708u);
  EXPECT_EQ(two[1], 0x01020304u);
  // A null source with length 0 still clears every output word.
  BigFromBytes(two, 2, nullptr, 0);
  EXPECT_EQ(two[0], 0u);
  EXPECT_EQ(two[1], 0u);
}

TEST(BigBytesTest, ToBytesPadsOrDropsToTheExactLength) {
  const uint32_t words[2] = {0x02030405, 1};
  const struct {
    int length;
    const char* expected;
  } kCases[] = {{7, "00000102030405"},
                {5, "0102030405"},
                {3, "030405"},
                {1, "05"},
                {12, "000000000000000102030405"}};
  for (const auto& c : kCases) {
    // One extra 0xEE byte after the requested length shows that BigToBytes writes exactly length
    // bytes: it pads with leading zeros when longer and keeps the low bytes when shorter.
    Bytes out(c.length + 1, 0xEE);
    BigToBytes(out.data(), c.length, words, 2);
    EXPECT_EQ(ToHex(out.data(), c.length), c.expected) << c.length;
    EXPECT_EQ(out[c.length], 0xEE) << c.length;
  }
  uint8_t untouched = 0xEE;
  // Length 0 must not write even one byte.
  BigToBytes(&untouched, 0, words, 2);
  EXPECT_EQ(untouched, 0xEE);
}

TEST(BigBytesTest, BytesRoundTripThroughWords) {
  Random random(101);
  // Lengths 0, 7, ... 259 cross word boundaries at every remainder mod 4. The round trip holds
  // only while length fits in kBigMaxWords words.
  for (int length = 0; length <= 260; length += 7) {
    Bytes bytes = random.ByteString(length);
    uint32_t words[kBigMaxWords];
    BigFromBytes(words, kBigMaxWords, bytes.data(), length);
    Bytes back(length);
    BigToBytes(back.data(), length, words, kBigMaxWords);
    EXPECT_EQ(ToHex(back), ToHex(bytes)) << length;
  }
}

// Only the low n words take part, compared from word n - 1 down. So {0, 0, 4} beats {all-ones,
// all-ones, 3} on word 2, and with n = 2, word 2 is ignored entirely.
TEST(BigWordsTest, CompareLooksAtTheLowWordsOnly) {
  const struct {
    Words a, b;
    int n, expected;
  } kCases[] = {
      {{1, 2, 3}, {1, 2, 3}, 3, 0},
      {{0, 0, 4}, {0xFFFFFFFF, 0xFFFFFFFF, 3}, 3, 1},
      {{0xFFFFFFFF, 0xFFFFFFFF, 3}, {0, 0, 4}, 3, -1},
      {{5, 7, 100}, {5, 7, 1}, 2, 0},
      {{6, 7, 1}, {5, 7, 100}, 2, 1},
      {{4, 7, 100}, {5, 7, 1}, 2, -1},
      {{1}, {2}, 0, 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(BigCompare(c.a.data(), c.b.data(), c.n), c.expected) << c.a[0] << " " << c.b[0];
}

// Gives the index of the highest non-zero word among the first n, plus one. {5, 0, 9} with n = 2
// gives 1 because word 2 is outside the range, and n = 0 gives 0.
TEST(BigWordsTest, SignificantWordsCountsUpToTheHighestNonZeroWord) {
  const struct {
    Words a;
    int n, expected;
  } kCases[] = {
      {{0, 0, 0}, 3, 0}, {{1, 0, 0}, 3, 1}, {{0, 0, 1}, 3, 3},
      {{0, 1, 0}, 3, 2}, {{5, 0, 9}, 2, 1}, {{5}, 0, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(BigSignificantWords(c.a.data(), c.n), c.expected);
}

TEST(BigWordsTest, ZeroAndCopyTouchExactlyNWords) {
  // The untouched fourth word, still 4, shows that neither BigZero nor BigCopy writes past n.
  uint32_t a[4] = {1, 2, 3, 4};
  BigZero(a, 3);
  EXPECT_EQ(Words(a, a + 4), (Words{0, 0, 0, 4}));
  const uint32_t b[4] = {5, 6, 7, 8};
  BigCopy(a, b, 2);
  EXPECT_EQ(Words(a, a + 4), (Words{5, 6, 0, 4}));
}

// The result wraps mod 2^(32n), and the return value is the borrow out of the top word: 1 - 2 over
// two words gives all-ones with borrow 1.
TEST(BigWordsTest, SubtractPropagatesTheBorrow) {
  const struct {
    Words b, c, expected;
    uint32_t borrow;
  } kCases[] = {
      {{5, 7}, {3, 2}, {2, 5}, 0},
      {{1, 0}, {2, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, 1},
      {{0, 0, 1}, {1, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0}, 0},
      // An equal word with a borrow coming in must pass the borrow on.
      {{0, 5}, {1, 5}, {0xFFFFFFFF, 0xFFFFFFFF}, 1},
      {{0, 0xFFFFFFFF, 2}, {1, 0xFFFFFFFF, 1}, {0xFFFFFFFF, 0xFFFFFFFF, 0}, 0},
      {{9, 9}, {9, 9}, {0, 0}, 0},
  };
  for (const auto& c : kCases) {
    // Run once into separate storage and once with the output aliasing the first operand; both
    // must give the same words.
    Words a(c.b.size());
    const int n = static_cast<int>(c.b.size());
    EXPECT_EQ(BigSub(a.data(), c.b.data(), c.c.data(), n), c.borrow);
    EXPECT_EQ(a, c.expected);
    Words inPlace = c.b;
    BigSub(inPlace.data(), inPlace.data(), c.c.data(), n);
    EXPECT_EQ(inPlace, c.expected);
  }
}

TEST(BigWordsTest, ShiftsMoveBitsAcrossWordsAndReturnWhatFallsOut) {
  // Set bits sit at both ends of the words, so every shift moves bits across word boundaries.
  const Words value = {0x80000001, 0x12345678, 0xF000000F};
  const struct {
    int s;
    Words left;
    uint32_t leftOut;
    Words right;
    uint32_t rightOut;
  } kCases[] = {
      {0, value, 0, value, 0},
      {1,
       {0x00000002, 0x2468ACF1, 0xE000001E},
       1,
       {0x40000000, 0x891A2B3C, 0x78000007},
       0x80000000},
      {4,
       {0x00000010, 0x23456788, 0x000000F1},
       0xF,
       {0x88000000, 0xF1234567, 0x0F000000},
       0x10000000},
      {31,
       {0x80000000, 0x40000000, 0x891A2B3C},
       0x78000007,
       {0x2468ACF1, 0xE000001E, 0x00000001},
       0x00000002},
  };
  const int n = static_cast<int>(value.size());
  for (const auto& c : kCases) {
    Words a(n);
    EXPECT_EQ(BigShiftLeft(a.data(), value.data(), c.s, n), c.leftOut) << c.s;
    EXPECT_EQ(a, c.left) << c.s;
    // The same output buffer is reused, so the right shift must overwrite every word the left
    // shift left behind.
    EXPECT_EQ(BigShiftRight(a.data(), value.data(), c.s, n), c.rightOut) << c.s;
    EXPECT_EQ(a, c.right) << c.s;
    Words inPlace = value;
    BigShiftLeft(inPlace.data(), inPlace.data(), c.s, n);
    EXPECT_EQ(inPlace, c.left) << c.s;
    inPlace = value;
    BigShiftRight(inPlace.data(), inPlace.data(), c.s, n);
    EXPECT_EQ(inPlace, c.right) << c.s;
  }
}

TEST(BigWordsTest, ShiftsOutsideAWordDoNothing) {
  const Words value = {1, 2, 3};
  // Counts from 32 up, and negative counts, must return 0 and leave the output as it was rather
  // than shift.
  for (int s : {32, 33, 64, -1}) {
    Words a = {7, 7, 7};
    EXPECT_EQ(BigShiftLeft(a.data(), value.data(), s, 3), 0u) << s;
    EXPECT_EQ(BigShiftRight(a.data(), value.data(), s, 3), 0u) << s;
    EXPECT_EQ(a, (Words{7, 7, 7})) << s;
  }
}

// The result is one plus the index of the highest set bit, and 0 for 0. This matches the bit
// length of the word.
TEST(WordTest, WordBitsCountsSignificantBits) {
  const struct {
    uint32_t w;
    int bits;
  } kCases[] = {{0, 0},     {1, 1},        {2, 2},           {3, 2},           {0xFF, 8},
                {0x100, 9}, {0x10000, 17}, {0x7FFFFFFF, 31}, {0x80000000, 32}, {0xFFFFFFFF, 32}};
  for (const auto& c : kCases) EXPECT_EQ(WordBits(c.w), c.bits) << c.w;
}

// out[0] holds the low half and out[1] the high half of the 64-bit product. (2^32 - 1)^2 = 2^64 -
// 2^33 + 1 gives high 0xFFFFFFFE and low 1.
TEST(WordTest, WordMulGivesTheExactProduct) {
  const struct {
    uint32_t x, y, low, high;
  } kCases[] = {
      {0, 0xFFFFFFFF, 0, 0},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFE},
      {0x10000, 0x10000, 0, 1},
      {0xFFFF, 0xFFFF, 0xFFFE0001, 0},
      {0x12345678, 0x9ABCDEF0, 0x242D2080, 0x0B00EA4E},
      {0x80000000, 2, 0, 1},
  };
  for (const auto& c : kCases) {
    uint32_t out[2];
    WordMul(out, c.x, c.y);
    EXPECT_EQ(out[0], c.low) << c.x << " " << c.y;
    EXPECT_EQ(out[1], c.high) << c.x << " " << c.y;
  }
}

TEST(WordTest, WordMulMatchesHalfWordProducts) {
  Random random(103);
  for (int i = 0; i < 10000; ++i) {
    uint32_t x = EdgyWord(random), y = EdgyWord(random);
    // Four 16 x 16-bit products, each exact in 32 bits, summed with explicit carries.
    uint32_t xl = x & 0xFFFF, xh = x >> 16, yl = y & 0xFFFF, yh = y >> 16;
    uint32_t ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
    // lh + hl can exceed 32 bits. A wrapped sum is smaller than lh, and the lost 2^32 at weight
    // 2^16 is worth 2^16 in the high word.
    uint32_t middle = lh + hl;
    uint32_t middleCarry = middle < lh ? 0x10000 : 0;
    // Likewise, low wrapping below ll means a carry of 1 into the high word.
    uint32_t low = ll + (middle << 16);
    uint32_t high = hh + (middle >> 16) + middleCarry + (low < ll ? 1 : 0);
    uint32_t out[2];
    WordMul(out, x, y);
    ASSERT_EQ(out[0], low) << x << " " << y;
    ASSERT_EQ(out[1], high) << x << " " << y;
  }
}

// b[0] is the low word and b[1] the high word. Every case keeps high below c, so the quotient fits
// one word. For example, 2^32 / 2 gives 0x80000000 and 41 / 7 gives 5.
TEST(WordTest, WordDivGivesTheFloorQuotient) {
  const struct {
    uint32_t high, low, c, q;
  } kCases[] = {
      {0, 0, 1, 0},
      {0, 0xFFFFFFFF, 1, 0xFFFFFFFF},
      {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {1, 0, 2, 0x80000000},
      {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF},
      {0x12345678, 0x9ABCDEF0, 0x87654321, 0x226B9022},
      {0, 41, 7, 5},
      {0xFFFF, 0xFFFFFFFF, 0x10000, 0xFFFFFFFF},
  };
  for (const auto& c : kCases) {
    const uint32_t b[2] = {c.low, c.high};
    uint32_t q = 0;
    WordDiv(&q, b, c.c);
    EXPECT_EQ(q, c.q) << c.high << ":" << c.low << " / " << c.c;
  }
}

TEST(WordTest, WordDivQuotientLeavesARemainderBelowTheDivisor) {
  Random random(107);
  for (int i = 0; i < 10000; ++i) {
    uint32_t c = EdgyWord(random);
    // The divisor is forced non-zero, and the high word is reduced mod c below, which keeps the
    // quotient within one word.
    if (c == 0) c = 1;
    const uint32_t b[2] = {EdgyWord(random), EdgyWord(random) % c};
    uint32_t q;
    WordDiv(&q, b, c);
    uint32_t product[2];
    WordMul(product, q, c);
    // remainder = b - q c must be in 0 .. c - 1.
    uint32_t borrow = b[0] < product[0] ? 1 : 0;
    uint32_t remainderLow = b[0] - product[0];
    uint32_t remainderHigh = b[1] - product[1] - borrow;
    ASSERT_EQ(remainderHigh, 0u) << b[1] << ":" << b[0] << " / " << c;
    ASSERT_LT(remainderLow, c) << b[1] << ":" << b[0] << " / " << c;
  }
}

TEST(BigWordMulTest, AddAndSubtractWordProductsWithFullCarries) {
  const Words ones = {0xFFFFFFFF, 0xFFFFFFFF};
  Words a(2);
  // BigAddWordMul forms b + d * c and returns the word carried out. (2^64 - 1)(2^32 - 1) + (2^64 -
  // 1) has low words {0, 0xFFFFFFFF} and carry 0xFFFFFFFF.
  EXPECT_EQ(BigAddWordMul(a.data(), ones.data(), 0xFFFFFFFF, ones.data(), 2), 0xFFFFFFFFu);
  EXPECT_EQ(a, (Words{0, 0xFFFFFFFF}));
  const Words zero = {0, 0};
  // BigSubWordMul forms b - d * c and returns the borrow word: 0 - (2^64 - 1)(2^32 - 1) leaves
  // {0xFFFFFFFF, 0}, and the high product word plus the borrow gives 0xFFFFFFFF.
  EXPECT_EQ(BigSubWordMul(a.data(), zero.data(), 0xFFFFFFFF, ones.data(), 2), 0xFFFFFFFFu);
  EXPECT_EQ(a, (Words{0xFFFFFFFF, 0}));
  const Words small = {10, 0};
  // 10 - 3 * 3 = 1 needs no borrow, so the returned word is 0.
  EXPECT_EQ(BigSubWordMul(a.data(), small.data(), 3, Words{3, 0}.data(), 2), 0u);
  EXPECT_EQ(a, (Words{1, 0}));
}

TEST(BigWordMulTest, SubtractingTheProductUndoesAddingIt) {
  Random random(109);
  for (int i = 0; i < 2000; ++i) {
    const int n = 1 + static_cast<int>(random.Below(kBigMaxWords));
    Words b(n), c(n), sum(n), back(n);
    for (int k = 0; k < n; ++k) {
      b[k] = EdgyWord(random);
      c[k] = EdgyWord(random);
    }
    const uint32_t d = EdgyWord(random);
    const uint32_t carry = BigAddWordMul(sum.data(), b.data(), d, c.data(), n);
    // The reference gives n + 1 words: the low n must equal sum and word n must equal the returned
    // carry.
    Words expected = ReferenceAdd(ReferenceMultiply(c, Words{d}), b);
    ASSERT_EQ(Words(expected.begin(), expected.begin() + n), sum);
    ASSERT_EQ(expected[n], carry);
    // Subtracting the same product from the sum must restore b exactly and return the same word as
    // the carry, since the two operations are inverses.
    ASSERT_EQ(BigSubWordMul(back.data(), sum.data(), d, c.data(), n), carry);
    ASSERT_EQ(back, b);
    BigAddWordMul(b.data(), b.data(), d, c.data(), n);  // in place
    ASSERT_EQ(b, sum);
  }
}

TEST(BigMulTest, MatchesTheReferenceProduct) {
  Random random(113);
  for (int i = 0; i < 300; ++i) {
    const int n = 1 + static_cast<int>(random.Below(kBigMaxWords));
    // The output is prefilled so that every one of the 2n words, including the zero top words of a
    // short product, must be written.
    Words b(n), c(n), a(2 * n, 0xDEADBEEF);
    // Vary the significant lengths: BigMul skips the zero top words.
    const int bn = static_cast<int>(random.Below(n + 1)),
              cn = static_cast<int>(random.Below(n + 1));
    for (int k = 0; k < bn; ++k) b[k] = EdgyWord(random);
    for (int k = 0; k < cn; ++k) c[k] = EdgyWord(random);
    BigMul(a.data(), b.data(), c.data(), n);
    ASSERT_EQ(a, ReferenceMultiply(b, c)) << n;
  }
}

TEST(BigMulTest, SquareOfAllOnesHasTheKnownPattern) {
  // (2^(32n) - 1)^2 = 2^(64n) - 2^(32n + 1) + 1.
  const int n = kBigMaxWords;
  Words ones(n, 0xFFFFFFFF), a(2 * n);
  BigMul(a.data(), ones.data(), ones.data(), n);
  // With k = 32n, the formula gives a low word of 1, zeros up to word n - 1, 0xFFFFFFFE at word n,
  // and all-ones above. Every carry chain runs its full length.
  EXPECT_EQ(a[0], 1u);
  for (int i = 1; i < n; ++i) ASSERT_EQ(a[i], 0u) << i;
  EXPECT_EQ(a[n], 0xFFFFFFFEu);
  for (int i = n + 1; i < 2 * n; ++i) ASSERT_EQ(a[i], 0xFFFFFFFFu) << i;
}

TEST(BigMulTest, ProductMayOverwriteAnOperand) {
  Random random(127);
  const int n = 20;
  // b lives in the low half of the 2n-word buffer that also receives the product, so BigMul must
  // read b before the product overwrites it.
  Words buffer(2 * n, 0), c(n);
  random.Fill(buffer.data(), n);
  random.Fill(c.data(), n);
  Words expected = ReferenceMultiply(Words(buffer.begin(), buffer.begin() + n), c);
  BigMul(buffer.data(), buffer.data(), c.data(), n);
  EXPECT_EQ(buffer, expected);
}

// Checks c = q d + r with r < d, the definition of the quotient and remainder.
void ExpectDivision(const Words& c, const Words& d, const Words& q, const Words& r) {
  ASSERT_LT(ReferenceCompare(r, d), 0) << "remainder not below the divisor";
  Words rebuilt = ReferenceAdd(ReferenceMultiply(q, d), r);
  ASSERT_EQ(ReferenceCompare(rebuilt, c), 0) << "q d + r differs from c";
}

TEST(BigDivModTest, QuotientAndRemainderRebuildTheDividend) {
  Random random(131);
  // Cycled with i % 5 as the top significant divisor word. The first three test normalisation
  // edges, 1 forces the largest shift, and 0 asks for a random word.
  const uint32_t kTopWords[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 1, 0};  // 0: random
  for (int i = 0; i < 3000; ++i) {
    // cn can be smaller than dn, which exercises a dividend shorter than the divisor.
    const int cn = 1 + static_cast<int>(random.Below(kBigProductWords));
    const int dn = 1 + static_cast<int>(random.Below(kBigMaxWords));
    Words c(cn), d(dn), q(cn, 0xDEADBEEF), r(dn, 0xDEADBEEF);
    for (auto& w : c) w = EdgyWord(random);
    const int significant = 1 + static_cast<int>(random.Below(dn));
    for (int k = 0; k < significant; ++k) d[k] = EdgyWord(random);
    uint32_t top = kTopWords[i % 5];
    // The top significant word is never zero, so the divisor has exactly `significant` words with
    // zero words above it. OR-ing in 1 keeps the random case non-zero.
    d[significant - 1] = top != 0 ? top : (random.Word() | 1);
    BigDivMod(q.data(), r.data(), c.data(), cn, d.data(), dn);
    SCOPED_TRACE(testing::Message() << "cn " << cn << " dn " << dn << " top " << top);
    ExpectDivision(c, d, q, r);
  }
}

TEST(BigDivModTest, HardEstimatesStillGiveExactQuotients) {
  // Dividends just below and at multiples of divisors made of all-ones and top-bit words,
  // where quotient estimates are furthest off.
  const Words kDivisors[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x00000001, 0x00000000, 0x80000000},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x80000000},
      {0x00000000, 0xFFFFFFFF, 0x7FFFFFFF},
      {0xFFFFFFFF},
      {0x80000000},
      {3},
  };
  const Words kMultipliers[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFE}, {1, 0x80000000}, {2}};
  for (const Words& d : kDivisors)
    for (const Words& k : kMultipliers)
      for (uint32_t minusOne : {0u, 1u}) {
        // d and k are both non-zero, so c is non-zero and the minus-one step never wraps to
        // all-ones.
        Words c = ReferenceMultiply(d, k);
        if (minusOne) {
          Words all(c.size(), 0xFFFFFFFF);
          c = ReferenceAdd(c, all);  // c - 1, as c + (2^(32 size) - 1) dropping the carry
        }
        const int cn = static_cast<int>(c.size()), dn = static_cast<int>(d.size());
        // Sized as the library expects: the quotient takes cn words and the remainder dn words.
        Words q(cn), r(dn);
        BigDivMod(q.data(), r.data(), c.data(), cn, d.data(), dn);
        ExpectDivision(c, d, q, r);
      }
}

TEST(BigDivModTest, ZeroDivisorWritesNothing) {
  const Words c = {5, 6, 7}, zero = {0, 0};
  Words q = {9, 9, 9}, r = {9, 9};
  // A zero divisor leaves both outputs, and BigMod's output, exactly as they were.
  BigDivMod(q.data(), r.data(), c.data(), 3, zero.data(), 2);
  EXPECT_EQ(q, (Words{9, 9, 9}));
  EXPECT_EQ(r, (Words{9, 9}));
  BigMod(r.data(), c.data(), 3, zero.data(), 2);
  EXPECT_EQ(r, (Words{9, 9}));
}

TEST(BigDivModTest, DividendShorterThanDivisorIsTheRemainder) {
  const Words c = {0x12345678}, d = {1, 2, 3};
  Words q = {9}, r = {9, 9, 9};
  // The quotient is zero and the remainder is the dividend, zero-extended to all three divisor
  // words.
  BigDivMod(q.data(), r.data(), c.data(), 1, d.data(), 3);
  EXPECT_EQ(q, (Words{0}));
  EXPECT_EQ(r, (Words{0x12345678, 0, 0}));
}

TEST(BigDivModTest, RemainderIsPaddedToTheDivisorsWordCount) {
  // The divisor has zero top words: the remainder still fills all dn words.
  const Words c = {100, 200, 300, 400}, d = {7, 0, 0};
  Words q(4), r(3, 0xDEADBEEF);
  BigDivMod(q.data(), r.data(), c.data(), 4, d.data(), 3);
  // The upper remainder words must be cleared from their 0xDEADBEEF fill, not left as they were.
  EXPECT_EQ(r[1], 0u);
  EXPECT_EQ(r[2], 0u);
  ExpectDivision(c, d, q, r);
}

TEST(BigDivModTest, ResultsMayOverwriteTheOperands) {
  Random random(137);
  Words c(40), d(12);
  random.Fill(c.data(), 40);
  random.Fill(d.data(), 12);
  Words q(40), r(12);
  BigDivMod(q.data(), r.data(), c.data(), 40, d.data(), 12);
  Words qInC = c, rInD = d;
  // The quotient goes into c's storage and the remainder into d's. The results must match the
  // separate-buffer run, so BigDivMod must finish reading its operands before writing.
  BigDivMod(qInC.data(), rInD.data(), qInC.data(), 40, rInD.data(), 12);
  EXPECT_EQ(qInC, q);
  EXPECT_EQ(rInD, r);
  Words remainderOnly(12);
  BigMod(remainderOnly.data(), c.data(), 40, d.data(), 12);
  EXPECT_EQ(remainderOnly, r);
  Words quotientOnly(40);
  // A null remainder pointer asks for the quotient alone.
  BigDivMod(quotientOnly.data(), nullptr, c.data(), 40, d.data(), 12);
  EXPECT_EQ(quotientOnly, q);
}

TEST(BigModMulTest, IsTheRemainderOfTheProduct) {
  Random random(139);
  for (int i = 0; i < 200; ++i) {
    const int n = 1 + static_cast<int>(random.Below(kBigMaxWords));
    // b and c are not reduced below m, so BigModMul must accept operands of any size up to n
    // words.
    Words b(n), c(n), m(n), a(n);
    for (int k = 0; k < n; ++k) {
      b[k] = EdgyWord(random);
      c[k] = EdgyWord(random);
      m[k] = EdgyWord(random);
    }
    // Keeps the modulus non-zero and with n significant words.
    if (m[n - 1] == 0) m[n - 1] = 1;
    BigModMul(a.data(), b.data(), c.data(), m.data(), n);
    Words product = ReferenceMultiply(b, c), q(2 * n), r(n);
    BigDivMod(q.data(), r.data(), product.data(), 2 * n, m.data(), n);
    ASSERT_EQ(a, r);
    ASSERT_LT(ReferenceCompare(a, m), 0);
  }
}

TEST(BigModPowTest, ZeroExponentGivesOneAndModulusOneGivesZero) {
  const Words b = {0x12345678, 0x9ABCDEF0}, m = {0xFFFFFFFB, 0x7};
  const Words zeros = {0, 0, 0};
  Words a(2, 9);
  // A zero exponent gives 1 whether it is three zero words or has no words at all, and the 9s in
  // the high word must be cleared.
  BigModPow(a.data(), b.data(), zeros.data(), 3, m.data(), 2);
  EXPECT_EQ(a, (Words{1, 0}));
  a.assign(2, 9);
  BigModPow(a.data(), b.data(), zeros.data(), 0, m.data(), 2);
  EXPECT_EQ(a, (Words{1, 0}));
  const Words one = {1, 0}, e = {5};
  for (const Words& exponent : {zeros, e}) {
    a.assign(2, 9);
    // Modulus 1 gives 0 even for exponent 0, because 1 mod 1 = 0.
    BigModPow(a.data(), b.data(), exponent.data(), 1, one.data(), 2);
    EXPECT_EQ(a, (Words{0, 0}));
  }
}

TEST(BigModPowTest, ExponentOneReducesTheBase) {
  const Words m = {0xFFFFFFC5, 0xFFFFFFFF};  // 2^64 - 59
  const Words e = {1};
  const struct {
    Words b, expected;
  } kCases[] = {
      {{5, 0}, {5, 0}},
      {{0xFFFFFFC4, 0xFFFFFFFF}, {0xFFFFFFC4, 0xFFFFFFFF}},
      {{0xFFFFFFC5, 0xFFFFFFFF}, {0, 0}},  // b = m
      {{0xFFFFFFFF, 0xFFFFFFFF}, {58, 0}},
  };
  for (const auto& c : kCases) {
    Words a(2);
    BigModPow(a.data(), c.b.data(), e.data(), 1, m.data(), 2);
    EXPECT_EQ(a, c.expected) << c.b[0];
  }
}

// b^e mod m by square-and-multiply over BigModMul, bit by bit: a reference that shares no
// code with the windowed Montgomery exponentiation. m must be above 1.
Words SquareAndMultiply(const Words& b, uint32_t e, const Words& m) {
  // The result starts at 1 and base is b reduced mod m, so b must have at least n words.
  const int n = static_cast<int>(m.size());
  Words result(n, 0), base(n);
  result[0] = 1;
  BigMod(base.data(), b.data(), n, m.data(), n);
  // Left to right over all 32 bits: leading zero bits only square 1. For e = 5 (binary 101), the
  // three low bits give b, then b^2, then b^4 * b = b^5.
  for (int bit = 31; bit >= 0; --bit) {
    BigModMul(result.data(), result.data(), result.data(), m.data(), n);
    if ((e >> bit) & 1) BigModMul(result.data(), result.data(), base.data(), m.data(), n);
  }
  return result;
}

TEST(BigModPowTest, EveryWindowValueSelectsItsPower) {
  // Exponents 0 .. 69 take every value of the last window and the first values of the one
  // above it. Moduli: a full-length odd one, an odd one of three words (a part-filled top
  // limb when limbs are two words), and an even one (long division).
  Random random(167);
  Words full(kBigMaxWords - 1), three(3), even(3);
  random.Fill(full.data(), kBigMaxWords - 1);
  // Top bit set gives a modulus of the full bit length; the low bit makes it odd.
  full.back() |= 0x80000000;
  full[0] |= 1;
  random.Fill(three.data(), 3);
  three[0] |= 1;
  three[2] |= 1;
  even = three;
  // Clearing bit 0 turns the three-word odd modulus into an even one.
  even[0] &= ~1u;
  for (const Words& m : {full, three, even}) {
    const int n = static_cast<int>(m.size());
    Words b(n);
    random.Fill(b.data(), n);
    b[n - 1] >>= 1;  // below m
    for (uint32_t e = 0; e < 70; ++e) {
      Words a(n, 0xDEADBEEF);
      // The single exponent word is passed as a one-word array through its address.
      BigModPow(a.data(), b.data(), &e, 1, m.data(), n);
      ASSERT_EQ(a, SquareAndMultiply(b, e, m)) << n << " words, m[0] " << m[0] << ", e " << e;
    }
  }
}

TEST(BigModPowTest, OneWordModuliMatchA64BitReference) {
  Random random(149);
  for (int i = 0; i < 2000; ++i) {
    // Odd i forces an odd modulus, while even i keeps EdgyWord's value, which may be even. A zero
    // modulus is skipped.
    const uint32_t m = EdgyWord(random) | (i % 2);  // odd and even moduli
    if (m == 0) continue;
    // Exponents of 0 to 3 words, where 0 words means b^0 = 1 mod m.
    const int en = static_cast<int>(random.Below(4));
    Words e(en);
    for (auto& w : e) w = EdgyWord(random);
    const uint32_t b = random.Word() % m;
    uint32_t a = 0xDEADBEEF;
    BigModPow(&a, &b, e.data(), en, &m, 1);
    ASSERT_EQ(a, ReferencePowWord(b, e, m)) << b << " ^ ... mod " << m;
  }
}

// Fermat: for a prime p and 0 < b < p, b^(p-1) = 1 and b^p = b (mod p).
TEST(BigModPowTest, FermatHoldsForKnownPrimes) {
  const struct {
    const char* name;
    const char* prime;  // hex, or null for the Mersenne prime 2^mersenneBits - 1
    int mersenneBits;
  } kPrimes[] = {
      {"2^64-59", "FFFFFFFFFFFFFFC5", 0},
      {"2^127-1", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0},
      {"2^128-159", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61", 0},
      {"2^256-189", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF43", 0},
      {"2^521-1", nullptr, 521},
      {"2^1279-1", nullptr, 1279},
  };
  Random random(151);
  for (const auto& prime : kPrimes) {
    SCOPED_TRACE(prime.name);
    const int n = kBigMaxWords;
    Words p(n, 0);
    if (prime.prime) {
      p = WordsFromHex(prime.prime, n);
    } else {
      // Sets the low mersenneBits bits, building 2^bits - 1 in words. This requires kBigMaxWords *
      // 32 to be at least 1279.
      for (int k = 0; k < prime.mersenneBits; ++k) p[k / 32] |= 1u << (k % 32);
    }
    // The random base gets as many words as p, so it may exceed p and is reduced first.
    const int words = BigSignificantWords(p.data(), n);
    Words pMinusOne = p;
    // Decrementing only the low word needs no borrow, because an odd p has an odd, non-zero low
    // word.
    --pMinusOne[0];  // every p here is odd
    for (int round = 0; round < 3; ++round) {
      Words b(n, 0);
      random.Fill(b.data(), words);
      Words q(n), reduced(n);
      BigDivMod(q.data(), reduced.data(), b.data(), n, p.data(), n);
      // A zero residue is replaced by 2, keeping 0 < b < p for every prime listed.
      if (BigSignificantWords(reduced.data(), n) == 0) reduced[0] = 2;
      Words a(n);
      BigModPow(a.data(), reduced.data(), pMinusOne.data(), n, p.data(), n);
      Words one(n, 0);
      one[0] = 1;
      EXPECT_EQ(a, one);
      // The exponent is p itself, so by Fermat the result must come back as the base.
      BigModPow(a.data(), reduced.data(), p.data(), n, p.data(), n);
      EXPECT_EQ(a, reduced);
    }
  }
}

TEST(BigModPowTest, SumOfExponentsIsTheProductOfPowers) {
  Random random(157);
  const int n = kBigMaxWords;
  for (int i = 0; i < 4; ++i) {
    Words m(n, 0), b(n, 0), x(n, 0), y(n, 0);
    // 64 random words with the top word forced to a full or top-bit value give a 2048-bit modulus.
    // i == 0 makes the top word all-ones.
    random.Fill(m.data(), 64);
    m[63] |= i == 0 ? 0xFFFFFFFF : 0x80000000;
    // Only 63 words of base over a 64-word modulus keep b below m.
    random.Fill(b.data(), 63);
    const int xn = 1 + static_cast<int>(random.Below(64)),
              yn = 1 + static_cast<int>(random.Below(64));
    random.Fill(x.data(), xn);
    random.Fill(y.data(), yn);
    Words sum = ReferenceAdd(x, y);  // both below 2^2048: no carry out of 65 words
    Words bx(n), by(n), bsum(n), product(n);
    BigModPow(bx.data(), b.data(), x.data(), n, m.data(), n);
    BigModPow(by.data(), b.data(), y.data(), n, m.data(), n);
    BigModPow(bsum.data(), b.data(), sum.data(), n, m.data(), n);
    // b^x * b^y mod m must equal b^(x+y) mod m; x and y have random lengths from 1 to 64 words.
    BigModMul(product.data(), bx.data(), by.data(), m.data(), n);
    EXPECT_EQ(bsum, product) << i;
  }
}

TEST(BigModPowTest, ResultMayOverwriteAnyOperand) {
  Random random(163);
  const int n = 8;
  Words b(n), e(n), m(n);
  random.Fill(b.data(), n);
  random.Fill(e.data(), n);
  random.Fill(m.data(), n);
  // Clearing b's top word makes b shorter than the n-word operands.
  b[n - 1] = 0;
  Words expected(n);
  BigModPow(expected.data(), b.data(), e.data(), n, m.data(), n);
  Words inB = b, inE = e, inM = m;
  // Each run aliases the output with a different single operand, using fresh copies, and must
  // still match the unaliased result.
  BigModPow(inB.data(), inB.data(), e.data(), n, m.data(), n);
  BigModPow(inE.data(), b.data(), inE.data(), n, m.data(), n);
  BigModPow(inM.data(), b.data(), e.data(), n, inM.data(), n);
  EXPECT_EQ(inB, expected);
  EXPECT_EQ(inE, expected);
  EXPECT_EQ(inM, expected);
}

TEST(BigModPowTest, ZeroModulusWritesNothing) {
  const Words b = {3, 0}, e = {5}, zero = {0, 0};
  Words a = {9, 9};
  // A zero modulus leaves the output untouched, even with a non-zero exponent.
  BigModPow(a.data(), b.data(), e.data(), 1, zero.data(), 2);
  EXPECT_EQ(a, (Words{9, 9}));
}

TEST(BigCapacityTest, WordCountsBeyondTheCapacityWriteNothing) {
  // Values one word wider than the working storage: refused rather than overrun.
  const int wide = kBigMaxWords + 1;
  // The buffers are large enough that any write stays inside the vectors, so an attempted write
  // shows up as changed values rather than a crash.
  Words ones(2 * wide + 2, 1), out(2 * wide + 2, 9);
  const Words untouched = out;
  BigMul(out.data(), ones.data(), ones.data(), wide);
  EXPECT_EQ(out, untouched);
  BigModMul(out.data(), ones.data(), ones.data(), ones.data(), wide);
  EXPECT_EQ(out, untouched);
  BigModPow(out.data(), ones.data(), ones.data(), 1, ones.data(), wide);
  EXPECT_EQ(out, untouched);
  Words q(2 * wide + 2, 9), r(wide, 9);
  // A dividend one word longer than kBigProductWords must be refused and leave the quotient as it
  // was.
  BigDivMod(q.data(), r.data(), ones.data(), kBigProductWords + 1, ones.data(), 2);
  EXPECT_EQ(q, Words(2 * wide + 2, 9));
  // A divisor of kBigMaxWords + 1 words must be refused and leave both outputs untouched.
  BigDivMod(q.data(), r.data(), ones.data(), 4, ones.data(), wide);
  EXPECT_EQ(q, Words(2 * wide + 2, 9));
  EXPECT_EQ(r, Words(wide, 9));
}

}  // namespace
}  // namespace bravik
