// SPDX-License-Identifier: MIT
// Ticks from the monotonic clock; local time from the real-time clock.
#include <time.h>

#include "clock.h"

namespace bravik {

uint32_t TickMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// CLOCK_MONOTONIC is finer than a millisecond; the count only drops the fraction.
uint32_t TickLagMs() { return 1; }

void LocalTimeNow(LocalTime* out) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  out->year = static_cast<unsigned>(local.tm_year + 1900);
  out->month = static_cast<unsigned>(local.tm_mon + 1);
  out->day = static_cast<unsigned>(local.tm_mday);
  out->hour = static_cast<unsigned>(local.tm_hour);
  out->minute = static_cast<unsigned>(local.tm_min);
  out->second = static_cast<unsigned>(local.tm_sec);
  out->millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
}

}  // namespace bravik
