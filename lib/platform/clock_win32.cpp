// SPDX-License-Identifier: MIT
// Ticks from GetTickCount; local time from GetLocalTime.
#include <windows.h>

#include "clock.h"

namespace bravik {

uint32_t TickMs() { return GetTickCount(); }

void LocalTimeNow(LocalTime* out) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  out->year = local.wYear;
  out->month = local.wMonth;
  out->day = local.wDay;
  out->hour = local.wHour;
  out->minute = local.wMinute;
  out->second = local.wSecond;
  out->millisecond = local.wMilliseconds;
}

}  // namespace bravik
