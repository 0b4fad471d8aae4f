// SPDX-License-Identifier: MIT
// The trace file on Windows: a text stream, so that each line ends in CR LF. Who may read
// it is decided by the access rules the folder passes on to a new file.
#include "trace_file.h"

namespace bravik {

FILE* OpenTraceFile(const char* name) { return std::fopen(name, "a+t"); }

}  // namespace bravik
