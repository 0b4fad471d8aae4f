// SPDX-License-Identifier: MIT
// The speed of the RSA private operation in the Windows build, where Google Benchmark and
// OpenSSL are not at hand: a program run by hand, not a test. Times one 2048-bit operation
// with a full-length exponent over a number of runs (first argument, default 21): the median
// of the elapsed times, and the thread's processor time over all runs divided by their
// number (the clock behind it ticks every 10 to 16 ms, so the runs are counted together).
// Under wine: wine build/win32/tests/crypto/crypto_rsa_speed.exe
// Other programs on the machine move the elapsed time more than the processor time; compare
// two builds by running them in turn.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/rsa.h"
#include "crypto_test_util.h"

namespace {

// Processor time of this thread so far, in ms.
double ThreadMilliseconds() {
  FILETIME creation, exit, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
  const auto hundredNs = [](const FILETIME& t) {
    return static_cast<double>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  return (hundredNs(kernel) + hundredNs(user)) / 1e4;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  constexpr int kLength = 256;
  // The time does not depend on the values: any odd modulus of full length will do.
  bravik_test::Random random(0x5EED);
  bravik_test::Bytes modulus = random.ByteString(kLength), base = random.ByteString(kLength),
                     exponent = random.ByteString(kLength), out(kLength);
  modulus[0] |= 0x80;
  modulus[kLength - 1] |= 1;
  base[0] &= 0x7F;
  exponent[0] |= 0x80;

  std::vector<double> ms;
  double processorStart = 0;
  for (int i = 0; i <= runs; ++i) {
    if (i == 1) processorStart = ThreadMilliseconds();  // the first run warms the caches up
    const auto start = std::chrono::steady_clock::now();
    const int result = bravik::RsaTransform(base.data(), modulus.data(), kLength,
                                            exponent.data(), kLength, out.data());
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    if (result != 0) {
      std::printf("the operation was refused: %d\n", result);
      return 1;
    }
    if (i > 0) ms.push_back(elapsed.count());
  }
  const double processor = (ThreadMilliseconds() - processorStart) / runs;
  std::sort(ms.begin(), ms.end());
  std::printf(
      "RSA-2048 private operation over %d runs: elapsed median %.2f ms (fastest %.2f ms), "
      "processor %.2f ms per run\n",
      runs, ms[ms.size() / 2], ms.front(), processor);
  return 0;
}
