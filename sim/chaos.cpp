// SPDX-License-Identifier: MIT
// Fault draws of the random-fault mode. The silences past the host's waits cost seconds each,
// so they get a small share of the faults; the others cost at most a NAK and a retransmission.
#include "chaos.h"

namespace sim {
namespace {

struct Weighted {
  ChaosFault fault;
  uint32_t weight;
};

const Weighted kAcknowledgementFaults[] = {{ChaosFault::kNak, 4}, {ChaosFault::kLateAck, 1}};
const Weighted kTransmissionFaults[] = {{ChaosFault::kCorrupt, 3},
                                        {ChaosFault::kSplit, 3},
                                        {ChaosFault::kStray, 3},
                                        {ChaosFault::kGap, 1}};

struct Chaos {
  double rate = 0;
  uint64_t state = 0;
};

Chaos chaos;

// splitmix64: one 64-bit state, a fixed increment and a mixing step.
uint64_t Next() {
  uint64_t z = (chaos.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

template <int N>
ChaosFault Draw(const Weighted (&faults)[N]) {
  if (chaos.rate <= 0) return ChaosFault::kNone;
  double uniform = static_cast<double>(Next() >> 11) * 0x1.0p-53;
  if (uniform >= chaos.rate) return ChaosFault::kNone;
  uint32_t total = 0;
  for (const Weighted& w : faults) total += w.weight;
  uint32_t pick = ChaosBelow(total);
  for (const Weighted& w : faults) {
    if (pick < w.weight) return w.fault;
    pick -= w.weight;
  }
  return ChaosFault::kNone;
}

}  // namespace

void ChaosInit(double rate, uint64_t seed) {
  chaos.rate = rate;
  chaos.state = seed;
}

ChaosFault ChaosDrawAcknowledgement() { return Draw(kAcknowledgementFaults); }

ChaosFault ChaosDrawTransmission() { return Draw(kTransmissionFaults); }

uint32_t ChaosBelow(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

}  // namespace sim
