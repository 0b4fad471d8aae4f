// SPDX-License-Identifier: MIT
// Enciphered payloads: sizes, the agreement with an independent AES (OpenSSL), and every
// refusal of a received payload.
#include "secure_payload.h"

#include <gtest/gtest.h>

#include <string>

#include "secure_open.h"
#include "secure_peer.h"

namespace bravik {
namespace {

using namespace bravik_test;

// The enciphered length is one byte plus the command and four more bytes, rounded up to whole
// 16-byte blocks. Commands of 3 or 12 bytes fit one block (1 + 16 = 17), 13 needs two (1 + 32 =
// 33), and 2044 fills 128 blocks exactly (2049). Encipher and Decipher are the OpenSSL
// counterpart, so both directions are checked against it.
TEST(EncipherPayload, PadsTheBlockToWholeAesBlocksAndMatchesAnIndependentCipher) {
  const Bytes key = RandomBytes(16);
  struct Case {
    size_t commandLength;
    int enciphered;
  } cases[] = {{3, 17}, {12, 17}, {13, 33}, {2044, 2049}};
  for (const Case& c : cases) {
    const Bytes command = RandomBytes(c.commandLength);
    uint8_t out[kEncipheredPayloadMaxSize];
    int length = EncipherPayload(command.data(), static_cast<int>(command.size()), key.data(), out);
    ASSERT_EQ(length, c.enciphered) << c.commandLength;
    EXPECT_EQ(Bytes(out, out + length), Encipher(key, command)) << c.commandLength;
    EXPECT_EQ(Decipher(key, Bytes(out, out + length)), command);
  }
}

// For a fixed key the output depends only on the command: two calls give the same length and the
// same bytes.
TEST(EncipherPayload, TheSameCommandGivesTheSameBytes) {
  const Bytes key = RandomBytes(16);
  const Bytes command = ToBytes("DSP032  SAME COMMAND    TWICE   ");
  uint8_t first[kEncipheredPayloadMaxSize], second[kEncipheredPayloadMaxSize];
  int length = EncipherPayload(command.data(), static_cast<int>(command.size()), key.data(), first);
  ASSERT_EQ(EncipherPayload(command.data(), static_cast<int>(command.size()), key.data(), second),
            length);
  EXPECT_EQ(Bytes(first, first + length), Bytes(second, second + length));
}

TEST(DecipherPayload, AcceptsOnlyWellFormedBlocks) {
  const Bytes key = RandomBytes(16);
  const Bytes good = Encipher(key, ToBytes("GIN000"));
  uint8_t payload[2044];
  int length = 0;
  ASSERT_TRUE(
      DecipherPayload(good.data(), static_cast<int>(good.size()), key.data(), payload, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), length), "GIN000");

  // 17 bytes whose length field says 13 (13 + 5 > 17): the first block of a 13-byte payload.
  Bytes tooLong = Encipher(key, Bytes(13, 'x'));
  // Cutting a 33-byte encipherment to 17 keeps only its first block. Its length field still
  // announces 13 bytes, more than 17 bytes can carry.
  tooLong.resize(17);
  Bytes badCrc = Encipher(key, ToBytes("GIN000"));
  // One flipped enciphered bit changes the whole deciphered block, so its check no longer matches.
  badCrc[5] ^= 0x01;  // deciphers to a different block
  Bytes wrongKey = Encipher(RandomBytes(16), ToBytes("GIN000"));
  // One byte past a valid encipherment: 18 is not one byte plus whole 16-byte blocks.
  Bytes eighteen = good;
  eighteen.push_back(0x00);
  struct Case {
    const char* name;
    Bytes received;
  } cases[] = {
      {"length field past the data", tooLong},
      {"17 + 1 bytes", eighteen},
      {"marker alone", Bytes{0x12}},
      {"CRC", badCrc},
      {"another key", wrongKey},
  };
  // The cases reuse payload and length from the good call above; only the false result is checked.
  for (const Case& c : cases)
    EXPECT_FALSE(DecipherPayload(c.received.data(), static_cast<int>(c.received.size()), key.data(),
                                 payload, &length))
        << c.name;
}

// Eight hex digits, in either case, fill four bytes high nibble first, and the fifth byte keeps
// its 0xEE. With n = 0 nothing is written, even for non-hex text.
TEST(HexToBytes, ReadsBothCasesHighNibbleFirst) {
  uint8_t out[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  HexToBytes(out, "0aF19cBd", 4);
  EXPECT_EQ(Hex(Bytes(out, out + 5)), "0A F1 9C BD EE");
  HexToBytes(out, "zz", 0);
  EXPECT_EQ(out[0], 0x0A) << "n = 0 writes nothing";
}

}  // namespace
}  // namespace bravik
