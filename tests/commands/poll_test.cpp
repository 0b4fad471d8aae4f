// SPDX-License-Identifier: MIT
// Start and poll commands: fields sent, the pending-command rules, notifications, and the
// classification of what a poll finds.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "session_fixture.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

// Each test drives a session with a peer on the far end; Start sends a start command through
// Exchange, and Respond writes the PIN pad's answer to the line before the poll is called, so the
// poll finds it already there.
class PollTest : public PinpadSessionTest {
 protected:
  // Starts a command whose payload must be `expected`.
  void Start(const std::function<int()>& start, const std::string& expected) {
    // An ASSERT_EQ in this helper returns only from Start, not from the test, so a failed start is
    // reported and the caller goes on to its next case.
    std::string command;
    ASSERT_EQ(Exchange(start, "", &command), PP_OK);
    // An empty `expected` skips the payload check; the classification table passes one because it
    // tests only what the poll returns.
    if (!expected.empty()) {
      EXPECT_EQ(command, expected);
    }
  }
  // Puts a response on the line for the next poll.
  void Respond(const std::string& payload) { peer_.SendResponse(payload); }
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// PIN entry input with `entries` entries (or the given character at offset 56).
std::string PinInput(char count) {
  std::string input = "112" + Repeat('W', 32) + "19" + Repeat('1', 19) + count;
  // A count that is not a digit from 1 to 9, such as '0' or ':', adds no entries; the refusal
  // cases rely on this to build an input that is otherwise complete.
  int n = (count >= '1' && count <= '9') ? count - '0' : 0;
  for (int i = 0; i < n; ++i) input += "0412" + Repeat('M', 32);
  // The trailing text lies past every length the layout names, so an expected payload that ends
  // before it shows that the start function sends only what the layout counts.
  return input + "TRAILING";
}

// The fixed part is 28 + 10 characters and the count 2 more, so the flag lands at offset 40 plus
// the entries. '00' with no entries and flag '0' gives 41; flag '1' gives 40 because that flag is
// not sent; '02' with 8 entry characters gives 49.
std::string CardInput(const std::string& count, const std::string& entries, char flag) {
  return "0099000000000010160413010101"
         "1234567891" +
         count + entries + flag + "TRAILING";
}

// Each expected payload is the code, a three-digit length and that many characters cut from the
// input. CheckEvent sends 3 of "1101" and the V108 form 4 of "11011". GenericCmd sends 2 + 3 + 3 =
// 8, and the ChipDirect cases send 5 + 4 = 9 and 5 + 41 = 46. GoOnChip's second and third inputs
// go out behind their own lengths, "001AB" as 005 and "000" as 003, and their "zz" tails are
// dropped.
TEST_F(PollTest, StartFunctionsSendTheFieldsTheirLayoutsName) {
  // 83 fill characters, a count of 002 and two characters make 88, the length the GoOnChip case
  // sends; the trailing text must not follow.
  const std::string goc1 = Repeat('g', 83) + "002" + "xy" + "TRAILING";
  struct Case {
    const char* name;
    std::function<int()> start;
    std::string command;
  } cases[] = {
      {"GetKey", [] { return PP_StartGetKey(); }, "GKY"},
      {"GetPIN 1", [] { return PP_StartGetPIN(PinInput('1').c_str()); },
       "GPN093" + PinInput('1').substr(0, 93)},
      {"GetPIN 9", [] { return PP_StartGetPIN(PinInput('9').c_str()); },
       "GPN381" + PinInput('9').substr(0, 381)},
      {"CheckEvent", [] { return PP_StartCheckEvent("1101"); }, "CKE003110"},
      {"CheckEventV108", [] { return PP_StartCheckEventV108("11011"); }, "CKE0041101"},
      {"RemoveCard", [] { return PP_StartRemoveCard((Repeat('m', 32) + "TRAILING").c_str()); },
       "RMC032" + Repeat('m', 32)},
      {"GetCard with flag", [] { return PP_StartGetCard(CardInput("00", "", '0').c_str()); },
       "GCR041" + CardInput("00", "", '0').substr(0, 41)},
      {"GetCard without flag", [] { return PP_StartGetCard(CardInput("00", "", '1').c_str()); },
       "GCR040" + CardInput("00", "", '1').substr(0, 40)},
      {"GetCard two entries",
       [] { return PP_StartGetCard(CardInput("02", "AAAABBBB", '0').c_str()); },
       "GCR049" + CardInput("02", "AAAABBBB", '0').substr(0, 49)},
      {"ResumeGetCard", [] { return PP_ResumeGetCard(); }, "GCR"},
      {"GoOnChip", [&] { return PP_StartGoOnChip(goc1.c_str(), "001ABzz", "000zz"); },
       "GOC088" + goc1.substr(0, 88) +
           "00500"
           "1AB"
           "003000"},
      {"GenericCmd", [] { return PP_StartGenericCmd("XX003abcTRAILING"); }, "GEN008XX003abc"},
      {"ChipDirect", [] { return PP_StartChipDirect("01002ABCDTRAILING"); },
       "CHP009"
       "01002ABCD"},
      {"ChipDirect 3",
       [] { return PP_StartChipDirect(("03004" + Repeat('c', 41) + "TRAILING").c_str()); },
       "CHP046"
       "03004" +
           Repeat('c', 41)},
  };
  // The pending command is aborted after each case, because while one is pending every other start
  // is refused with PP_ERR_INVCALL.
  for (const Case& c : cases) {
    Start(c.start, c.command);
    AbortPending();
  }
}

// The overflow cases name payloads of 5 + 1000, 5 + 999 and 83 + 3 + 914 characters. '03005' with
// 45 characters, the counts '0' and ':' and a null pointer are refused as invalid instead.
TEST_F(PollTest, StartRefusalsSendNothingAndLeaveNothingPending) {
  struct Case {
    const char* name;
    std::function<int()> start;
    int result;
  } cases[] = {
      {"GetPIN count 0", [] { return PP_StartGetPIN(PinInput('0').c_str()); }, PP_ERR_INVPARM},
      {"GetPIN count :", [] { return PP_StartGetPIN(PinInput(':').c_str()); }, PP_ERR_INVPARM},
      {"ChipDirect 3 of 5", [] { return PP_StartChipDirect(("03005" + Repeat('c', 45)).c_str()); },
       PP_ERR_INVPARM},
      {"ChipDirect too long",
       [] { return PP_StartChipDirect(("01500" + Repeat('c', 1000)).c_str()); }, PP_ERR_OVERFLOW},
      {"GenericCmd too long",
       [] { return PP_StartGenericCmd(("XX999" + Repeat('c', 999)).c_str()); }, PP_ERR_OVERFLOW},
      {"GoOnChip too long",
       [] {
         return PP_StartGoOnChip((Repeat('g', 83) + "914" + Repeat('c', 914)).c_str(), "000",
                                 "000");
       },
       PP_ERR_OVERFLOW},
      {"null input", [] { return PP_StartCheckEvent(nullptr); }, PP_ERR_INVPARM},
  };
  char out[64];
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutTraffic(c.start), c.result) << c.name;
    // A poll answers PP_ERR_INVCALL only when no command is pending, so it serves as a probe that
    // the refused start left nothing behind.
    EXPECT_EQ(PP_CheckEvent(out), PP_ERR_INVCALL) << c.name << ": something is pending";
  }
}

