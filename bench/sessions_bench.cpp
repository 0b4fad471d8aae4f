// SPDX-License-Identifier: MIT
// Sessions side by side: N = 1, 2, 4, 8 and 16 sessions, each driven by its own host thread
// through the BV_ functions, against PIN pads on pseudo-terminals that answer like a PIN pad
// (ACK at once, the response 20 ms later). Sessions share nothing, so the round trip each
// session sees and the CPU its host thread spends per command should not grow with N: both
// are printed as ratios to N = 1 (real time per iteration of one thread; CPU time is the host
// threads' own, from their thread CPU clocks). The PIN pads answer on threads of their own,
// outside that CPU. Also the CPU the whole process burns while sixteen sessions stay open
// and idle, which must be none: an open session does nothing until it is called.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bravik.h"
#include "peer.h"
#include "ratio_reporter.h"

namespace {

using namespace bravik_test;

constexpr int kAnswerDelayMs = 20;  // a PIN pad's time to carry out a command
constexpr int kMaxSessions = 16;
constexpr int kIdentitySize = 100;  // GIN "00": the PIN pad's identity
const std::string kIdentity = [] {
  std::string identity = "BRAVIK BANCADA      SESSOES 0100    ";
  identity.resize(kIdentitySize, ' ');
  return identity;
}();
const char kCloseText[] = "   BANCADA          ATE LOGO    ";

// The answers of the PIN pad, by command code.
struct Answer {
  const char* code;
  Bytes frame;
};
const Answer kAnswers[] = {
    {"OPN", EncodeFrame(ToBytes("OPN000"))},
    {"GIN", EncodeFrame(ToBytes("GIN000" + Field(kIdentity)))},
    {"CLO", EncodeFrame(ToBytes("CLO000"))},
};

// A PIN pad on the master of a pseudo-terminal, served by its own thread: EOT for CAN; for a
// frame of OPN, GIN or CLO, ACK at once and the response kAnswerDelayMs later. Its thread
// sleeps in poll between frames, so that an idle PIN pad costs nothing either.
class DelayedPinpad {
 public:
  explicit DelayedPinpad(int fd) : fd_(fd), thread_([this] { Serve(); }) {}
  ~DelayedPinpad() {
    const uint64_t one = 1;
    if (write(stop_, &one, sizeof one) != sizeof one) std::abort();
    thread_.join();
    close(stop_);
  }
  DelayedPinpad(const DelayedPinpad&) = delete;
  DelayedPinpad& operator=(const DelayedPinpad&) = delete;

 private:
  // Waits up to waitMs (-1: for ever) for bytes from the host: false once stopped.
  bool Wait(int waitMs, bool forInput) {
    pollfd entries[2] = {{stop_, POLLIN, 0}, {fd_, POLLIN, 0}};
    while (poll(entries, forInput ? 2 : 1, waitMs) < 0) {
      if (errno != EINTR) return false;
    }
    return !(entries[0].revents & POLLIN);
  }

  void Write(const Bytes& bytes) {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  }

  // Reads what has arrived in one call and walks it: outside a frame, CAN gets EOT and any
  // other byte but SYN is ignored; a frame runs from SYN to ETB and its two CRC bytes.
  void Serve() {
    enum { kOutside, kPayload, kFirstCrcByte, kSecondCrcByte } where = kOutside;
    uint8_t buffer[512];
    char code[3];
    int codeLength = 0;
    while (Wait(-1, true)) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        const uint8_t byte = buffer[i];
        switch (where) {
          case kOutside:
            if (byte == kCan) Write(Bytes{kEot});
            if (byte == kSyn) where = kPayload;
            codeLength = 0;
            break;
          case kPayload:
            if (byte == kEtb)
              where = kFirstCrcByte;
            else if (codeLength < 3)
              code[codeLength++] = static_cast<char>(byte);
            break;
          case kFirstCrcByte:
            where = kSecondCrcByte;
            break;
          case kSecondCrcByte:
            where = kOutside;
            Write(Bytes{kAck});
            if (!Wait(kAnswerDelayMs, false)) return;
            for (const Answer& answer : kAnswers)
              if (codeLength == 3 && std::memcmp(code, answer.code, 3) == 0) Write(answer.frame);
            break;
        }
      }
    }
  }

  const int fd_;
  const int stop_ = eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

// ptsname, inside PseudoTerminal, is not safe to call from several threads at once.
std::unique_ptr<PseudoTerminal> NewPseudoTerminal() {
  static std::mutex creating;
  std::lock_guard<std::mutex> lock(creating);
  return std::make_unique<PseudoTerminal>();
}

// One PIN pad and the open session of the caller's that drives it.
struct Station {
  std::unique_ptr<PseudoTerminal> pty = NewPseudoTerminal();
  DelayedPinpad pinpad{pty->master()};
  BV_Session* session = nullptr;
  int opened = PP_ERR_SESSION;

  Station() {
    // No trace, whatever the process's settings file says.
    if (BV_Create(&session, nullptr) == PP_OK && BV_SetTraceFile(session, "") == PP_OK)
      opened = BV_Open(session, pty->slavePath().c_str());
  }
  ~Station() {
    if (opened == PP_OK) BV_Close(session, kCloseText);
    BV_Free(session);
  }
};

// One session per thread, each thread its own PIN pad: GIN "00", the identity, per iteration.
void BM_SessionRoundTrip(benchmark::State& state) {
  Station station;
  if (station.opened != PP_OK) {
    state.SkipWithError("a session did not open");
    return;
  }
  char identity[kIdentitySize];
  for (auto _ : state) {
    if (BV_GetInfo(station.session, "00", identity) != PP_OK ||
        std::memcmp(identity, kIdentity.data(), kIdentitySize) != 0) {
      state.SkipWithError("GIN failed");
      break;
    }
  }
}
BENCHMARK(BM_SessionRoundTrip)
    ->ThreadRange(1, kMaxSessions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Sixteen open sessions and their PIN pads left alone for a second per iteration: the CPU the
// whole process burns meanwhile.
void BM_IdleOpenSessions(benchmark::State& state) {
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < kMaxSessions; ++i) {
    stations.push_back(std::make_unique<Station>());
    if (stations.back()->opened != PP_OK) state.SkipWithError("a session did not open");
  }
  double cpuMs = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMs();
    const timespec second = {1, 0};
    nanosleep(&second, nullptr);
    cpuMs += ProcessCpuMs() - before;
  }
  const double seconds = static_cast<double>(state.iterations());
  state.counters["sessions"] = kMaxSessions;
  state.counters["cpu_ms_per_s"] = cpuMs / seconds;
}
BENCHMARK(BM_IdleOpenSessions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bravik_bench::Pairs pairs;
  for (int n = 2; n <= kMaxSessions; n *= 2)
    pairs.emplace_back("BM_SessionRoundTrip/real_time/threads:" + std::to_string(n),
                       "BM_SessionRoundTrip/real_time/threads:1");
  return bravik_bench::RunWithRatios(argc, argv, pairs, pairs);
}
