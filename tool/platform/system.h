// SPDX-License-Identifier: MIT
// What the tool needs of the operating system besides the console and the loader: session
// logs created under names no other run holds, reports written whole, the folders they go
// to, the time of day in UTC, and error texts.
#pragma once

#include <cstddef>
#include <cstdio>

namespace dravinoscope {

// Creates path as a new file for writing in binary mode: never an existing file, never
// through a link in its place. Null on failure, with the error number in errno (EEXIST: the
// name is taken).
std::FILE* CreateNewFile(const char* path);

// Opens the existing file path for appending in binary mode; a symbolic link is refused
// (POSIX). Null on failure, with the error number in errno.
std::FILE* OpenForAppend(const char* path);

// Renames the open file *file from `from` to `to`, unless `to` is taken: 0, or the error
// number (the file keeps its name). *file stays open for appending; it is a new stream on
// Windows, which renames no open file (null if it could not be opened again).
int RenameOpenFile(std::FILE** file, const char* from, const char* to);

// Writes size bytes as the whole content of path: into a new file beside it, then renamed
// over path, so that path is either whole or as it was. With synced the data reaches the
// disk before the rename, which a busy disk may take seconds for; a program that must end
// at once leaves that to the system. 0, or nonzero with the system's reason written to
// reason (at most reasonSize - 1 characters and a terminator).
int WriteWholeFile(const char* path, const char* data, size_t size, bool synced, char* reason,
                   int reasonSize);

// 0 when a file can be created in folder ("": the working folder), by creating one and
// removing it again; nonzero with the system's reason in reason otherwise.
int CheckFolderWritable(const char* folder, char* reason, int reasonSize);

// The folder part of path, without its last separator ("" when path names no folder), in
// folder (size bytes, cut to fit).
void FolderOf(const char* path, char* folder, int size);

// The current time in UTC as ISO 8601, "YYYY-MM-DDTHH:MM:SSZ", in out (kTimestampSize
// bytes).
constexpr int kTimestampSize = 32;
void UtcTimestamp(char* out);

}  // namespace dravinoscope
