// SPDX-License-Identifier: MIT
// Deciphering of received payloads under a fixed session key. The input is either the
// received bytes themselves, or a plaintext cipher block (length, CRC, payload, padding)
// that is enciphered here first, so that the length and CRC checks are reached with
// values the fuzzer chooses. A payload that is accepted is the one the block holds, and
// enciphering it again gives the received bytes wherever the block held nothing else.
//
// Input: a mode byte (bit 0: the rest is a plaintext block, padded with zeros to whole
// AES blocks; else the rest is the received payload, marker included).
#include <cstring>

#include "crypto/aes.h"
#include "fuzz_script.h"
#include "link.h"
#include "secure_payload.h"

namespace {

using namespace bravik;
using namespace bravik_fuzz;

constexpr int kMaxReceived = kEncipheredPayloadMaxSize + 2 * kAesBlockSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const bool fromPlaintext = input.Byte() & 1;
  Bytes rest = input.Take(kMaxReceived);

  Bytes received, plaintext;
  if (fromPlaintext) {
    plaintext = rest;
    plaintext.resize((plaintext.size() + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize, 0);
    received.assign(1 + plaintext.size(), kCipherMarker);
    AesContext context;
    AesSetKey(&context, kFuzzKey, 128);
    AesCbcEncrypt(&context, nullptr, plaintext.data(), received.data() + 1,
                  static_cast<int>(plaintext.size()));
  } else {
    received = rest;
  }

  uint8_t payload[kResponseBufferSize + 1];
  payload[kResponseBufferSize] = 0x5A;  // no byte may be written past the 2044
  int length = -1;
  const bool accepted = DecipherPayload(DataOf(received), static_cast<int>(received.size()),
                                        kFuzzKey, payload, &length);
  FUZZ_CHECK(payload[kResponseBufferSize] == 0x5A);
  if (!accepted) return 0;

  const int n = static_cast<int>(received.size());
  FUZZ_CHECK(length >= 0 && length + 5 <= n && (n - 1) % kAesBlockSize == 0);
  if (fromPlaintext) {
    FUZZ_CHECK(length == (plaintext[0] << 8 | plaintext[1]));
    FUZZ_CHECK(Crc16(payload, length) == (plaintext[2] << 8 | plaintext[3]));
    FUZZ_CHECK(std::memcmp(payload, plaintext.data() + 4, static_cast<size_t>(length)) == 0);
  }

  // Enciphering the payload again: the blocks that held only the header and the payload are
  // the ones received; the whole is, when the rest of the last block was zeros and no block
  // followed it.
  uint8_t again[kEncipheredPayloadMaxSize];
  const int againLength = EncipherPayload(payload, length, kFuzzKey, again);
  FUZZ_CHECK(againLength <= n);
  const int fullBlocks = (kCipherHeaderSize + length) / kAesBlockSize;
  FUZZ_CHECK(std::memcmp(again, received.data(), 1 + fullBlocks * kAesBlockSize) == 0);
  if (fromPlaintext) {
    Bytes zeroPadded(plaintext.begin(), plaintext.begin() + kCipherHeaderSize + length);
    zeroPadded.resize(againLength - 1, 0);
    if (zeroPadded == plaintext) FUZZ_CHECK(Bytes(again, again + againLength) == received);
  }
  // And the payload enciphered again is accepted as itself.
  uint8_t roundTrip[kResponseBufferSize];
  int roundTripLength = -1;
  FUZZ_CHECK(DecipherPayload(again, againLength, kFuzzKey, roundTrip, &roundTripLength));
  FUZZ_CHECK(roundTripLength == length && std::memcmp(roundTrip, payload, length) == 0);
  return 0;
}
