// SPDX-License-Identifier: MIT
// Locks and wakers on Windows: a critical section with a flag, since a critical section lets
// its holder enter again and a second call on a session from its own thread (a debug
// callback's) must be refused; and a manual-reset event. Windows XP has both.
#include <windows.h>

#include <new>

#include "sync.h"

namespace bravik {
namespace {

struct NativeMutex {
  CRITICAL_SECTION section;
  bool held;  // read and written only by the thread inside the section
};
static_assert(sizeof(NativeMutex) <= 64, "the mutex must fit its storage");

NativeMutex* Native(unsigned char* storage) { return reinterpret_cast<NativeMutex*>(storage); }

HANDLE Event(const Waker* waker) { return reinterpret_cast<HANDLE>(waker->watched); }

}  // namespace

Mutex::Mutex() {
  NativeMutex* mutex = new (storage_) NativeMutex;
  InitializeCriticalSection(&mutex->section);
  mutex->held = false;
}

Mutex::~Mutex() { DeleteCriticalSection(&Native(storage_)->section); }

bool Mutex::TryLock() {
  NativeMutex* mutex = Native(storage_);
  if (!TryEnterCriticalSection(&mutex->section)) return false;
  if (mutex->held) {  // the holder itself, entering again
    LeaveCriticalSection(&mutex->section);
    return false;
  }
  mutex->held = true;
  return true;
}

void Mutex::Lock() {
  NativeMutex* mutex = Native(storage_);
  EnterCriticalSection(&mutex->section);
  mutex->held = true;
}

void Mutex::Unlock() {
  NativeMutex* mutex = Native(storage_);
  mutex->held = false;
  LeaveCriticalSection(&mutex->section);
}

bool WakerOpen(Waker* waker) {
  if (waker->ready.load(std::memory_order_acquire)) return true;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event) return false;
  waker->watched = reinterpret_cast<intptr_t>(event);
  waker->signalled = 0;
  waker->ready.store(true, std::memory_order_release);
  return true;
}

void WakerClose(Waker* waker) {
  if (!waker->ready.load(std::memory_order_acquire)) return;
  waker->ready.store(false, std::memory_order_release);
  CloseHandle(Event(waker));
}

void WakerSignal(Waker* waker) {
  if (waker->ready.load(std::memory_order_acquire)) SetEvent(Event(waker));
}

void WakerClear(Waker* waker) {
  if (waker->ready.load(std::memory_order_acquire)) ResetEvent(Event(waker));
}

bool WakerIsSignalled(const Waker* waker) {
  return waker->ready.load(std::memory_order_acquire) &&
         WaitForSingleObject(Event(waker), 0) == WAIT_OBJECT_0;
}

}  // namespace bravik
