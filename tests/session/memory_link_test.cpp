// SPDX-License-Identifier: MIT
// The link driven alone over the in-memory port: retries and failures at any operation, and
// a generic command that is sent again after a failed exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "link.h"
#include "memory_port.h"
#include "peer.h"
#include "session.h"
#include "sessions.h"

namespace bravik {
namespace {

using namespace bravik_test;

// Joins the parts in the order given into one buffer; an empty list gives an empty buffer.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The payloads of the frames in `wire`, unstuffed; bytes outside frames are skipped.
std::vector<Bytes> FramesIn(const Bytes& wire) {
  // Each SYN starts a frame whose payload runs up to the next ETB; a frame that the wire cuts off
  // before its ETB is still returned with what it had.
  std::vector<Bytes> frames;
  for (size_t i = 0; i < wire.size(); ++i) {
    // Bytes before a SYN are skipped, which is how stray line noise between frames is ignored.
    if (wire[i] != kSyn) continue;
    Bytes payload;
    for (++i; i < wire.size() && wire[i] != kEtb; ++i)
      payload.push_back(wire[i] == kDc3 ? static_cast<uint8_t>(wire[++i] - 0x20) : wire[i]);
    frames.push_back(payload);
    // The index sits on the ETB, so adding 2 lands on the second CRC byte and the loop's own
    // increment moves past it; the CRC is not checked here.
    i += 2;  // CRC
  }
  return frames;
}

// A link of its own over an in-memory port that plays `memory`'s script.
struct ScriptedLink {
  // The link is built before this body runs, since it is declared before the memory. The port is
  // handed the address of this object's own memory member, which is why copying is deleted.
  explicit ScriptedLink(MemoryPort script) : memory(std::move(script)) {
    InstallMemoryPort(&link->port, &memory);
  }
  ScriptedLink(const ScriptedLink&) = delete;
  ScriptedLink& operator=(const ScriptedLink&) = delete;

