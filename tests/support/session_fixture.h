// SPDX-License-Identifier: MIT
// A test fixture with an open session on port 7, a pseudo-terminal whose master plays the
// PIN pad, and helpers that run one library call against one scripted PIN-pad exchange.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bravik.h"
#include "peer.h"

namespace bravik_test {

class PinpadSessionTest : public ::testing::Test {
 protected:
  static constexpr const char* kCloseMessage = "     TESTE         FINALIZADO   ";

  void SetUp() override {
    settings_ = std::make_unique<SettingsFile>(SettingsForPort7(pty_, ""));
    PeerThread device(pty_.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_Open("07"), PP_OK);
  }

  void TearDown() override {
    // Whatever the test left pending, the session ends cleanly.
    PeerThread device(pty_.master(), [](PeerLink& p) {
      uint8_t byte;
      while (p.ReadByte(&byte, 300)) {
        if (byte == kCan) {
          p.Write(kEot);
        } else if (byte == kSyn) {
          p.Write(kAck);
          p.SendResponse("CLO000");
        }
      }
    });
    PP_Abort();
    PP_Close(kCloseMessage);
  }

  // Runs call() while the PIN pad acknowledges one command, hands its payload to
  // *command and answers `response` (no answer when it is empty).
  int Exchange(const std::function<int()>& call, const std::string& response,
               std::string* command = nullptr) {
    std::string received;
    PeerThread device(pty_.master(), [&](PeerLink& p) {
      received = p.ReceiveCommand();
      if (!response.empty()) p.SendResponse(response);
    });
    int result = call();
    device.Join();
    if (command) *command = received;
    return result;
  }

  // Ends a pending command with the abort handshake.
  void AbortPending() {
    PeerThread device(pty_.master(), [](PeerLink& p) {
      uint8_t byte = 0;
      EXPECT_TRUE(p.ReadByte(&byte));
      EXPECT_EQ(byte, kCan);
      p.Write(kEot);
    });
    EXPECT_EQ(PP_Abort(), PP_OK);
  }

  // Runs call() and checks that nothing at all reaches the PIN pad.
  int WithoutTraffic(const std::function<int()>& call) {
    int result = call();
    const Bytes sent = peer_.ReadUntilQuiet(50);
    EXPECT_TRUE(sent.empty()) << "something was sent: " << Hex(sent);
    return result;
  }

  PseudoTerminal pty_;
  std::unique_ptr<SettingsFile> settings_;
  PeerLink peer_{pty_.master()};
};

}  // namespace bravik_test