TEST_F(PollTest, WhileACommandIsPendingEveryOtherCommandIsRefused) {
  Start([] { return PP_StartGetKey(); }, "GKY");
  char out[2100], message[32];
  int length, identifier;
  // The list covers blocking commands, the other starts and polls, the Abecs calls and PP_Close;
  // only the poll of the pending command itself may go on.
  std::function<int()> refused[] = {
      [&] { return PP_GetInfo("00", out); },
      [&] { return PP_Display("                                "); },
      [&] { return PP_TableLoadEnd(); },
      [&] { return PP_SendPropCmd("XYZ", "", out); },
      [&] { return PP_StartGetKey(); },
      [&] { return PP_StartGetPIN(PinInput('1').c_str()); },
      [&] { return PP_ResumeGetCard(); },
      [&] { return PP_GetPIN(out, message); },
      [&] { return PP_GetCard(out, message); },
      [&] { return PP_CheckEvent(out); },
      [&] { return PP_ChipDirect(out); },
      [&] { return PP_AbecsStartCmd("GIX"); },
      [&] { return PP_AbecsSetParam(1, 1, "x"); },
      [&] { return PP_AbecsExecNBlk(); },
      [&] { return PP_AbecsStartExec(); },
      [&] { return PP_AbecsFinishExec(message); },
      [&] { return PP_AbecsGetResp(1, 10, &length, out); },
      [&] { return PP_AbecsLookResp(0, 10, &identifier, &length, out); },
      [&] { return PP_Close(kCloseMessage); },
  };
  for (const auto& call : refused) EXPECT_EQ(WithoutTraffic(call), PP_ERR_INVCALL);

  // The refusals did not disturb the pending GKY: its own poll still answers PP_PROCESSING.
  EXPECT_EQ(PP_GetKey(), PP_PROCESSING) << "GKY is still pending";
  Respond("GKY013");
  // A non-zero status in the final response is returned as the poll's result, and it still ends
  // the command.
  EXPECT_EQ(PP_GetKey(), 13) << "the key that ended the command";
  EXPECT_EQ(PP_GetKey(), PP_ERR_INVCALL) << "nothing pending any more";
  // Once the final response has been consumed, a blocking command goes through again.
  EXPECT_EQ(Exchange([] { return PP_TableLoadEnd(); }, "TLE000"), PP_OK);
}

