// SPDX-License-Identifier: MIT
// bravik.ini on POSIX: the file named by BRAVIK_INI, else /etc/bravik.ini, read the way the
// Windows profile-string functions read it: [Section] lines, key=value lines, names
// compared without regard to case, blanks around names and values ignored, one pair of
// enclosing quotes removed from a value, the first occurrence winning, and a UTF-8
// byte-order mark at the start of the file (which Windows editors write) skipped.
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings.h"

namespace bravik {
namespace {

const char kDefaultSettingsPath[] = "/etc/bravik.ini";
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kLineSize = 1024;

const char* SettingsPath(const char* file) {
  if (file && file[0]) return file;
  const char* path = std::getenv("BRAVIK_INI");
  return (path && path[0]) ? path : kDefaultSettingsPath;
}

char* Trim(char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  char* end = text + std::strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    --end;
  *end = '\0';
  return text;
}

// Reads a whole line into line; a longer line is cut and its rest skipped.
bool ReadLine(FILE* file, char* line) {
  if (!std::fgets(line, kLineSize, file)) return false;
  if (!std::strchr(line, '\n')) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  return true;
}

// Copies the value of section/key into value (kLineSize bytes); false when it is absent.
bool FindValue(const char* path, const char* section, const char* key, char* value) {
  FILE* file = std::fopen(SettingsPath(path), "r");
  if (!file) return false;
  char line[kLineSize];
  bool inSection = false;
  bool found = false;
  for (bool firstLine = true; !found && ReadLine(file, line); firstLine = false) {
    char* text = line;
    if (firstLine && std::strncmp(text, kUtf8ByteOrderMark, 3) == 0) text += 3;
    text = Trim(text);
    if (text[0] == '[') {
      char* close = std::strchr(text, ']');
      if (close) *close = '\0';
      inSection = strcasecmp(Trim(text + 1), section) == 0;
      continue;
    }
    char* equals = std::strchr(text, '=');
    if (!inSection || !equals || text[0] == ';' || text[0] == '#') continue;
    *equals = '\0';
    if (strcasecmp(Trim(text), key) != 0) continue;
    char* v = Trim(equals + 1);
    size_t length = std::strlen(v);
    if (length >= 2 && (v[0] == '"' || v[0] == '\'') && v[length - 1] == v[0]) {
      v[length - 1] = '\0';
      ++v;
    }
    std::memmove(value, v, std::strlen(v) + 1);
    found = true;
  }
  std::fclose(file);
  return found;
}

}  // namespace

void SettingsReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        int size, const char* file) {
  if (size <= 0) return;
  char value[kLineSize];
  const char* source = FindValue(file, section, key, value) ? value : defaultValue;
  std::snprintf(out, static_cast<size_t>(size), "%s", source);
}

bool SettingsLocate(const char* file, char* path, int size) {
  char full[PATH_MAX];
  if (!realpath(file, full)) return false;
  FILE* readable = std::fopen(full, "r");
  if (!readable) return false;
  std::fclose(readable);
  return std::snprintf(path, static_cast<size_t>(size), "%s", full) < size;
}

int SettingsReadInt(const char* section, const char* key, int defaultValue, const char* file) {
  char value[kLineSize];
  if (!FindValue(file, section, key, value)) return defaultValue;
  return static_cast<int>(std::strtol(value, nullptr, 10));
}

}  // namespace bravik
