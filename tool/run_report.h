// SPDX-License-Identifier: MIT
// The record of a run and its JSON report for service benches (--report): the tool and the
// library, the PIN pad connected and what its identity report printed, every test result,
// and how the run ended. The results are recorded whether or not a report was asked for:
// an unattended run's exit code depends on them.
#pragma once

namespace dravinoscope {

// How a run ended.
enum class RunEnd {
  kPassed,            // the end sequence finished and every result was OK
  kFailed,            // the end sequence ran, but a result or one of its steps was not OK
  kInterrupted,       // Ctrl-C, a termination request or the console closing
  kLeft,              // the operator left at the connection menu
  kNotConnected,      // the port given on the command line did not connect
  kInputEnded,        // standard input ended where only a choice could go on
  kLibraryNotLoaded,  // the library could not be loaded
  kLogNotCreated,     // the session log could not be created
};

// Starts the record: the start time, and the report's file (null: no report is written).
void ReportBegin(const char* path);
// The library loaded: its file and the version it reports (null: unknown).
void ReportLibrary(const char* file, const char* version);
void ReportConnected(const char* port, int abecs);

// While on, every report line that PrintField prints is an identity field.
void ReportIdentity(bool on);
bool ReportingIdentity();
void RecordIdentityField(const char* name, const char* value);

// One test result: its name, the text shown for it, its code, and whether it is OK.
void RecordResult(const char* name, const char* text, int code, bool ok);
// True when every result recorded so far was OK.
bool AllResultsOk();

// Writes the report, when one was asked for, with the end time: 0, or 1 when it could not
// be written (the console then says which file and why).
int WriteReport(RunEnd end, int exitCode);

}  // namespace dravinoscope
