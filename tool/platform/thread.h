// SPDX-License-Identifier: MIT
// Threads of the tool's own: one per PIN pad of a rack and one per port a search opens.
#pragma once

namespace dravinoscope {

// What a thread runs.
struct ThreadEntry {
  void (*run)(void* context);
  void* context;
};

class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs run(context) on a new thread, which takes no signal (POSIX): false when it could
  // not be started.
  bool Start(void (*run)(void* context), void* context);
  // Waits until run has returned; nothing when no thread was started or it was joined.
  void Join();

 private:
  ThreadEntry entry_ = {nullptr, nullptr};
  void* native_ = nullptr;  // the platform's thread
};

// Sleeps for ms milliseconds, whatever happens meanwhile (unlike PauseMs, an interruption
// does not end it): for a loop that must keep its pace after an interruption.
void SleepMs(int ms);

}  // namespace dravinoscope
