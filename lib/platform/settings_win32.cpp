// SPDX-License-Identifier: MIT
// bravik.ini through the profile-string functions, which look for it in the Windows folder;
// a session's own file is named by its full path.
#include <windows.h>

#include "settings.h"

namespace bravik {

namespace {

const char kSettingsFile[] = "bravik.ini";

const char* SettingsPath(const char* file) { return (file && file[0]) ? file : kSettingsFile; }

}  // namespace

void SettingsReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        int size, const char* file) {
  GetPrivateProfileStringA(section, key, defaultValue, out, static_cast<DWORD>(size),
                           SettingsPath(file));
}

bool SettingsLocate(const char* file, char* path, int size) {
  DWORD length = GetFullPathNameA(file, static_cast<DWORD>(size), path, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(size)) return false;
  HANDLE readable = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (readable == INVALID_HANDLE_VALUE) return false;
  CloseHandle(readable);
  return true;
}

int SettingsReadInt(const char* section, const char* key, int defaultValue, const char* file) {
  return static_cast<int>(
      GetPrivateProfileIntA(section, key, defaultValue, SettingsPath(file)));
}

}  // namespace bravik
