// SPDX-License-Identifier: MIT
// The CPU time the whole process burns while the library waits 2 s for the first byte of a
// response that never comes, reported as counters: a wait must block in the OS, not spin.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "link.h"
#include "session.h"

namespace bravik_bench {

inline double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Measures silent first-byte waits on the port the session has open.
inline void MeasureSilentFirstByteWait(benchmark::State& state, bravik::Session& session) {
  constexpr uint32_t kWaitMs = 2000;
  double cpuMs = 0;
  for (auto _ : state) {
    double before = ProcessCpuMs();
    int index;
    if (bravik::ReceiveResponse(session, kWaitMs, &index) != PP_PROCESSING) state.SkipWithError("not silent");
    cpuMs += ProcessCpuMs() - before;
  }
  const double waits = static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_wait"] = cpuMs / waits;
  state.counters["cpu_share_pct"] = 100.0 * cpuMs / (kWaitMs * waits);
}

}  // namespace bravik_bench
