// SPDX-License-Identifier: MIT
// Faults on demand: NAKed frames, bad CRCs, stray bytes, late and missing answers, a dropped
// connection, over-long frames and over-long first fields, each as the host sees it.
#include <time.h>

#include <set>

#include "sim_fixture.h"

namespace simtest {
namespace {

// Milliseconds from the monotonic clock, so elapsed-time checks are unaffected by changes to the
// wall clock; for example, 2 s and 500000000 ns give 2000 + 500 = 2500.
long long Millis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

TEST_F(SimTest, FirstFramesAreAnsweredWithNak) {
  // With --nak-first 2, the first two frames are refused and the third is accepted. Each refusal
  // is a bare NAK with no answer frame, so the only OPN000 read is the one that follows the third
  // send.
  StartPty({"--nak-first", "2"});
  // An EOT in reply to the abort shows the link is up before the first frame is sent.
  ASSERT_EQ(host.Abort(), kEot);
  EXPECT_EQ(host.Send("OPN"), kNak);
  EXPECT_EQ(host.Send("OPN"), kNak);
  EXPECT_EQ(host.Send("OPN"), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer, "OPN000");
}

// Each case gets its own simulator and host, so the counter for which response to corrupt starts
// fresh. Responses can be chosen by command name or by response number, and --fault-repeat makes
// the fault apply to several transmissions in a row.
TEST_F(SimTest, CorruptedResponseIsRightAfterANak) {
  struct Case {
    std::vector<std::string> args;
    int badTransmissions;
  } cases[] = {
      {{"--corrupt-crc", "GIN"}, 1},
      {{"--corrupt-crc", "GIN", "--fault-repeat", "3"}, 3},
      {{"--corrupt-crc", "2"}, 1},  // OPN is response 1, GIN response 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " x" + std::to_string(c.badTransmissions));
    SimProcess s;
    Host h;
    ASSERT_TRUE(s.Start(c.args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    ASSERT_EQ(h.Send("GIN" + Field("01")), kAck);
    std::string answer;
    // Each NAK makes the simulator send the response again. The loop must see exactly
    // badTransmissions bad checks before a good frame arrives: a bad frame after that point fails
    // the read for kFrame, and a good one too early fails the read for kBadCrc.
    for (int bad = 0; bad < c.badTransmissions; ++bad) {
      ASSERT_EQ(h.Read(5000, &answer), ReadResult::kBadCrc);
      ASSERT_TRUE(h.Write(std::string(1, static_cast<char>(kNak))));
    }
    ASSERT_EQ(h.Read(5000, &answer), ReadResult::kFrame);
    EXPECT_EQ(answer.substr(0, 6), "GIN000");
    // A later DSP still answering normally shows that the corruption hit only the chosen response.
    EXPECT_EQ(h.Exchange("DSP" + Field("x")).status, 0) << "other responses are not touched";
  }
}

TEST_F(SimTest, StrayBytesPrecedeEveryResponse) {
  // The hex argument 00FF41 becomes three raw bytes. Read returns them separately from the frame
  // they precede, so the payload still parses.
  StartPty({"--stray-bytes", "00FF41"});
  ASSERT_EQ(host.Abort(), kEot);
  for (const std::string& command : {std::string("OPN"), "GIN" + Field("00")}) {
    ASSERT_EQ(host.Send(command), kAck);
    std::string answer, stray;
    ASSERT_EQ(host.Read(5000, &answer, &stray), ReadResult::kFrame);
    EXPECT_EQ(stray, std::string("\x00\xFF\x41", 3));
    EXPECT_EQ(answer.substr(0, 6), command.substr(0, 3) + "000");
  }
}

TEST_F(SimTest, LateAnswersComeAfterTheirDelay) {
  StartPty({"--late", "GIN:1500"});
  Open();
  long long start = Millis();
  ASSERT_EQ(host.Send("GIN" + Field("00")), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(8000, &answer), ReadResult::kFrame);
  // The check allows 100 ms less than the configured 1500 ms.
  EXPECT_GE(Millis() - start, 1400);
  long long other = Millis();
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0);
  // The second GIN waits about 1500 ms again while DSP answers at once. The whole pair must finish
  // well inside 8000 ms.
  EXPECT_LT(Millis() - other, 8000) << "GIN waits each time; DSP does not";
}

TEST_F(SimTest, DelayAppliesToEveryResponse) {
  StartPty({"--delay", "700"});
  ASSERT_EQ(host.Abort(), kEot);
  long long start = Millis();
  EXPECT_EQ(host.Exchange("OPN").status, 0);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0);
  // Two responses at 700 ms each give 1400 ms, checked with 100 ms to spare.
  EXPECT_GE(Millis() - start, 1300);
}

TEST_F(SimTest, RefusedCommandsAreAnsweredWithErrAndTheirStatus) {
  StartPty({"--err", "GIN:5"});
  Open();
  Response refused = host.Exchange("GIN" + Field("00"));
  EXPECT_EQ(refused.code, "ERR");
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0) << "other commands are answered";
}

// A command set with --never is still ACKed, but no frame follows within 2500 ms. The DSP
// afterwards shows the link is not left stuck.
TEST_F(SimTest, NeverAnsweredCommandsAreStillAcknowledged) {
  StartPty({"--never", "GIN"});
  Open();
  ASSERT_EQ(host.Send("GIN" + Field("00")), kAck);
  std::string answer;
  EXPECT_EQ(host.Read(2500, &answer), ReadResult::kTimeout);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0);
}

