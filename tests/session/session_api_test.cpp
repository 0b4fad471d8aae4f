// SPDX-License-Identifier: MIT
// The session functions of the shared library against a scripted PIN pad on a pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bravik.h"
#include "peer.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

// Exactly 32 characters, the size of the display message that CLO and DSP carry.
const char kMessage[] = "  SESSION TEST    GOODBYE       ";  // 32 characters

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A settings file that maps port 7 to the pseudo-terminal and names the trace file.
    settings_ = std::make_unique<SettingsFile>(SettingsForPort7(pty_, TracePath()));
  }
  // Clears the debug callback so that a later test never calls a callback set here.
  void TearDown() override { PP_SetDebugFunc(nullptr); }

  // The process ID keeps parallel test runs from sharing one trace file.
  std::string TracePath() const { return "/tmp/bravik-trace-" + std::to_string(getpid()) + ".txt"; }
  // Opens on port 7 with a cooperative PIN pad.
  void Open() {
    // The peer serves the opening exchange on its own thread while PP_Open blocks here.
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_Open("07"), PP_OK);
  }
  void Close() {
    PeerThread device(pty_.master(), [](PeerLink& p) {
      p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
    });
    ASSERT_EQ(PP_Close(kMessage), PP_OK);
  }

  PseudoTerminal pty_;
  std::unique_ptr<SettingsFile> settings_;
  PeerLink peer_{pty_.master()};
};

// The open is CAN, then EOT from the PIN pad, then the OPN frame with its two CRC bytes, then ACK
// and the response. The close frame must match the encoding of CLO032 and the message byte for
// byte.
TEST_F(SessionTest, OpenAndCloseExchangeExactlyTheseBytes) {
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(1)), "18");
    p.Write(kEot);
    EXPECT_EQ(Hex(p.Read(7)), "16 4F 50 4E 17 A8 A9");
    p.Write(kAck);
    p.SendResponse("OPN000");
    PeerLink::Frame close = p.ReadFrame();
    EXPECT_EQ(close.wire, EncodeFrame(ToBytes(std::string("CLO032") + kMessage)));
    p.Write(kAck);
    p.SendResponse("CLO000");
  });
  EXPECT_EQ(PP_Open("07"), PP_OK);
  EXPECT_EQ(PP_Close(kMessage), PP_OK);
}

TEST_F(SessionTest, TheTraceHasOneTimeStampedLinePerPayload) {
  std::remove(TracePath().c_str());
  Open();
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.ReceiveCommand();
    // The 0x02 and 0xC8 in this response are expected to appear as "~" in the trace line.
    p.SendResponse(Bytes{'C', 'L', 'O', '0', '0', '0', '0', '0', '2', 0x02, 0xC8});
  });
  std::string message(kMessage);
  message[0] = '\x7F';  // printable in the trace
  message[1] = '\x1F';  // not printable
  // The time is taken before the exchange; each trace line's day and month must match it.
  time_t now = time(nullptr);
  EXPECT_EQ(PP_Close(message.c_str()), PP_OK);
  device.Join();

  std::vector<TraceLine> lines;
  ASSERT_TRUE(ParseTrace(ReadFile(TracePath()), &lines)) << ReadFile(TracePath());
  ASSERT_EQ(lines.size(), 4u);
  // One line per payload, sent or received. 0x7F is written as it is, while 0x1F, 0x02 and 0xC8
  // each become "~".
  const char* expected[] = {"OPN", "OPN000", "CLO032\x7F~SESSION TEST    GOODBYE       ",
                            "CLO000002~~"};
  const char* tags[] = {"TX", "RX", "TX", "RX"};
  tm local;
  localtime_r(&now, &local);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].day, local.tm_mday);
    EXPECT_EQ(lines[i].month, local.tm_mon + 1);
    EXPECT_EQ(lines[i].tag, tags[i]);
    EXPECT_EQ(lines[i].payload, expected[i]);
  }
  std::remove(TracePath().c_str());
}

