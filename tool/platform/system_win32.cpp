// SPDX-License-Identifier: MIT
// Files and time on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system.h"
#include "windows_error.h"

namespace dravinoscope {
namespace {

// Wraps a descriptor from _open in a binary append stream. A negative descriptor from a failed
// open comes back as null, with errno still set by _open. When _fdopen fails, the descriptor is
// closed so it is not left open. errno is saved around _close so the caller sees the _fdopen error
// and not one from closing.
std::FILE* StreamOf(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    _close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

// The buffer starts empty, so if FormatMessageA fails the output is only " (erro N)". Language id
// 0 lets the system choose the message's language.
void WindowsErrorText(unsigned long error, char* out, int size) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof text, nullptr);
  size_t length = std::strlen(text);
  // Trailing CR, LF, spaces and periods are cut so the code follows the sentence directly:
  // "Text.\r\n" with error 5 gives "Text (erro 5)".
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    text[--length] = '\0';
  std::snprintf(out, static_cast<size_t>(size), "%s (erro %lu)", text, error);
}

// Returns null, with errno set, when the name already exists or cannot be created. Every write
// goes to the end of the file.
std::FILE* CreateNewFile(const char* path) {
  // _O_EXCL: the name must be free, whatever holds it.
  return StreamOf(
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE));
}

// Without _O_CREAT the file must already exist; otherwise the result is null.
std::FILE* OpenForAppend(const char* path) {
  return StreamOf(_open(path, _O_WRONLY | _O_APPEND | _O_BINARY));
}

// Closes the stream, moves the file, then reopens it for append under whichever name it now has:
// to after a move, from after a failed one. Returns 0 or the GetLastError code. *file is null if
// the reopen fails.
int RenameOpenFile(std::FILE** file, const char* from, const char* to) {
  std::fclose(*file);
  // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced.
  const DWORD error = MoveFileExA(from, to, 0) ? 0 : GetLastError();
  *file = OpenForAppend(error == 0 ? to : from);
  return static_cast<int>(error);
}

// Writes everything to "<path>.<pid>.tmp" and only then renames it over path, so path holds either
// its old content or the whole new one. The process id keeps two processes from sharing one
// temporary name. synced flushes to disk before the rename.
int WriteWholeFile(const char* path, const char* data, size_t size, bool synced, char* reason,
                   int reasonSize) {
  char temporary[MAX_PATH + 32];
  std::snprintf(temporary, sizeof temporary, "%s.%lu.tmp", path,
                static_cast<unsigned long>(GetCurrentProcessId()));
  DWORD error = 0;
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    DWORD written = 0;
    // A short write with no error reported still counts as failed, as ERROR_WRITE_FAULT.
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) ||
        (synced && !FlushFileBuffers(file)))
      error = GetLastError();
    else if (written != size)
      error = ERROR_WRITE_FAULT;
    // A close failure is reported only when nothing failed before it, so the first error is the
    // one returned.
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error == 0 && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
      error = GetLastError();
    // Any failure after the temporary file exists removes it, including a failed rename.
    if (error != 0) DeleteFileA(temporary);
  }
  if (error == 0) return 0;
  WindowsErrorText(error, reason, reasonSize);
  return static_cast<int>(error);
}

// The probe uses CREATE_NEW in the folder, or in "." when folder is empty. Success proves a file
// can be created there. The probe's delete-on-close flag removes it at CloseHandle.
int CheckFolderWritable(const char* folder, char* reason, int reasonSize) {
  char probe[MAX_PATH + 32];
  std::snprintf(probe, sizeof probe, "%s\\.dravinoscope-%lu.tmp", folder[0] ? folder : ".",
                static_cast<unsigned long>(GetCurrentProcessId()));
  // Removed again when closed.
  HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    WindowsErrorText(error, reason, reasonSize);
    return static_cast<int>(error);
  }
  CloseHandle(file);
  return 0;
}

// Keeps the text before the last separator, keeping a colon itself. "C:\\a\\b.json" gives "C:\\a",
// "C:\\b.json" gives "C:", "\\b.json" gives "\\" and "b.json" gives "".
void FolderOf(const char* path, char* folder, int size) {
  int length = 0;
  for (int i = 0; path[i] != '\0'; ++i)
    if (path[i] == '/' || path[i] == '\\' || path[i] == ':') length = path[i] == ':' ? i + 1 : i;
  if (length == 0 && (path[0] == '/' || path[0] == '\\')) length = 1;  // the drive's root
  // Clipped to size - 1 so the terminator always fits.
  if (length >= size) length = size - 1;
  std::memcpy(folder, path, static_cast<size_t>(length));
  folder[length] = '\0';
}

// Gives UTC to the second in the form YYYY-MM-DDThh:mm:ssZ; out must hold kTimestampSize bytes.
void UtcTimestamp(char* out) {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  std::snprintf(out, kTimestampSize, "%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
}

}  // namespace dravinoscope
