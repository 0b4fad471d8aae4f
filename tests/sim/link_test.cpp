// SPDX-License-Identifier: MIT
// The simulator's link layer seen from the host: exact frames, acknowledgements, NAK and
// retransmission, CAN/EOT, stuffing, padding bytes, bad and silent frames, and the transports.
#include <sys/stat.h>
#include <unistd.h>

#include "sim_fixture.h"

namespace simtest {
namespace {

// The identity that GIN 00 returns, as fixed-width text fields padded with spaces.
const std::string kIdentity =
    "BRAVIK SIMULADOR    SIMPAD-200         CSIMOS 2.0.7         2.12SIMAPP 2.12.00  "
    "SIM200000001        ";

TEST_F(SimTest, OpenTravelsAsTheExactFrameAndIsAnsweredExactly) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  // Raw bytes written by hand: the start byte, OPN, the end byte and two check bytes. This checks
  // the framing independently of the Frame helper.
  ASSERT_TRUE(host.Write(std::string("\x16\x4F\x50\x4E\x17\xA8\xA9", 7)));
  EXPECT_EQ(host.ReadByte(2000), kAck);
  std::string payload, raw;
  ASSERT_EQ(host.Read(5000, &payload, nullptr, &raw), ReadResult::kFrame);
  // raw includes the framing and check bytes, so this compares the response byte for byte.
  EXPECT_EQ(raw, Frame("OPN000"));
  EXPECT_EQ(payload, "OPN000");
}

TEST_F(SimTest, IdentityAndCloseAreAnsweredWithExactFrames) {
  StartPty();
  Open();
  struct Case {
    std::string command, response;
  } cases[] = {
      {"GIN" + Field("00"), "GIN000" + Field(kIdentity)},
      {"DSP" + Field("  Dravinoscope       v2.05      "), "DSP000"},
      {"CLO" + Field(std::string(32, ' ')), "CLO000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(host.Send(c.command), kAck);
    std::string payload, raw;
    ASSERT_EQ(host.Read(5000, &payload, nullptr, &raw), ReadResult::kFrame);
    EXPECT_EQ(raw, Frame(c.response));
  }
}

TEST_F(SimTest, NakRepeatsTheLastResponseUnchanged) {
  StartPty();
  Open();
  ASSERT_EQ(host.Send("GIN" + Field("00")), kAck);
  std::string first, raw1;
  ASSERT_EQ(host.Read(5000, &first, nullptr, &raw1), ReadResult::kFrame);
  // Each NAK must bring back a byte-identical copy of the first frame, not a rebuilt answer.
  for (int repeat = 0; repeat < 2; ++repeat) {
    ASSERT_TRUE(host.Write(std::string(1, static_cast<char>(kNak))));
    std::string again, raw2;
    ASSERT_EQ(host.Read(3000, &again, nullptr, &raw2), ReadResult::kFrame);
    EXPECT_EQ(raw2, raw1);
  }
}

TEST_F(SimTest, CanIsAnsweredWithEotAndEndsTheRunningCommand) {
  // The operator delay keeps GKY running long enough to abort it after its notification.
  StartPty({"--operator-delay", "1500"});
  Open();
  ASSERT_EQ(host.Send("GKY"), kAck);
  std::string notice;
  ASSERT_EQ(host.Read(2000, &notice), ReadResult::kFrame);  // the notification
  EXPECT_EQ(notice.substr(0, 3), "NTM");
  EXPECT_EQ(host.Abort(), kEot);
  // The 2500 ms drain outlasts the 1500 ms operator delay, so an answer from the aborted GKY would
  // have time to appear.
  EXPECT_EQ(host.Drain(2500), "") << "the aborted GKY must not answer";
  Response r = host.Exchange("GIN" + Field("01"));
  EXPECT_EQ(r.code, "GIN");
  EXPECT_EQ(r.status, 0);
}

TEST_F(SimTest, StuffedBytesTravelEscapedBothWays) {
  StartPty();
  Open();
  // The three bytes the link escapes, followed by one ordinary byte.
  std::string data(
      "\x13\x16\x17"
      "A",
      4);
  ASSERT_EQ(host.Send("GEN" + Field("01" + Field(data))), kAck);
  std::string payload, raw;
  ASSERT_EQ(host.Read(5000, &payload, nullptr, &raw), ReadResult::kFrame);
  EXPECT_EQ(payload, "GEN000" + Field(Field(data)));
  // Each escaped byte travels as 0x13 followed by the byte plus 0x20: 0x13 becomes 13 33, 0x16
  // becomes 16 plus 0x20 = 36, and so on.
  EXPECT_NE(raw.find(std::string("\x13\x33\x13\x36\x13\x37", 6)), std::string::npos);
}

TEST_F(SimTest, ZeroPaddingAfterA64ByteFrameIsIgnored) {
  StartPty();
  Open();
  // 51 characters make the whole frame exactly 64 bytes. The trailing zero byte must not be read
  // as the start of another frame.
  std::string text(51, 'x');
  std::string payload = "DEX" + Field("051" + text);
  std::string frame = Frame(payload);
  ASSERT_EQ(frame.size(), 64u);
  ASSERT_TRUE(host.Write(frame + std::string(1, '\0')));
  EXPECT_EQ(host.ReadByte(2000), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer, "DEX000");
  // Nothing must follow the answer, in particular no NAK for the zero byte.
  EXPECT_EQ(host.Drain(300), "");
  EXPECT_EQ(host.Exchange("GIN" + Field("02")).status, 0);
}

TEST_F(SimTest, BadCrcIsAnsweredWithNakAndTheRepetitionIsTaken) {
  StartPty();
  Open();
  std::string frame = Frame("GIN" + Field("00"));
  std::string broken = frame;
  // Flipping the lowest bit of the last byte breaks the check while the frame keeps its shape.
  broken[broken.size() - 1] ^= 0x01;
  ASSERT_TRUE(host.Write(broken));
  EXPECT_EQ(host.ReadByte(2000), kNak);
  ASSERT_TRUE(host.Write(frame));
  EXPECT_EQ(host.ReadByte(2000), kAck);
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer.substr(0, 6), "GIN000");
}

TEST_F(SimTest, SilenceInsideAFrameIsAnsweredWithNak) {
  StartPty();
  Open();
  ASSERT_TRUE(host.Write("\x16OP"));
  // A partial frame gets no reply within 1500 ms, but is NAKed within the next 2500 ms.
  EXPECT_EQ(host.ReadByte(1500), -1);
  EXPECT_EQ(host.ReadByte(2500), kNak);
  EXPECT_EQ(host.Exchange("OPN").status, 0);
}

TEST_F(SimTest, OverlongCommandFrameIsAnsweredWithNak) {
  StartPty();
  Open();
  ASSERT_TRUE(host.Write(Frame("DSP" + std::string(2100, 'a'))));
  EXPECT_EQ(host.ReadByte(2000), kNak);
  EXPECT_EQ(host.Exchange("OPN").status, 0);
}

TEST_F(SimTest, PtyStaysUsableAcrossHostOpensAndCloses) {
  StartPty();
  // The first session uses the host the fixture already opened; the later ones reopen the same
  // pty.
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    if (session > 0) {
      ASSERT_TRUE(host.OpenPty(sim.address()));
    }
    Open();
    EXPECT_EQ(host.Exchange("GIN" + Field("00")).fields.at(0), kIdentity);
    EXPECT_EQ(host.Exchange("CLO" + Field(std::string(32, ' '))).status, 0);
    host.Close();
  }
}

