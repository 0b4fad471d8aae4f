// SPDX-License-Identifier: MIT
// The time of the RSA private operation must not tell a false PIN pad anything about the
// host's private exponent: an exponent with two bits set and one with every bit set, of the
// same length, must take the same time to within 2%.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "crypto/rsa.h"
#include "crypto_test_util.h"

namespace bravik {
namespace {

using bravik_test::Bytes;
using bravik_test::Random;

constexpr int kLength = 256;  // the secure open's 2048-bit key

// Processor time of this thread, in ns: time spent waiting for a core while other programs
// run does not count.
double ThreadNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e9 + now.tv_nsec;
}

class RsaTimingTest : public testing::Test {
 protected:
  RsaTimingTest()
      : random_(0x7E11),
        modulus_(random_.ByteString(kLength)),
        base_(random_.ByteString(kLength)),
        low_(kLength, 0),
        high_(kLength, 0xFF) {
    modulus_[0] |= 0x80;
    modulus_[kLength - 1] |= 1;  // odd, as every RSA modulus
    base_[0] &= 0x7F;            // below the modulus
    low_[0] = 0x80;
    low_[kLength - 1] = 0x01;
  }

  double TimeOnce(const Bytes& exponent) {
    uint8_t out[kLength];
    const double start = ThreadNanoseconds();
    const int result =
        RsaTransform(base_.data(), modulus_.data(), kLength, exponent.data(), kLength, out);
    const double elapsed = ThreadNanoseconds() - start;
    EXPECT_EQ(result, 0);
    return elapsed;
  }

  // The median over `pairs` of (time with the low-weight exponent) / (time with the
  // high-weight one), the two runs of a pair back to back, in alternating order: a change of
  // load or clock speed touches both runs of a pair alike, and the median drops the pairs
  // that a burst of other work split.
  double MedianRatio(int pairs) {
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
      double low, high;
      if (i % 2 == 0) {
        low = TimeOnce(low_);
        high = TimeOnce(high_);
      } else {
        high = TimeOnce(high_);
        low = TimeOnce(low_);
      }
      ratios.push_back(low / high);
    }
    std::nth_element(ratios.begin(), ratios.begin() + pairs / 2, ratios.end());
    return ratios[pairs / 2];
  }

  Random random_;
  Bytes modulus_, base_, low_, high_;
};

TEST_F(RsaTimingTest, PrivateOperationTakesTheSameTimeForLowAndHighWeightExponents) {
  // Other builds and tests share the machine: a measurement outside the bound is taken
  // again a few times before the test fails; a real dependence fails every one.
  constexpr int kAttempts = 5;
  constexpr int kPairs = 51;
  double ratio = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    ratio = MedianRatio(kPairs);
    std::printf("low/high weight time ratio %.4f (measurement %d)\n", ratio, attempt);
    if (ratio > 0.98 && ratio < 1.02) break;
  }
  EXPECT_GT(ratio, 0.98);
  EXPECT_LT(ratio, 1.02);
}

}  // namespace
}  // namespace bravik
