// SPDX-License-Identifier: MIT
// Generic commands: records collected into fields of at most 999 bytes, executions in one
// call or start and poll, and the reading of the response's records.
#include <climits>
#include <cstring>
#include <string>

#include "session_fixture.h"

namespace {

using namespace bravik_test;

// Every test here starts a generic command on the open session, adds records, then reads the
// records of its response.
class GenericTest : public PinpadSessionTest {
 protected:
  // Runs the started generic command at once against `response`; returns the payload sent.
  std::string Execute(const std::string& response, int expected = PP_OK) {
    std::string command;
    EXPECT_EQ(Exchange([] { return PP_AbecsExecNBlk(); }, response, &command), expected);
    return command;
  }
};

// Identifier 27 becomes 00 1B, length 2 becomes 00 02, then "AB"; a null value with length 0 is
// accepted; 6+4 = 10 bytes form one field, and only "ZZZ" of the started code is used.
TEST_F(GenericTest, ARecordIsIdentifierLengthAndValueMostSignificantByteFirst) {
  ASSERT_EQ(PP_AbecsStartCmd("ZZZtrailing"), PP_OK);
  ASSERT_EQ(PP_AbecsSetParam(27, 2, "AB"), PP_OK);
  ASSERT_EQ(PP_AbecsSetParam(0x8001, 0, nullptr), PP_OK);
  std::string command = Execute("ZZZ000");
  EXPECT_EQ(Hex(ToBytes(command)), Hex(ToBytes("ZZZ010" +
                                               std::string("\x00\x1B\x00\x02"
                                                           "AB",
                                                           6) +
                                               std::string("\x80\x01\x00\x00", 4))));
}

// With no records the command has no length field at all.
TEST_F(GenericTest, ACommandWithoutParametersIsItsCodeAlone) {
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  EXPECT_EQ(Execute("GIX000"), "GIX");
}

TEST_F(GenericTest, RecordsAreSplitIntoFieldsOfAtMost999Bytes) {
  struct Case {
    size_t collected;        // value length of a first record (record = 4 + value)
    size_t fieldLengths[2];  // of the fields sent when a 10-byte value follows
  } cases[] = {
      {986, {990, 14}},  // 990 + 14 > 999: the first run is closed as a field
      {981, {999, 0}},   // 985 + 14 = 999: one field
  };
  // The same test body runs once per case, each time starting a fresh command.
  for (const Case& c : cases) {
    ASSERT_EQ(PP_AbecsStartCmd("ZZZ"), PP_OK);
    ASSERT_EQ(PP_AbecsSetParam(1, static_cast<unsigned>(c.collected),
                               std::string(c.collected, 'v').c_str()),
              PP_OK);
    ASSERT_EQ(PP_AbecsSetParam(2, 10, "0123456789"), PP_OK);
    std::string command = Execute("ZZZ000");
    const std::string first = Record(1, std::string(c.collected, 'v'));
    const std::string second = Record(2, "0123456789");
    // A zero second length marks the case where both records share one field.
    if (c.fieldLengths[1] == 0) {
      EXPECT_EQ(command, "ZZZ" + Field(first + second));
    } else {
      EXPECT_EQ(command, "ZZZ" + Field(first) + Field(second));
    }
  }
}

// A 996-byte value makes a 1000-byte record, more than a field of 999; 995 makes exactly 999, so
// the record after it must open a second field.
TEST_F(GenericTest, ARecordMustFitAFieldAlone) {
  ASSERT_EQ(PP_AbecsStartCmd("ZZZ"), PP_OK);
  const std::string big(996, 'b');
  EXPECT_EQ(PP_AbecsSetParam(1, 996, big.c_str()), PP_ERR_INVPARM);
  // The unsigned conversion of -1 is refused like any oversized length, and so is a null value
  // with a nonzero length.
  EXPECT_EQ(PP_AbecsSetParam(1, static_cast<unsigned>(-1), big.c_str()), PP_ERR_INVPARM);
  EXPECT_EQ(PP_AbecsSetParam(1, 3, nullptr), PP_ERR_INVPARM);
  ASSERT_EQ(PP_AbecsSetParam(1, 995, big.c_str()), PP_OK);
  ASSERT_EQ(PP_AbecsSetParam(2, 1, "x"), PP_OK);
  EXPECT_EQ(Execute("ZZZ000"),
            "ZZZ" + Field(Record(1, std::string(995, 'b'))) + Field(Record(2, "x")));
}

// Two bytes carry the identifier: any other value is refused and nothing is added, so the
// command goes out with the records that were accepted.
TEST_F(GenericTest, IdentifiersOutside16BitsAreRefused) {
  ASSERT_EQ(PP_AbecsStartCmd("ZZZ"), PP_OK);
  // 0x10000 | 0x8003 shows that high bits are refused, not masked off to 0x8003.
  for (int identifier : {65536, 65537, 0x10000 | 0x8003, INT_MAX, -1, -65535, INT_MIN}) {
    EXPECT_EQ(PP_AbecsSetParam(identifier, 1, "x"), PP_ERR_INVPARM) << identifier;
  }
  for (int identifier : {0, 1, 0x8003, 65535}) {
    EXPECT_EQ(PP_AbecsSetParam(identifier, 1, "y"), PP_OK) << identifier;
  }
  // Only the accepted records are sent, in the order they were added.
  EXPECT_EQ(Execute("ZZZ000"), "ZZZ" + Field(Record(0, "y") + Record(1, "y") +
                                            Record(0x8003, "y") + Record(65535, "y")));
}

// Each 995-byte value makes a 999-byte record that fills a field by itself; adding stops at the
// first PP_ERR_OVERFLOW.
TEST_F(GenericTest, RecordsThatOverflowTheCommandAreRefusedAndNothingIsSent) {
  ASSERT_EQ(PP_AbecsStartCmd("ZZZ"), PP_OK);
  const std::string value(995, 'v');
  int result = PP_OK;
  int added = 0;
  while ((result = PP_AbecsSetParam(1, 995, value.c_str())) == PP_OK) ++added;
  EXPECT_EQ(result, PP_ERR_OVERFLOW);
  EXPECT_EQ(added, 3) << "two fields of 1002 bytes fit 2044 bytes, a third does not";
  // After that refusal neither way of executing sends anything; both return PP_ERR_OVERFLOW.
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsExecNBlk(); }), PP_ERR_OVERFLOW);
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsStartExec(); }), PP_ERR_OVERFLOW);
}

