// SPDX-License-Identifier: MIT
// A rack: a thread per PIN pad runs the test group on it through its own session, as a run
// of one PIN pad does; the program's thread draws their rows from their records.
#include "rack.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "discovery.h"
#include "frame.h"
#include "platform/console.h"
#include "platform/thread.h"
#include "runner.h"

namespace dravinoscope {
namespace {

// How often the rows are looked at, and redrawn when one changed.
constexpr int kRowRefreshMs = 250;
constexpr int kRowSize = 96;
constexpr int kRowColumns = 79;

// What a row says of a PIN pad whose run has ended, in the order of RunEnd.
const char* const kVerdicts[] = {"PASSOU", "FALHOU", "INTERROMPIDO", "FALHOU", "SEM CONEXAO",
                                 "FALHOU", "FALHOU", "SEM LOG",      "FALHOU"};
static_assert(sizeof kVerdicts / sizeof kVerdicts[0] == static_cast<size_t>(RunEnd::kNoneFound) + 1,
              "a verdict for every end");
const char kPortInUseVerdict[] = "PORTA EM USO";

struct RackPinpad {
  char port[3];
  std::unique_ptr<Pinpad> pinpad;
  Thread thread;
  char row[kRowSize];       // its row as it stands
  char key[kRowSize];       // what of it a line is printed for: its test and verdict
  char shownRow[kRowSize];  // as last shown
  char shownKey[kRowSize];
};

struct Rack {
  explicit Rack(const CommandLine& commandLine)
      : options(commandLine), bound{}, console(commandLine, bound, ProgramConsole()) {}

