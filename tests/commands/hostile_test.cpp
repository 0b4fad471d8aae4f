// SPDX-License-Identifier: MIT
// Responses whose lengths and counts lie: whatever the PIN pad sends, a command returns a
// code and never writes past what its rule allows for the caller's output.
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "session_fixture.h"

namespace {

using namespace bravik_test;

// Adds nothing to the session fixture; every response here is built to test the bounds on output.
class HostileResponseTest : public PinpadSessionTest {};

// Response data of random length made mostly of digits, so that the length and count
// checks sometimes pass and the copies run on the lengths the data announce.
std::string RandomData(std::mt19937& random) {
  // A length from 0 to 2035 shifted right by 0 to 3 bits, so short data come up more often: 2035
  // shifted by 3 is at most 254.
  const size_t length = std::uniform_int_distribution<size_t>(0, 2035)(random) >>
                        std::uniform_int_distribution<int>(0, 3)(random);
  std::string data(length, '0');
  for (char& c : data) {
    int pick = std::uniform_int_distribution<int>(0, 9)(random);
    // Picks 0 to 7 give a digit, 8 and 9 any byte, so about four bytes in five are digits.
    c = pick < 8 ? static_cast<char>('0' + pick) : static_cast<char>(random() & 0xFF);
  }
  return data;
}

// One command under test: blocking when `start` is empty, otherwise started first and then polled
// through `call`.
struct Target {
  const char* name;
  const char* code;
  std::function<int()> start;                     // empty for a blocking command
  std::function<int(char* out, char* msg)> call;  // the blocking call, or the poll
  size_t maxOutput;                               // what the rule allows at most
};

TEST_F(HostileResponseTest, LyingResponsesNeverOverrunTheOutput) {
  const std::string pinInput = "112" + std::string(32, 'W') + "19" + std::string(19, '1') + "1" +
                               "0412" + std::string(32, 'M');
  // Each maximum is the most output that command's rule allows, whatever length the response
  // announces.
  const Target targets[] = {
      {"GetInfo 00", "GIN", nullptr, [](char* o, char*) { return PP_GetInfo("00", o); }, 100},
      {"GetInfo 01", "GIN", nullptr, [](char* o, char*) { return PP_GetInfo("01", o); }, 240},
      {"GetDUKPT", "GDU", nullptr, [](char* o, char*) { return PP_GetDUKPT("301", o); }, 20},
      {"FinishChip", "FNC", nullptr,
       [](char* o, char*) { return PP_FinishChip("0000000000", "000", o); }, 2035},
      {"SendPropCmd", "XYZ", nullptr, [](char* o, char*) { return PP_SendPropCmd("XYZ", "", o); },
       2036},
      {"GetPIN", "GPN", [&] { return PP_StartGetPIN(pinInput.c_str()); }, PP_GetPIN, 36},
      {"GetCard", "GCR", [] { return PP_ResumeGetCard(); }, PP_GetCard, 1341},
      {"GoOnChip", "GOC",
       [] { return PP_StartGoOnChip(std::string(86, '0').c_str(), "000", "000"); }, PP_GoOnChip,
       2035},
      {"GenericCmd", "GEN", [] { return PP_StartGenericCmd("XX000"); }, PP_GenericCmd, 1002},
      {"ChipDirect", "CHP", [] { return PP_StartChipDirect("01000"); },
       [](char* o, char*) { return PP_ChipDirect(o); }, 2001},
      {"CheckEvent", "CKE", [] { return PP_StartCheckEvent("110"); },
       [](char* o, char*) { return PP_CheckEvent(o); }, 2035},
  };
  // A fixed seed replays the same responses on every run.
  std::mt19937 random(20261212);
  // 2200 bytes lie above the largest maximum, 2036, so an overrun lands inside the buffer where it
  // can be seen.
  static char out[2200];
  char message[32];
  for (const Target& target : targets) {
    for (int round = 0; round < 60; ++round) {
      const std::string data = RandomData(random);
      const std::string response = std::string(target.code) + "000" + Field(data);
      std::memset(out, '#', sizeof out);
      int result;
      if (!target.start) {
        result = Exchange([&] { return target.call(out, message); }, response);
      } else {
        // The start is answered with nothing; the response comes next, as the poll's.
        ASSERT_EQ(Exchange(target.start, ""), PP_OK) << target.name;
        peer_.SendResponse(response);
        result = target.call(out, message);
      }
      ASSERT_TRUE(result == PP_OK || result == PP_ERR_RESPONSE) << target.name << ": " << result;
      // Counts back from the end over untouched '#' bytes to find how far the call wrote.
      size_t written = sizeof out;
      while (written > 0 && out[written - 1] == '#') --written;
      EXPECT_LE(written, target.maxOutput) << target.name;
      if (result == PP_OK) {
        // One byte more than the data is allowed for a terminating NUL, which SendPropCmd writes.
        EXPECT_LE(written, data.size() + 1) << target.name << ": more than the response holds";
      } else {
        EXPECT_EQ(written, 0u) << target.name << ": the output must stay untouched";
      }
    }
  }
}

// Builds 0 to 6 records per round, some damaged, and reads positions 0 to 7 with random room.
TEST_F(HostileResponseTest, RandomRecordsAreWalkedWithoutOverrun) {
  std::mt19937 random(1212);
  static char value[1100];
  for (int round = 0; round < 200; ++round) {
    std::string records;
    const int count = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < count; ++i) {
      std::string value(std::uniform_int_distribution<size_t>(0, 40)(random), 'v');
      std::string record = Record(0x8000 + i, value);
      // Now and then a length that runs past the field, or a header cut short.
      if (random() % 5 == 0) record[3] = static_cast<char>(random() & 0xFF);
      // Cuts the record to 0 to 3 bytes, shorter than a 4-byte header.
      if (random() % 7 == 0) record.resize(random() % 4);
      records += record;
    }
    ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
    ASSERT_EQ(Exchange([] { return PP_AbecsExecNBlk(); }, "GIX000" + Field(records)), PP_OK);
    for (int position = 0; position < 8; ++position) {
      std::memset(value, '#', sizeof value);
      int identifier = -1, length = -1;
      // Room from 0 to 49 bytes, sometimes less than the record's value, which then must give
      // PP_ERR_OVERFLOW.
      const int maxLength = static_cast<int>(random() % 50);
      int result = PP_AbecsLookResp(position, maxLength, &identifier, &length, value);
      ASSERT_TRUE(result == PP_OK || result == PP_ERR_RESPONSE || result == PP_ERR_NOPARAM ||
                  result == PP_ERR_OVERFLOW)
          << result;
      size_t written = sizeof value;
      while (written > 0 && value[written - 1] == '#') --written;
      // Only a success may write, and no more than the reported length.
      EXPECT_LE(written, static_cast<size_t>(result == PP_OK ? length : 0));
      EXPECT_LE(written, static_cast<size_t>(maxLength));
    }
  }
}

