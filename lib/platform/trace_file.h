// SPDX-License-Identifier: MIT
// The trace log's file, one back end per platform. The trace holds the exchange in the
// clear, track data and PANs included, so on POSIX only its owner may read it.
#pragma once

#include <cstdio>

namespace bravik {

// Opens the file for appending text (Windows writes its CR LF line ends), creating it when
// it is missing: on POSIX with mode 0600, which no umask can widen; a file that already
// exists keeps its mode. Returns the stream, which the caller closes with fclose, or null
// when the file cannot be opened.
FILE* OpenTraceFile(const char* name);

}  // namespace bravik
