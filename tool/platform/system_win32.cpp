// SPDX-License-Identifier: MIT
// Files and time on Windows.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "system.h"
#include "windows_error.h"

namespace dravinoscope {

void WindowsErrorText(unsigned long error, char* out, int size) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof text, nullptr);
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    text[--length] = '\0';
  std::snprintf(out, static_cast<size_t>(size), "%s (erro %lu)", text, error);
}

std::FILE* OpenForAppend(const char* name) { return std::fopen(name, "ab"); }

int WriteWholeFile(const char* path, const char* data, size_t size, char* reason, int reasonSize) {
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
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) ||
        !FlushFileBuffers(file))
      error = GetLastError();
    else if (written != size)
      error = ERROR_WRITE_FAULT;
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error == 0 && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
      error = GetLastError();
    if (error != 0) DeleteFileA(temporary);
  }
  if (error == 0) return 0;
  WindowsErrorText(error, reason, reasonSize);
  return static_cast<int>(error);
}

void UtcTimestamp(char* out) {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  std::snprintf(out, kTimestampSize, "%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
}

}  // namespace dravinoscope
