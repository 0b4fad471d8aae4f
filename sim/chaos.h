// SPDX-License-Identifier: MIT
// The random-fault mode (--chaos RATE --seed N): each acknowledgement and each frame
// transmission may carry one fault, drawn from a splitmix64 generator so that one seed and one
// host reproduce the same run.
#pragma once

#include <cstdint>

namespace sim {

enum class ChaosFault {
  kNone,
  kNak,      // a good frame from the host answered with NAK instead of ACK
  kLateAck,  // the ACK, and the command with it, held back past the host's ACK wait
  kCorrupt,  // one payload byte changed after the CRC was computed
  kSplit,    // the frame written in pieces, with pauses shorter than the byte wait
  kGap,      // a silence longer than the byte wait inside the frame
  kStray,    // bytes written before the frame
};

// Longest pause between the pieces of a split frame, and the silence of the faults that
// outlast the host's 2000 ms waits: long enough to pass them, short enough that the rest of the
// frame arrives while the host is still draining the line (500 ms reads) before its NAK.
constexpr uint32_t kChaosSplitPauseMaxMs = 1500;
constexpr uint64_t kChaosPastWaitMs = 2000 + 250;

// Starts the generator; a rate of 0 turns the mode off.
void ChaosInit(double rate, uint64_t seed);

// The fault for the acknowledgement of a good frame: kNone, kNak or kLateAck.
ChaosFault ChaosDrawAcknowledgement();

// The fault for one transmission of a response frame (retransmissions draw again): kNone,
// kCorrupt, kSplit, kGap or kStray.
ChaosFault ChaosDrawTransmission();

// A number in [0, n) from the same generator, for the details of a fault; n > 0.
uint32_t ChaosBelow(uint32_t n);

}  // namespace sim