// Before any open, close and abort report that no session is open. A null port text, handles that
// are zero, negative or null, and a device that cannot be opened all report PP_ERR_PORTOPEN.
// Nothing may reach the line in any of these cases.
TEST_F(SessionTest, StateRulesRefuseWithoutSendingAnything) {
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN);
  EXPECT_EQ(PP_Abort(), PP_ERR_NOTOPEN);
  EXPECT_EQ(PP_Open(nullptr), PP_ERR_PORTOPEN);
  EXPECT_EQ(PP_OpenFast(nullptr), PP_ERR_PORTOPEN);
  intptr_t none = 0, negative = -1;
  EXPECT_EQ(PP_OpenHandle(&none), PP_ERR_PORTOPEN);
  EXPECT_EQ(PP_OpenHandle(&negative), PP_ERR_PORTOPEN);
  EXPECT_EQ(PP_OpenHandle(nullptr), PP_ERR_PORTOPEN);
  settings_->Rewrite("[Ports]\nCOM8=/nonexistent/tty\n");
  EXPECT_EQ(PP_Open("08"), PP_ERR_PORTOPEN);
  // Puts back the original settings so the opens later in this test reach the pseudo-terminal.
  settings_->Rewrite(SettingsForPort7(pty_, TracePath()));
  EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());

  Open();
  EXPECT_EQ(PP_Open("07"), PP_ERR_ALREADYOPEN);
  EXPECT_EQ(PP_OpenFast("07"), PP_ERR_ALREADYOPEN);
  // Refused as already open before the handle is even looked at.
  int fd = 5;
  EXPECT_EQ(PP_OpenHandle(&fd), PP_ERR_ALREADYOPEN);
  EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());
  Close();
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN);
}

TEST_F(SessionTest, PortTextOfOneCharacterReadsItsTerminatorAsADigit) {
  // The port text "1" comes out as port 10, so COM10 is the entry mapped to the pseudo-terminal.
  settings_->Rewrite("[Ports]\nCOM10=" + pty_.slavePath() + "\n");
  PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
  EXPECT_EQ(PP_Open("1"), PP_OK);
  device.Join();
  Close();
}

TEST_F(SessionTest, AFailedOpenClosesThePortSoThatTheNextOneWorks) {
  auto start = Clock::now();
  // The fast open makes a single 800 ms try at the CAN and sends nothing after it.
  EXPECT_EQ(PP_OpenFast("07"), PP_ERR_COMM) << "nobody answers the CAN";
  EXPECT_GE(MillisecondsSince(start), 800);
  EXPECT_LT(MillisecondsSince(start), 2000) << "one try of 800 ms";
  EXPECT_EQ(Hex(peer_.ReadUntilQuiet(100)), "18");

  PeerThread refuses(pty_.master(), [](PeerLink& p) {
    p.Read(1);
    p.Write(kEot);
    p.ServeCommand("OPN", "OPN040");
  });
  // A status of 040 in the OPN answer comes back as the return value 40.
  EXPECT_EQ(PP_Open("07"), 40) << "the PIN pad's status";
  refuses.Join();

  // A normal open works after each failure, which shows the port was closed every time.
  Open();
  Close();
}

TEST_F(SessionTest, OpenTriesTheAbortThreeTimes) {
  PeerThread device(pty_.master(), [](PeerLink& p) {
    // The first two CANs go unanswered; the third gets EOT, and the open goes on.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Hex(p.Read(1, 3000)), "18");
    EXPECT_EQ(Hex(p.Read(1, 3000)), "18");
    p.Write(kEot);
    p.ServeCommand("OPN", "OPN000");
  });
  auto start = Clock::now();
  EXPECT_EQ(PP_Open("07"), PP_OK);
  // Each unanswered CAN costs 2000 ms, so two of them take at least 4000 ms.
  EXPECT_GE(MillisecondsSince(start), 4000) << "two unanswered tries of 2000 ms";
  device.Join();
  Close();
}

TEST_F(SessionTest, AbortKeepsTheSessionOpen) {
  Open();
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(1)), "18");
    p.Write(kEot);
  });
  // An abort sends CAN and takes EOT, and the session stays open for the close that follows.
  EXPECT_EQ(PP_Abort(), PP_OK);
  device.Join();
  Close();
}

