// SPDX-License-Identifier: MIT
// Millisecond ticks and the local clock, one back end per platform.
#pragma once

#include <cstdint>

namespace bravik {

// Monotonic millisecond tick count; wraps after 2^32 ms.
uint32_t TickMs();

// True once `now` has reached `deadline`. Wrap-safe for deadlines less than 2^31 ms ahead.
inline bool TickReached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

// Milliseconds from `now` until `deadline`, 0 once it is reached.
inline uint32_t TickRemaining(uint32_t now, uint32_t deadline) {
  return TickReached(now, deadline) ? 0 : deadline - now;
}

// Deadline of a wait of waitMs starting at `now`. The tick count moves in whole milliseconds,
// so a wait that is not 0 gets one tick more: it can end late by a tick, never early.
inline uint32_t DeadlineAfter(uint32_t now, uint32_t waitMs) {
  return now + waitMs + (waitMs != 0 ? 1u : 0u);
}

struct LocalTime {
  unsigned year, month, day, hour, minute, second, millisecond;
};

void LocalTimeNow(LocalTime* out);

}  // namespace bravik