  // Kept on the heap so the link has one fixed address for the whole test.
  std::unique_ptr<Link> link = std::make_unique<Link>();
  MemoryPort memory;
};

// A script for the in-memory port: the bytes it will give, the input positions where it falls
// silent, and the number of the port operation that fails (0 for none).
MemoryPort Script(const Bytes& input, std::vector<size_t> silences, int failAtCall) {
  MemoryPort memory;
  memory.input = input;
  memory.silences = std::move(silences);
  memory.failAtCall = failAtCall;
  return memory;
}

TEST(MemoryLink, ReceptionRetriesAndFailsAsTheLineBehaves) {
  const Bytes good = EncodeFrame(ToBytes("OPN000"));
  Bytes bad = good;
  // Flipping the low bit of the last byte spoils the CRC while the framing stays intact, so the
  // receiver sees a complete frame that fails its check.
  bad[bad.size() - 1] ^= 0x01;
  // The PIN pad sends its next frame only once the NAK came: the line is quiet before it.
  const size_t b = bad.size();
  // Silences are input offsets at which the line goes quiet. With b as the length of the bad
  // frame, {b} pauses after the first bad frame, and {b, 2 * b} pauses after the first two. In the
  // written column, 15 is the NAK byte: two NAKs and then PP_ERR_COMM means the third bad frame
  // ends reception without a third NAK.
  const struct Case {
    const char* what;
    Bytes input;
    std::vector<size_t> silences;
    int failAtCall;  // 0: no operation fails
    int result;
    const char* written;  // hex of what the host sent
  } cases[] = {
      {"a good frame", good, {}, 0, PP_OK, ""},
      {"stray bytes, then a good frame", Concat({ToBytes("xy"), good}), {}, 0, PP_OK, ""},
      {"a bad CRC, then a good frame", Concat({bad, good}), {b}, 0, PP_OK, "15"},
      {"three bad frames", Concat({bad, bad, bad}), {b, 2 * b}, 0, PP_ERR_COMM, "15 15"},
      {"silence", {}, {}, 0, PP_PROCESSING, ""},
      {"a frame cut short, then silence", Bytes(good.begin(), good.begin() + 4), {}, 0,
       PP_PROCESSING, "15"},
      {"a port error at the first read", good, {}, 1, PP_ERR_COMM, ""},
      {"a port error inside the frame", good, {}, 3, PP_ERR_COMM, ""},
      // SYN and the rest of the bad frame, the drain's read, then the NAK.
      {"a port error at the NAK", Concat({bad, good}), {b}, static_cast<int>(b) + 2,
       PP_ERR_COMM, ""},
  };
  // Every case gets a fresh link and port, so no read position or call count carries over. The
  // receive timeout is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLink line(Script(c.input, c.silences, c.failAtCall));
    const Link& link = *line.link;
    EXPECT_EQ(ReceivePacket(line.link.get(), 0), c.result);
    EXPECT_EQ(Hex(line.memory.output), c.written);
    // The stored response is only checked on success, because after a failure it has no defined
    // content here.
    if (c.result == PP_OK) {
      EXPECT_EQ(ToText(Bytes(link.response, link.response + link.responseLength)), "OPN000");
    }
  }
}

// The transmission count is the number of frames found in what the host wrote. NAK leads to a
// resend, up to three sends in all. Any other answer, or no answer, fails after the first send.
// The clear is port operation 1 and the write is operation 2, so a failure at either happens
// before any frame leaves.
TEST(MemoryLink, SendingRetransmitsOnNakAndFailsOnAnyOtherAnswerOrPortError) {
  const struct Case {
    const char* what;
    Bytes input;
    int failAtCall;
    int result;
    size_t transmissions;
  } cases[] = {
      {"acknowledged", {kAck}, 0, PP_OK, 1},
      {"NAK, then ACK", {kNak, kAck}, 0, PP_OK, 2},
      {"three NAKs", {kNak, kNak, kNak}, 0, PP_ERR_COMM, 3},
      {"an answer that is neither", {'x'}, 0, PP_ERR_COMM, 1},
      {"no answer", {}, 0, PP_ERR_COMM, 1},
      {"the clear fails", {kAck}, 1, PP_ERR_COMM, 0},
      {"the write fails", {kAck}, 2, PP_ERR_COMM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLink line(Script(c.input, {}, c.failAtCall));
    const Bytes command = ToBytes("DSP032   ONE");
    EXPECT_EQ(SendPacket(line.link.get(), command.data(), static_cast<int>(command.size())),
              c.result);
    std::vector<Bytes> frames = FramesIn(line.memory.output);
    EXPECT_EQ(frames.size(), c.transmissions);
    // Every retransmission must carry the same payload as the first.
    for (const Bytes& frame : frames) EXPECT_EQ(frame, command) << "sent unchanged";
  }
}

// Closing the port makes every later send, receive and abort fail with PP_ERR_COMM without
// touching the port again. The count of one call shows that only the close reached the memory
// port.
TEST(MemoryLink, AClosedPortEndsEveryExchangeAtOnce) {
  ScriptedLink line(Script({}, {}, 0));
  Link* link = line.link.get();
  EXPECT_EQ(PortClose(&link->port), PORT_OK);
  EXPECT_TRUE(line.memory.closed);
  const uint8_t payload[] = {'O', 'P', 'N'};
  EXPECT_EQ(SendPacket(link, payload, 3), PP_ERR_COMM);
  EXPECT_EQ(ReceivePacket(link, 1000), PP_ERR_COMM);
  EXPECT_EQ(AbortHandshake(link, 3, 1000), PP_ERR_COMM);
  EXPECT_EQ(line.memory.calls, 1) << "only the close reached the transport";
}

// A session open on the in-memory port, plain or secure.
class GenericRetryTest : public ::testing::TestWithParam<bool> {
 protected:
  // Puts the shared default session straight into the open-by-handle state over the memory port,
  // with no opening exchange. The parameter chooses secure mode, and the fixed key is copied in so
  // that this test and the session encipher alike.
  void SetUp() override {
    InstallMemoryPort(&DefaultSession().link.port, &memory_);
    DefaultSession().state = SessionState::OpenByHandle;
    DefaultSession().link.secureMode = GetParam();
    std::memcpy(DefaultSession().link.sessionKey, kKey, sizeof kKey);
  }
  // Puts the shared session back to closed with cleared command state, so the next parameter run
  // starts from scratch.
  void TearDown() override {
    ClosePort(DefaultSession());
    DefaultSession().state = SessionState::Closed;
    ResetCommandState(DefaultSession());
  }

  // The frame the PIN pad sends for `payload`, enciphered in a secure session.
  Bytes Frame(const Bytes& payload) const {
    // A payload that already starts with the cipher marker is framed as it is, so a test can send
    // bytes that claim to be enciphered but are not.
    if (payload.size() > 0 && payload[0] == kCipherMarker) return EncodeFrame(payload);
    if (!GetParam()) return EncodeFrame(payload);
    uint8_t enciphered[kEncipheredPayloadMaxSize];
    int length =
        EncipherPayload(payload.data(), static_cast<int>(payload.size()), kKey, enciphered);
    return EncodeFrame(Bytes(enciphered, enciphered + length));
  }

  // The payloads the host sent since the last call, deciphered in a secure session.
  std::vector<Bytes> Sent() {
    std::vector<Bytes> payloads;
    for (const Bytes& frame : FramesIn(memory_.output)) {
      if (!GetParam()) {
        payloads.push_back(frame);
        continue;
      }
      uint8_t plain[kResponseBufferSize];
      int length = 0;
      EXPECT_TRUE(DecipherPayload(frame.data(), static_cast<int>(frame.size()), kKey, plain,
                                  &length));
      payloads.push_back(Bytes(plain, plain + length));
    }
    memory_.output.clear();
    return payloads;
  }

  // Resetting the read position replays the new input from its start; the port's other state is
  // left as it was.
  void Script(const Bytes& input) {
    memory_.input = input;
    memory_.readPosition = 0;
  }

  static constexpr uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  MemoryPort memory_;
};

// For each failing answer, the step after it must send the command that was built before the
// failure. Nothing may be lost, and nothing of the failed exchange may be added.
TEST_P(GenericRetryTest, ACommandSentAgainAfterAFailedAnswerIsTheCommandThatWasBuilt) {
  // The cipher marker followed by 16 bytes of 0xA5 is framed without enciphering, so a secure
  // session cannot decipher it; in a plain session it is simply an answer it refuses.
  const Bytes undecipherable = Concat({Bytes{kCipherMarker}, Bytes(16, 0xA5)});
  const struct Answer {
    const char* what;
    Bytes frames;  // what the PIN pad sends after its ACK
  } answers[] = {
      {"a refused answer", Frame(ToBytes("XYZ020"))},
      {"an undecipherable answer", EncodeFrame(undecipherable)},
      {"an empty answer", EncodeFrame({})},
      {"a cut answer", Frame(ToBytes("XY"))},
  };
  const std::string record = Record(0x0001, "AB");
  // The command as built: the "XYZ" code followed by the field that holds the one parameter
  // record.
  const Bytes built = ToBytes("XYZ" + Field(record));
  const std::string added = Record(0x0002, "C");
  enum Next { kExecNBlk, kStartExec, kSetParam };
  for (const Answer& answer : answers) {
    for (Next next : {kExecNBlk, kStartExec, kSetParam}) {
      SCOPED_TRACE(std::string(answer.what) + ", then step " + std::to_string(next));
      ASSERT_EQ(PP_AbecsStartCmd("XYZ"), PP_OK);
      ASSERT_EQ(PP_AbecsSetParam(0x0001, 2, "AB"), PP_OK);
      // The PIN pad acknowledges the command and then gives the failing answer.
      Script(Concat({{kAck}, answer.frames}));
      EXPECT_NE(PP_AbecsExecNBlk(), PP_OK);
      // Exactly one command went out during the failed exchange, and it was the built one.
      EXPECT_EQ(Sent(), std::vector<Bytes>{built});

      // This time the answer is a good "XYZ000", which the next step should accept.
      Script(Concat({{kAck}, Frame(ToBytes("XYZ000"))}));
      Bytes expected = built;
      if (next == kExecNBlk) {
        EXPECT_EQ(PP_AbecsExecNBlk(), PP_OK);
      } else if (next == kStartExec) {
        EXPECT_EQ(PP_AbecsStartExec(), PP_OK);
        char message[33] = {};
        EXPECT_EQ(PP_AbecsFinishExec(message), PP_OK);
      } else {
        // A parameter added after the failure is appended to the command that is still held. The
        // expected payload is therefore the built command followed by the new record's field.
        ASSERT_EQ(PP_AbecsSetParam(0x0002, 1, "C"), PP_OK);
        EXPECT_EQ(PP_AbecsExecNBlk(), PP_OK);
        const Bytes field = ToBytes(Field(added));
        expected.insert(expected.end(), field.begin(), field.end());
      }
      EXPECT_EQ(Sent(), std::vector<Bytes>{expected}) << "only the built command is ever sent";
    }
  }
}

// Runs every test in both modes; false gives the name Plain and true gives Secure.
INSTANTIATE_TEST_SUITE_P(Session, GenericRetryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Secure" : "Plain"; });

}  // namespace
}  // namespace bravik