TEST_F(SessionTest, ACloseThatFailsStillEndsTheSession) {
  Open();
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.ServeCommand(std::string("CLO032") + kMessage, "ERR005");
  });
  // An "ERR005" answer maps to PP_ERR_PINPAD_BASE + 5, yet the session still ends, so a second
  // close finds nothing open.
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_PINPAD_BASE + 5);
  device.Join();
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN);
  Open();
  Close();
}

TEST_F(SessionTest, ASessionOnTheCallersHandleLeavesTheHandleOpen) {
  int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  intptr_t handle = fd;
  {
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    EXPECT_EQ(PP_OpenHandle(&handle), PP_OK);
  }
  Close();
  // The byte written on the caller's descriptor after the close reaches the peer as 78.
  EXPECT_EQ(write(fd, "x", 1), 1) << "the caller's handle is still open";
  EXPECT_EQ(Hex(peer_.Read(1)), "78");
  close(fd);
}

// A handle is a descriptor only when it is one of this process: a wider value must not be
// cut down to descriptor 1 or to some other open one.
TEST_F(SessionTest, HandlesThatAreNotOpenDescriptorsAreRefusedAndNothingIsWritten) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Standard output is a pipe of its own for the test, so that any byte sent to it shows.
  int savedOutput = dup(1);
  int outputFds[2];
  ASSERT_EQ(pipe(outputFds), 0);
  dup2(outputFds[1], 1);
  int closedFd = open("/dev/null", O_RDONLY);
  close(closedFd);
  const intptr_t kWide = static_cast<intptr_t>(1) << 32;
  const intptr_t handles[] = {0, -1, static_cast<intptr_t>(1) << 31, kWide + 1,
                              kWide + pipeFds[1], closedFd};
  std::vector<int> results;
  // Each value is copied into the loop variable because PP_OpenHandle takes a pointer.
  for (intptr_t handle : handles) results.push_back(PP_OpenHandle(&handle));
  results.push_back(PP_OpenHandle(nullptr));
  dup2(savedOutput, 1);
  close(savedOutput);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], PP_ERR_PORTOPEN) << i;
  for (int readEnd : {pipeFds[0], outputFds[0]}) {
    pollfd entry = {readEnd, POLLIN, 0};
    // A zero-timeout poll that finds data on either read end means a refused handle was written
    // to.
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "a byte reached a descriptor";
  }
  for (int fd : {pipeFds[0], pipeFds[1], outputFds[0], outputFds[1]}) close(fd);
}

// A PIN pad that sends EOT right behind its CLO answer: the EOT arrives in the same read as
// the answer. Nothing read in one session may answer the next session's CAN.
TEST_F(SessionTest, BytesReadAheadInOneSessionNeverAnswerTheNext) {
  int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  intptr_t handle = fd;
  {
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_OpenHandle(&handle), PP_OK);
  }
  {
    PeerThread device(pty_.master(), [](PeerLink& p) {
      PeerLink::Frame close = p.ReadFrame();
      Bytes answer = {kAck};
      Bytes frame = EncodeFrame(ToBytes("CLO000"));
      answer.insert(answer.end(), frame.begin(), frame.end());
      answer.push_back(kEot);
      p.Write(answer);
    });
    ASSERT_EQ(PP_Close(kMessage), PP_OK);
  }
  // Discards whatever the tty still holds, so only bytes the library read ahead of this point
  // could be mistaken for an answer.
  tcflush(fd, TCIOFLUSH);
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(1)), "18");
    uint8_t byte = 0;
    // The first CAN of the next open gets no reply; the stale EOT must not count as one, so the
    // host has to send CAN again.
    EXPECT_FALSE(p.ReadByte(&byte, 1000)) << "the host went on without an EOT from the PIN pad";
    EXPECT_EQ(Hex(p.Read(1, 3000)), "18") << "the CAN is sent again";
    p.Write(kEot);
    p.ReceiveCommand();
    p.SendResponse("OPN000");
  });
  EXPECT_EQ(PP_OpenHandle(&handle), PP_OK);
  device.Join();
  Close();
  close(fd);
}

