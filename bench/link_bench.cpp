// SPDX-License-Identifier: MIT
// One command round trip (OPN, ACK, response) over a pseudo-terminal with a PIN pad that
// answers at once, beside the floor: the same bytes ping-ponged over the same kind of
// pseudo-terminal with no protocol logic. Also the CPU that a silent 2-second first-byte
// wait burns, and the heap allocations a command makes (the library should make none).
#include <benchmark/benchmark.h>

#include <memory>

#include "instant_peer.h"
#include "link.h"
#include "peer.h"
#include "ratio_reporter.h"
#include "session.h"
#include "silent_wait.h"

// Every heap allocation of the process goes through malloc; this thread's are counted.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
static thread_local long threadAllocations;
extern "C" void* malloc(size_t size) {
  ++threadAllocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  ++threadAllocations;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  ++threadAllocations;
  return __libc_realloc(block, size);
}

namespace {

using namespace bravik_test;
using bravik_bench::AckAndResponse;
using bravik_bench::InstantPeer;
using bravik_bench::kOpnFrame;

struct PtySession {
  PseudoTerminal pty;
  SettingsFile settings{SettingsForPort7(pty, "")};
  bravik::Session session;
  PtySession() {
    if (bravik::OpenPortFromSettings(session, "07") != PP_OK) std::abort();
  }
  ~PtySession() { bravik::ClosePort(session); }
};

void BM_CommandRoundTrip(benchmark::State& state) {
  PtySession session;
  InstantPeer peer(session.pty.master());
  const long allocationsBefore = threadAllocations;
  for (auto _ : state) {
    bravik::StartCommand(session.session, bravik::kOpn);
    if (bravik::SendAndReceive(session.session, 2000) != PP_OK)
      state.SkipWithError("exchange failed");
  }
  state.counters["allocations_per_command"] =
      static_cast<double>(threadAllocations - allocationsBefore) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

void BM_RawPingPong(benchmark::State& state) {
  PtySession session;
  InstantPeer peer(session.pty.master());
  const int fd = static_cast<int>(session.session.link.port.handle);
  const size_t replySize = AckAndResponse().size();
  PeerLink host(fd);
  for (auto _ : state) {
    host.Write(kOpnFrame);
    if (host.Read(replySize, 2000).size() != replySize) state.SkipWithError("no reply");
  }
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

// The CPU the process burns during a silent first-byte wait.
void BM_SilentFirstByteWait(benchmark::State& state) {
  PtySession session;
  bravik_bench::MeasureSilentFirstByteWait(state, session.session);
}
BENCHMARK(BM_SilentFirstByteWait)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bravik_bench::RunWithRatios(
      argc, argv, {std::make_pair("BM_CommandRoundTrip/real_time", "BM_RawPingPong/real_time")});
}
