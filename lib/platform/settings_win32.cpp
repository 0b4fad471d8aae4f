// SPDX-License-Identifier: MIT
// bravik.ini through the profile-string functions, which look for it in the Windows folder.
#include <windows.h>

#include "settings.h"

namespace bravik {

namespace {
const char kSettingsFile[] = "bravik.ini";
}

void SettingsReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        int size) {
  GetPrivateProfileStringA(section, key, defaultValue, out, static_cast<DWORD>(size),
                           kSettingsFile);
}

int SettingsReadInt(const char* section, const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, kSettingsFile));
}

}  // namespace bravik
