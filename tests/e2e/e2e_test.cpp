// SPDX-License-Identifier: MIT
// The example host program, linked against the shared library, against the simulated PIN
// pad: over a pseudo-terminal in both profiles, and over TCP. The example reads a card with the
// tables the PIN pad holds, so the simulator starts with tables loaded.
#include <gtest/gtest.h>

#include <string>

#include "peer.h"
#include "process.h"
#include "simulator.h"

namespace {

using namespace bravik_test;

// The example's PIN entry: 3DES, slot 12, working key A5..A5, the PAN of nineteen 1s, and
// the PIN its prompt shows.
const char kPinRequest[] = "1:12:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:1234";

struct ExampleRun {
  int exitCode;
  std::string output;
};

ExampleRun RunExample(const std::string& settings, const std::string& port, const Simulator& sim) {
  SettingsFile file(settings + "[Debug]\nLogFile=" + sim.folder() + "/trace.txt\n");
  ChildProcess example({HOST_EXAMPLE, port}, {"BRAVIK_INI=" + file.path()});
  ExampleRun run;
  run.exitCode = example.Wait(&run.output, 60000);
  return run;
}

bool Has(const std::string& output, const std::string& line) {
  return output.find(line) != std::string::npos;
}

TEST(EndToEnd, TheExampleRunsASecureSessionWithAnAbecs2PinPad) {
  Simulator sim({"--preload-tables"});
  ExampleRun run = RunExample("[Ports]\nCOM7=" + sim.where() + "\n", "07", sim);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "session            secure (AES-128)")) << run.output;
  EXPECT_TRUE(Has(run.output, "serial number      SIM200000001")) << run.output;
  EXPECT_TRUE(Has(run.output, "PIN block          " + Simulator::PinBlock(kPinRequest)))
      << run.output;
  EXPECT_TRUE(Has(run.output, "card type          03")) << run.output;
  EXPECT_TRUE(Has(run.output, "parameter 0x8003   SIMPAD-200")) << run.output;
  EXPECT_TRUE(Has(run.output, "all steps worked")) << run.output;
  std::vector<TraceLine> trace;
  EXPECT_TRUE(ParseTrace(ReadFile(sim.folder() + "/trace.txt"), &trace));
  EXPECT_GE(trace.size(), 18u) << "a TX and an RX line for each of the example's 9 commands";
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(EndToEnd, TheExampleRunsAPlainSessionWithAClassicPinPad) {
  Simulator sim({"--profile", "classic", "--preload-tables"});
  ExampleRun run = RunExample("[Ports]\nCOM7=" + sim.where() + "\n", "07", sim);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "session            plain")) << run.output;
  EXPECT_TRUE(Has(run.output, "PIN block          " + Simulator::PinBlock(kPinRequest)))
      << run.output;
  EXPECT_FALSE(Has(run.output, "PP_AbecsStartCmd")) << "no ABECS 2 commands on a classic PIN pad";
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(EndToEnd, TheExampleRunsOverTcp) {
  Simulator sim({"--tcp", "0", "--preload-tables"});
  ASSERT_EQ(sim.where().compare(0, 10, "127.0.0.1:"), 0) << sim.where();
  ExampleRun run = RunExample("[COM_ETH]\nIP=" + sim.where() + "\n", "00", sim);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "session            secure (AES-128)")) << run.output;
  EXPECT_TRUE(Has(run.output, "all steps worked")) << run.output;
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(EndToEnd, TheSimulatorServesOneSessionAfterAnother) {
  Simulator sim({"--preload-tables"});
  for (int i = 0; i < 2; ++i) {
    ExampleRun run = RunExample("[Ports]\nCOM7=" + sim.where() + "\n", "07", sim);
    EXPECT_EQ(run.exitCode, 0) << "run " << i << "\n" << run.output;
  }
}

}  // namespace