// Before any start, adding, executing, reading and finishing are all PP_ERR_INVCALL; after start,
// reading waits for a response, and after the response, adding is refused.
TEST_F(GenericTest, TheSequenceIsCheckedAtEveryStep) {
  int length = 0, identifier = 0;
  char value[16];
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsSetParam(1, 1, "x"); }), PP_ERR_INVCALL);
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsExecNBlk(); }), PP_ERR_INVCALL);
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsStartExec(); }), PP_ERR_INVCALL);
  EXPECT_EQ(PP_AbecsGetResp(1, 16, &length, value), PP_ERR_INVCALL);
  EXPECT_EQ(PP_AbecsLookResp(0, 16, &identifier, &length, value), PP_ERR_INVCALL);
  char message[32];
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_ERR_INVCALL);

  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  EXPECT_EQ(PP_AbecsGetResp(1, 16, &length, value), PP_ERR_INVCALL) << "no response yet";
  Execute("GIX000" + Field(Record(0x8003, "MODEL")));
  EXPECT_EQ(PP_AbecsSetParam(1, 1, "x"), PP_ERR_INVCALL) << "the response has arrived";
  EXPECT_EQ(PP_AbecsGetResp(0x8003, 16, &length, value), PP_OK);

  // A failed execution leaves the command started: nothing to read.
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  // The status 31 comes back as the result, and no response becomes readable.
  Execute("GIX031", 31);
  EXPECT_EQ(PP_AbecsGetResp(0x8003, 16, &length, value), PP_ERR_INVCALL);
}

