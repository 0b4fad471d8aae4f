// SPDX-License-Identifier: MIT
// The in-memory port: a transport for tests and fuzzers. Reads hand out scripted input
// bytes, with silences at chosen places; writes are captured; the n-th operation can be
// made to fail with a chosen port result. Nothing waits: a silence is a time-out at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "port.h"

namespace bravik_test {

struct MemoryPort {
  std::vector<uint8_t> input;      // what the device sends, in order
  std::vector<size_t> silences;    // input positions before which one read times out
  std::vector<uint8_t> output;     // everything written
  int failAtCall = 0;              // 1-based count of operations; 0: none fails
  int failure = bravik::PORT_IOERR;
  bool failForGood = false;        // every operation from failAtCall on fails

  size_t readPosition = 0;
  size_t nextSilence = 0;
  int calls = 0;
  int clears = 0;
  bool closed = false;
};

// Makes `port` an open in-memory port over `memory`.
void InstallMemoryPort(bravik::Port* port, MemoryPort* memory);

}  // namespace bravik_test
