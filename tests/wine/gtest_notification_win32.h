// SPDX-License-Identifier: MIT
// GoogleTest's Notification for the Windows test programs. The win32 thread model of
// mingw-w64 has no std::mutex or std::condition_variable, which GoogleTest's own
// Notification is made of; this one is a manual-reset event. Every GoogleTest source and
// test source of the Windows build sees it first (-include), with GTEST_HAS_NOTIFICATION_.
#pragma once

namespace testing {
namespace internal {

class Notification {
 public:
  Notification();
  ~Notification();
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  // Lets every thread that waits, or will wait, go on.
  void Notify();
  // Blocks until Notify has been called.
  void WaitForNotification();

 private:
  void* event_;  // HANDLE, kept out of this header so that tests need not see <windows.h>
};

}  // namespace internal
}  // namespace testing
