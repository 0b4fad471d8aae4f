// SPDX-License-Identifier: MIT
// The packet link over a real pseudo-terminal: exact bytes on the wire, retries, NAKs,
// stray bytes, the abort handshake and the reading of a response's code and status.
#include "link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peer.h"
#include "session.h"

namespace bravik {
namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

// The session the link works for: one of the test's own.
Session session;

// Each test opens port 07 through a settings file that points at a fresh pseudo-terminal. peer_
// and the PeerThread devices work the master side as the PIN pad. The session is file-global, so
// whatever one test leaves in it carries into the next.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<SettingsFile>(SettingsForPort7(pty_, ""));
    ASSERT_EQ(OpenPortFromSettings(session, "07"), PP_OK);
  }
  void TearDown() override {
    ClosePort(session);
    // The callback is a plain function pointer in the shared session. Clearing it keeps a later
    // test's stray bytes from reaching RecordStrayByte.
    session.link.debugCallback = nullptr;
  }

  // Begins a command with the caller's code and one field.
  static void BuildCommand(const char* code, const Bytes& field) {
    StartRawCommand(session, code);
    ASSERT_EQ(AddField(session, field.data(), static_cast<int>(field.size())), PP_OK);
  }

  static Bytes CommandBytes() {
    return Bytes(session.commandBuffer, session.commandBuffer + session.commandLength);
  }

  static Bytes ResponseBytes() {
    return Bytes(session.link.response, session.link.response + session.link.responseLength);
  }

  PseudoTerminal pty_;
  std::unique_ptr<SettingsFile> settings_;
  // pty_ is declared before peer_, so it is already built when this initializer reads its master.
  PeerLink peer_{pty_.master()};
};

Bytes AllByteValues() {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  return all;
}

// On the wire: SYN 0x16, "OPN", ETB 0x17, then CRC 0xA8A9 high byte first. A command with no field
// carries no length digits.
TEST_F(LinkTest, OpnTravelsAsSevenBytes) {
  StartCommand(session, kOpn);
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(7)), "16 4F 50 4E 17 A8 A9");
    p.Write(kAck);
  });
  EXPECT_EQ(SendCommand(session), PP_OK);
}

// The command field holds all 256 byte values. The device checks that the decoded payload matches
// and that the wire bytes are exactly those EncodeFrame produces with escaping. The response then
// carries the same 256 bytes back after a 256-byte length field.
TEST_F(LinkTest, EveryByteValuePassesUnchangedInBothDirections) {
  const Bytes all = AllByteValues();
  BuildCommand("ZZZ", all);
  const Bytes command = CommandBytes();
  PeerThread device(pty_.master(), [&](PeerLink& p) {
    PeerLink::Frame frame = p.ReadFrame();
    EXPECT_TRUE(frame.crcOk);
    EXPECT_EQ(frame.payload, command);
    EXPECT_EQ(frame.wire, EncodeFrame(command, true)) << "only 0x13, 0x16 and 0x17 are escaped";
    p.Write(kAck);
  });
  ASSERT_EQ(SendCommand(session), PP_OK);
  // Join makes sure the device thread has read the frame and sent ACK before the test writes the
  // response on the same master.
  device.Join();

  Bytes response = ToBytes("ZZZ000256");
  response.insert(response.end(), all.begin(), all.end());
  peer_.SendResponse(response);
  int index = -1;
  ASSERT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
  EXPECT_EQ(index, kRawCode);
  EXPECT_EQ(ResponseBytes(), response);
}

// 0x13, 0x16 and 0x17 each become 0x13 followed by the byte plus 0x20, giving 33, 36 and 37. The
// other control bytes pass unchanged, so 8 bytes become 11.
TEST_F(LinkTest, EscapedBytesAreSentAsDc3AndTheBytePlusHex20) {
  BuildCommand("ZZZ", Bytes{0x13, 0x16, 0x17, 0x06, 0x15, 0x18, 0x04, 0x12});
  PeerThread device(pty_.master(), [](PeerLink& p) {
    Bytes wire = p.ReadFrame().wire;
    // The first 7 bytes are SYN, "ZZZ" and "008"; the last 3 are ETB and the two CRC bytes.
    Bytes body(wire.begin() + 1 + 6, wire.end() - 3);  // after SYN, code and length digits
    EXPECT_EQ(Hex(body), "13 33 13 36 13 37 06 15 18 04 12");
    p.Write(kAck);
  });
  EXPECT_EQ(SendCommand(session), PP_OK);
}

