// SPDX-License-Identifier: MIT
// The speed of the RSA private operation in the Windows build, where Google Benchmark and
// OpenSSL are not at hand: a program run by hand, not a test. Prints the median time of one
// 2048-bit operation with a full-length exponent over a number of runs (first argument,
// default 21). Under wine: wine build/win32/tests/crypto/crypto_rsa_speed.exe
// Other programs on the machine move the figure: compare two builds by running them in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/rsa.h"
#include "crypto_test_util.h"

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
  for (int i = 0; i <= runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int result = bravik::RsaTransform(base.data(), modulus.data(), kLength,
                                            exponent.data(), kLength, out.data());
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    if (result != 0) {
      std::printf("the operation was refused: %d\n", result);
      return 1;
    }
    if (i > 0) ms.push_back(elapsed.count());  // the first run warms the caches up
  }
  std::sort(ms.begin(), ms.end());
  std::printf("RSA-2048 private operation: median %.2f ms over %d runs (fastest %.2f ms)\n",
              ms[ms.size() / 2], runs, ms.front());
  return 0;
}
