// SPDX-License-Identifier: MIT
// A PIN pad's session log: a file no other run writes, named from the local clock, then
// from the port and the serial number of the PIN pad it tests.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "frame.h"

namespace dravinoscope {
namespace {

// Files of the same second get "_2" to "_99".
constexpr int kLogNameAttempts = 99;
constexpr int kSerialInNameSize = 41;

// The log's path from its folder (--log-dir, else the working folder) and a stem.
void MakePath(const Pinpad& pinpad, const char* stem, char* path) {
  const char* folder = pinpad.options.logDir;
  if (folder)
    std::snprintf(path, kPathSize, "%s/%s.txt", folder, stem);
  else
    std::snprintf(path, kPathSize, "%s.txt", stem);
}

int CreateSessionLog(Pinpad& pinpad) {
  bravik::LocalTime now;
  bravik::LocalTimeNow(&now);
  char base[kLogStemSize / 2];
  std::snprintf(base, sizeof base, "Dravinoscope_%02u%02u%02u_%02u%02u%02u", now.year % 100,
                now.month, now.day, now.hour, now.minute, now.second);
  for (int attempt = 1; attempt <= kLogNameAttempts; ++attempt) {
    if (attempt == 1)
      std::snprintf(pinpad.log.stem, sizeof pinpad.log.stem, "%s", base);
    else
      std::snprintf(pinpad.log.stem, sizeof pinpad.log.stem, "%s_%d", base, attempt);
    MakePath(pinpad, pinpad.log.stem, pinpad.log.path);
    pinpad.log.file = CreateNewFile(pinpad.log.path);
    if (pinpad.log.file) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The serial number as it may stand in a file name: letters, digits, "-" and "."; any
// other character becomes "_".
void SerialForName(const char* serial, char* out) {
  int length = 0;
  for (; serial[length] != '\0' && length < kSerialInNameSize - 1; ++length) {
    const char ch = serial[length];
    const bool kept = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= 'a' && ch <= 'z') || ch == '-' || ch == '.';
    out[length] = kept ? ch : '_';
  }
  out[length] = '\0';
}

}  // namespace

int OpenSessionLog(Pinpad& pinpad) {
  LockGuard guard(pinpad.lock);
  int error = 0;
  if (pinpad.log.path[0] == '\0') {
    error = CreateSessionLog(pinpad);
  } else {
    pinpad.log.file = OpenForAppend(pinpad.log.path);
    if (!pinpad.log.file) error = errno;
  }
  // The console alone gets the text from now on.
  pinpad.log.unavailable = error != 0;
  return error;
}

int CloseSessionLog(Pinpad& pinpad) {
  LockGuard guard(pinpad.lock);
  if (!pinpad.log.file) return 0;
  const bool closed = std::fclose(pinpad.log.file) == 0;
  const int error = errno;
  pinpad.log.file = nullptr;
  return closed ? 0 : error;
}

void NameSessionLog(Pinpad& pinpad) {
  LockGuard guard(pinpad.lock);
  if (!pinpad.log.file || pinpad.port[0] == '\0') return;
  char serial[kSerialInNameSize];
  SerialForName(pinpad.identity.serialNumber, serial);
  char stem[kLogStemSize];
  // The stem made at the log's creation has some 30 characters.
  std::snprintf(stem, sizeof stem, "%.60s_porta%.2s%s%.40s", pinpad.log.stem, pinpad.port,
                serial[0] ? "_" : "", serial);
  char path[kPathSize];
  MakePath(pinpad, stem, path);
  if (RenameOpenFile(&pinpad.log.file, pinpad.log.path, path) != 0) return;
  std::memcpy(pinpad.log.stem, stem, sizeof stem);
  std::memcpy(pinpad.log.path, path, sizeof path);
}

}  // namespace dravinoscope
