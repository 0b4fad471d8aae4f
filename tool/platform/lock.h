// SPDX-License-Identifier: MIT
// A lock between threads: a PIN pad's log and record are written by the thread that tests
// it, and read by the thread that ends the program at once on a second Ctrl-C.
#pragma once

namespace dravinoscope {

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire();
  void Release();

 private:
  void* native_;  // the platform's mutex
};

// Holds a lock for the life of a scope.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~LockGuard() { lock_.Release(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace dravinoscope
