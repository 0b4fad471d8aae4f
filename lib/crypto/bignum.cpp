// SPDX-License-Identifier: MIT
// Word-array arithmetic: schoolbook multiplication, long division with a normalised
// divisor, and modular exponentiation. The exponentiation holds the private exponent of the
// secure open: for an odd modulus it runs in Montgomery form over fixed 5-bit windows, where
// no branch and no memory address depends on the exponent or on the values it produces, so
// its time says nothing about the key.
#include "crypto/bignum.h"

#include "crypto/wipe.h"

namespace bravik {
namespace {

// The Montgomery arithmetic works on limbs as wide as the compiler multiplies exactly:
// 64 bits where it has a 128-bit product, else 32 (the 32-bit Windows build). A native build
// with BRAVIK_BIGNUM_32_BIT_LIMBS takes 32-bit limbs too, so that its tests check the
// arithmetic the Windows library runs.
#if defined(__SIZEOF_INT128__) && !defined(BRAVIK_BIGNUM_32_BIT_LIMBS)
using Limb = uint64_t;
using LimbProduct = unsigned __int128;
#else
using Limb = uint32_t;
using LimbProduct = uint64_t;
#endif
constexpr int kLimbBits = 8 * sizeof(Limb);
constexpr int kWordsPerLimb = sizeof(Limb) / sizeof(uint32_t);
constexpr int kMaxLimbs = (kBigMaxWords + kWordsPerLimb - 1) / kWordsPerLimb;

// a = b + d (c XOR flip) + carryIn over n words; returns the carry word. With flip = 0 this
// is the product; with flip = all ones it is the complement that SubMulWords needs.
inline uint32_t AddMulCore(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n,
                           uint32_t carryIn, uint32_t flip) {
  uint64_t carry = carryIn;
  for (int i = 0; i < n; ++i) {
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

// x, as a value the compiler cannot see through. Knowing that a mask is all ones or zero, an
// optimiser may turn the masked selection back into a branch on it (clang does).
inline Limb Opaque(Limb x) {
  volatile Limb copy = x;
  return copy;
}

// An odd modulus m in limbs, for Montgomery multiplication with R = 2^(kLimbBits n).
struct Montgomery {
  Limb m[kMaxLimbs];
  int n;         // limbs: the modulus's significant words, rounded up to whole limbs
  Limb inverse;  // -1 / m mod 2^kLimbBits
};

// The running sum of one column of products: two limbs in `low` and what overflows them in
// `high`. A column holds fewer than 2 kMaxLimbs + 2 products of two limbs, so `high` stays
// far from overflowing.
struct ColumnSum {
  LimbProduct low;
  Limb high;
};

inline void AddProduct(ColumnSum& sum, Limb x, Limb y) {
  const LimbProduct product = static_cast<LimbProduct>(x) * y;
  sum.low += product;
  sum.high += sum.low < product;  // the carry out of `low`
}

inline void AddSum(ColumnSum& sum, const ColumnSum& more) {
  sum.low += more.low;
  sum.high += more.high + (sum.low < more.low);
}

// Moves the sum down one limb, to the next column; returns the limb that leaves it.
inline Limb NextColumn(ColumnSum& sum) {
  const Limb out = static_cast<Limb>(sum.low);
  sum.low = sum.low >> kLimbBits | static_cast<LimbProduct>(sum.high) << kLimbBits;
  sum.high = 0;
  return out;
}

// Column k of x y (n limbs each): the sum of the products x[j] y[k - j].
inline ColumnSum ProductColumn(const Limb* x, const Limb* y, int k, int n) {
  ColumnSum sum = {0, 0};
  const int last = k < n ? k : n - 1;
  for (int j = k - last; j <= last; ++j) AddProduct(sum, x[j], y[k - j]);
  return sum;
}

// Column k of x^2: each product of two different limbs once, doubled, and the square of the
// middle limb when k is even; about half the multiplications of ProductColumn.
inline ColumnSum SquareColumn(const Limb* x, int k, int n) {
  ColumnSum sum = {0, 0};
  for (int j = k < n ? 0 : k - n + 1; j < k - j; ++j) AddProduct(sum, x[j], x[k - j]);
  sum.high = sum.high << 1 | static_cast<Limb>(sum.low >> (2 * kLimbBits - 1));
  sum.low <<= 1;
  if (k % 2 == 0) AddProduct(sum, x[k / 2], x[k / 2]);
  return sum;
}

// a = b c / R mod m, for b, c < m (n limbs each); a may be b or c; `square` when c is b.
// By product scanning (Koc's finely integrated method): column k of b c + q m is summed
// whole before the next, where q[k] is chosen on reaching column k < n so that the column's
// low limb becomes zero; the columns from n on are the result, below 2 m. The one
// subtraction that may remain is always computed and chosen by a mask. `work` is 2 n limbs.
void MontgomeryMul(Limb* a, const Limb* b, const Limb* c, bool square, const Montgomery& mont,
                   Limb* work) {
  const int n = mont.n;
  Limb* q = work;      // the multiple of m added; q[j] for the columns not reached yet is 0
  Limb* t = work + n;  // the result before the subtraction
  for (int i = 0; i < n; ++i) q[i] = 0;
  ColumnSum sum = {0, 0};
  for (int k = 0; k < 2 * n - 1; ++k) {
    // Each column's products are summed apart from the running sum, so that the processor
    // can work on them before the previous column is finished.
    AddSum(sum, square ? SquareColumn(b, k, n) : ProductColumn(b, c, k, n));
    AddSum(sum, ProductColumn(q, mont.m, k, n));
    if (k < n) {
      q[k] = static_cast<Limb>(sum.low) * mont.inverse;
      AddProduct(sum, q[k], mont.m[0]);  // the low limb is now zero
      NextColumn(sum);
    } else {
      t[k - n] = NextColumn(sum);
    }
  }
  t[n - 1] = NextColumn(sum);
  const Limb carry = static_cast<Limb>(sum.low);  // 0 or 1
  // t + carry R is below m (keep it) only when the carry is 0 and subtracting m borrows.
  Limb borrow = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct difference = static_cast<LimbProduct>(t[i]) - mont.m[i] - borrow;
    a[i] = static_cast<Limb>(difference);
    borrow = static_cast<Limb>(difference >> kLimbBits) & 1;
  }
  const Limb keep = Opaque(Limb(0) - (borrow & (carry ^ 1)));
  for (int i = 0; i < n; ++i) a[i] = (t[i] & keep) | (a[i] & ~keep);
}

// out (limbs) = in (words words), the words beyond `words` taken as zero.
void LimbsFromWords(Limb* out, int limbs, const uint32_t* in, int words) {
  for (int i = 0; i < limbs; ++i) {
    Limb limb = 0;
    for (int k = 0; k < kWordsPerLimb; ++k)
      if (i * kWordsPerLimb + k < words)
        limb |= static_cast<Limb>(in[i * kWordsPerLimb + k]) << (32 * k);
    out[i] = limb;
  }
}

// out (words words) = the low words of in.
void WordsFromLimbs(uint32_t* out, int words, const Limb* in) {
  for (int i = 0; i < words; ++i)
    out[i] = static_cast<uint32_t>(in[i / kWordsPerLimb] >> (32 * (i % kWordsPerLimb)));
}

// The exponent is read in fixed windows of this many bits, from the top; the table holds
// b^0 .. b^(2^kWindowBits - 1). Five bits cost one multiplication per five squarings and a
// table of 32 powers to build and to read whole at every window.
constexpr int kWindowBits = 5;
constexpr uint32_t kTableSize = 1u << kWindowBits;

// Bits low .. low + kWindowBits - 1 of e (en words) as a number; bits beyond e are zero.
// Which words are read depends on the position only.
uint32_t ExponentWindow(const uint32_t* e, int en, int low) {
  uint32_t window = 0;
  for (int bit = low + kWindowBits - 1; bit >= low; --bit) {
    const uint32_t value = bit / 32 < en ? (e[bit / 32] >> (bit % 32)) & 1 : 0;
    window = window << 1 | value;
  }
  return window;
}

// All ones when x equals y, else zero; by arithmetic, so that no branch depends on them.
inline Limb EqualMask(uint32_t x, uint32_t y) {
  const uint32_t difference = x ^ y;
  return Opaque(Limb(0) - static_cast<Limb>(((difference | (0u - difference)) >> 31) ^ 1));
}

// out = table[index] (n limbs): reads every entry and keeps one by masks, so that neither a
// branch nor an address depends on the index.
void SelectPower(Limb* out, const Limb (*table)[kMaxLimbs], uint32_t index, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0;
  for (uint32_t k = 0; k < kTableSize; ++k) {
    const Limb mask = EqualMask(k, index);
    for (int i = 0; i < n; ++i) out[i] |= table[k][i] & mask;
  }
}

// a (w words) = b^e mod m for an odd m of w significant words (n words given), in Montgomery
// form with fixed windows: every window of every exponent word costs the same work.
void ModPowMontgomery(uint32_t* a, const uint32_t* b, int n, const uint32_t* e, int en,
                      const uint32_t* m, int w) {
  // Everything that depends on the exponent or the result lives here, to be wiped once.
  struct {
    Montgomery mont;
    Divisor divisor;
    Limb power[kTableSize][kMaxLimbs];  // b^k R mod m
    Limb t[kMaxLimbs];
    Limb factor[kMaxLimbs];  // the power chosen by the current window
    Limb work[2 * kMaxLimbs];
    uint32_t words[2][kBigMaxWords];  // R mod m, b R mod m
    uint32_t wordWork[kBigProductWords + 1];
  } s;
  Montgomery& mont = s.mont;
  mont.n = (w + kWordsPerLimb - 1) / kWordsPerLimb;
  LimbsFromWords(mont.m, mont.n, m, w);
  // Newton's iteration doubles the correct low bits of 1 / m from the 3 that m itself gives
  // (an odd square is 1 mod 8).
  Limb inverse = mont.m[0];
  for (int bits = 3; bits < kLimbBits; bits *= 2) inverse *= 2 - mont.m[0] * inverse;
  mont.inverse = Limb(0) - inverse;

  // The modulus and the base are public: the set-up may take its time from them.
  // R mod m (1 in Montgomery form) and b R mod m, by long division.
  const int rWords = mont.n * kWordsPerLimb;
  PrepareDivisor(&s.divisor, m, w);
  BigZero(s.wordWork, rWords);
  s.wordWork[rWords] = 1;
  BigMod(s.words[0], s.wordWork, rWords + 1, m, w);
  BigMod(s.words[1], b, n, m, w);
  ModMulPrepared(s.words[1], s.words[1], s.words[0], w, s.divisor, s.wordWork);
  LimbsFromWords(s.power[0], mont.n, s.words[0], w);
  LimbsFromWords(s.power[1], mont.n, s.words[1], w);
  for (uint32_t k = 2; k < kTableSize; ++k)
    MontgomeryMul(s.power[k], s.power[k - 1], s.power[1], false, mont, s.work);

  // The windows from the top, the first one reaching above the exponent when its length is
  // not a multiple of the window. The first needs no squaring; every other costs
  // kWindowBits squarings, one selection and one multiplication, whatever its bits: the zero
  // window multiplies by 1.
  int low = (32 * en + kWindowBits - 1) / kWindowBits * kWindowBits - kWindowBits;
  SelectPower(s.t, s.power, low >= 0 ? ExponentWindow(e, en, low) : 0, mont.n);
  for (low -= kWindowBits; low >= 0; low -= kWindowBits) {
    for (int i = 0; i < kWindowBits; ++i) MontgomeryMul(s.t, s.t, s.t, true, mont, s.work);
    SelectPower(s.factor, s.power, ExponentWindow(e, en, low), mont.n);
    MontgomeryMul(s.t, s.t, s.factor, false, mont, s.work);
  }
  // Out of Montgomery form: multiply by plain 1.
  for (int i = 0; i < mont.n; ++i) s.factor[i] = i == 0;
  MontgomeryMul(s.t, s.t, s.factor, false, mont, s.work);
  WordsFromLimbs(a, w, s.t);
  WipeSecret(&s, sizeof s);
}

// a (w words) = b^e mod m for an even m of w significant words (never an RSA modulus),
// which has no Montgomery form: bit by bit from the top with long division, whose time
// depends on the exponent and on the values.
void ModPowByDivision(uint32_t* a, const uint32_t* b, int n, const uint32_t* e, int en,
                      const uint32_t* m, int w) {
  struct {
    Divisor divisor;
    uint32_t base[kBigMaxWords];
    uint32_t t[kBigMaxWords];
    uint32_t work[kBigProductWords + 1];
  } s;
  PrepareDivisor(&s.divisor, m, w);
  BigMod(s.base, b, n, m, w);
  BigZero(s.t, w);
  s.t[0] = 1;  // m is even, so at least 2: 1 is reduced
  for (int bit = 32 * en - 1; bit >= 0; --bit) {
    ModMulPrepared(s.t, s.t, s.t, w, s.divisor, s.work);
    if ((e[bit / 32] >> (bit % 32)) & 1) ModMulPrepared(s.t, s.t, s.base, w, s.divisor, s.work);
  }
  BigCopy(a, s.t, w);
  WipeSecret(&s, sizeof s);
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
  if (n < 1 || n > kBigMaxWords) return;
  const int w = BigSignificantWords(m, n);
  if (w == 0) return;
  if (m[0] & 1) {
    ModPowMontgomery(a, b, n, e, en, m, w);
  } else {
    ModPowByDivision(a, b, n, e, en, m, w);
  }
  BigZero(a + w, n - w);
}

}  // namespace bravik
