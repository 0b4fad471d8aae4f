// SPDX-License-Identifier: MIT
// The lock on POSIX: a pthread mutex.
#include <pthread.h>

#include "lock.h"

namespace dravinoscope {

Lock::Lock() : native_(new pthread_mutex_t) {
  pthread_mutex_init(static_cast<pthread_mutex_t*>(native_), nullptr);
}

Lock::~Lock() {
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(native_));
  delete static_cast<pthread_mutex_t*>(native_);
}

void Lock::Acquire() { pthread_mutex_lock(static_cast<pthread_mutex_t*>(native_)); }

void Lock::Release() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(native_)); }

}  // namespace dravinoscope
