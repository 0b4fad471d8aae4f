// SPDX-License-Identifier: MIT
// Waits on a tick count that moves with the clock interrupt, as GetTickCount does: a fake
// count driven by a fake real time, read through the deadline helpers the library waits with.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"

namespace bravik {
namespace {

// A count that moves once per interrupt period to the whole milliseconds of real time at
// that interrupt, starting from `origin`.
struct SteppedCount {
  uint64_t periodUs;
  uint32_t origin;

  uint32_t At(uint64_t realUs) const {
    return origin + static_cast<uint32_t>(realUs / periodUs * periodUs / 1000);
  }
  uint64_t NextInterruptUs(uint64_t realUs) const { return (realUs / periodUs + 1) * periodUs; }
};

// Real time, in microseconds, that a wait of waitMs beginning at startUs lasts when its
// deadline is taken with lagMs and checked as the ports check theirs, as soon as the count
// moves (any check between two interrupts sees the same count).
uint64_t WaitLastsUs(const SteppedCount& count, uint64_t startUs, uint32_t waitMs, uint32_t lagMs) {
  const uint32_t deadline = DeadlineAfter(count.At(startUs), waitMs, lagMs);
  uint64_t nowUs = startUs;
  while (TickRemaining(count.At(nowUs), deadline) != 0) nowUs = count.NextInterruptUs(nowUs);
  return nowUs - startUs;
}

struct Stepping {
  const char* name;
  uint64_t periodUs;
};

// 15.6 ms and the 15.625 ms of a 64 Hz interrupt are the usual GetTickCount steps; 10.0144 ms
// is the interrupt of older uniprocessor machines.
const Stepping kSteppings[] = {{"15.6 ms", 15600}, {"15.625 ms", 15625}, {"10.0144 ms", 10014}};
// Waits close to a whole number of steps are the ones that end earliest.
const uint32_t kWaitsMs[] = {1, 2, 9, 15, 16, 25, 31, 47, 63, 100, 2000};
// One origin where waits cross the wrap of the 32-bit count.
const uint32_t kOrigins[] = {0, 0xFFFFFFFFu - 40};
// Starts every 100 us over 8 periods: before, at and after interrupts, and every rounding of
// the 15.625 ms step to whole milliseconds.
constexpr uint64_t kStartEveryUs = 100;
constexpr uint64_t kStartPeriods = 8;

uint32_t LagFor(const Stepping& stepping) {
  return TickLagForPeriod(static_cast<uint32_t>(stepping.periodUs * 10));
}

TEST(SteppedTicks, AWaitNeverEndsBeforeItsTimeHasPassedAndEndsLateByAtMostTwiceTheLag) {
  for (const Stepping& stepping : kSteppings) {
    const uint32_t lagMs = LagFor(stepping);
    for (uint32_t origin : kOrigins) {
      const SteppedCount count = {stepping.periodUs, origin};
      for (uint32_t waitMs : kWaitsMs) {
        for (uint64_t startUs = 0; startUs < kStartPeriods * stepping.periodUs;
             startUs += kStartEveryUs) {
          const uint64_t lastsUs = WaitLastsUs(count, startUs, waitMs, lagMs);
          ASSERT_GE(lastsUs, waitMs * 1000ull)
              << stepping.name << ", wait " << waitMs << " ms from " << startUs << " us, origin "
              << origin;
          ASSERT_LE(lastsUs, (waitMs + 2ull * lagMs) * 1000)
              << stepping.name << ", wait " << waitMs << " ms from " << startUs << " us, origin "
              << origin;
        }
      }
    }
  }
}

// One millisecond more, enough for a count that moves every millisecond, lets a wait on an
// interrupt-stepped count end early by most of a step.
TEST(SteppedTicks, OneTickMoreEndsWaitsEarlyOnAnInterruptSteppedCount) {
  const uint32_t kMillisecondCountLagMs = 1;
  for (const Stepping& stepping : kSteppings) {
    const SteppedCount count = {stepping.periodUs, kOrigins[1]};
    uint64_t mostEarlyUs = 0;
    for (uint32_t waitMs : kWaitsMs) {
      for (uint64_t startUs = 0; startUs < kStartPeriods * stepping.periodUs;
           startUs += kStartEveryUs) {
        const uint64_t lastsUs = WaitLastsUs(count, startUs, waitMs, kMillisecondCountLagMs);
        if (lastsUs < waitMs * 1000ull && waitMs * 1000ull - lastsUs > mostEarlyUs)
          mostEarlyUs = waitMs * 1000ull - lastsUs;
      }
    }
    EXPECT_GT(mostEarlyUs, stepping.periodUs / 2) << stepping.name;
  }
}

// The native count is a fine clock cut to whole milliseconds.
TEST(SteppedTicks, TheNativeLagCoversACountThatOnlyDropsTheFraction) {
  const SteppedCount count = {10, kOrigins[1]};  // moves every 10 us
  for (uint32_t waitMs : kWaitsMs)
    for (uint64_t startUs = 0; startUs < 2000; startUs += 7)
      ASSERT_GE(WaitLastsUs(count, startUs, waitMs, TickLagMs()), waitMs * 1000ull)
          << "wait " << waitMs << " ms from " << startUs << " us";
}

TEST(SteppedTicks, AWaitOfZeroIsOneTry) {
  for (const Stepping& stepping : kSteppings) {
    const SteppedCount count = {stepping.periodUs, kOrigins[1]};
    for (uint64_t startUs = 0; startUs < 2 * stepping.periodUs; startUs += kStartEveryUs)
      EXPECT_EQ(WaitLastsUs(count, startUs, 0, LagFor(stepping)), 0u) << stepping.name;
  }
}

}  // namespace
}  // namespace bravik
