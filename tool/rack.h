// SPDX-License-Identifier: MIT
// A rack in one run: the PIN pads of several ports (or every one a search finds) tested at
// once, each in a library session of its own on a thread of its own, with a log and a
// report of its own, while the console shows a row per PIN pad.
#pragma once

#include "command_line.h"

namespace dravinoscope {

// Runs the test group of --run on each PIN pad of the rack that --port names, as a run of
// one PIN pad does, but without its console: the console shows a row per PIN pad (port,
// model, serial number, test running, results so far, verdict), redrawn in place on a
// terminal and as a line per change otherwise, then the rack's end line; --report-dir gets
// summary.json for the rack. An interruption ends every PIN pad's run as interrupted (a
// second Ctrl-C at once, with every PIN pad's files and the summary written). Returns the
// exit code: 0 when every PIN pad passed, 1 when one did not (or none was found, or the
// library could not test them), kInterruptedExitCode after an interruption.
int RunRack(const CommandLine& options);

}  // namespace dravinoscope
