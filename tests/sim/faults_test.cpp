// Faults on demand: NAKed frames, bad CRCs, stray bytes, late and missing answers, a dropped
// connection and over-long frames, each as the host sees it.
#include <time.h>

#include "sim_fixture.h"

namespace simtest {
namespace {

long long Millis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

TEST_F(SimTest, FirstFramesAreAnsweredWithNak) {
  StartPty({"--nak-first", "2"});
  ASSERT_EQ(host.Abort(), kEot);
  EXPECT_EQ(host.Send("OPN"), kNak);
  EXPECT_EQ(host.Send("OPN"), kNak);
  EXPECT_EQ(host.Send("OPN"), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer, "OPN000");
}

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
    for (int bad = 0; bad < c.badTransmissions; ++bad) {
      ASSERT_EQ(h.Read(5000, &answer), ReadResult::kBadCrc);
      ASSERT_TRUE(h.Write(std::string(1, static_cast<char>(kNak))));
    }
    ASSERT_EQ(h.Read(5000, &answer), ReadResult::kFrame);
    EXPECT_EQ(answer.substr(0, 6), "GIN000");
    EXPECT_EQ(h.Exchange("DSP" + Field("x")).status, 0) << "other responses are not touched";
  }
}

TEST_F(SimTest, StrayBytesPrecedeEveryResponse) {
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
  EXPECT_GE(Millis() - start, 1400);
  long long other = Millis();
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0);
  EXPECT_LT(Millis() - other, 8000) << "GIN waits each time; DSP does not";
}

TEST_F(SimTest, DelayAppliesToEveryResponse) {
  StartPty({"--delay", "700"});
  ASSERT_EQ(host.Abort(), kEot);
  long long start = Millis();
  EXPECT_EQ(host.Exchange("OPN").status, 0);
  EXPECT_EQ(host.Exchange("DSP" + Field("x")).status, 0);
  EXPECT_GE(Millis() - start, 1300);
}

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
  EXPECT_EQ(answer.size(), 2100u) << "longer than the 2049 bytes a host takes";
  ASSERT_TRUE(host.Write(std::string(1, static_cast<char>(kNak))));
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer.substr(0, 6), "GIN000");
  EXPECT_EQ(answer.size(), 6u + 3 + 42);
}

}  // namespace
}  // namespace simtest
