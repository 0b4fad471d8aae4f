// SPDX-License-Identifier: MIT
// Settings of bravik.ini. On Windows the profile-string functions resolve the file in the
// Windows directory; on POSIX the file is the one named by BRAVIK_INI, else /etc/bravik.ini.
// A missing file, section or key gives the default.
#pragma once

namespace bravik {

// Copies the value (or the default) into out, cut to size - 1 characters and terminated.
void SettingsReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        int size);

// The value read as a decimal integer, or the default when the key is absent.
int SettingsReadInt(const char* section, const char* key, int defaultValue);

}  // namespace bravik
