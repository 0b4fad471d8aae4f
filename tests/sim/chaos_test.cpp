// SPDX-License-Identifier: MIT
// The random-fault mode: faults drawn from the seed, each one traced, the same faults again for
// the same seed and host, and a host that keeps to the link's rules still gets the right answer
// or knows that it did not.
#include <sstream>

#include "sim_fixture.h"

namespace simtest {
namespace {

// Blocking commands whose answers do not depend on what ran before them.
const std::string kScript[] = {
    "GIN" + Field("00"), "GIN" + Field("01"), "GIN" + Field("03"), "GIN" + Field("50"),
    "DSP" + Field("CAOS"), "GTS" + Field("00"), "GDU" + Field("312"), "GIN" + Field("02"),
    "GIN" + Field("00"), "GTS" + Field("00"), "DSP" + Field("DE NOVO"), "GIN" + Field("01"),
    "GDU" + Field("305"), "GIN" + Field("03"), "GIN" + Field("00"), "GTS" + Field("00"),
};

// What the host made of one command: the response payload, or the step where it gave up.
const char kNoAck[] = "<no ACK>";
const char kNoFrame[] = "<no good frame>";

// The host's side of the link: up to three transmissions while NAKed; a response frame that is
// bad or broken off is drained and NAKed, three attempts in all. After a missing ACK the line
// is cleared with CAN until EOT, since the late answer of the command may still come.
std::string Exchange(Host& host, const std::string& command) {
  int answer = -1;
  for (int transmission = 0; transmission < 3; ++transmission) {
    answer = host.Send(command);
    if (answer != kNak) break;
  }
  if (answer != kAck) {
    for (int attempt = 0; attempt < 3 && host.Abort() != kEot; ++attempt) host.Drain(500);
    return kNoAck;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      host.Drain(500);
      host.Write(std::string(1, static_cast<char>(kNak)));
    }
    std::string payload;
    if (host.Read(5000, &payload) == ReadResult::kFrame) return payload;
  }
  return kNoFrame;
}

struct ScriptRun {
  std::vector<std::string> outcomes;  // one per command of kScript, OPN first
  std::vector<std::string> faults;    // the trace's "chaos:" lines without their time stamps
};

ScriptRun RunScript(const std::string& rate, const std::string& seed) {
  ScriptRun run;
  SimProcess sim;
  Host host;
  std::vector<std::string> args = QuickOperator();
  args.insert(args.end(), {"--chaos", rate, "--seed", seed});
  if (!sim.Start(args) || !host.OpenPty(sim.address()) || host.Abort() != kEot) return run;
  run.outcomes.push_back(Exchange(host, "OPN"));
  for (const std::string& command : kScript) run.outcomes.push_back(Exchange(host, command));
  std::istringstream trace(sim.Trace());
  std::string line;
  while (std::getline(trace, line)) {
    size_t at = line.find(" chaos: ");
    if (at != std::string::npos) run.faults.push_back(line.substr(at + 1));
  }
  return run;
}

// A seed with which the script meets every kind of fault.
const char kSeed[] = "8";
const char kOtherSeed[] = "12";

bool Honest(const std::string& outcome) { return outcome == kNoAck || outcome == kNoFrame; }

TEST(ChaosTest, FaultsAreDrawnTracedAndReproducedBySeed) {
  const ScriptRun clean = RunScript("0", "1");
  ASSERT_EQ(clean.outcomes.size(), 1 + std::size(kScript));
  for (const std::string& outcome : clean.outcomes) ASSERT_FALSE(Honest(outcome));
  EXPECT_EQ(clean.faults, std::vector<std::string>());

  const ScriptRun first = RunScript("0.3", kSeed);
  const ScriptRun again = RunScript("0.3", kSeed);
  const ScriptRun other = RunScript("0.3", kOtherSeed);
  ASSERT_EQ(first.outcomes.size(), clean.outcomes.size());
  EXPECT_EQ(again.faults, first.faults) << "one seed, one host: the same faults";
  EXPECT_EQ(again.outcomes, first.outcomes);
  EXPECT_NE(other.faults, first.faults);

  // Every kind is drawn with this seed and script (the draws are fixed by them).
  const char* const kKinds[] = {"answered with NAK", "held back", "changed", "pieces",
                                "silence",           "stray"};
  for (const char* kind : kKinds) {
    bool seen = false;
    for (const std::string& fault : first.faults) seen |= fault.find(kind) != std::string::npos;
    EXPECT_TRUE(seen) << "no fault \"" << kind << "\" with seed " << kSeed;
  }
  for (const ScriptRun* run : {&first, &other})
    for (size_t i = 0; i < clean.outcomes.size(); ++i) {
      SCOPED_TRACE("command " + std::to_string(i));
      if (!Honest(run->outcomes[i])) {
        EXPECT_EQ(run->outcomes[i], clean.outcomes[i]);
      }
    }
}

TEST(ChaosTest, LateAcknowledgementOutlastsTheHostsWait) {
  // Rate 1: every ACK is faulted, a fifth of them held back; the first held one shows.
  SimProcess sim;
  Host host;
  std::vector<std::string> args = QuickOperator();
  args.insert(args.end(), {"--chaos", "1", "--seed", "11"});
  ASSERT_TRUE(sim.Start(args));
  ASSERT_TRUE(host.OpenPty(sim.address()));
  ASSERT_EQ(host.Abort(), kEot);
  int answer = kNak;
  for (int tries = 0; tries < 50 && answer == kNak; ++tries) answer = host.Send("OPN");
  ASSERT_EQ(answer, -1) << "nothing within the host's 2000 ms ACK wait";
  EXPECT_EQ(host.ReadByte(1000), kAck) << "the ACK comes 2250 ms after the frame";
}

TEST(ChaosTest, BadRatesAndSeedsAreRefused) {
  const std::vector<std::string> bad[] = {
      {"--chaos", "1.5"}, {"--chaos", "-0.1"}, {"--chaos", "abc"}, {"--chaos", "0.1x"},
      {"--seed", "x"},    {"--seed", "-3"},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    SimProcess sim;
    EXPECT_FALSE(sim.Start(args));
  }
}

}  // namespace
}  // namespace simtest