// The wire length is the command length plus 4. At 60 this is 64, a multiple of 64, so one 0x00 is
// added to make 65. At 61 the length is 65 without padding, and 124 gives 128 + 1 = 129.
TEST_F(LinkTest, FramesOfAWholeMultipleOf64BytesGetOnePaddingByte) {
  struct Case {
    int commandLength;  // no byte needs escaping: the frame is 4 bytes longer
    size_t wireLength;
    bool padded;
  } cases[] = {{59, 63, false}, {60, 65, true}, {61, 65, false}, {124, 129, true}};
  for (const Case& c : cases) {
    // Six bytes go to "ZZZ" and the three length digits, so the field is the command length minus
    // 6.
    BuildCommand("ZZZ", Bytes(c.commandLength - 6, 'a'));
    PeerThread device(pty_.master(), [&](PeerLink& p) {
      Bytes wire = p.ReadUntilQuiet(200);
      EXPECT_EQ(wire.size(), c.wireLength) << "command of " << c.commandLength;
      if (c.padded) {
        EXPECT_EQ(wire.back(), 0x00);
      }
      p.Write(kAck);
    });
    EXPECT_EQ(SendCommand(session), PP_OK);
  }
}

// After a NAK the sender repeats the same wire bytes, escapes and CRC included.
TEST_F(LinkTest, NakedFrameIsRetransmittedUnchanged) {
  BuildCommand("ZZZ", AllByteValues());
  PeerThread device(pty_.master(), [](PeerLink& p) {
    PeerLink::Frame first = p.ReadFrame();
    p.Write(kNak);
    PeerLink::Frame second = p.ReadFrame();
    EXPECT_EQ(second.wire, first.wire);
    p.Write(kAck);
  });
  EXPECT_EQ(SendCommand(session), PP_OK);
}

// The third NAK ends the command with PP_ERR_COMM and no fourth frame. The device loop stops once
// 500 ms pass without a frame.
TEST_F(LinkTest, ThirdNakEndsTheTransmissionWithAFailure) {
  StartCommand(session, kOpn);
  int transmissions = 0;
  PeerThread device(pty_.master(), [&](PeerLink& p) {
    while (!p.ReadFrame(500).wire.empty()) {
      ++transmissions;
      p.Write(kNak);
    }
  });
  EXPECT_EQ(SendCommand(session), PP_ERR_COMM);
  device.Join();
  EXPECT_EQ(transmissions, 3);
}

// A byte other than ACK or NAK fails at once and is not followed by a retransmission.
TEST_F(LinkTest, AnAnswerOtherThanAckOrNakFails) {
  StartCommand(session, kOpn);
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.ReadFrame();
    p.Write('x');
    EXPECT_TRUE(p.ReadFrame(500).wire.empty()) << "no retransmission after a wrong answer";
  });
  EXPECT_EQ(SendCommand(session), PP_ERR_COMM);
}

// The sender waits 2000 ms for ACK or NAK. The 4000 ms upper bound only leaves room for
// scheduling.
TEST_F(LinkTest, NoAnswerWithin2000MsFails) {
  StartCommand(session, kOpn);
  PeerThread device(pty_.master(), [](PeerLink& p) { p.ReadFrame(); });
  auto start = Clock::now();
  EXPECT_EQ(SendCommand(session), PP_ERR_COMM);
  EXPECT_GE(MillisecondsSince(start), 2000);
  EXPECT_LT(MillisecondsSince(start), 4000);
}

// A frame with a corrupted CRC is followed by noise. The receiver NAKs only after the line has
// been quiet for 500 ms (450 allows timer steps), and the resent frame is then accepted within the
// same call.
TEST_F(LinkTest, BadCrcIsAnsweredWithNakAfterTheLineIsQuiet) {
  Bytes bad = EncodeFrame(ToBytes("OPN000"));
  bad.back() ^= 0xFF;
  peer_.Write(bad);
  peer_.Write(ToBytes("noise"));
  PeerThread device(pty_.master(), [](PeerLink& p) {
    auto start = Clock::now();
    uint8_t byte = 0;
    EXPECT_TRUE(p.ReadByte(&byte, 3000));
    EXPECT_EQ(byte, kNak);
    EXPECT_GE(MillisecondsSince(start), 450) << "the NAK comes after a 500 ms quiet line";
    p.SendResponse("OPN000");
  });
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
  EXPECT_EQ(index, kOpn);
}

// The first bad frame is written before the call, and each NAK draws another one. The third bad
// frame ends the receive with PP_ERR_COMM, without a third NAK, and index is left unset.
TEST_F(LinkTest, ThreeBadFramesDrawTwoNaksAndFail) {
  Bytes bad = EncodeFrame(ToBytes("OPN000"));
  bad[bad.size() - 2] ^= 0x01;
  int naks = 0;
  peer_.Write(bad);
  PeerThread device(pty_.master(), [&](PeerLink& p) {
    uint8_t byte;
    while (p.ReadByte(&byte, 1500)) {
      EXPECT_EQ(byte, kNak);
      ++naks;
      p.Write(bad);
    }
  });
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_ERR_COMM);
  device.Join();
  EXPECT_EQ(naks, 2);
  EXPECT_EQ(index, -1);
}