// On the caller's own device the session reads no byte past the frames it needs: what the
// PIN pad sends right behind its last answer, in the same write, is still there for the
// caller after PP_Close.
TEST_F(SessionTest, BytesBehindTheLastAnswerStayOnTheCallersHandle) {
  int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  intptr_t handle = fd;
  {
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_OpenHandle(&handle), PP_OK);
  }
  {
    PeerThread device(pty_.master(), [](PeerLink& p) {
      p.ReadFrame();
      Bytes answer = {kAck};
      Bytes frame = EncodeFrame(ToBytes("CLO000"));
      answer.insert(answer.end(), frame.begin(), frame.end());
      for (uint8_t byte : ToBytes("AFTER THE CLOSE")) answer.push_back(byte);
      answer.push_back(kEot);
      p.Write(answer);
    });
    ASSERT_EQ(PP_Close(kMessage), PP_OK);
  }
  pollfd entry = {fd, POLLIN, 0};
  // The text and the EOT sent right behind the CLO answer must still be waiting on the caller's
  // descriptor.
  ASSERT_EQ(poll(&entry, 1, 1000), 1) << "nothing left for the caller";
  char rest[64];
  ssize_t n = read(fd, rest, sizeof rest);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(rest, static_cast<size_t>(n)), "AFTER THE CLOSE\x04");
  close(fd);
}

// A caller's tty left blocking with VMIN=1 (as cfmakeraw leaves it): a read there waits for
// a byte. Every wait of the session keeps its deadline all the same: a poll returns at
// once, and a command without an answer gives PP_ERR_TIMEOUT after its 10 s. (A read that
// blocked would end only with the PIN pad's late answer at 12.5 s.)
TEST_F(SessionTest, WaitsKeepTheirDeadlinesOnABlockingCallersHandle) {
  int fd = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio;
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  // Confirms the descriptor blocks and waits for at least one byte, which is the case under test.
  ASSERT_EQ(tio.c_cc[VMIN], 1);
  ASSERT_EQ(tio.c_lflag & ICANON, 0u);
  intptr_t handle = fd;
  {
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_OpenHandle(&handle), PP_OK);
  }
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(p.ReceiveCommand(), "GKY");
    uint8_t byte;
    // The peer answers the key request only after a second of silence, so the first PP_GetKey call
    // finds nothing.
    EXPECT_FALSE(p.ReadByte(&byte, 1000));
    p.SendResponse("GKY000");
    EXPECT_EQ(p.ReceiveCommand(), std::string("DSP032") + kMessage);
    // Stays silent for 12.5 s, past the 10 s deadline of the display command, and only then
    // answers.
    EXPECT_FALSE(p.ReadByte(&byte, 12500)) << "the host sent more";
    p.SendResponse("DSP000");
  });
  ASSERT_EQ(PP_StartGetKey(), PP_OK);
  auto start = Clock::now();
  EXPECT_EQ(PP_GetKey(), PP_PROCESSING);
  EXPECT_LT(MillisecondsSince(start), 500) << "a poll waits for nothing";
  int key;
  while ((key = PP_GetKey()) == PP_PROCESSING) usleep(20000);
  EXPECT_EQ(key, 0);

  start = Clock::now();
  EXPECT_EQ(PP_Display(kMessage), PP_ERR_TIMEOUT);
  const int64_t elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 10000);
  EXPECT_LT(elapsed, 12000);
  device.Join();
  Close();
  close(fd);
}

// Global because the debug callback is a plain function with no context pointer.
std::vector<uint8_t> strayBytes;
void BRAVIK_CALL RecordStrayByte(uint32_t byte) {
  strayBytes.push_back(static_cast<uint8_t>(byte));
}

TEST_F(SessionTest, StrayBytesBeforeAResponseReachTheDebugCallback) {
  strayBytes.clear();
  PP_SetDebugFunc(RecordStrayByte);
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.Read(1);
    p.Write(kEot);
    p.ReceiveCommand();
    // The two bytes written ahead of the response frame are stray, and each one goes to the
    // callback.
    p.Write(ToBytes("hi"));
    p.SendResponse("OPN000");
  });
  EXPECT_EQ(PP_Open("07"), PP_OK);
  device.Join();
  EXPECT_EQ(ToText(strayBytes), "hi");
  PP_SetDebugFunc(nullptr);
  Close();
  // With the callback cleared, the close adds nothing to the two bytes already recorded.
  EXPECT_EQ(strayBytes.size(), 2u);
}

}  // namespace