  const CommandLine& options;
  BoundApi bound;
  Pinpad console;  // the rack's own lines; no log
  std::vector<std::unique_ptr<RackPinpad>> members;
  std::vector<Pinpad*> pinpads;  // the members' PIN pads, for the summary
  char started[kTimestampSize];
  Lock lock;  // the members and the summary, against a second Ctrl-C's writer
  bool summaryWritten = false;
};

// Once the threads have ended.
void FreeSessions(Rack& rack) {
  for (auto& member : rack.members) {
    member->thread.Join();
    if (!member->pinpad || !member->pinpad->library.session) continue;
    rack.bound.freeSession(member->pinpad->library.session);
    member->pinpad->library.session = nullptr;
  }
}

void TestRackPinpad(void* context) {
  RackPinpad& member = *static_cast<RackPinpad*>(context);
  Pinpad& pinpad = *member.pinpad;
  IgnoreKeyboard(pinpad);
  if (OpenSessionLog(pinpad) != 0) {
    FinishRun(pinpad, 1, RunEnd::kLogNotCreated);
    return;
  }
  PrintProgramBanner(pinpad);
  if (!ConnectToPort(pinpad, member.port)) {
    FinishRun(pinpad, 1, RunEnd::kNotConnected);
    return;
  }
  RunUnattended(pinpad);
}

// The member's row and key as its record stands: true once its run has ended.
bool DescribeRow(RackPinpad& member) {
  Pinpad& pinpad = *member.pinpad;
  LockGuard guard(pinpad.lock);
  int passed = 0;
  for (const TestResult& result : pinpad.results) passed += result.passed ? 1 : 0;
  const int failed = static_cast<int>(pinpad.results.size()) - passed;
  const char* verdict = "testando";
  if (pinpad.filesWritten)
    verdict = pinpad.end == RunEnd::kNotConnected && pinpad.portInUse
                  ? kPortInUseVerdict
                  : kVerdicts[static_cast<int>(pinpad.end)];
  else if (pinpad.port[0] == '\0')
    verdict = "conectando";
  std::snprintf(member.row, kRowSize, "%-5s %-14.14s %-14.14s %-17.17s %3d %6d %s", member.port,
                pinpad.identity.model, pinpad.identity.serialNumber, pinpad.running, passed, failed,
                verdict);
  std::snprintf(member.key, kRowSize, "%.17s|%.14s|%s", pinpad.running,
                pinpad.identity.serialNumber, verdict);
  return pinpad.filesWritten;
}

// Rows: in place, all of them redrawn when one changed; otherwise a line for each row whose
// test or verdict changed. True when every PIN pad's run has ended.
bool ShowRows(Rack& rack, bool inPlace, bool first) {
  bool allEnded = true, changed = first;
  for (const auto& member : rack.members) {
    allEnded = DescribeRow(*member) && allEnded;
    changed = changed || std::strcmp(member->row, member->shownRow) != 0;
  }
  if (inPlace && !changed) return allEnded;
  if (inPlace && !first) ConsoleCursorUp(static_cast<int>(rack.members.size()));
  for (const auto& member : rack.members) {
    if (inPlace || std::strcmp(member->key, member->shownKey) != 0)
      EchoFormat(rack.console, false, "%-*s\n", kRowColumns, member->row);
    std::memcpy(member->shownRow, member->row, sizeof member->shownRow);
    std::memcpy(member->shownKey, member->key, sizeof member->shownKey);
  }
  return allEnded;
}

// The sessions of the rack's PIN pads, and their records: false after saying why when a
// session could not be made (the others are freed again).
bool PrepareMembers(Rack& rack) {
  for (auto& member : rack.members) {
    BV_Session* session = nullptr;
    if (HasSessions(rack.bound)) {
      const int created = rack.bound.createSession(&session, nullptr);
      if (created != PP_OK) {
        EchoFormat(rack.console, false, "\nErro: %d ao criar a sessao da porta %s\n", created,
                   member->port);
        FreeSessions(rack);
        LockGuard guard(rack.lock);
        rack.pinpads.clear();  // none was tested
        return false;
      }
    }
    LockGuard guard(rack.lock);
    member->pinpad.reset(new Pinpad(rack.options, rack.bound, SilentConsole(), session, true));
    rack.pinpads.push_back(member->pinpad.get());
  }
  return true;
}

// A thread per PIN pad; one that cannot be started fails its PIN pad's run at once.
void StartMembers(Rack& rack) {
  for (auto& member : rack.members) {
    if (member->thread.Start(TestRackPinpad, member.get())) continue;
    EchoFormat(*member->pinpad, true, "\nErro ao iniciar o teste da porta %s\n", member->port);
    FinishRun(*member->pinpad, 1, RunEnd::kFailed);
  }
}

// The summary, once: by the program's thread at the end, or by a second Ctrl-C's writer.
int WriteSummaryOnce(Rack& rack, RunEnd end, int exitCode, bool atOnce) {
  LockGuard guard(rack.lock);
  if (rack.summaryWritten) return 0;
  rack.summaryWritten = true;
  return WriteRackSummary(rack.console, rack.pinpads, rack.started, end, exitCode, atOnce);
}

// A rack that ends before its PIN pads are tested: its summary, its exit code.
int EndEarly(Rack& rack, RunEnd end, int exitCode) {
  if (WriteSummaryOnce(rack, end, exitCode, false) != 0 && exitCode == 0) return 1;
  return exitCode;
}

// What a second Ctrl-C does: every PIN pad's log and report, then the summary.
void EndRackAtOnce(void* context) {
  Rack& rack = *static_cast<Rack*>(context);
  {
    LockGuard guard(rack.lock);
    for (Pinpad* pinpad : rack.pinpads) EndAtOnce(pinpad);
  }
  WriteSummaryOnce(rack, RunEnd::kInterrupted, kInterruptedExitCode, true);
}

// The ports of the rack: the command line's, or those the search found.
bool ChoosePorts(Rack& rack) {
  if (!rack.options.searchAll) {
    for (int i = 0; i < rack.options.rackPortCount; ++i) {
      rack.members.emplace_back(new RackPinpad{});
      std::memcpy(rack.members.back()->port, rack.options.rackPorts[i], 3);
    }
    return true;
  }
  EchoText(rack.console, "\nProcurando porta serial...\n\n", false);
  SearchResult search;
  if (!SearchPinpads(rack.console, &search)) return false;
  for (int i = 0; i < search.foundCount; ++i) {
    rack.members.emplace_back(new RackPinpad{});
    std::memcpy(rack.members.back()->port, search.found[i].port, 3);
  }
  return true;
}

}  // namespace

int RunRack(const CommandLine& options) {
  // Never freed: a second Ctrl-C's writer may read it until the process ends.
  static Rack* const kept = new Rack(options);
  Rack& rack = *kept;
  UtcTimestamp(rack.started);
  KeepNoLog(rack.console);
  IgnoreKeyboard(rack.console);
  ConsoleOnSecondInterrupt(EndRackAtOnce, &rack);
  PrintProgramBanner(rack.console);
  if (BindLibrary(&rack.bound) != 0) {
    EchoText(rack.console, "\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n", false);
    EchoFormat(rack.console, false, "%s: %s\n", rack.bound.name, rack.bound.reason);
    return EndEarly(rack, RunEnd::kLibraryNotLoaded, 1);
  }
  if (!ChoosePorts(rack)) {
    EchoText(rack.console, "\n *** Finalizado por interrupcao! ***\n\n", false);
    return EndEarly(rack, RunEnd::kInterrupted, kInterruptedExitCode);
  }
  if (rack.members.empty()) return EndEarly(rack, RunEnd::kNoneFound, 1);
  if (rack.members.size() > 1 && !HasSessions(rack.bound)) {
    EchoFormat(rack.console, false,
               "\n*** A biblioteca %s nao tem sessoes (BV_Create): teste uma porta por vez ***\n\n",
               LibraryFile(rack.bound));
    return EndEarly(rack, RunEnd::kFailed, 1);
  }
  if (!PrepareMembers(rack)) return EndEarly(rack, RunEnd::kFailed, 1);
  StartMembers(rack);
  const bool inPlace = ConsoleRedrawsInPlace();
  EchoFormat(rack.console, false, "\n%-5s %-14s %-14s %-17s %3s %6s %s\n", "Porta", "Modelo",
             "Serie", "Teste em curso", "OK", "Falhas", "Veredito");
  for (bool first = true; !ShowRows(rack, inPlace, first); first = false) SleepMs(kRowRefreshMs);
  FreeSessions(rack);
  int failed = 0;
  for (Pinpad* pinpad : rack.pinpads) failed += pinpad->exitCode != 0 ? 1 : 0;
  const bool interrupted = ConsoleInterrupted();
  int exitCode = interrupted ? kInterruptedExitCode : failed > 0 ? 1 : 0;
  if (interrupted)
    EchoText(rack.console, "\n *** Finalizado por interrupcao! ***\n\n", false);
  else if (failed > 0)
    EchoFormat(rack.console, false, "\n *** Finalizado com falha em %d de %d PIN-pads ***\n\n",
               failed, static_cast<int>(rack.members.size()));
  else
    EchoText(rack.console, "\n *** Finalizado com sucesso! ***\n\n", false);
  const RunEnd end = interrupted  ? RunEnd::kInterrupted
                     : failed > 0 ? RunEnd::kFailed
                                  : RunEnd::kPassed;
  if (WriteSummaryOnce(rack, end, exitCode, false) != 0 && exitCode == 0) exitCode = 1;
  return exitCode;
}

}  // namespace dravinoscope
