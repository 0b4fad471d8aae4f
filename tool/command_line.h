// SPDX-License-Identifier: MIT
// The command line: help, version, a port to connect to without the connection menu, a
// test group run without the keyboard, and the file of the run's report.
#pragma once

#include <cstdio>

namespace dravinoscope {

// The main-menu option an unattended run (--run) carries out.
enum class RunChoice { kNone, kComplete, kKeys, kHardware };

struct CommandLine {
  bool help;
  bool version;
  char port[3];  // two digits, "" when not given
  RunChoice run;
  const char* reportPath;  // null when not given
};

// Exit code of a command line that is not understood.
constexpr int kUsageExitCode = 2;

// Reads the arguments into *options: 0, or kUsageExitCode after saying on standard error
// what is wrong, followed by the usage.
int ParseCommandLine(int argc, char** argv, CommandLine* options);

void PrintUsage(std::FILE* to);

}  // namespace dravinoscope
