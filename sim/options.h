// SPDX-License-Identifier: MIT
// The command line of pinpad-sim: where it listens, its settings, the operator, the trace and
// the faults it injects on demand.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "transport.h"

namespace sim {

// Which responses a fault applies to: every response to a command code, or the N-th response
// frame sent since the start (notifications included, retransmissions not).
struct Selector {
  std::vector<std::string> codes;
  std::vector<int> ordinals;
  bool Matches(const std::string& commandCode, int ordinal) const;
  bool empty() const { return codes.empty() && ordinals.empty(); }
};

struct Faults {
  int nakFirst = 0;
  Selector corrupt;
  Selector overlong;
  Selector longField;  // responses whose first field is padded to 999 bytes
  int repeat = 1;
  std::string strayBytes;
  int delayMs = 0;
  std::map<std::string, int> lateMs;
  std::map<std::string, int> errStatus;  // commands answered with ERR and this status
  std::vector<std::string> never;
  std::vector<std::string> dropOn;
  double chaosRate = 0;  // random-fault mode: the chance of a fault per frame sent
  uint64_t chaosSeed = 1;
};

struct Options {
  TransportSetup transport;
  std::string readyFile;
  std::string configFile;
  std::string profile;      // empty: from the settings
  std::string contactless;  // "yes", "no" or empty
  std::string scenarioFile;
  std::string operatorMode;
  int operatorDelayMs = -1;  // -1: from the settings
  int keyIntervalMs = -1;
  int inputTimeoutS = -1;
  bool noNotify = false;
  bool preloadTables = false;
  std::string traceFile;
  std::string uiAddress;  // the page's 127.x.y.z:PORT; empty: from the settings
  Faults faults;
  std::string calcPinBlock;
  std::string calcEnb;
  std::string calcEbx;
  bool help = false;
};

// Parses argv. False with *error set on an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
std::string HelpText();

}  // namespace sim
