// SPDX-License-Identifier: MIT
// One PIN pad under test, and everything the tool holds about it: its port and kind, the
// library calls made to it, where its text goes (its share of the console and its own
// session log), its identity, its results and the limit of the test under way. Every test,
// report and wait takes the PIN pad it works on; nothing about a PIN pad is program-wide,
// so that several can be tested at once, each by a thread of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bound_api.h"
#include "command_line.h"
#include "platform/lock.h"
#include "platform/system.h"
#include "results.h"
#include "run_report.h"

namespace dravinoscope {

constexpr int kDisplaySize = 32;  // two lines of 16 characters on the PIN pad
constexpr int kPathSize = 512;
constexpr int kLogStemSize = 128;
constexpr int kIdentityValueSize = 101;  // a GIX value has at most 100 characters
constexpr int kNetworkCount = 9;         // GIN indexes 01 to 09
constexpr int kTestNameSize = 320;       // five key row cells, the owner's name the longest

// Where a PIN pad's console text goes: the program's console when one PIN pad is tested;
// nowhere in a rack, whose console shows a row per PIN pad built from its record.
struct ConsoleSink {
  void (*write)(void* context, const char* bytes, int length);
  void (*flush)(void* context);
  void* context;
};

// The library calls made to one PIN pad: one member per bound entry point, named as the PP_
// function, with its arguments and result. A PIN pad with a session of its own is driven
// through the BV_ form on that session, one without through the PP_ function on the
// library's default session; either answers kMissingFunction when the loaded library lacks
// the name. Every call first shows on the PIN pad's console what is waiting to be shown, so
// that the operator reads the instructions while the tool waits.
struct PinpadLibrary {
  const BoundApi* bound;
  const ConsoleSink* console;
  BV_Session* session;  // null: the default session

#define DRAVINOSCOPE_PINPAD_CALL(name)                                                            \
  template <typename... Args>                                                                     \
  int PP_##name(Args... args) const {                                                             \
    console->flush(console->context);                                                             \
    if (session) {                                                                                \
      auto entry = reinterpret_cast<decltype(&::BV_##name)>(bound->sessionEntries[kEntry##name]); \
      return entry ? entry(session, args...) : kMissingFunction;                                  \
    }                                                                                             \
    auto entry = reinterpret_cast<decltype(&::PP_##name)>(bound->entries[kEntry##name]);          \
    return entry ? entry(args...) : kMissingFunction;                                             \
  }
  DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_PINPAD_CALL)
#undef DRAVINOSCOPE_PINPAD_CALL
};

struct Keyboard {
  bool ignored;   // an unattended run: the tests do not look for Esc
  int lookahead;  // a key EscapeWaiting looked at and left for the next read, or kNoKey
};

// The PIN pad's session log: a file of its own, created under a name no other file had.
struct SessionLog {
  std::FILE* file;
  char stem[kLogStemSize];  // Dravinoscope_YYMMDD_HHMMSS[_n][_portaNN[_SERIAL]]
  char path[kPathSize];     // the folder and the stem with ".txt"; "" before the first open
  bool unavailable;         // it could not be opened: the console alone gets the text
  bool lineOpen;            // the last line has text and no line end yet
};

struct NetworkIdentity {
  char index[3];
  char name[21];
  char applicationVersion[14];
  char proprietary[8];
  bool sam;  // network 03 reports a SAM
};

// What the PIN pad says it is, without the padding of its fields ("" when not reported).
struct PinpadIdentity {
  char maker[kIdentityValueSize];
  char model[kIdentityValueSize];
  char firmware[kIdentityValueSize];
  char specificationVersion[kIdentityValueSize];
  char applicationVersion[kIdentityValueSize];
  char serialNumber[kIdentityValueSize];
  char partNumber[kIdentityValueSize];
  NetworkIdentity networks[kNetworkCount];
  int networkCount;
};

// One test's result as recorded: the name and text shown, the cause, the code behind it
// and the retries the person was asked for.
struct TestResult {
  char name[kTestNameSize];
  char key[kKeyIdSize];  // the key of a key row ("MK-3DES-PIN-12"), "" for other tests
  char text[kResultTextSize];
  Cause cause;
  int code;
  int retries;
  bool passed;  // counts for the verdict: OK, or an absent key that is not required
};

// Fields that a second Ctrl-C's writer or a rack's console reads (the log, the port and
// kind, the identity, the record, the end) change with the lock held.
struct Pinpad {
  // session: the PIN pad's own session (a rack's), or null for the default session.
  Pinpad(const CommandLine& commandLine, const BoundApi& boundApi, ConsoleSink consoleSink,
         BV_Session* session = nullptr, bool partOfRack = false);
  Pinpad(const Pinpad&) = delete;
  Pinpad& operator=(const Pinpad&) = delete;

  const CommandLine& options;  // the run's settings, read only
  const BoundApi& bound;       // the loaded library
  const bool inRack;           // one of several tested at once: the rack writes summary.json
  ConsoleSink console;
  PinpadLibrary library;
  Keyboard keyboard;
  SessionLog log;

  char port[3];      // two digits: the port connected, or the last one tried; "" before
  int abecs;         // 1: it took the secure session and speaks ABECS 2
  int ctls;          // 1: it has a contactless reader
  int connectError;  // the open's code when the connection failed, else 0
  bool portInUse;    // the port that did not connect is open in another program or session
  PinpadIdentity identity;

  char started[kTimestampSize];     // UTC
  std::vector<const char*> groups;  // the test groups run, in order
  std::vector<TestResult> results;
  char running[kTestNameSize];  // the test under way, "" between tests
  bool timeLimited;             // the test under way ends by deadline
  uint32_t deadline;            // TickMs() value
  bool interrupted;             // the run was interrupted: tests stop, nothing more is recorded
  bool filesWritten;            // its report and summary are written: the run is over
  RunEnd end;                   // how its run ended, once filesWritten
  int exitCode;                 // its run's exit code, once filesWritten

  char centeredText[100];  // CenterText16's result
  Lock lock;               // the log and the record, against a second Ctrl-C's writer
};

// The tool's title on the PIN pad's display, also its closing message.
#define DRAVINOSCOPE_VERSION "v2.05"
constexpr char kToolVersion[] = DRAVINOSCOPE_VERSION;
constexpr char kTitleMessage[] = "  Dravinoscope       " DRAVINOSCOPE_VERSION "      ";

}  // namespace dravinoscope