TEST_F(SimTest, ConnectionIsDroppedOnTheChosenCommandOnce) {
  StartTcp({"--drop-on", "GIN"});
  Open();
  // Send returns -2 when the connection closes where an ACK was expected. The reconnected host
  // must OPN again, and then the same GIN is answered, so the drop happens only once.
  EXPECT_EQ(host.Send("GIN" + Field("00")), -2) << "closed instead of acknowledged";
  host.Close();
  ASSERT_TRUE(host.ConnectTcp(sim.address()));
  Open();
  EXPECT_EQ(host.Exchange("GIN" + Field("00")).status, 0);
}

TEST_F(SimTest, OverlongResponseFrameThenTheRealOneAfterNak) {
  StartPty({"--overlong", "GIN"});
  Open();
  ASSERT_EQ(host.Send("GIN" + Field("01")), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  // An answer longer than a host accepts, which the host can only reject with a NAK.
  EXPECT_EQ(answer.size(), 2100u) << "longer than the 2049 bytes a host takes";
  ASSERT_TRUE(host.Write(std::string(1, static_cast<char>(kNak))));
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer.substr(0, 6), "GIN000");
  // The retransmission is the ordinary GIN answer, not padded.
  EXPECT_EQ(answer.size(), 6u + 3 + 42);
}

// A short session: OPN, GIN 00, GIN 50 (no such network: status 11), DSP, and CKE for keys and
// the magnetic reader, which the operator answers with a swipe.
const std::string kSessionCommands[] = {"OPN", "GIN" + Field("00"), "GIN" + Field("50"),
                                        "DSP" + Field("x"), "CKE" + Field("110")};

// Every response of kSessionCommands in order (1 OPN, 2 GIN 00, 3 GIN 50, 4 DSP, 5 the CKE's
// notification, 6 CKE) from a simulator started with args; fewer when something failed.
std::vector<Response> RunSession(const std::vector<std::string>& args) {
  SimProcess s;
  Host h;
  // QuickOperator's arguments come first and the test's own arguments are appended after them.
  std::vector<std::string> all = QuickOperator();
  all.insert(all.end(), args.begin(), args.end());
  std::vector<Response> responses;
  // Any failure returns what was collected so far, so callers detect it by comparing the count
  // with 6.
  if (!s.Start(all) || !h.OpenPty(s.address()) || h.Abort() != kEot) return responses;
  for (const std::string& command : kSessionCommands) {
    if (h.Send(command) != kAck) return responses;
    // A command may be preceded by NTM notifications. Reading until a non-NTM code collects each
    // one as its own response, so five commands give six responses.
    do {
      std::string payload;
      if (h.Read(5000, &payload) != ReadResult::kFrame) return responses;
      responses.push_back(ParseResponse(payload));
    } while (responses.back().code == "NTM");
  }
  return responses;
}

TEST_F(SimTest, LongFieldPadsTheFirstFieldOfTheChosenAnswers) {
  std::vector<Response> plain = RunSession({});
  ASSERT_EQ(plain.size(), 6u);
  // The CKE answer in the unpadded baseline has a 225-byte first field, shorter than the 999 it
  // gets when chosen.
  ASSERT_EQ(plain[5].fields.at(0).size(), 225u);
  struct Case {
    std::string which;
    std::set<size_t> padded;  // responses by number
  } cases[] = {
      {"CKE", {6}},        {"GIN", {2}},  // GIN 50 answers 11 and keeps its missing field
      {"DSP,OPN", {1, 4}},                // no field: one field of spaces
      {"NTM", {5}},        {"5", {}},     // a notification is chosen by its code only
      {"6,2", {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--long-field " + c.which);
    std::vector<Response> got = RunSession({"--long-field", c.which});
    ASSERT_EQ(got.size(), plain.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("response " + std::to_string(i + 1));
      // The expected response is the baseline one with field 0 widened to 999 with spaces whenever
      // its number is in padded. Everything else must match exactly, including code and status.
      std::vector<std::string> fields = plain[i].fields;
      if (c.padded.count(i + 1)) {
        // A response without fields, such as OPN000, is expected to gain one field of 999 spaces.
        if (fields.empty()) fields.emplace_back();
        fields[0].resize(999, ' ');
      }
      EXPECT_TRUE(got[i].ok);
      EXPECT_EQ(got[i].code, plain[i].code);
      EXPECT_EQ(got[i].status, plain[i].status);
      EXPECT_EQ(got[i].fields, fields);
    }
  }
}

TEST_F(SimTest, LongFieldIsPaddedInsideTheEncipheredPacket) {
  StartPty({"--long-field", "GIN"});
  std::string packet, plain;
  // The padding happens before encryption, so it shows up only in the deciphered text.
  ASSERT_NO_FATAL_FAILURE(SecureExchangeAsItTravels("GIN" + Field("00"), &packet, &plain));
  Response r = ParseResponse(plain);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.code, "GIN");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.fields.size(), 1u);
  ASSERT_EQ(r.fields[0].size(), 999u);
  EXPECT_EQ(r.fields[0].substr(0, 20), "BRAVIK SIMULADOR    ");
  // The identity text sits within the first 100 characters; every character from there up to 999
  // is a space.
  EXPECT_EQ(r.fields[0].substr(100), std::string(899, ' '));
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0) << "the session goes on";
}

}  // namespace
}  // namespace simtest
