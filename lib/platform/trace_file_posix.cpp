// SPDX-License-Identifier: MIT
// The trace file on POSIX: created with mode 0600 itself, for fopen would create it with
// 0666 less the umask, readable by everyone under the usual umask 022.
#include <fcntl.h>
#include <unistd.h>

#include "trace_file.h"

namespace bravik {

FILE* OpenTraceFile(const char* name) {
  // The mode applies only when open creates the file: an existing trace keeps the mode its
  // owner gave it.
  int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "a");
  if (!file) close(fd);
  return file;
}

}  // namespace bravik
