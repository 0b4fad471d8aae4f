// SPDX-License-Identifier: MIT
// Unsigned multi-precision integers for the RSA operation of the secure open: arrays of
// 32-bit words, least significant word first, sized by an explicit word count (the numbers
// do not carry their length). All working storage is on the stack; nothing is allocated.
#pragma once

#include <cstdint>

namespace bravik {

// Capacity of one number: 64 words for a 2048-bit value plus a spare word for carries
// and normalisation. Word counts passed to the functions below never exceed it, except
// the dividend of BigDivMod / BigMod, which may have up to kBigProductWords words. The
// functions with working storage (BigMul, BigDivMod, BigMod, BigModMul, BigModPow) write
// nothing when given a value beyond those limits.
constexpr int kBigMaxWords = 65;
constexpr int kBigProductWords = 2 * kBigMaxWords;

// Conversions. BigFromBytes sets out (n words) to the big-endian string `bytes` of
// `length` bytes, four bytes per word from the last byte backwards; words beyond the string
// are zero, and leading bytes that do not fit n words are ignored. BigToBytes writes `in`
// (n words) as exactly `length` big-endian bytes: zero bytes in front of a short value,
// and the value's top words dropped when it does not fit.
void BigFromBytes(uint32_t* out, int n, const uint8_t* bytes, int length);
void BigToBytes(uint8_t* bytes, int length, const uint32_t* in, int n);

// 1 if a > b, -1 if a < b, 0 if equal, looking at the n low words only.
int BigCompare(const uint32_t* a, const uint32_t* b, int n);

// Index of the highest non-zero word plus one; 0 when all n words are zero.
int BigSignificantWords(const uint32_t* a, int n);

void BigZero(uint32_t* a, int n);
void BigCopy(uint32_t* a, const uint32_t* b, int n);

// a = b - c over n words; returns the final borrow (0 or 1). a may be b or c.
uint32_t BigSub(uint32_t* a, const uint32_t* b, const uint32_t* c, int n);

// a = b shifted by s bits (0 <= s <= 31) over n words; a may be b. BigShiftLeft returns the
// bits shifted out of the top word, in the low s bits of the result; BigShiftRight returns
// the bits shifted out of word 0, in the top s bits of the result (the word that would
// continue the value downwards). For s outside 0..31 nothing is written and 0 is returned.
uint32_t BigShiftLeft(uint32_t* a, const uint32_t* b, int s, int n);
uint32_t BigShiftRight(uint32_t* a, const uint32_t* b, int s, int n);

// Number of significant bits of w (0 for 0).
int WordBits(uint32_t w);

// out[0] (low) and out[1] (high) = x * y, exactly.
void WordMul(uint32_t out[2], uint32_t x, uint32_t y);

// *q = (b[1] * 2^32 + b[0]) / c, rounded down. Requires b[1] < c (so c is not zero and the
// quotient fits one word); the result is meaningless otherwise.
void WordDiv(uint32_t* q, const uint32_t b[2], uint32_t c);

// a = b + d * c over n words; returns the carry word. a may be b.
uint32_t BigAddWordMul(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n);

// a = b - d * c over n words; returns the borrow word (what is owed to the word above).
// a may be b.
uint32_t BigSubWordMul(uint32_t* a, const uint32_t* b, uint32_t d, const uint32_t* c, int n);

// a (2n words) = b * c (n words each), schoolbook. a may overlap b or c. 1 <= n <= 65.
void BigMul(uint32_t* a, const uint32_t* b, const uint32_t* c, int n);

// Long division: q (cn words) = c / d and r (dn words) = c mod d, for 1 <= cn <= 130 and
// 1 <= dn <= 65. q and r may be the same arrays as c or d but not each other; either may be
// null when not wanted. A zero divisor writes nothing at all.
void BigDivMod(uint32_t* q, uint32_t* r, const uint32_t* c, int cn, const uint32_t* d, int dn);

// r (dn words) = c mod d; as BigDivMod without the quotient.
void BigMod(uint32_t* r, const uint32_t* c, int cn, const uint32_t* d, int dn);

// a = b * c mod m, all n words (1 <= n <= 65). m must not be zero (a is then unwritten).
void BigModMul(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* m, int n);

// a = b^e mod m, reading e from the top; e has en words, the others n words
// (1 <= n <= 65, en >= 0). Any b of n words is accepted; b < m is the usual case. e = 0
// gives 1 mod m (1, or 0 when m is 1). m must not be zero (a is then unwritten). a may be
// the same array as b, e or m. Every intermediate value is wiped before returning.
// An odd m (every RSA modulus) is worked in Montgomery form over fixed 5-bit windows, on
// 64-bit limbs where the compiler multiplies two of them exactly, else on 32-bit ones:
// every one of the en words costs the same work, leading zero words included, and no
// branch and no memory address depends on e or on the powers of b, so the time depends on
// n, en, m and b only. An even m has no Montgomery form: it is worked bit by bit with long
// division, whose time depends on e and on the values.
void BigModPow(uint32_t* a, const uint32_t* b, const uint32_t* e, int en, const uint32_t* m, int n);

}  // namespace bravik
