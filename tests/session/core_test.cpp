// SPDX-License-Identifier: MIT
// Fixed-width decimals, the command buffer, response fields, CRC and tick arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link.h"
#include "platform/clock.h"
#include "session.h"

namespace bravik {
namespace {

// Exactly n characters are read, each non-digit counting as a 0 digit that still shifts the value.
// So "0A7" gives 7, "1 " and "1\0" give 10, "12345" with n = 3 gives 123, and n = 0 gives 0.
TEST(ParseDecimal, ReadsExactlyNCharactersAndCountsNonDigitsAsZero) {
  struct Case {
    const char* text;
    int n;
    int expected;
  } cases[] = {
      {"000", 3, 0}, {"123", 3, 123},   {"0A7", 3, 7}, {"1 ", 2, 10}, {"1\0", 2, 10},
      {"99", 2, 99}, {"12345", 3, 123}, {"7", 1, 7},   {"x", 1, 0},   {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.n), c.expected) << c.text;
}

// Only the n lowest decimal digits are kept, zero-filled: 1002 in three places is "002". No
// terminator or other byte goes to out[n], and a width of 0 writes nothing at all.
TEST(FormatDecimal, WritesTheNLowestDigitsZeroFilled) {
  struct Case {
    unsigned value;
    int n;
    const char* expected;
  } cases[] = {{0, 3, "000"}, {32, 3, "032"}, {999, 3, "999"}, {1002, 3, "002"}, {7, 1, "7"}};
  for (const Case& c : cases) {
    // The '#' fillers let the check at out[c.n] catch any write past the width.
    char out[8] = "#######";
    FormatDecimal(c.value, c.n, out);
    EXPECT_EQ(std::string(out, c.n), c.expected);
    EXPECT_EQ(out[c.n], '#') << "wrote past its width";
  }
  char untouched[2] = "#";
  FormatDecimal(5, 0, untouched);
  EXPECT_EQ(untouched[0], '#');
}

// A session of the test's own: the functions under test take the session they work on.
Session session;

// Puts raw bytes into the link's response buffer and sets its length, as if a frame had just been
// received. There is no terminator, so field parsing must go by responseLength alone.
void SetResponse(const std::string& payload) {
  std::memcpy(session.link.response, payload.data(), payload.size());
  session.link.responseLength = static_cast<int>(payload.size());
}

// A response is laid out as a 3-byte code and a 3-digit status, then fields, each a 3-digit length
// followed by that many bytes. "GIN00000" has only two bytes after the status, too few for a
// length. Asking for a field past the last one, or for one whose announced length runs past the
// data, gives -1. An empty field gives 0.
TEST(GetResponseField, FindsFieldsAndRefusesWhatTheResponseDoesNotHold) {
  const uint8_t* data = nullptr;
  SetResponse("GIN00000");  // two bytes after the status: no field
  EXPECT_EQ(GetResponseField(session, 0, &data), -1);

  SetResponse("GIN000005ABCDE");
  EXPECT_EQ(GetResponseField(session, 0, &data), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5), "ABCDE");
  EXPECT_EQ(GetResponseField(session, 1, &data), -1);

  SetResponse("GIN000002AB003XYZ");
  EXPECT_EQ(GetResponseField(session, 1, &data), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 3), "XYZ");
  // Index 1 above skipped the 2-byte first field; any index of 0 or less reads the first one.
  EXPECT_EQ(GetResponseField(session, -4, &data), 2);  // 0 or less is the first field

  SetResponse("GIN000006ABCDE");  // announces one byte more than it holds
  EXPECT_EQ(GetResponseField(session, 0, &data), -1);

  SetResponse("GIN000000");
  EXPECT_EQ(GetResponseField(session, 0, &data), 0);
}

