// SPDX-License-Identifier: MIT
// Ticks from GetTickCount; local time from GetLocalTime.
#include <windows.h>

#include "clock.h"

namespace bravik {
namespace {

// The clock interrupt's usual period, 15.625 ms in 100 ns units, if the system does not say.
constexpr DWORD kUsualInterruptPeriod = 156250;

}  // namespace

uint32_t TickMs() { return GetTickCount(); }

// GetTickCount moves once per clock interrupt period, which the system reports as its time
// increment (a finer timer resolution asked for by timeBeginPeriod does not change it).
uint32_t TickLagMs() {
  DWORD adjustment = 0;
  DWORD period = 0;
  BOOL adjustmentDisabled = FALSE;
  if (!GetSystemTimeAdjustment(&adjustment, &period, &adjustmentDisabled) || period == 0)
    period = kUsualInterruptPeriod;
  return TickLagForPeriod(period);
}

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
