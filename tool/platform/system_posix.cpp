// SPDX-License-Identifier: MIT
// Files and time on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "system.h"

namespace dravinoscope {

std::FILE* OpenForAppend(const char* name) {
  // O_NOFOLLOW: a link planted under the predictable name does not lead the log elsewhere.
  const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

int WriteWholeFile(const char* path, const char* data, size_t size, char* reason, int reasonSize) {
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  int error = fd < 0 ? errno : 0;
  for (size_t written = 0; error == 0 && written < size;) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    written += n > 0 ? static_cast<size_t>(n) : 0;
  }
  // mkstemp makes the file private; a report is for whoever may read the folder.
  if (error == 0) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) error = errno;
  }
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path) != 0) error = errno;
  if (error == 0) return 0;
  if (fd >= 0) unlink(temporary.c_str());
  std::snprintf(reason, static_cast<size_t>(reasonSize), "%s", std::strerror(error));
  return error;
}

void UtcTimestamp(char* out) {
  const time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(out, kTimestampSize, "%Y-%m-%dT%H:%M:%SZ", &utc);
}

}  // namespace dravinoscope
