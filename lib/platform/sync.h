// SPDX-License-Identifier: MIT
// What sessions need to be driven from several threads: a lock that a call holds for its
// duration, and a waker that a close from another thread uses to end the waits of a call in
// progress. One back end per platform; their state lives in opaque storage here, so that
// the portable core includes no platform header.
#pragma once

#include <atomic>
#include <cstdint>

namespace bravik {

// A lock that is never taken twice by the same thread: TryLock() fails while any thread,
// the holder included, holds it.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  bool TryLock();
  void Lock();
  void Unlock();

 private:
  alignas(8) unsigned char storage_[64];  // pthread_mutex_t, or CRITICAL_SECTION and a flag
};

// Holds a Mutex until the end of the scope.
class MutexHold {
 public:
  explicit MutexHold(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexHold() { mutex_.Unlock(); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  Mutex& mutex_;
};

// Ends the waits of the port that watches it: a POSIX pipe whose reading end every wait
// polls beside its device, or a Windows event that the waits wait on. Made by its owner's
// thread when first needed; `ready` publishes it to the threads that signal it.
struct Waker {
  intptr_t watched;    // the pipe's reading end, or the event's HANDLE
  intptr_t signalled;  // the pipe's writing end (POSIX)
  std::atomic<bool> ready{false};
};

// Makes the waker once: true when it is ready (also when it was already).
bool WakerOpen(Waker* waker);
// Releases what WakerOpen took; the waker is then not ready.
void WakerClose(Waker* waker);
// Wakes every wait on the waker, now and until WakerClear; nothing when it is not ready.
// Safe from any thread.
void WakerSignal(Waker* waker);
// Takes the signal back, so that waits block again.
void WakerClear(Waker* waker);
// True while the waker is signalled.
bool WakerIsSignalled(const Waker* waker);

}  // namespace bravik
