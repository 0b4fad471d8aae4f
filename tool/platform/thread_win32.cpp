// SPDX-License-Identifier: MIT
// Threads on Windows: CreateThread (the win32 thread model has no std::thread).
#include <windows.h>

#include "thread.h"

namespace dravinoscope {
namespace {

DWORD WINAPI RunEntry(LPVOID entry) {
  const ThreadEntry* begun = static_cast<const ThreadEntry*>(entry);
  begun->run(begun->context);
  return 0;
}

}  // namespace

bool Thread::Start(void (*run)(void* context), void* context) {
  entry_ = {run, context};
  native_ = CreateThread(nullptr, 0, RunEntry, &entry_, 0, nullptr);
  return native_ != nullptr;
}

void Thread::Join() {
  if (!native_) return;
  WaitForSingleObject(static_cast<HANDLE>(native_), INFINITE);
  CloseHandle(static_cast<HANDLE>(native_));
  native_ = nullptr;
}

void SleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

}  // namespace dravinoscope
