// SPDX-License-Identifier: MIT
// A manual-reset event behind GoogleTest's Notification (see the header).
#include <windows.h>

#include "gtest_notification_win32.h"

namespace testing {
namespace internal {

Notification::Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

Notification::~Notification() { CloseHandle(event_); }

void Notification::Notify() { SetEvent(event_); }

void Notification::WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

}  // namespace internal
}  // namespace testing
