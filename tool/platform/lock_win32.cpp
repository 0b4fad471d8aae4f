// SPDX-License-Identifier: MIT
// The lock on Windows: a critical section (the win32 thread model has no std::mutex).
#include <windows.h>

#include "lock.h"

namespace dravinoscope {

Lock::Lock() : native_(new CRITICAL_SECTION) {
  InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(native_));
}

Lock::~Lock() {
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(native_));
  delete static_cast<CRITICAL_SECTION*>(native_);
}

void Lock::Acquire() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(native_)); }

void Lock::Release() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(native_)); }

}  // namespace dravinoscope
