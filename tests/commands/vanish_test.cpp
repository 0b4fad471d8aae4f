// SPDX-License-Identifier: MIT
// A PIN pad that vanishes in the middle of a command (the simulator is killed, as a USB
// PIN pad is unplugged): the call ends with a communication error at once, the session is
// freed by PP_Close, and a PIN pad that comes back on the same port opens again.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bravik.h"
#include "demo_keys.h"
#include "peer.h"
#include "simulator.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

const char kMessage[] = "    VANISHING       PIN PAD     ";

struct Transport {
  const char* name;
  bool tcp;
};
void PrintTo(const Transport& row, std::ostream* out) { *out << row.name; }

class VanishTest : public ::testing::TestWithParam<Transport> {
 protected:
  // Starts (or starts again) the PIN pad, with the given options, and points the port at it.
  void Start(std::vector<std::string> options) {
    if (GetParam().tcp) options.insert(options.end(), {"--tcp", "0"});
    sim_ = std::make_unique<Simulator>(options);
    settings_.Rewrite(GetParam().tcp ? "[COM_ETH]\nIP=" + sim_->where() + "\n"
                                     : "[Ports]\nCOM7=" + sim_->where() + "\n");
  }
  const char* Port() const { return GetParam().tcp ? "00" : "07"; }

  // Runs `call` while the PIN pad is killed 300 ms into it; returns its result and checks
  // that it came within a second of the kill.
  template <typename Call>
  int KilledDuring(Call call) {
    std::thread killer([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      killedAt_ = Clock::now();
      sim_->Stop();
    });
    int result = call();
    const auto endedAt = Clock::now();
    killer.join();
    const auto afterKillMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - killedAt_).count();
    RecordProperty("milliseconds_after_the_kill", static_cast<int>(afterKillMs));
    EXPECT_LT(afterKillMs, 1000) << "the call outlived its PIN pad by more than a second";
    return result;
  }

  // Once the PIN pad has gone: PP_Close frees the session, and a PIN pad back on the same
  // port opens and answers.
  void ExpectCloseAndReopen() {
    EXPECT_NE(PP_Close(kMessage), PP_ERR_NOTOPEN) << "the session was still open";
    EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN);
    Start({});
    ASSERT_EQ(PP_Open(Port()), PP_OK);
    EXPECT_EQ(PP_Display(kMessage), PP_OK);
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
  }

  SettingsFile settings_{""};
  std::unique_ptr<Simulator> sim_;
  Clock::time_point killedAt_;
};

TEST_P(VanishTest, DuringABlockingCommand) {
  Start({"--never", "DSP"});
  ASSERT_EQ(PP_Open(Port()), PP_OK);
  EXPECT_EQ(KilledDuring([] { return PP_Display(kMessage); }), PP_ERR_COMM);
  ExpectCloseAndReopen();
}

TEST_P(VanishTest, DuringAPoll) {
  Start({"--operator", "passive"});
  ASSERT_EQ(PP_Open(Port()), PP_OK);
  ASSERT_EQ(PP_StartGetKey(), PP_OK);
  int result = KilledDuring([] {
    int polled;
    while ((polled = PP_GetKey()) == PP_PROCESSING)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return polled;
  });
  EXPECT_EQ(result, PP_ERR_COMM);
  EXPECT_EQ(PP_GetKey(), PP_ERR_INVCALL) << "the command has ended";
  ExpectCloseAndReopen();
}

TEST_P(VanishTest, DuringASecureSession) {
  Start({"--never", "DSP"});
  char secure = '?';
  ASSERT_EQ(PP_OpenSec(Port(), kDemoPublicKey, kDemoPrivateExponent, &secure), PP_OK);
  ASSERT_EQ(secure, '1');
  EXPECT_EQ(KilledDuring([] { return PP_Display(kMessage); }), PP_ERR_COMM);
  ExpectCloseAndReopen();
}

INSTANTIATE_TEST_SUITE_P(Port, VanishTest,
                         ::testing::Values(Transport{"Pty", false}, Transport{"Tcp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
