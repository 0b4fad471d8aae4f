// SPDX-License-Identifier: MIT
// The Windows tick count: its lag covers the clock interrupt, and waits taken through the
// library's deadline helpers last their full length by the performance counter.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/clock.h"

namespace bravik {
namespace {

uint64_t PerformanceCountUs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

// The interrupt runs every 1 to 15.625 ms: the lag is the period rounded up, plus 1.
TEST(WindowsTicks, TheLagCoversOneClockInterrupt) {
  EXPECT_GE(TickLagMs(), 2u);
  EXPECT_LE(TickLagMs(), 17u);
}

// Waits close to a whole number of 15.6 ms steps, begun at different moments of the step.
TEST(WindowsTicks, AWaitSleptUntilItsDeadlineLastsItsFullLength) {
  const uint32_t kWaitsMs[] = {1, 5, 15, 16, 31, 47};
  for (int round = 0; round < 4; ++round) {
    for (uint32_t waitMs : kWaitsMs) {
      Sleep(static_cast<DWORD>(round * 4));
      const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
      const uint64_t startUs = PerformanceCountUs();
      uint32_t remaining;
      while ((remaining = TickRemaining(TickMs(), deadline)) != 0) Sleep(remaining);
      const uint64_t lastedUs = PerformanceCountUs() - startUs;
      EXPECT_GE(lastedUs, waitMs * 1000ull) << "wait " << waitMs << " ms, round " << round;
      // Generous: a loaded machine may run the sleeper late.
      EXPECT_LE(lastedUs, (waitMs + 2ull * TickLagMs() + 500) * 1000)
          << "wait " << waitMs << " ms, round " << round;
    }
  }
}

}  // namespace
}  // namespace bravik
