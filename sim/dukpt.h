// SPDX-License-Identifier: MIT
// DUKPT as the PIN pad runs it (ANSI X9.24-1, 2009): the initial key from the base derivation
// key and the key serial number, the future keys along the transaction counter, and the PIN
// and data variants. Pure functions on caller buffers; the block cipher is OpenSSL's DES.
#pragma once

#include <cstdint>

namespace sim {

constexpr int kKsnSize = 10;
constexpr int kDukptKeySize = 16;  // a base derivation key, and a triple-DES DUKPT key
constexpr int kMaxCounterOneBits = 10;  // the standard never uses a counter with more

// The 21-bit transaction counter at the end of a key serial number.
uint32_t KsnCounter(const uint8_t ksn[kKsnSize]);
void SetKsnCounter(uint8_t ksn[kKsnSize], uint32_t counter);

// The number of one-bits of a counter.
int CounterOneBits(uint32_t counter);

// The counter the standard moves to after `counter`: the next value with at most ten
// one-bits. False when there is none (the keys are used up).
bool NextDukptCounter(uint32_t counter, uint32_t* next);

// The initial key (IPEK) of the key serial number's device under the base derivation key;
// the counter bits are ignored.
bool DukptInitialKey(const uint8_t bdk[kDukptKeySize], const uint8_t ksn[kKsnSize],
                     uint8_t initialKey[kDukptKeySize]);

// What a DUKPT key enciphers.
enum class DukptUse { kPin, kData };

// The key that enciphers a PIN block or data for the key serial number's counter: the future
// key reached from the initial key through the counter's one-bits, then its variant (PIN
// 00..FF, or data 00..FF0000 made one-way by enciphering the variant key with itself).
// tripleDes: double-length keys (writes 16 bytes); else the single-length DES DUKPT of the
// first edition (writes 8 bytes, PIN only). False when the counter is 0 or the cipher fails.
bool DukptKey(const uint8_t bdk[kDukptKeySize], const uint8_t ksn[kKsnSize], bool tripleDes,
              DukptUse use, uint8_t key[kDukptKeySize]);

}  // namespace sim