// The decimal conversion would read a non-digit as 0: "+00" as a status of 0, "0x1" as a
// field of length 0. A frame that passed its CRC with such a header is still malformed.
TEST_F(HostileResponseTest, StatusesAndLengthsThatAreNotDigitsAreMalformed) {
  // Each case takes a frame whose status or length holds a character other than a digit.
  const struct Case {
    const char* what;
    Target target;
    std::string response;
  } cases[] = {
      {"a signed status",
       {"FinishChip", "FNC", nullptr,
        [](char* o, char*) { return PP_FinishChip("0000000000", "000", o); }, 0},
       "FNC+00" + Field("data")},
      {"a blank in the status",
       {"GetInfo", "GIN", nullptr, [](char* o, char*) { return PP_GetInfo("00", o); }, 0},
       "GIN 00" + Field("data")},
      {"a letter in a field length",
       {"CheckEvent", "CKE", [] { return PP_StartCheckEvent("110"); },
        [](char* o, char*) { return PP_CheckEvent(o); }, 0},
       "CKE0000x1" + std::string(80, '1')},
      {"a letter in a later field's length",
       {"SendPropCmd", "XYZ", nullptr,
        [](char* o, char*) { return PP_SendPropCmd("XYZ", "", o); }, 0},
       "XYZ000" + Field("first") + "0-5second"},
      {"an error status with a letter",
       {"GetInfo", "ERR", nullptr, [](char* o, char*) { return PP_GetInfo("00", o); }, 0},
       "ERR0x5"},
  };
  static char out[2200];
  char message[32];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(out, '#', sizeof out);
    int result;
    if (!c.target.start) {
      result = Exchange([&] { return c.target.call(out, message); }, c.response);
    } else {
      ASSERT_EQ(Exchange(c.target.start, ""), PP_OK);
      peer_.SendResponse(c.response);
      result = c.target.call(out, message);
    }
    EXPECT_EQ(result, PP_ERR_RESPONSE);
    // The first byte is enough here: any copy starts there.
    EXPECT_EQ(out[0], '#') << "nothing may be copied from a malformed response";
  }
}

}  // namespace