TEST_F(SimTest, TcpServesOneHostAfterAnother) {
  StartTcp();
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = false;
  host.SecureOpen(&keyInstalled);
  ASSERT_TRUE(keyInstalled);
  EXPECT_EQ(host.Exchange("GIN" + Field("00")).fields.at(0), kIdentity);
  host.Close();
  // Clearing secure makes the next host talk in the clear, matching what the simulator expects
  // from a new connection.
  host.secure = false;
  for (int again = 0; again < 2; ++again) {
    ASSERT_TRUE(host.ConnectTcp(sim.address()));
    EXPECT_EQ(host.Exchange("GIN" + Field("00")).fields.at(0), kIdentity)
        << "a new host starts in the clear, without the secure session of the one before";
    Open();
    EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
    host.Close();
  }
}

TEST_F(SimTest, SigtermEndsCleanlyAndRemovesTheLinkAndTheReadyFile) {
  SimProcess& s = sim;
  // The link path comes from a file written in the simulator's folder, with -link appended.
  std::string link = s.WriteFile("placeholder", "") + "-link";
  ASSERT_TRUE(s.Start({"--pty-link", link}));
  char target[256] = {};
  // The link must be a symlink that resolves to the pty's own address.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), s.address());
  ASSERT_TRUE(host.OpenPty(link));
  Open();
  // Stop is expected to return 0 for an orderly exit.
  EXPECT_EQ(s.Stop(), 0);
  struct stat info;
  EXPECT_NE(lstat(link.c_str(), &info), 0) << "the link is removed";
  EXPECT_NE(lstat((s.folder() + "/ready").c_str(), &info), 0) << "the ready file is removed";
}

}  // namespace
}  // namespace simtest