TEST_F(PollTest, APollWithNothingOnTheLineReturnsAtOnce) {
  Start([] { return PP_StartGetKey(); }, "GKY");
  auto start = Clock::now();
  // A hundred polls in under a second means that a poll with no bytes waiting returns without
  // waiting on the line. The quiet read afterwards shows that the polls wrote nothing to it.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(PP_GetKey(), PP_PROCESSING);
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_TRUE(peer_.ReadUntilQuiet(50).empty());
}

TEST_F(PollTest, NotificationsAreCopiedPaddedOrCutToThirtyTwoCharacters) {
  Start([] { return PP_StartGetCard(CardInput("00", "", '0').c_str()); },
        "GCR041" + CardInput("00", "", '0').substr(0, 41));
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"INSIRA O CARTAO", "INSIRA O CARTAO" + Repeat(' ', 17)},
      {Repeat('x', 32), Repeat('x', 32)},
      {Repeat('y', 32) + "TRAILING", Repeat('y', 32)},
  };
  char out[1400];
  for (const Case& c : cases) {
    char message[40];
    // The '#' fill shows that no byte past the 32nd is written. A 15-character text comes back
    // with 17 spaces, 32 characters come back as they are, and a longer text is cut.
    std::memset(message, '#', sizeof message);
    Respond("NTM000" + Field(c.text));
    EXPECT_EQ(PP_GetCard(out, message), PP_NOTIFY);
    EXPECT_EQ(std::string(message, 32), c.message);
    EXPECT_EQ(message[32], '#') << "no terminator is written";
  }
  // The card field is checked against the count at offset 339: 2 + 337 characters, count 005 and
  // five characters make 347. The classification table refuses 341 characters, and a count of 001
  // with nothing after it.
  const std::string card = "03" + Repeat('c', 337) + "005" + "12345";
  Respond("GCR000" + Field(card));
  char message[32];
  EXPECT_EQ(PP_GetCard(out, message), PP_OK);
  EXPECT_EQ(std::string(out, card.size()), card);
}