// The wanted records lie in two fields: searches by identifier and by position both go on from the
// first field into the second.
TEST_F(GenericTest, ResponseRecordsAreFoundByIdentifierAndByPositionAcrossFields) {
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  Execute("GIX000" + Field(Record(0x8003, "MODEL-X") + Record(0x8001, "SERIAL")) +
          Field(Record(0x8004, "MAKER")));

  int length = 0, identifier = 0;
  char value[32];
  ASSERT_EQ(PP_AbecsGetResp(0x8004, 32, &length, value), PP_OK);
  EXPECT_EQ(std::string(value, length), "MAKER");
  EXPECT_EQ(PP_AbecsGetResp(0x8002, 32, &length, value), PP_ERR_NOPARAM);

  struct Expected {
    int identifier;
    std::string value;
  } records[] = {{0x8003, "MODEL-X"}, {0x8001, "SERIAL"}, {0x8004, "MAKER"}};
  for (int position = 0; position < 3; ++position) {
    ASSERT_EQ(PP_AbecsLookResp(position, 32, &identifier, &length, value), PP_OK);
    EXPECT_EQ(identifier, records[position].identifier);
    EXPECT_EQ(std::string(value, length), records[position].value);
  }
  // No record before the first: a loop walking down ends as one walking up does.
  for (int position : {3, 4, 1000, INT_MAX, -1, -2, -100, INT_MIN}) {
    identifier = length = -7;
    EXPECT_EQ(PP_AbecsLookResp(position, 32, &identifier, &length, value), PP_ERR_NOPARAM)
        << position;
    EXPECT_EQ(identifier, -7) << position;
    EXPECT_EQ(length, -7) << position;
  }

  std::memset(value, '#', sizeof value);
  // SERIAL is 6 bytes and only 5 fit: the length is still reported, but no byte of the value is
  // copied.
  EXPECT_EQ(PP_AbecsGetResp(0x8001, 5, &length, value), PP_ERR_OVERFLOW);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(value[0], '#') << "the value is untouched";
  // A reading by position that does not fit still reports the identifier and length.
  EXPECT_EQ(PP_AbecsLookResp(2, 4, &identifier, &length, value), PP_ERR_OVERFLOW);
  EXPECT_EQ(identifier, 0x8004);
  EXPECT_EQ(length, 5);

  // Reading changes nothing: the same answer again.
  ASSERT_EQ(PP_AbecsGetResp(0x8004, 32, &length, value), PP_OK);
  EXPECT_EQ(std::string(value, length), "MAKER");
}

// Records before a malformed spot are still found; a search that has to pass it returns
// PP_ERR_RESPONSE.
TEST_F(GenericTest, AMalformedFieldStopsOnlyTheSearchesThatReachIt) {
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  // The second field ends in the middle of a record header.
  Execute("GIX000" + Field(Record(0x8003, "MODEL")) + Field(Record(0x8004, "MAKER") + "\x80"));
  int length = 0, identifier = 0;
  char value[32];
  EXPECT_EQ(PP_AbecsGetResp(0x8003, 32, &length, value), PP_OK);
  EXPECT_EQ(PP_AbecsGetResp(0x8004, 32, &length, value), PP_OK) << "found before the cut";
  // 0x9999 is not in the response, so its search walks into the cut header.
  EXPECT_EQ(PP_AbecsGetResp(0x9999, 32, &length, value), PP_ERR_RESPONSE);
  EXPECT_EQ(PP_AbecsLookResp(1, 32, &identifier, &length, value), PP_OK);
  EXPECT_EQ(PP_AbecsLookResp(2, 32, &identifier, &length, value), PP_ERR_RESPONSE);

  // A length that runs past the field's end, met before the wanted record.
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  // The first record announces 9 bytes but only 5 follow, so even the valid MAKER record behind it
  // cannot be reached.
  Execute("GIX000" + Field(std::string("\x80\x01\x00\x09", 4) + "SHORT") +
          Field(Record(0x8004, "MAKER")));
  EXPECT_EQ(PP_AbecsGetResp(0x8004, 32, &length, value), PP_ERR_RESPONSE);
  EXPECT_EQ(PP_AbecsLookResp(0, 32, &identifier, &length, value), PP_ERR_RESPONSE);
}

