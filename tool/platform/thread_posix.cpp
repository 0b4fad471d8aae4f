// SPDX-License-Identifier: MIT
// Threads on POSIX: pthreads that block every signal, so that the signals reach the
// program's main thread and the library's waits on other threads are not cut short.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "thread.h"

namespace dravinoscope {
namespace {

void* RunEntry(void* entry) {
  const ThreadEntry* begun = static_cast<const ThreadEntry*>(entry);
  begun->run(begun->context);
  return nullptr;
}

}  // namespace

bool Thread::Start(void (*run)(void* context), void* context) {
  entry_ = {run, context};
  pthread_t* thread = new pthread_t;
  // The new thread inherits the mask: it takes no signal.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const bool started = pthread_create(thread, nullptr, RunEntry, &entry_) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) {
    delete thread;
    return false;
  }
  native_ = thread;
  return true;
}

void Thread::Join() {
  if (!native_) return;
  pthread_t* thread = static_cast<pthread_t*>(native_);
  pthread_join(*thread, nullptr);
  delete thread;
  native_ = nullptr;
}

void SleepMs(int ms) {
  timespec remaining = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace dravinoscope
