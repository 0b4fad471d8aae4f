// SPDX-License-Identifier: MIT
// What the tool needs of the operating system besides the console and the loader: the
// session log's file, reports written whole, the time of day in UTC, and error texts.
#pragma once

#include <cstddef>
#include <cstdio>

namespace dravinoscope {

// Opens name for appending in binary mode, creating it when missing. A symbolic link is
// refused (POSIX). Null on failure, with the error number in errno.
std::FILE* OpenForAppend(const char* name);

// Writes size bytes as the whole content of path: into a new file beside it, then renamed
// over path, so that path is either whole or as it was. 0, or nonzero with the system's
// reason written to reason (at most reasonSize - 1 characters and a terminator).
int WriteWholeFile(const char* path, const char* data, size_t size, char* reason, int reasonSize);

// The current time in UTC as ISO 8601, "YYYY-MM-DDTHH:MM:SSZ", in out (kTimestampSize
// bytes).
constexpr int kTimestampSize = 32;
void UtcTimestamp(char* out);

}  // namespace dravinoscope