TEST_F(PollTest, PollsWithoutAMessageBufferAbsorbNotificationsExceptChipDirect) {
  char out[2100];
  Start([] { return PP_StartGetKey(); }, "GKY");
  // GetKey has no message buffer, so the notification is swallowed and the poll answers
  // PP_PROCESSING; the command stays pending for its final response.
  Respond("NTM000" + Field("APERTE UMA TECLA"));
  EXPECT_EQ(PP_GetKey(), PP_PROCESSING);
  Respond("GKY000");
  EXPECT_EQ(PP_GetKey(), PP_OK);

  Start([] { return PP_StartCheckEvent("110"); }, "CKE003110");
  Respond("NTM000" + Field("PASSE O CARTAO"));
  EXPECT_EQ(PP_CheckEvent(out), PP_PROCESSING);
  // The event field is copied into `out`, and only its three characters are checked.
  Respond("CKE000" + Field("113"));
  EXPECT_EQ(PP_CheckEvent(out), PP_OK);
  EXPECT_EQ(std::string(out, 3), "113");

  Start([] { return PP_StartChipDirect("01000"); }, "CHP00501000");
  Respond("NTM000" + Field("AGUARDE"));
  // ChipDirect takes no notification: it answers PP_ERR_RESPONSE and the command ends, as the next
  // poll shows.
  EXPECT_EQ(PP_ChipDirect(out), PP_ERR_RESPONSE);
  EXPECT_EQ(PP_ChipDirect(out), PP_ERR_INVCALL) << "the command ended";
}

