// SPDX-License-Identifier: MIT
// Word-array arithmetic: schoolbook multiplication, long division with a normalised
// divisor, and modular exponentiation with fixed 2-bit windows. Products of two words are
// exact 64-bit values, which a 32-bit compiler builds from its own 32-bit instructions.
// The exponentiation holds the private exponent of the secure open: for an odd modulus it
// runs in Montgomery form, where no branch and no memory address depends on the exponent or
// on the values it produces, so its time says nothing about the key.
#include "crypto/bignum.h"

#include <cstring>

#include "crypto/wipe.h"

namespace bravik {
namespace {

// On a little-endian compiler with a 128-bit integer, two words are read and written as one
// 64-bit word. BRAVIK_BIGNUM_WORD_STEPS keeps the word-by-word loop everywhere, as in the
// 32-bit build, so that a native test build can check that loop too.
#if defined(__SIZEOF_INT128__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(BRAVIK_BIGNUM_WORD_STEPS)
#define BRAVIK_BIGNUM_PAIR_STEPS 1
// a = b + d (c XOR flipPair) + carry on the word pair at the pointers; returns the next
// carry. d (2^64 - 1) + 2 (2^64 - 1) < 2^96: the sum does not overflow and the carry stays
// below 2^32.
inline uint64_t AddMulPair(uint32_t* a, const uint32_t* b, uint64_t d, const uint32_t* c,
                           uint64_t flipPair, uint64_t carry) {
  uint64_t cPair, bPair;
  std::memcpy(&cPair, c, 8);
  std::memcpy(&bPair, b, 8);
  const unsigned __int128 sum =
      static_cast<unsigned __int128>(d) * (cPair ^ flipPair) + bPair + carry;
  const uint64_t low = static_cast<uint64_t>(sum);
  std::memcpy(a, &low, 8);
  return static_cast<uint64_t>(sum >> 64);
}
#endif

// a = b + d (c XOR flip) + carryIn over n words; returns the carry word. With flip = 0 this
// is the product; with flip = all ones it is the complement that SubMulWords needs.
// Taking pairs of words as one 64-bit word halves both the multiplications and the carry
// chain that bounds the loop; the word-by-word loop does the rest, and everything on
// 32-bit builds.
inline uint32_t AddMulCore(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n,
                           uint32_t carryIn, uint32_t flip) {
  uint64_t carry = carryIn;
  int i = 0;
#ifdef BRAVIK_BIGNUM_PAIR_STEPS
  const uint64_t flipPair = flip | static_cast<uint64_t>(flip) << 32;
  // Two pairs per turn of the loop: measurably faster than one, where four are not.
  for (; i + 3 < n; i += 4) {
    carry = AddMulPair(a + i, b + i, d, c + i, flipPair, carry);
    carry = AddMulPair(a + i + 2, b + i + 2, d, c + i + 2, flipPair, carry);
  }
  for (; i + 1 < n; i += 2) carry = AddMulPair(a + i, b + i, d, c + i, flipPair, carry);
#endif
  for (; i < n; ++i) {
    // (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: the sum never overflows 64 bits.
    const uint64_t sum = static_cast<uint64_t>(d) * (c[i] ^ flip) + b[i] + carry;
    a[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
  return static_cast<uint32_t>(carry);
}

inline uint32_t AddMulWords(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n) {
  return AddMulCore(a, b, d, c, n, 0, 0);
}

// b - d c = b + d (~c) + d - d 2^(32n): an addition of the complement with a carry of d
// going in, whose carry out comes back as the borrow d - carry. The loop then carries one
// word, like AddMulWords, instead of a borrow and a product's high word.
inline uint32_t SubMulWords(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n) {
  return d - AddMulCore(a, b, d, c, n, d, 0xFFFFFFFF);
}

// b - c = b + ~c + 1 - 2^(32n), the same complement addition with d = 1.
inline uint32_t SubWords(uint32_t* a, const uint32_t* b, const uint32_t* c, int n) {
  return 1 - AddMulCore(a, b, 1, c, n, 1, 0xFFFFFFFF);
}

// product (bn + cn words) = b (bn words) * c (cn words); product overlaps neither.
void MultiplyInto(uint32_t* product, const uint32_t* b, int bn, const uint32_t* c, int cn) {
  for (int i = 0; i < bn + cn; ++i) product[i] = 0;
  // Row i writes words i .. i + cn - 1 and its carry into word i + cn, which no earlier row
  // has reached yet.
  for (int i = 0; i < bn; ++i) product[i + cn] = AddMulWords(product + i, product + i, b[i], c, cn);
}

// A divisor shifted left until its top bit is set, so that quotient estimates from its top
// word are close; the dividend is shifted by the same amount.
struct Divisor {
  uint32_t words[kBigMaxWords];
  int n;      // significant words
  int shift;  // 0..31
  uint32_t top;
};

// False (and nothing usable) when d is zero or beyond the capacity.
bool PrepareDivisor(Divisor* divisor, const uint32_t* d, int dn) {
  divisor->n = BigSignificantWords(d, dn);
  if (divisor->n == 0 || divisor->n > kBigMaxWords) return false;
  divisor->shift = 32 - WordBits(d[divisor->n - 1]);
  BigShiftLeft(divisor->words, d, divisor->shift, divisor->n);
  divisor->top = divisor->words[divisor->n - 1];
  return true;
}

// Divides `work` (cn + 1 words: the dividend shifted by divisor.shift, its carry in word
// cn, and zero words up to divisor.n when cn < divisor.n) in place. On return the low
// divisor.n words hold the shifted remainder and every word above them is zero; when q is
// not null, q[i] receives quotient word i for i = cn - divisor.n .. 0.
void LongDivide(uint32_t* work, int cn, const Divisor& divisor, uint32_t* q) {
  const int dn = divisor.n;
  const uint32_t* dw = divisor.words;
  for (int i = cn - dn; i >= 0; --i) {
    uint32_t* w = work + i;
    // The words above w[dn] are already zero and w[dn] <= top, so the quotient word fits
    // and dividing the top two words by top + 1 never over-estimates it.
    uint32_t estimate;
    if (divisor.top == 0xFFFFFFFF) {
      estimate = w[dn];
    } else {
      const uint32_t two[2] = {w[dn - 1], w[dn]};
      WordDiv(&estimate, two, divisor.top + 1);
    }
    if (estimate != 0) w[dn] -= SubMulWords(w, w, estimate, dw, dn);
    while (w[dn] != 0 || BigCompare(w, dw, dn) >= 0) {
      ++estimate;
      w[dn] -= SubWords(w, w, dw, dn);
    }
    if (q) q[i] = estimate;
  }
}

// a (n words) = b * c mod divisor, with `work` of kBigProductWords + 1 words as scratch.
void ModMulPrepared(uint32_t* a, const uint32_t* b, const uint32_t* c, int n,
                    const Divisor& divisor, uint32_t* work) {
  const int bn = BigSignificantWords(b, n);
  const int cn = BigSignificantWords(c, n);
  int length = 0;
  if (bn != 0 && cn != 0) {
    MultiplyInto(work, b, bn, c, cn);
    length = BigSignificantWords(work, bn + cn);
  }
  work[length] = BigShiftLeft(work, work, divisor.shift, length);
  for (int i = length + 1; i < divisor.n; ++i) work[i] = 0;
  LongDivide(work, length, divisor, nullptr);
  BigShiftRight(a, work, divisor.shift, divisor.n);
  for (int i = divisor.n; i < n; ++i) a[i] = 0;
}

// All ones when x is zero, else zero; by arithmetic, so that no branch depends on x.
inline uint32_t ZeroMask(uint32_t x) { return ((x | (0u - x)) >> 31) - 1; }

// How the exponentiation multiplies modulo m, whose significant word count n is public.
// An odd m (every RSA modulus) uses Montgomery multiplication, whose time does not depend on
// the values; an even m has no Montgomery form and falls back on long division, whose
// correction steps do.
struct ModulusForm {
  const uint32_t* m;
  int n;
  bool montgomery;
  uint32_t inverse;  // -1 / m mod 2^32, for Montgomery
  Divisor divisor;   // m prepared for long division
};

// a = b c / 2^(32 n) mod m, for b, c < m (n words each); a may be b or c. `work` is scratch of
// 2 n words. The product is reduced one word at a time (the separated operand scanning of
// Montgomery's method): every pass adds a multiple of m that clears the lowest word, so the
// upper half ends below 2 m, and the one subtraction that may remain is always computed and
// chosen by a mask.
void MontgomeryMul(uint32_t* a, const uint32_t* b, const uint32_t* c, const ModulusForm& form,
                   uint32_t* work) {
  const int n = form.n;
  MultiplyInto(work, b, n, c, n);
  uint32_t carry = 0;  // what word i + n owes the word above, 0 or 1
  for (int i = 0; i < n; ++i) {
    const uint32_t clearing = work[i] * form.inverse;
    const uint64_t sum = static_cast<uint64_t>(work[i + n]) +
                         AddMulWords(work + i, work + i, clearing, form.m, n) + carry;
    work[i + n] = static_cast<uint32_t>(sum);
    carry = static_cast<uint32_t>(sum >> 32);
  }
  // The value is carry 2^(32 n) + the upper half; it is below m (keep it) only when the
  // carry is 0 and subtracting m borrows.
  const uint32_t borrow = SubWords(a, work + n, form.m, n);
  const uint32_t keep = 0u - (borrow & (carry ^ 1));
  for (int i = 0; i < n; ++i) a[i] = (work[n + i] & keep) | (a[i] & ~keep);
}

// a = b c in the modulus's form (n words each, below m); a may be b or c.
void FormMul(uint32_t* a, const uint32_t* b, const uint32_t* c, const ModulusForm& form,
             uint32_t* work) {
  if (form.montgomery) {
    MontgomeryMul(a, b, c, form, work);
  } else {
    ModMulPrepared(a, b, c, form.n, form.divisor, work);
  }
}

// out = table[index] (n words each), for index 0..3: reads all four entries and keeps one by
// masks, so that neither a branch nor an address depends on the index.
void SelectPower(uint32_t* out, const uint32_t (*table)[kBigMaxWords], uint32_t index, int n) {
  const uint32_t mask0 = ZeroMask(index), mask1 = ZeroMask(index ^ 1), mask2 = ZeroMask(index ^ 2),
                 mask3 = ZeroMask(index ^ 3);
  for (int i = 0; i < n; ++i)
    out[i] = (table[0][i] & mask0) | (table[1][i] & mask1) | (table[2][i] & mask2) |
             (table[3][i] & mask3);
}

}  // namespace

void BigFromBytes(uint32_t* out, int n, const uint8_t* bytes, int length) {
  int j = length - 1;
  for (int i = 0; i < n; ++i) {
    uint32_t word = 0;
    for (int bit = 0; bit < 32 && j >= 0; bit += 8, --j)
      word |= static_cast<uint32_t>(bytes[j]) << bit;
    out[i] = word;
  }
}

void BigToBytes(uint8_t* bytes, int length, const uint32_t* in, int n) {
  int j = length - 1;
  for (int i = 0; i < n && j >= 0; ++i) {
    const uint32_t word = in[i];
    for (int bit = 0; bit < 32 && j >= 0; bit += 8, --j)
      bytes[j] = static_cast<uint8_t>(word >> bit);
  }
  for (; j >= 0; --j) bytes[j] = 0;
}

int BigCompare(const uint32_t* a, const uint32_t* b, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

int BigSignificantWords(const uint32_t* a, int n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n > 0 ? n : 0;
}

void BigZero(uint32_t* a, int n) {
  for (int i = 0; i < n; ++i) a[i] = 0;
}

void BigCopy(uint32_t* a, const uint32_t* b, int n) {
  for (int i = 0; i < n; ++i) a[i] = b[i];
}

uint32_t BigSub(uint32_t* a, const uint32_t* b, const uint32_t* c, int n) {
  return SubWords(a, b, c, n);
}

uint32_t BigShiftLeft(uint32_t* a, const uint32_t* b, int s, int n) {
  if (s < 0 || s >= 32) return 0;
  if (s == 0) {
    if (a != b) BigCopy(a, b, n);
    return 0;
  }
  uint32_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t word = b[i];
    a[i] = (word << s) | carry;
    carry = word >> (32 - s);
  }
  return carry;
}

uint32_t BigShiftRight(uint32_t* a, const uint32_t* b, int s, int n) {
  if (s < 0 || s >= 32) return 0;
  if (s == 0) {
    if (a != b) BigCopy(a, b, n);
    return 0;
  }
  uint32_t carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const uint32_t word = b[i];
    a[i] = (word >> s) | carry;
    carry = word << (32 - s);
  }
  return carry;
}

int WordBits(uint32_t w) {
  int bits = 0;
  for (; w != 0; w >>= 1) ++bits;
  return bits;
}

void WordMul(uint32_t out[2], uint32_t x, uint32_t y) {
  const uint64_t product = static_cast<uint64_t>(x) * y;
  out[0] = static_cast<uint32_t>(product);
  out[1] = static_cast<uint32_t>(product >> 32);
}

void WordDiv(uint32_t* q, const uint32_t b[2], uint32_t c) {
  const uint64_t dividend = (static_cast<uint64_t>(b[1]) << 32) | b[0];
  *q = static_cast<uint32_t>(dividend / c);
}

uint32_t BigAddWordMul(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n) {
  return AddMulWords(a, b, d, c, n);
}

uint32_t BigSubWordMul(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n) {
  return SubMulWords(a, b, d, c, n);
}

void BigMul(uint32_t* a, const uint32_t* b, const uint32_t* c, int n) {
  if (n < 1 || n > kBigMaxWords) return;
  uint32_t product[kBigProductWords];
  const int bn = BigSignificantWords(b, n);
  const int cn = BigSignificantWords(c, n);
  MultiplyInto(product, b, bn, c, cn);
  BigZero(product + bn + cn, 2 * n - bn - cn);
  BigCopy(a, product, 2 * n);
  WipeSecret(product, sizeof product);
}

void BigDivMod(uint32_t* q, uint32_t* r, const uint32_t* c, int cn, const uint32_t* d, int dn) {
  Divisor divisor;
  if (!PrepareDivisor(&divisor, d, dn)) return;
  // The quotient's words above the dividend's significant ones are zero; the division
  // starts below them.
  const int length = BigSignificantWords(c, cn);
  if (length > kBigProductWords) return;
  uint32_t work[kBigProductWords + 1];
  work[length] = BigShiftLeft(work, c, divisor.shift, length);
  for (int i = length + 1; i < divisor.n; ++i) work[i] = 0;
  if (q) BigZero(q, cn);  // c is no longer read: q may be c
  LongDivide(work, length, divisor, q);
  if (r) {
    BigShiftRight(r, work, divisor.shift, divisor.n);
    BigZero(r + divisor.n, dn - divisor.n);
  }
  WipeSecret(work, sizeof work);
  WipeSecret(&divisor, sizeof divisor);
}

void BigMod(uint32_t* r, const uint32_t* c, int cn, const uint32_t* d, int dn) {
  BigDivMod(nullptr, r, c, cn, d, dn);
}

void BigModMul(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* m, int n) {
  if (n < 1 || n > kBigMaxWords) return;
  uint32_t product[kBigProductWords];
  BigMul(product, b, c, n);
  BigMod(a, product, 2 * n, m, n);
  WipeSecret(product, sizeof product);
}

void BigModPow(uint32_t* a, const uint32_t* b, const uint32_t* e, int en, const uint32_t* m,
               int n) {
  // Everything that depends on the exponent or the result lives here, to be wiped once.
  struct {
    ModulusForm form;
    uint32_t power[4][kBigMaxWords];  // 1, b, b^2, b^3 mod m, in the modulus's form
    uint32_t t[kBigMaxWords];
    uint32_t factor[kBigMaxWords];  // the power chosen by the current 2-bit group
    uint32_t work[kBigProductWords + 1];
    uint32_t word;
  } s;
  if (n < 1 || n > kBigMaxWords || !PrepareDivisor(&s.form.divisor, m, n)) return;
  // The modulus and the base are public: the set-up may take its time from them.
  ModulusForm& form = s.form;
  const int w = form.divisor.n;
  form.m = m;
  form.n = w;
  form.montgomery = (m[0] & 1) != 0;
  if (form.montgomery) {
    // Newton's iteration doubles the correct low bits of 1 / m[0] from the 3 that m[0]
    // itself gives (an odd square is 1 mod 8): 6, 12, 24, 48.
    uint32_t inverse = m[0];
    for (int i = 0; i < 4; ++i) inverse *= 2 - m[0] * inverse;
    form.inverse = 0u - inverse;
    // 1 in Montgomery form is 2^(32 w) mod m.
    BigZero(s.work, w);
    s.work[w] = 1;
    BigMod(s.power[0], s.work, w + 1, m, w);
  } else {
    BigZero(s.power[0], w);
    s.power[0][0] = (w == 1 && m[0] == 1) ? 0 : 1;  // only a modulus of 1 makes it 0
  }
  BigMod(s.power[1], b, n, m, w);
  if (form.montgomery)  // b 2^(32 w) mod m
    ModMulPrepared(s.power[1], s.power[1], s.power[0], w, form.divisor, s.work);
  FormMul(s.power[2], s.power[1], s.power[1], form, s.work);
  FormMul(s.power[3], s.power[2], s.power[1], form, s.work);
  BigCopy(s.t, s.power[0], w);

  // Every group of every exponent word costs two squarings, one selection and one
  // multiplication, whatever its bits: the zero group multiplies by 1.
  for (int i = en - 1; i >= 0; --i) {
    s.word = e[i];
    for (int groups = 16; groups > 0; --groups, s.word <<= 2) {
      FormMul(s.t, s.t, s.t, form, s.work);
      FormMul(s.t, s.t, s.t, form, s.work);
      SelectPower(s.factor, s.power, s.word >> 30, w);
      FormMul(s.t, s.t, s.factor, form, s.work);
    }
  }
  if (form.montgomery) {  // out of Montgomery form: multiply by plain 1
    BigZero(s.factor, w);
    s.factor[0] = 1;
    MontgomeryMul(s.t, s.t, s.factor, form, s.work);
  }
  BigCopy(a, s.t, w);
  BigZero(a + w, n - w);
  WipeSecret(&s, sizeof s);
}

}  // namespace bravik
