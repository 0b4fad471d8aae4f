// SPDX-License-Identifier: MIT
// A complete secure open (CAN/EOT, OPN with the key, RSA step, key check) against a PIN pad
// on a pseudo-terminal that answers at once, beside the RSA step alone, so that the share
// of the private-key operation in the host's own work shows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "bravik.h"
#include "crypto/rsa.h"
#include "ratio_reporter.h"
#include "secure_open.h"
#include "secure_peer.h"

namespace {

using namespace bravik_test;

const char kMessage[] = "                                ";

struct Fixture {
  HostKeyPair keys{2048};
  std::string keyResponse = "OPN000" + Field(keys.KeyField(RandomBytes(16)));
  PseudoTerminal pty;
  SettingsFile settings{SettingsForPort7(pty, "")};
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Answers CAN with EOT, OPN with the key response and any other frame with a plain
// status-0 response of CLO, at once, until stopped.
class InstantPinpad {
 public:
  InstantPinpad(int fd, std::string keyResponse)
      : keyResponse_(std::move(keyResponse)), thread_([this, fd] { Serve(fd); }) {}
  ~InstantPinpad() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Serve(int fd) {
    PeerLink link(fd);
    uint8_t byte;
    while (!stop_) {
      if (!link.ReadByte(&byte, 50)) continue;
      if (byte == kCan) {
        link.Write(kEot);
      } else if (byte == kSyn) {
        PeerLink::Frame frame = link.ReadFrameAfterSyn();
        link.Write(kAck);
        const bool open = ToText(frame.payload).compare(0, 3, "OPN") == 0;
        link.SendResponse(open ? keyResponse_ : std::string("CLO000"));
      }
    }
  }

  std::string keyResponse_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_SecureOpen(benchmark::State& state) {
  Fixture& fixture = Shared();
  InstantPinpad pinpad(fixture.pty.master(), fixture.keyResponse);
  for (auto _ : state) {
    char output = '?';
    if (PP_OpenSec("07", fixture.keys.keyText().c_str(), fixture.keys.privateExponent().c_str(),
                   &output) != PP_OK ||
        output != '1')
      state.SkipWithError("secure open failed");
    state.PauseTiming();
    PP_Close(kMessage);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SecureOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RsaStep(benchmark::State& state) {
  Fixture& fixture = Shared();
  const int L = fixture.keys.modulusBytes();
  uint8_t modulus[256], exponent[256], enciphered[256], block[256];
  bravik::HexToBytes(modulus, fixture.keys.keyText().c_str() + 4, L);
  bravik::HexToBytes(exponent, fixture.keys.privateExponent().c_str(), L);
  bravik::HexToBytes(enciphered, fixture.keyResponse.c_str() + 12, L);
  for (auto _ : state) {
    if (bravik::RsaTransform(enciphered, modulus, L, exponent, L, block) != 0)
      state.SkipWithError("RSA step failed");
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_RsaStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int result = bravik_bench::RunWithRatios(
      argc, argv, {std::make_pair("BM_RsaStep/real_time", "BM_SecureOpen/real_time")});
  // The OPN exchange of a 2048-bit key takes about half a second on a 19200-baud line.
  std::printf("wire time of the secure open at 19200 baud: about 500 ms\n");
  return result;
}