// Worked size: 3 + (3 + 999) + (3 + 999) + (3 + 34) = 2044 = kCommandBufferSize, so the last field
// fits exactly.
TEST(AddField, FillsTheBufferExactlyAndRefusesOneByteMore) {
  static uint8_t data[999];
  std::memset(data, 'x', sizeof data);
  // 3 code bytes + two fields of 3 + 999 + a field of 3 + 34 = 2044 bytes.
  StartRawCommand(session, "ZZZ");
  ASSERT_EQ(AddField(session, data, 999), PP_OK);
  ASSERT_EQ(AddField(session, data, 999), PP_OK);
  ASSERT_EQ(AddField(session, data, 34), PP_OK);
  EXPECT_EQ(session.commandLength, kCommandBufferSize);

  StartRawCommand(session, "ZZZ");
  ASSERT_EQ(AddField(session, data, 999), PP_OK);
  ASSERT_EQ(AddField(session, data, 999), PP_OK);
  // 35 bytes would make 2045, so the field is refused and commandLength stays at 2044. Even an
  // empty field needs its three length digits.
  EXPECT_EQ(AddField(session, data, 35), PP_ERR_OVERFLOW);
  EXPECT_EQ(session.commandLength, kCommandBufferSize) << "never past the buffer";
  EXPECT_EQ(AddField(session, data, 0), PP_ERR_OVERFLOW) << "not even the length digits fit";
}

// 1000 would need four length digits. A refused field is not partly written: after it the buffer
// still holds only the 3-byte code.
TEST(AddField, RefusesLengthsThatThreeDigitsCannotAnnounce) {
  static uint8_t data[1002] = {};
  StartCommand(session, kDex);
  EXPECT_EQ(AddField(session, data, 1000), PP_ERR_OVERFLOW);
  EXPECT_EQ(AddField(session, data, 1002), PP_ERR_OVERFLOW);
  EXPECT_EQ(session.commandLength, 3) << "a refused field must leave nothing behind";
  EXPECT_EQ(AddField(session, data, 999), PP_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(session.commandBuffer), 6), "DEX999");
}

// A negative length takes the text up to its terminator (5 bytes here). StartCommand records the
// table index the response must resolve to.
TEST(AddField, NegativeLengthTakesTheTextUpToItsTerminator) {
  StartCommand(session, kClo);
  ASSERT_EQ(AddField(session, "HELLO", -1), PP_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(session.commandBuffer), session.commandLength),
            "CLO005HELLO");
  EXPECT_EQ(session.expectedIndex, kClo);
}

// Only the first three characters become the code. The session keeps them in rawCommandCode and
// expects kRawCode, so a response can be matched to a code outside the table.
TEST(StartRawCommand, RecordsTheCallersCode) {
  StartRawCommand(session, "GIXtrailing");
  EXPECT_EQ(session.commandLength, 3);
  EXPECT_EQ(session.expectedIndex, kRawCode);
  EXPECT_EQ(std::memcmp(session.rawCommandCode, "GIX", 3), 0);
}

// The CRC covers the code and ETB but not the leading SYN. 0xA8A9 is the same pair link_test sees
// at the end of the OPN frame on the wire.
TEST(Crc16, MatchesTheKnownFrameOfOpn) {
  const uint8_t covered[] = {'O', 'P', 'N', kEtb};
  EXPECT_EQ(Crc16(covered, 4), 0xA8A9);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(check, 9), 0x31C3);  // the CRC-16/XMODEM check value
}

// From 100, a wait of 2000 is not reached at 2100 but is at 2101. From 0xFFFFFF00 the sum wraps to
// 1744: 0xFFFFFFFF before the wrap and 500 after it are still early, while 1745 is reached. A wait
// of 0 is reached at the same tick.
TEST(Ticks, DeadlinesSurviveTheWrapOfTheCounter) {
  struct Case {
    uint32_t now;
    uint32_t wait;
    uint32_t later;
    bool reached;
  } cases[] = {
      {100, 2000, 2100, false},
      {100, 2000, 2101, true},
      {0xFFFFFF00u, 2000, 0xFFFFFFFFu, false},
      {0xFFFFFF00u, 2000, 500, false},
      {0xFFFFFF00u, 2000, 1745, true},
      {0xFFFFFFFFu, 0, 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases) {
    uint32_t deadline = DeadlineAfter(c.now, c.wait);
    EXPECT_EQ(TickReached(c.later, deadline), c.reached)
        << c.now << " + " << c.wait << " at " << c.later;
  }
  // The remaining time counts across the wrap: 0x10 - 0xFFFFFFF0 is 0x20. A deadline already
  // passed gives 0 rather than a huge unsigned value.
  EXPECT_EQ(TickRemaining(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TickRemaining(0x20u, 0x10u), 0u);
}

}  // namespace
}  // namespace bravik
