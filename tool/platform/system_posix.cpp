// SPDX-License-Identifier: MIT
// Files and time on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "system.h"

namespace dravinoscope {
namespace {

std::FILE* StreamOf(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

void Reason(int error, char* reason, int reasonSize) {
  std::snprintf(reason, static_cast<size_t>(reasonSize), "%s", std::strerror(error));
}

}  // namespace

std::FILE* CreateNewFile(const char* path) {
  // O_EXCL: the name must be free, and a link in its place counts as taken.
  return StreamOf(open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
}

std::FILE* OpenForAppend(const char* path) {
  // O_NOFOLLOW: a link put in the file's place does not lead its lines elsewhere.
  return StreamOf(open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
}

int RenameOpenFile(std::FILE** file, const char* from, const char* to) {
  (void)file;  // an open file keeps its stream across a rename
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int WriteWholeFile(const char* path, const char* data, size_t size, bool synced, char* reason,
                   int reasonSize) {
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
    if (fchmod(fd, 0666 & ~mask) != 0 || (synced && fsync(fd) != 0)) error = errno;
  }
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path) != 0) error = errno;
  if (error == 0) return 0;
  if (fd >= 0) unlink(temporary.c_str());
  Reason(error, reason, reasonSize);
  return error;
}

int CheckFolderWritable(const char* folder, char* reason, int reasonSize) {
  std::string probe = std::string(folder[0] ? folder : ".") + "/.dravinoscope-XXXXXX";
  const int fd = mkstemp(&probe[0]);
  if (fd < 0) {
    const int error = errno;
    Reason(error, reason, reasonSize);
    return error;
  }
  close(fd);
  unlink(probe.c_str());
  return 0;
}

void FolderOf(const char* path, char* folder, int size) {
  const char* slash = std::strrchr(path, '/');
  int length = slash ? static_cast<int>(slash - path) : 0;
  if (slash == path) length = 1;  // the root folder
  if (length >= size) length = size - 1;
  std::memcpy(folder, path, static_cast<size_t>(length));
  folder[length] = '\0';
}

void UtcTimestamp(char* out) {
  const time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(out, kTimestampSize, "%Y-%m-%dT%H:%M:%SZ", &utc);
}

}  // namespace dravinoscope
