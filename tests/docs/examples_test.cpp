// SPDX-License-Identifier: MIT
// The example host programs against the simulated PIN pad: the Python one takes the same
// steps as the C one, and both rest between polls while the person at the PIN pad thinks. The
// examples read a card with the tables the PIN pad holds: the simulator starts with tables.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "peer.h"
#include "process.h"
#include "simulator.h"

namespace {

using namespace bravik_test;

// The examples' PIN entry: 3DES, slot 12, working key A5..A5, the PAN of nineteen 1s, and
// the PIN their prompt shows.
const char kPinRequest[] = "1:12:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:1234";

struct Example {
  const char* name;
  std::vector<std::string> command;  // the port is appended
};

std::vector<Example> Examples() {
  std::vector<Example> examples = {{"C", {HOST_EXAMPLE}}};
#ifdef PYTHON3
  examples.push_back(
      {"Python",
       {PYTHON3, BRAVIK_SOURCE_DIR "/examples/host_example.py", "--library", BRAVIK_LIBRARY}});
#endif
  return examples;
}

double ChildrenCpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ExampleRun {
  int exitCode = -1;
  std::string output;
  double cpuSeconds = 0;  // the example's own processor time
  double wallSeconds = 0;
};

// Runs the example on serial port 7, mapped to the simulator's pseudo-terminal.
ExampleRun RunExample(const Example& example, const Simulator& sim) {
  SettingsFile settings("[Ports]\nCOM7=" + sim.where() + "\n");
  std::vector<std::string> command = example.command;
  command.push_back("07");
  ExampleRun run;
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  ChildProcess child(command, {"BRAVIK_INI=" + settings.path()});
  run.exitCode = child.Wait(&run.output, 120000);
  run.wallSeconds = MillisecondsSince(start) / 1e3;
  run.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  return run;
}

bool Has(const std::string& output, const std::string& line) {
  return output.find(line) != std::string::npos;
}

// Test names and messages show the case's name.
void PrintTo(const Example& value, std::ostream* out) { *out << value.name; }

class ExampleProgram : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleProgram, RunsASecureSessionWithAnAbecs2PinPad) {
  Simulator sim({"--preload-tables"});
  const ExampleRun run = RunExample(GetParam(), sim);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "session            secure (AES-128)")) << run.output;
  EXPECT_TRUE(Has(run.output, "serial number      SIM200000001")) << run.output;
  EXPECT_TRUE(Has(run.output, "PIN pad says: [INSIRA OU PASSE O CARTAO        ]")) << run.output;
  EXPECT_TRUE(Has(run.output, "PIN block          " + Simulator::PinBlock(kPinRequest)))
      << run.output;
  EXPECT_TRUE(Has(run.output, "card type          03")) << run.output;
  EXPECT_TRUE(Has(run.output, "PP_RemoveCard(...)                           -> 0")) << run.output;
  EXPECT_TRUE(Has(run.output, "parameter 0x8003   SIMPAD-200")) << run.output;
  EXPECT_TRUE(Has(run.output, "PP_Close(...)                                -> 0")) << run.output;
  EXPECT_TRUE(Has(run.output, "all steps worked")) << run.output;
}

TEST_P(ExampleProgram, RunsAPlainSessionWithAClassicPinPad) {
  Simulator sim({"--profile", "classic", "--preload-tables"});
  const ExampleRun run = RunExample(GetParam(), sim);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "session            plain")) << run.output;
  EXPECT_TRUE(Has(run.output, "PIN block          " + Simulator::PinBlock(kPinRequest)))
      << run.output;
  EXPECT_FALSE(Has(run.output, "PP_AbecsStartCmd")) << "no ABECS 2 commands on a classic PIN pad";
}

// The person takes 1.5 s before each of the PIN entry, the card and its removal: an example
// that polled without resting would spend most of that time on the processor. The bound is
// generous (a resting example measures well under 2%), for slow and sanitized builds.
TEST_P(ExampleProgram, RestsBetweenPollsWhileThePersonThinks) {
  Simulator sim({"--operator-delay", "1500", "--preload-tables"});
  const ExampleRun run = RunExample(GetParam(), sim);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_GT(run.wallSeconds, 4.0);
  EXPECT_LT(run.cpuSeconds, 0.25 * run.wallSeconds)
      << run.cpuSeconds << " s of processor time in " << run.wallSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleProgram, ::testing::ValuesIn(Examples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return info.param.name;
                         });

}  // namespace