// Each case starts a command, puts one response on the line and polls once. A PIN result must be
// exactly 36 characters, so 35 is refused. GoOnChip copies 42 + 3 + 3 = 48, or 42 + 3 + 4 + 3 + 1
// = 53 when count 002 has four characters and 001 has one. Status 1 and 2 keep the command
// pending, 13 or 20 end it with that value, and ERR005 gives PP_ERR_PINPAD_BASE + 5.
TEST_F(PollTest, FinalResponsesAreClassifiedAndChecked) {
  struct Case {
    const char* name;
    std::function<int()> start;
    std::function<int(char* out, char* message)> poll;
    std::string response;
    int result;
    bool stillPending;
    size_t copied;
  } cases[] = {
      {"PIN 36", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN,
       "GPN000" + Field(Repeat('p', 36)), PP_OK, false, 36},
      {"PIN 35", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN,
       "GPN000" + Field(Repeat('p', 35)), PP_ERR_RESPONSE, false, 0},
      {"PIN status 1", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN, "GPN001",
       PP_PROCESSING, true, 0},
      {"PIN status 2", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN, "GPN002",
       PP_NOTIFY, true, 0},
      {"PIN cancelled", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN, "GPN013",
       13, false, 0},
      {"PIN error", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN, "ERR005",
       PP_ERR_PINPAD_BASE + 5, false, 0},
      {"PIN other code", [] { return PP_StartGetPIN(PinInput('1').c_str()); }, PP_GetPIN,
       "GKY000" + Field(Repeat('p', 36)), PP_ERR_RESPONSE, false, 0},
      {"notification without field", [] { return PP_StartGetPIN(PinInput('1').c_str()); },
       PP_GetPIN, "NTM000", PP_ERR_RESPONSE, false, 0},
      {"remove card", [] { return PP_StartRemoveCard(Repeat(' ', 32).c_str()); },
       [](char*, char* m) { return PP_RemoveCard(m); }, "RMC000", PP_OK, false, 0},
      {"card 341", [] { return PP_ResumeGetCard(); }, PP_GetCard,
       "GCR000" + Field(Repeat('c', 341)), PP_ERR_RESPONSE, false, 0},
      {"card lying length", [] { return PP_ResumeGetCard(); }, PP_GetCard,
       "GCR000" + Field(Repeat('c', 339) + "001"), PP_ERR_RESPONSE, false, 0},
      {"card tables old", [] { return PP_ResumeGetCard(); }, PP_GetCard, "GCR020", 20, false, 0},
      {"chip 48", [] { return PP_StartGoOnChip(Repeat('0', 86).c_str(), "000", "000"); },
       PP_GoOnChip, "GOC000" + Field(Repeat('o', 42) + "000" + "000"), PP_OK, false, 48},
      {"chip 48+2c+d", [] { return PP_StartGoOnChip(Repeat('0', 86).c_str(), "000", "000"); },
       PP_GoOnChip, "GOC000" + Field(Repeat('o', 42) + "002" + "ABCD" + "001" + "Z"), PP_OK, false,
       53},
      {"chip c past the data",
       [] { return PP_StartGoOnChip(Repeat('0', 86).c_str(), "000", "000"); }, PP_GoOnChip,
       "GOC000" + Field(Repeat('o', 42) + "999" + "000"), PP_ERR_RESPONSE, false, 0},
      {"generic", [] { return PP_StartGenericCmd("XX000"); }, PP_GenericCmd,
       "GEN000" + Field("004abcd"), PP_OK, false, 7},
      {"generic short", [] { return PP_StartGenericCmd("XX000"); }, PP_GenericCmd,
       "GEN000" + Field("004abc"), PP_ERR_RESPONSE, false, 0},
      {"chip direct", [] { return PP_StartChipDirect("01000"); },
       [](char* o, char*) { return PP_ChipDirect(o); }, "CHP000" + Field("002ABCD"), PP_OK, false,
       7},
      {"chip direct short", [] { return PP_StartChipDirect("01000"); },
       [](char* o, char*) { return PP_ChipDirect(o); }, "CHP000" + Field("002ABC"), PP_ERR_RESPONSE,
       false, 0},
      {"event without field", [] { return PP_StartCheckEvent("110"); },
       [](char* o, char*) { return PP_CheckEvent(o); }, "CKE000", PP_ERR_RESPONSE, false, 0},
  };
  for (const Case& c : cases) {
    char out[2100], message[32];
    // The '#' fill marks the bytes the poll did not write, so the check below catches a copy that
    // runs past the data.
    std::memset(out, '#', sizeof out);
    Start(c.start, "");
    Respond(c.response);
    EXPECT_EQ(c.poll(out, message), c.result) << c.name;
    if (c.copied > 0) {
      // Offset 9 skips the six characters of code and status and the three that come before the
      // field's data.
      EXPECT_EQ(std::string(out, c.copied), c.response.substr(9, c.copied)) << c.name;
    }
    EXPECT_EQ(out[c.copied], '#') << c.name << ": copied more than the data";
    // The second poll finds nothing on the line, so a command that is still pending answers
    // something other than PP_ERR_INVCALL.
    EXPECT_EQ(c.poll(out, message) != PP_ERR_INVCALL, c.stillPending) << c.name;
    // Whatever is left pending is aborted, so the next case's start is accepted.
    AbortPending();
  }
}

TEST_F(PollTest, APollThatMeetsABadFrameAsksAgainAndStaysPending) {
  Start([] { return PP_StartGetPIN(PinInput('1').c_str()); }, "");
  Bytes bad = EncodeFrame(ToBytes("GPN000" + Field(Repeat('p', 36))));
  // Byte 0 of the frame is SYN, so index 3 is the last letter of the command code; flipping one
  // bit there makes the frame arrive bad.
  bad[3] ^= 0x01;
  peer_.Write(bad);
  char out[36], message[32];
  // The poll answers the bad frame itself with a NAK (0x15) and reports PP_PROCESSING instead of
  // failing, so the resent response still completes the command.
  EXPECT_EQ(PP_GetPIN(out, message), PP_PROCESSING);
  EXPECT_EQ(Hex(peer_.ReadUntilQuiet(100)), "15") << "NAK for the bad frame";
  Respond("GPN000" + Field(Repeat('p', 36)));
  EXPECT_EQ(PP_GetPIN(out, message), PP_OK);
}

}  // namespace
