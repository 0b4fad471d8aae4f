// SPDX-License-Identifier: MIT
// Lines that never go quiet: bytes that chatter outside a frame, or trickle inside one.
// Every call still ends within its bound, with a time-out or a communication error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "peer.h"
#include "session_fixture.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

const char kText[] = "   NOISY LINE                   ";

// The link's bounds at 19200 bit/s: the wait for a frame's first byte of a blocking
// command, the whole of one frame (the wire time of the longest frame, plus 10 s), a drain.
constexpr int kFirstByteWaitMs = 10000;
constexpr int kFrameLimitMs = 2137 + 10000;
constexpr int kDrainLimitMs = 2000;
constexpr int kSlackMs = 1000;

class NoisyLineTest : public PinpadSessionTest {
 protected:
  void TearDown() override {
    stop_ = true;
    if (noise_.joinable()) noise_.join();
    PinpadSessionTest::TearDown();
  }

  // From now on, writes `byte` every `periodMs` until the test ends; with `acknowledge`,
  // the first command is acknowledged first, and with `frameStart`, each NAK is answered
  // by a new SYN, as a PIN pad that starts its frame again.
  void StartNoise(uint8_t byte, int periodMs, bool acknowledge, bool frameStart) {
    noise_ = std::thread([=] {
      PeerLink peer(pty_.master());
      if (acknowledge) {
        peer.ReceiveCommand();
        if (frameStart) peer.Write(kSyn);
      }
      while (!stop_) {
        peer.Write(byte);
        uint8_t got;
        if (peer.ReadByte(&got, periodMs) && got == kNak && frameStart) peer.Write(kSyn);
      }
    });
  }

  static long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  std::atomic<bool> stop_{false};
  std::thread noise_;
};

TEST_F(NoisyLineTest, ChatterDoesNotStretchTheWaitForAResponse) {
  StartNoise('x', 300, true, false);
  auto start = Clock::now();
  EXPECT_EQ(PP_Display(kText), PP_ERR_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), kFirstByteWaitMs);
  EXPECT_LT(MillisecondsSince(start), kFirstByteWaitMs + kSlackMs);
}

TEST_F(NoisyLineTest, ChatterDoesNotHoldTheAbortHandshake) {
  StartNoise('x', 300, false, false);
  auto start = Clock::now();
  EXPECT_EQ(PP_Abort(), PP_ERR_COMM);
  // Three tries, each a CAN answered by noise and a drain that never finds the line quiet.
  EXPECT_LT(MillisecondsSince(start), 3 * (300 + kDrainLimitMs) + kSlackMs);
}

TEST_F(NoisyLineTest, AFrameThatTricklesEndsAtItsBound) {
  StartNoise('y', 1900, true, true);
  auto start = Clock::now();
  EXPECT_EQ(PP_Display(kText), PP_ERR_COMM);
  // Three attempts, each a frame cut off at its bound, with a drain before each NAK.
  EXPECT_LT(MillisecondsSince(start), 3 * kFrameLimitMs + 2 * kDrainLimitMs + kSlackMs);
}

// A USB or Bluetooth bridge may pause inside a frame, each byte within the 2 s byte wait:
// a frame that takes longer than 2 s plus its wire time is still taken.
TEST_F(NoisyLineTest, AFrameWithPausesInsideIsTakenWithinItsBound) {
  PeerThread device(pty_.master(), [](PeerLink& p) {
    EXPECT_EQ(p.ReceiveCommand(), std::string("DSP032") + kText);
    const Bytes frame = EncodeFrame(ToBytes("DSP000"));
    const size_t pauseAfter[] = {4, 7, 8};  // after "SYN DSP", "000", ETB: 3 x 1.6 s
    size_t written = 0;
    for (size_t end : pauseAfter) {
      p.Write(Bytes(frame.begin() + written, frame.begin() + end));
      written = end;
      std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    }
    p.Write(Bytes(frame.begin() + written, frame.end()));
    EXPECT_TRUE(p.ReadUntilQuiet(300).empty()) << "no NAK";
  });
  auto start = Clock::now();
  EXPECT_EQ(PP_Display(kText), PP_OK);
  EXPECT_GE(MillisecondsSince(start), 3 * 1600);
}

}  // namespace
