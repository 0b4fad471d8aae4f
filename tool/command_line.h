// SPDX-License-Identifier: MIT
// The command line: help, version, a port to connect to without the connection menu (or a
// rack: several ports, or every port the search finds, tested at once), a test group run
// without the keyboard, its time limit and the keys it requires, and the files of the run:
// the report, the folder of reports and the folder of session logs.
#pragma once

#include <cstdio>

namespace dravinoscope {

// The main-menu option an unattended run (--run) carries out.
enum class RunChoice { kNone, kComplete, kKeys, kHardware };

// The name of a test group in the command line and the reports ("completo", ...).
const char* RunChoiceName(RunChoice choice);

// A key of the key validation table as --require-key names it: "MK-3DES-PIN-12".
constexpr int kKeyIdSize = 24;
constexpr int kMaxRequiredKeys = 64;

// A test's time limit in a run of --run when --timeout does not give one: past the PIN
// pads' own two minutes for a person to act, short of holding a rack for long.
constexpr int kRunTimeLimitS = 180;
constexpr int kMaxTimeLimitS = 86400;

// The most ports a rack names: 00 to 99.
constexpr int kMaxRackPorts = 100;

struct CommandLine {
  bool help;
  bool version;
  char port[3];                      // two digits, "" when not given or when --port names a rack
  char rackPorts[kMaxRackPorts][3];  // --port with a list or ranges: each port, two digits
  int rackPortCount;
  bool searchAll;  // --port all: the rack is every PIN pad the search finds
  RunChoice run;
  int timeLimitS;  // each test's limit; 0: none
  bool allKeysRequired;
  char requiredKeys[kMaxRequiredKeys][kKeyIdSize];
  int requiredKeyCount;
  const char* reportPath;  // null when not given
  const char* reportDir;   // null when not given
  const char* logDir;      // null: the working folder
};

// Exit code of a command line that is not understood.
constexpr int kUsageExitCode = 2;

// Reads the arguments into *options: 0, or kUsageExitCode after saying on standard error
// what is wrong, followed by the usage.
int ParseCommandLine(int argc, char** argv, CommandLine* options);

// True when --port names a rack (a list, ranges or all) rather than one port.
bool IsRack(const CommandLine& options);

// True when the key (its id as in the report) must be present for the run to pass: every
// key with "all"; a test that is no key row (key "") only with "all".
bool KeyRequired(const CommandLine& options, const char* key);

void PrintUsage(std::FILE* to);

}  // namespace dravinoscope
