// SPDX-License-Identifier: MIT
// A test fixture that runs one simulator and one host, and prints the simulator's trace when a
// test fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_host.h"

namespace simtest {

class SimTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "--- simulator trace ---\n%s\n", sim.Trace().c_str());
  }

  // Starts the simulator on a pty with a quick operator plus args, and opens the host side.
  void StartPty(std::vector<std::string> args = {}) {
    std::vector<std::string> all = QuickOperator();
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(sim.Start(all)) << "pinpad-sim did not start";
    ASSERT_TRUE(host.OpenPty(sim.address())) << sim.address();
  }

  void StartTcp(std::vector<std::string> args = {}) {
    std::vector<std::string> all = QuickOperator();
    all.insert(all.end(), {"--tcp", "0"});
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(sim.Start(all)) << "pinpad-sim did not start";
    ASSERT_TRUE(host.ConnectTcp(sim.address())) << sim.address();
  }

  // CAN/EOT and a plain OPN, as a host opens a session.
  void Open() {
    ASSERT_EQ(host.Abort(), kEot);
    Response r = host.Exchange("OPN");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.status, 0);
  }

  // A secure open, then `command`, whose answer is read as it travels: the enciphered packet
  // in *packet and its payload in *plain. The host reads the session's next answers
  // deciphered again.
  void SecureExchangeAsItTravels(const std::string& command, std::string* packet,
                                 std::string* plain) {
    ASSERT_EQ(host.Abort(), kEot);
    bool keyInstalled = false;
    host.SecureOpen(&keyInstalled);
    ASSERT_TRUE(keyInstalled);
    ASSERT_EQ(host.Send(command), kAck);
    host.secure = false;
    ASSERT_EQ(host.Read(5000, packet), ReadResult::kFrame);
    host.secure = true;
    ASSERT_FALSE(packet->empty());
    EXPECT_EQ((*packet)[0], 0x12);
    ASSERT_TRUE(Unseal(host.sessionKey, *packet, plain));
  }

  SimProcess sim;
  Host host;
};

}  // namespace simtest
