// SPDX-License-Identifier: MIT
// Millisecond ticks and the local clock, one back end per platform.
#pragma once

#include <cstdint>

namespace bravik {

// Monotonic millisecond tick count; wraps after 2^32 ms.
uint32_t TickMs();

// Whole milliseconds that the lag of TickMs() behind real time always stays below: 1 for a
// count that moves every millisecond (it only drops the fraction); more for one that moves
// with the clock interrupt, as GetTickCount does in steps of 10 to 16 ms.
uint32_t TickLagMs();

// TickLagMs() of a count that moves once per period (in 100 ns units, as Windows reports
// its clock interrupt) to the whole milliseconds of real time: it lags by less than the
// period, rounded up to whole milliseconds, plus the dropped fraction.
inline uint32_t TickLagForPeriod(uint32_t period100ns) { return (period100ns + 9999) / 10000 + 1; }

// True once `now` has reached `deadline`. Wrap-safe for deadlines less than 2^31 ms ahead.
inline bool TickReached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

// Milliseconds from `now` until `deadline`, 0 once it is reached.
inline uint32_t TickRemaining(uint32_t now, uint32_t deadline) {
  return TickReached(now, deadline) ? 0 : deadline - now;
}

// Deadline of a wait of waitMs starting at `now`, read from a count that lags real time by
// less than lagMs. `now` may lag the real start by almost that much, so a wait that is not 0
// gets lagMs more: it ends late by at most twice lagMs, never early. A wait of 0 is one try.
inline uint32_t DeadlineAfter(uint32_t now, uint32_t waitMs, uint32_t lagMs) {
  return now + waitMs + (waitMs != 0 ? lagMs : 0u);
}

// Deadline of a wait of waitMs starting at `now` (a TickMs() value).
inline uint32_t DeadlineAfter(uint32_t now, uint32_t waitMs) {
  return DeadlineAfter(now, waitMs, TickLagMs());
}

struct LocalTime {
  unsigned year, month, day, hour, minute, second, millisecond;
};

void LocalTimeNow(LocalTime* out);

}  // namespace bravik