// A frame that stops after "\x16OPN0" ends the attempt when the line goes silent. It is NAKed like
// a bad frame, and the resend succeeds.
TEST_F(LinkTest, SilenceInsideAFrameFailsTheAttempt) {
  peer_.Write(ToBytes("\x16OPN0"));
  PeerThread device(pty_.master(), [](PeerLink& p) {
    uint8_t byte = 0;
    EXPECT_TRUE(p.ReadByte(&byte, 4000));
    EXPECT_EQ(byte, kNak);
    p.SendResponse("OPN000");
  });
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
}

// debugCallback takes only the byte, with no context, so the bytes are collected in a global.
std::vector<uint8_t> strayBytes;
void RecordStrayByte(uint32_t byte) { strayBytes.push_back(static_cast<uint8_t>(byte)); }

// Bytes outside any frame, ACK and ETB among them, reach the callback one by one in arrival order,
// and the frame that follows is still received.
TEST_F(LinkTest, StrayBytesReachTheCallbackInOrder) {
  strayBytes.clear();
  session.link.debugCallback = RecordStrayByte;
  peer_.Write(Bytes{'A', 0x00, kAck, 0xFF, kEtb});
  peer_.SendResponse("OPN000");
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
  EXPECT_EQ(Hex(strayBytes), "41 00 06 FF 17");
}

TEST_F(LinkTest, StrayBytesWithoutCallbackAreDropped) {
  peer_.Write(ToBytes("garbage"));
  peer_.SendResponse("OPN000");
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
  EXPECT_EQ(ToText(ResponseBytes()), "OPN000");
}

// Table codes resolve to their index and a raw code only to the last raw command. A non-zero
// status is returned as a number, and ERR's status is offset by PP_ERR_PINPAD_BASE. An unknown
// code, a short status or an empty payload gives PP_ERR_RESPONSE and leaves index at -1.
TEST_F(LinkTest, ResponsesResolveToTheirCodeAndStatus) {
  struct Case {
    const char* rawCode;  // code of the command last begun with StartRawCommand
    std::string response;
    int result;
    int index;
  } cases[] = {
      {"ZZZ", "OPN000", PP_OK, kOpn},
      {"ZZZ", "OPN005", 5, kOpn},
      {"ZZZ", "ERR005", PP_ERR_PINPAD_BASE + 5, kErr},
      {"ZZZ", "NTM000016WAITING FOR CARD", PP_OK, kNtm},
      {"ZZZ", "ZZZ000", PP_OK, kRawCode},
      {"GIN", "GIN000", PP_OK, kGin},  // a table code wins over the same raw code
      {"ZZZ", "XYZ000", PP_ERR_RESPONSE, -1},
      {"ZZZ", "OPN00", PP_ERR_RESPONSE, -1},
      {"ZZZ", "", PP_ERR_RESPONSE, -1},
  };
  for (const Case& c : cases) {
    StartRawCommand(session, c.rawCode);
    peer_.SendResponse(c.response);
    int index = -1;
    EXPECT_EQ(ReceiveResponse(session, 1000, &index), c.result) << c.response;
    EXPECT_EQ(index, c.index) << c.response;
    // A refused response came in a good frame, so nothing, NAK included, is sent back within 50
    // ms.
    EXPECT_TRUE(peer_.ReadUntilQuiet(50).empty()) << "a good frame is never NAKed";
  }
}

// The response must resolve to the index the command expects. A non-zero status is still returned
// as a number when the code differs (CLO007 gives 7). Raw "GIN" expects kRawCode, but its response
// resolves to kGin and is refused.
TEST_F(LinkTest, SendAndReceiveWantsTheCodeOfTheCommandSent) {
  struct Case {
    std::string command;
    std::string response;
    int result;
  } cases[] = {
      {"OPN", "OPN000", PP_OK},
      {"OPN", "CLO000", PP_ERR_RESPONSE},
      {"OPN", "CLO007", 7},
      {"GIN", "GIN000", PP_ERR_RESPONSE},  // raw "GIN" resolves to the table row
  };
  for (const Case& c : cases) {
    if (c.command == "OPN")
      StartCommand(session, kOpn);
    else
      StartRawCommand(session, c.command.c_str());
    PeerThread device(pty_.master(), [&](PeerLink& p) { p.ServeCommand(c.command, c.response); });
    EXPECT_EQ(SendAndReceive(session, 2000), c.result) << c.command << " / " << c.response;
  }
}

