// SPDX-License-Identifier: MIT
// Locks and wakers on POSIX: a pthread mutex (a second TryLock from its holder fails, as
// for any other thread), and a non-blocking pipe that holds one byte while signalled.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <new>

#include "sync.h"

namespace bravik {
namespace {

// Each waker is a pipe. WakerOpen makes it and publishes it through `ready`. WakerSignal writes a
// byte into the writing end, and the waits poll the reading end. WakerClear drains the pipe, and
// WakerIsSignalled polls it without waiting. The mutex lives in the opaque storage, built there by
// placement new.
static_assert(sizeof(pthread_mutex_t) <= 64, "the mutex must fit its storage");

pthread_mutex_t* Native(unsigned char* storage) {
  return reinterpret_cast<pthread_mutex_t*>(storage);
}

bool MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

// The pthread mutex is built in place inside the aligned storage and destroyed there by the
// destructor.
Mutex::Mutex() { new (storage_) pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER); }
Mutex::~Mutex() { pthread_mutex_destroy(Native(storage_)); }
bool Mutex::TryLock() { return pthread_mutex_trylock(Native(storage_)) == 0; }
void Mutex::Lock() { pthread_mutex_lock(Native(storage_)); }
void Mutex::Unlock() { pthread_mutex_unlock(Native(storage_)); }

bool WakerOpen(Waker* waker) {
  // The fields are written before the release store of `ready`, so a thread that sees `ready` also
  // sees both pipe ends.
  if (waker->ready.load(std::memory_order_acquire)) return true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  // With non-blocking ends, a write to a full pipe and a drain of an empty pipe both return at
  // once.
  if (!MakeNonBlocking(ends[0]) || !MakeNonBlocking(ends[1])) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  waker->watched = ends[0];
  waker->signalled = ends[1];
  waker->ready.store(true, std::memory_order_release);
  return true;
}

void WakerClose(Waker* waker) {
  if (!waker->ready.load(std::memory_order_acquire)) return;
  // `ready` drops before the ends close, so calls that check it afterwards skip them.
  waker->ready.store(false, std::memory_order_release);
  close(static_cast<int>(waker->watched));
  close(static_cast<int>(waker->signalled));
}

void WakerSignal(Waker* waker) {
  if (!waker->ready.load(std::memory_order_acquire)) return;
  const unsigned char byte = 1;
  // A full pipe is signalled already.
  ssize_t written;
  do {
    written = write(static_cast<int>(waker->signalled), &byte, 1);
  } while (written < 0 && errno == EINTR);
}

void WakerClear(Waker* waker) {
  if (!waker->ready.load(std::memory_order_acquire)) return;
  unsigned char bytes[64];
  // The loop ends when read returns 0 or fails, for example with EAGAIN once the pipe is empty.
  while (read(static_cast<int>(waker->watched), bytes, sizeof bytes) > 0) {
  }
}

bool WakerIsSignalled(const Waker* waker) {
  if (!waker->ready.load(std::memory_order_acquire)) return false;
  pollfd entry = {static_cast<int>(waker->watched), POLLIN, 0};
  // A zero timeout only reports whether a byte waits in the pipe.
  return poll(&entry, 1, 0) > 0;
}

}  // namespace bravik
