// SPDX-License-Identifier: MIT
// Settings of bravik.ini. On Windows the profile-string functions resolve the file in the
// Windows directory; on POSIX the file is the one named by BRAVIK_INI, else /etc/bravik.ini.
// A missing file, section or key gives the default. A session may name a file of its own.
#pragma once

namespace bravik {

// `file` names the settings file to read; null or empty reads the process's usual one.

// Copies the value (or the default) into out, cut to size - 1 characters and terminated.
void SettingsReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        int size, const char* file = nullptr);

// The full path of a settings file that a session names, in path (size bytes): false when
// the file cannot be read or its full path does not fit. A relative name is taken from the
// current folder now, so that a later change of folder does not change the file.
bool SettingsLocate(const char* file, char* path, int size);

// The value read as a decimal integer, or the default when the key is absent.
int SettingsReadInt(const char* section, const char* key, int defaultValue,
                    const char* file = nullptr);

}  // namespace bravik