// The device takes the command but never answers, so the 300 ms wait for the first byte ends in
// PP_ERR_TIMEOUT.
TEST_F(LinkTest, NothingWithinTheFirstByteWaitIsATimeOut) {
  StartCommand(session, kOpn);
  PeerThread device(pty_.master(), [](PeerLink& p) { p.ReceiveCommand(); });
  auto start = Clock::now();
  EXPECT_EQ(SendAndReceive(session, 300), PP_ERR_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), 300);
}

// A wait of 0 is a poll: with an empty line it returns PP_PROCESSING at once and writes nothing.
TEST_F(LinkTest, APollWithNothingOnTheLineReturnsAtOnceAndSendsNothing) {
  int index = -1;
  auto start = Clock::now();
  EXPECT_EQ(ReceiveResponse(session, 0, &index), PP_PROCESSING);
  EXPECT_LT(MillisecondsSince(start), 100);
  EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());
}

// A poll that meets a bad frame sends NAK (0x15) and still reports PP_PROCESSING. The next poll
// picks up the good frame.
TEST_F(LinkTest, APollThatMeetsABadFrameNaksItAndReportsNothingYet) {
  Bytes bad = EncodeFrame(ToBytes("GKY000"));
  bad.back() ^= 0x55;
  peer_.Write(bad);
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 0, &index), PP_PROCESSING);
  EXPECT_EQ(Hex(peer_.ReadUntilQuiet(100)), "15");
  StartCommand(session, kGky);
  peer_.SendResponse("GKY000");
  EXPECT_EQ(ReceiveResponse(session, 0, &index), PP_OK);
  EXPECT_EQ(index, kGky);
}

// The zero padding reads as empty fields. Up to 2044 bytes are accepted; 2045 and 2049 are refused
// with PP_ERR_RESPONSE, though the frame itself is good and draws no NAK. responseLength never
// exceeds kResponseBufferSize.
TEST_F(LinkTest, PlainResponsesLongerThanTheCommandBufferAreRefused) {
  for (int length : {2044, 2045, 2049}) {
    Bytes response = ToBytes("OPN000");
    response.resize(length, '0');  // fields of length 0
    peer_.SendResponse(response);
    int index = -1;
    EXPECT_EQ(ReceiveResponse(session, 1000, &index), length <= 2044 ? PP_OK : PP_ERR_RESPONSE) << length;
    EXPECT_LE(session.link.responseLength, kResponseBufferSize);
    EXPECT_TRUE(peer_.ReadUntilQuiet(50).empty()) << "the frame itself was good";
  }
}

// A frame one byte over kReceiveBufferSize is treated as bad and NAKed. The shorter frame sent
// next is accepted.
TEST_F(LinkTest, AFrameLongerThanTheReceiveBufferIsNaked) {
  Bytes response = ToBytes("OPN000");
  response.resize(kReceiveBufferSize + 1, 'r');
  peer_.SendResponse(response);
  PeerThread device(pty_.master(), [](PeerLink& p) {
    uint8_t byte = 0;
    EXPECT_TRUE(p.ReadByte(&byte, 4000));
    EXPECT_EQ(byte, kNak);
    p.SendResponse("OPN000");
  });
  int index = -1;
  EXPECT_EQ(ReceiveResponse(session, 1000, &index), PP_OK);
}

// Each try sends CAN (0x18) and waits for EOT. Other bytes are drained and CAN is sent again, and
// EOT ends the handshake with PP_OK.
TEST_F(LinkTest, AbortHandshakeSendsCanUntilEot) {
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(1)), "18");
    p.Write(ToBytes("busy"));  // not EOT: drained, then CAN again
    EXPECT_EQ(Hex(p.Read(1, 3000)), "18");
    p.Write(kEot);
  });
  EXPECT_EQ(AbortHandshake(&session.link, 3, 2000), PP_OK);
}

// Three tries of 200 ms each send three CANs, last at least 600 ms, and end in PP_ERR_COMM.
TEST_F(LinkTest, AbortHandshakeGivesUpAfterItsTries) {
  int cans = 0;
  PeerThread device(pty_.master(), [&](PeerLink& p) {
    uint8_t byte;
    while (p.ReadByte(&byte, 1000)) {
      EXPECT_EQ(byte, kCan);
      ++cans;
    }
  });
  auto start = Clock::now();
  EXPECT_EQ(AbortHandshake(&session.link, 3, 200), PP_ERR_COMM);
  EXPECT_GE(MillisecondsSince(start), 600);
  device.Join();
  EXPECT_EQ(cans, 3);
}

}  // namespace
}  // namespace bravik