// An ordinary display command exchanged after the generic one leaves that generic response
// unreadable.
TEST_F(GenericTest, AnyOtherCommandEndsTheReadableResponse) {
  ASSERT_EQ(PP_AbecsStartCmd("GIX"), PP_OK);
  Execute("GIX000" + Field(Record(0x8003, "MODEL")));
  EXPECT_EQ(Exchange([] { return PP_Display("                                "); }, "DSP000"),
            PP_OK);
  int length = 0;
  char value[32];
  EXPECT_EQ(PP_AbecsGetResp(0x8003, 32, &length, value), PP_ERR_INVCALL);
}

TEST_F(GenericTest, AStartedCommandIsPolledWithNotificationsUntilItsResponse) {
  ASSERT_EQ(PP_AbecsStartCmd("GCD"), PP_OK);
  // Values may hold NUL bytes: the length, not the text, decides how much is taken.
  ASSERT_EQ(PP_AbecsSetParam(11, 2, "\x00\x0C"), PP_OK);
  ASSERT_EQ(PP_AbecsSetParam(12, 1, "\x0A"), PP_OK);
  std::string command;
  // The start sends the command and returns without waiting for a response.
  ASSERT_EQ(Exchange([] { return PP_AbecsStartExec(); }, "", &command), PP_OK);
  EXPECT_EQ(command, "GCD" + Field(Record(11, std::string("\x00\x0C", 2)) + Record(12, "\x0A")));

  // 33 bytes with zeros, though only 32 are compared: the message is padded to 32 with spaces.
  char message[33] = {};
  // Nothing has arrived yet, so the poll reports PP_PROCESSING, and a new start is refused while
  // the command runs.
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_PROCESSING);
  EXPECT_EQ(WithoutTraffic([] { return PP_AbecsStartCmd("GIX"); }), PP_ERR_INVCALL);
  peer_.SendResponse("NTM000" + Field("DIGITE OS NUMEROS"));
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_NOTIFY);
  EXPECT_EQ(std::string(message, 32), "DIGITE OS NUMEROS" + std::string(15, ' '));
  peer_.SendResponse("GCD000" + Field(Record(0x804D, "4831907265")));
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_OK);
  int length = 0;
  char value[32];
  ASSERT_EQ(PP_AbecsGetResp(0x804D, 32, &length, value), PP_OK);
  EXPECT_EQ(std::string(value, length), "4831907265");
  // Once the response has been taken, polling again is PP_ERR_INVCALL.
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_ERR_INVCALL);
}

// The started command was MNU, so a finished response with the code GCD is refused and leaves
// nothing to read.
TEST_F(GenericTest, AFinishedPollWithAnotherCodeIsABadResponse) {
  ASSERT_EQ(PP_AbecsStartCmd("MNU"), PP_OK);
  ASSERT_EQ(Exchange([] { return PP_AbecsStartExec(); }, ""), PP_OK);
  peer_.SendResponse("GCD000");
  char message[32];
  EXPECT_EQ(PP_AbecsFinishExec(message), PP_ERR_RESPONSE);
  int length = 0;
  char value[8];
  EXPECT_EQ(PP_AbecsGetResp(1, 8, &length, value), PP_ERR_INVCALL);
}

}  // namespace
