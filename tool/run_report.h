// SPDX-License-Identifier: MIT
// The JSON files of a run for service benches: the report of a PIN pad (--report, and one
// per PIN pad in --report-dir) with the tool and the library, the PIN pad's identity, every
// test result with its cause and code, and how the run ended; and the run's summary.json in
// --report-dir. Each file is written whole (a new file renamed over the old), so that it is
// either complete or absent.
#pragma once

#include <vector>

namespace dravinoscope {

struct CommandLine;
struct Pinpad;

// The layout of the files; raised when a field changes meaning or goes away.
constexpr int kReportSchemaVersion = 2;

// How a run ended.
enum class RunEnd {
  kPassed,            // the end sequence finished and every test passed
  kFailed,            // the end sequence ran, but a test or one of its steps did not pass
  kInterrupted,       // Ctrl-C, a termination request or the console closing
  kLeft,              // the operator left at the connection menu
  kNotConnected,      // the port given on the command line did not connect
  kInputEnded,        // standard input ended where only a choice could go on
  kLibraryNotLoaded,  // the library could not be loaded
  kLogNotCreated,     // the session log could not be created
  kNoneFound,         // the search of a rack found no PIN pad
};

// Before anything runs: 0 when the folders of --report, --report-dir and --log-dir take
// new files, else 1 after saying on standard error which folder and why.
int CheckOutputFolders(const CommandLine& options);

// Writes the PIN pad's report files with the end time, how the run ended and its exit
// code, which the PIN pad keeps: 0, or 1 when one could not be written (its console then
// says which file and why). A PIN pad tested alone also gets summary.json; a rack's is
// written by WriteRackSummary. Once only: the files of a run that already has them are not
// written again. atOnce: the program ends right after, and does not wait for the disk to
// hold them.
int WriteRunFiles(Pinpad& pinpad, RunEnd end, int exitCode, bool atOnce);

// The summary.json of a rack in --report-dir (nothing without it): the run's group, start,
// end, how it ended and its exit code, and an entry per PIN pad, each as its report files
// say. console: the rack's own, which gives the options and the library, and says which
// file could not be written and why. 0, or 1 when it could not be written.
int WriteRackSummary(Pinpad& console, const std::vector<Pinpad*>& pinpads, const char* started,
                     RunEnd end, int exitCode, bool atOnce);

}  // namespace dravinoscope
