// SPDX-License-Identifier: MIT
// Soak run: many commands of every family through the public interface against pinpad-sim in
// its random-fault mode, over a pseudo-terminal and over TCP, in plain and secure sessions.
// Every result must be the simulator's right answer or an honest error; the process's open
// descriptors must not grow, and its anonymous memory, read at several points, must neither
// go on growing nor pass a slack. Exit code 0 only when all of that held.
#include <dirent.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bravik.h"
#include "demo_keys.h"
#include "process.h"

namespace {

using bravik_test::ChildProcess;

// ---- what is run ----------------------------------------------------------------------------

enum Family { kClassic, kStartPoll, kGeneric, kSecure, kTcp, kSession, kFamilyCount };
const char* const kFamilyNames[kFamilyCount] = {"classic", "start/poll", "generic",
                                                "secure",  "tcp",        "session"};

// Every output of a step lands in one buffer, filled with kUntouched before the step, so that a
// step's whole effect on its outputs is one comparison.
constexpr int kOutputSize = 2100;
constexpr unsigned char kUntouched = 0xA5;
struct Output {
  unsigned char bytes[kOutputSize];
};

// A poll answer that never ends is a hang, not an honest error: give up after this long.
constexpr int kPollGiveUpMs = 30000;
constexpr int kStuck = -1;

struct Step {
  Family family;  // for steps run in a plain pty session; secure and TCP sessions count apart
  const char* name;
  int (*run)(Output* out);
};

const char kDisplayText[] = " BRAVIK SOAK     TESTE DE CARGA ";
const char kCloseText[] = "  BRAVIK SOAK      ATE LOGO     ";
const char kTableVersion[] = "0000000100";  // pinpad-sim's default table version
const char kPinInput[] =
    "1"
    "12"
    "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5"
    "19"
    "1111111111111111111"
    "1"
    "04"
    "12"
    "DIGITE A SENHA: (1234)          ";
const char kPinBlockRequest[] = "1:12:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:1234";

void SleepMs(long ms) {
  timespec pause = {ms / 1000, (ms % 1000) * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Polls until the command ends; kStuck after kPollGiveUpMs.
template <typename Poll>
int PollUntilDone(Poll poll) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollGiveUpMs);
  for (;;) {
    int result = poll();
    if (result != PP_PROCESSING && result != PP_NOTIFY) return result;
    if (std::chrono::steady_clock::now() > giveUp) return kStuck;
    SleepMs(1);
  }
}

char* Text(Output* out, int offset = 0) { return reinterpret_cast<char*>(out->bytes + offset); }

// Writes a header such as an identifier and a length before a value, without a terminator.
void PutHeader(Output* out, int offset, const char* format, int a, int b = 0) {
  char header[16];
  int length = std::snprintf(header, sizeof header, format, a, b);
  std::memcpy(out->bytes + offset, header, length);
}

int RunDisplay(Output*) { return PP_Display(kDisplayText); }
int RunGetInfoGeneral(Output* out) { return PP_GetInfo("00", Text(out)); }
int RunGetInfoNetwork(Output* out) { return PP_GetInfo("03", Text(out)); }
int RunGetInfoAbsent(Output* out) { return PP_GetInfo("50", Text(out)); }  // status 11
int RunTimeStamp(Output* out) { return PP_GetTimeStamp("00", Text(out)); }
int RunEncrypt(Output* out) {
  return PP_EncryptBuffer("1125A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A53030303030303030", Text(out));
}
int RunEncryptEmptySlot(Output* out) {  // status 42
  return PP_EncryptBuffer("1505A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A53030303030303030", Text(out));
}
int RunDukpt(Output* out) { return PP_GetDUKPT("312", Text(out)); }
int RunPropGix(Output* out) { return PP_SendPropCmd("GIX", "", Text(out)); }

int RunKey(Output*) {
  int result = PP_StartGetKey();
  return result != PP_OK ? result : PollUntilDone([] { return PP_GetKey(); });
}
int RunPin(Output* out) {
  int result = PP_StartGetPIN(kPinInput);
  char message[32];
  return result != PP_OK ? result
                         : PollUntilDone([&] { return PP_GetPIN(Text(out), message); });
}
int RunCheckEvent(Output* out) {  // the magnetic reader only: the operator swipes
  int result = PP_StartCheckEvent("010");
  return result != PP_OK ? result : PollUntilDone([&] { return PP_CheckEvent(Text(out)); });
}
int RunGetCard(Output* out) {  // contactless on offer: the operator taps
  char input[48];
  std::snprintf(input, sizeof input, "0099000000001000261212120000%s001", kTableVersion);
  int result = PP_StartGetCard(input);
  char message[32];
  return result != PP_OK ? result
                         : PollUntilDone([&] { return PP_GetCard(Text(out), message); });
}
int RunRemoveCard(Output*) {  // no card in: answered at once
  int result = PP_StartRemoveCard("   RETIRE O         CARTAO      ");
  char message[32];
  return result != PP_OK ? result : PollUntilDone([&] { return PP_RemoveCard(message); });
}
int RunGenericGen(Output* out) {
  int result = PP_StartGenericCmd("01012SOAK-GENERIC");
  char message[32];
  return result != PP_OK ? result
                         : PollUntilDone([&] { return PP_GenericCmd(Text(out), message); });
}

// GIX limited to two identifiers, read back by identifier.
int RunGixListed(Output* out) {
  static const unsigned char kWanted[] = {0x80, 0x01, 0x80, 0x05};
  int result = PP_AbecsStartCmd("GIX");
  if (result == PP_OK) result = PP_AbecsSetParam(0x0001, sizeof kWanted, kWanted);
  if (result == PP_OK) result = PP_AbecsExecNBlk();
  int offset = 0;
  for (int id : {0x8001, 0x8005}) {
    int length = 0;
    if (result == PP_OK) result = PP_AbecsGetResp(id, 200, &length, out->bytes + offset + 4);
    if (result == PP_OK) PutHeader(out, offset, "%04d", length);
    offset += 4 + 200;
  }
  return result;
}

// GIX of everything, read back by position.
int RunGixAll(Output* out) {
  int result = PP_AbecsStartCmd("GIX");
  if (result == PP_OK) result = PP_AbecsExecNBlk();
  int offset = 0;
  for (int position = 0; result == PP_OK && position < 6; ++position) {
    int identifier = 0, length = 0;
    result = PP_AbecsLookResp(position, 200, &identifier, &length, out->bytes + offset + 8);
    if (result == PP_OK) PutHeader(out, offset, "%04X%04d", identifier, length);
    offset += 8 + 200;
  }
  return result;
}

// A menu through the non-blocking generic calls; the operator picks the number in the title.
int RunMenu(Output* out) {
  static const char kTitle[] = "Escolha a Opcao: 02";
  static const char* const kOptions[] = {"CREDITO", "DEBITO", "VOUCHER"};
  int result = PP_AbecsStartCmd("MNU");
  if (result == PP_OK) result = PP_AbecsSetParam(0x001B, sizeof kTitle - 1, kTitle);
  for (const char* option : kOptions)
    if (result == PP_OK)
      result = PP_AbecsSetParam(0x0020, static_cast<unsigned>(std::strlen(option)), option);
  if (result == PP_OK) result = PP_AbecsStartExec();
  char message[32];
  if (result == PP_OK) result = PollUntilDone([&] { return PP_AbecsFinishExec(message); });
  int length = 0;
  if (result == PP_OK) result = PP_AbecsGetResp(0x804D, 16, &length, out->bytes + 4);
  if (result == PP_OK) PutHeader(out, 0, "%04d", length);
  return result;
}

const Step kSteps[] = {
    {kClassic, "PP_Display", RunDisplay},
    {kClassic, "PP_GetInfo 00", RunGetInfoGeneral},
    {kClassic, "PP_GetInfo 03", RunGetInfoNetwork},
    {kClassic, "PP_GetInfo 50 (no network)", RunGetInfoAbsent},
    {kClassic, "PP_GetTimeStamp", RunTimeStamp},
    {kClassic, "PP_EncryptBuffer", RunEncrypt},
    {kClassic, "PP_EncryptBuffer (empty slot)", RunEncryptEmptySlot},
    {kClassic, "PP_GetDUKPT", RunDukpt},
    {kClassic, "PP_SendPropCmd GIX", RunPropGix},
    {kStartPoll, "PP_StartGetKey/PP_GetKey", RunKey},
    {kStartPoll, "PP_StartGetPIN/PP_GetPIN", RunPin},
    {kStartPoll, "PP_StartCheckEvent/PP_CheckEvent", RunCheckEvent},
    {kStartPoll, "PP_StartGetCard/PP_GetCard", RunGetCard},
    {kStartPoll, "PP_StartRemoveCard/PP_RemoveCard", RunRemoveCard},
    {kStartPoll, "PP_StartGenericCmd/PP_GenericCmd", RunGenericGen},
    {kGeneric, "GIX by identifier", RunGixListed},
    {kGeneric, "GIX by position", RunGixAll},
    {kGeneric, "MNU start/finish", RunMenu},
};
constexpr int kStepCount = sizeof kSteps / sizeof kSteps[0];

// The simulator's answer to each step, from a run without faults.
struct Expected {
  int result;
  Output output;
};
Expected expected[kStepCount];

// ---- what is counted ------------------------------------------------------------------------

// Honest errors: the exchange failed and the library says so.
const int kHonestCodes[] = {PP_ERR_COMM, PP_ERR_RESPONSE, PP_ERR_TIMEOUT};
constexpr int kHonestCount = sizeof kHonestCodes / sizeof kHonestCodes[0];

enum Verdict {
  kRight,          // the simulator's right answer
  kHonest,         // 31, 33 or 34 with the outputs untouched
  kFalseSuccess,   // PP_OK where the simulator answers an error
  kWrongData,      // the right code with other output, or an error that wrote output
  kUnexpected,     // any other code
  kHung,           // a poll that never ended
  kVerdictCount
};
const char* const kVerdictNames[kVerdictCount] = {"right",      "honest",     "FALSE-SUCCESS",
                                                  "WRONG-DATA", "UNEXPECTED", "HUNG"};

struct Tally {
  long verdicts[kFamilyCount][kVerdictCount] = {};
  long honest[kFamilyCount][kHonestCount] = {};
  long commands = 0;
  long aborts = 0, abortFailures = 0;
  int firstFailures = 0;  // failures printed as they happen, up to a few
};
Tally tally;

int HonestIndex(int code) {
  for (int i = 0; i < kHonestCount; ++i)
    if (kHonestCodes[i] == code) return i;
  return -1;
}

bool Untouched(const Output& out) {
  for (unsigned char byte : out.bytes)
    if (byte != kUntouched) return false;
  return true;
}

Verdict Judge(int result, const Output& out, const Expected& right) {
  if (result == kStuck) return kHung;
  if (result == right.result)
    return std::memcmp(out.bytes, right.output.bytes, kOutputSize) == 0 ? kRight : kWrongData;
  if (HonestIndex(result) >= 0) return Untouched(out) ? kHonest : kWrongData;
  if (result == PP_OK) return kFalseSuccess;
  return kUnexpected;
}

// With --leak BYTES the soak itself leaks that much per command, to show that the growth
// check catches a leak. The blocks stay chained, written to, so that nothing elides them.
long leakPerCommand = 0;
struct LeakedBlock {
  LeakedBlock* next;
};
LeakedBlock* leakedBlocks = nullptr;

void LeakAsAsked() {
  if (leakPerCommand < static_cast<long>(sizeof(LeakedBlock))) return;
  auto* block = static_cast<LeakedBlock*>(std::malloc(static_cast<size_t>(leakPerCommand)));
  if (!block) return;
  std::memset(block, 0x5A, static_cast<size_t>(leakPerCommand));
  block->next = leakedBlocks;
  leakedBlocks = block;
}

void Record(Family family, const char* name, int result, Verdict verdict) {
  LeakAsAsked();
  ++tally.commands;
  ++tally.verdicts[family][verdict];
  if (verdict == kHonest) ++tally.honest[family][HonestIndex(result)];
  if (verdict != kRight && verdict != kHonest && tally.firstFailures++ < 20)
    std::fprintf(stderr, "soak: command %ld, %s (%s): %s, result %d\n", tally.commands, name,
                 kFamilyNames[family], kVerdictNames[verdict], result);
}

// After an honest error the line may still carry the late answer of the failed exchange: the
// host ends whatever runs with CAN/EOT before its next command, as a host should.
void Recover() {
  ++tally.aborts;
  if (PP_Abort() != PP_OK) ++tally.abortFailures;
}

// ---- sessions ---------------------------------------------------------------------------------

enum class SessionKind { kPlainPty, kSecurePty, kTcp };

// The TCP transport clears the line before each command by waiting for 100 ms of quiet, so a
// TCP command takes fifty times as long as one over the pty: a TCP session comes every eighth
// round of pty sessions.
constexpr long kTcpEveryRounds = 8;

Family FamilyIn(SessionKind kind, Family own) {
  return kind == SessionKind::kSecurePty ? kSecure : kind == SessionKind::kTcp ? kTcp : own;
}

// *plain is set when a secure open succeeded without a session key: wrong, the simulator
// always sends one.
int Open(SessionKind kind, bool* plain) {
  *plain = false;
  if (kind == SessionKind::kTcp) return PP_Open("00");
  if (kind == SessionKind::kPlainPty) return PP_Open("07");
  char secure = '?';
  int result = PP_OpenSec("07", kDemoPublicKey, kDemoPrivateExponent, &secure);
  *plain = result == PP_OK && secure != '1';
  return result;
}

Verdict JudgeSessionCall(int result, bool plain) {
  if (plain) return kWrongData;
  if (result == PP_OK) return kRight;
  return HonestIndex(result) >= 0 ? kHonest : kUnexpected;
}

// Opens (up to three tries), runs every step, closes. Stops early once `limit` commands ran.
void RunSession(SessionKind kind, long limit) {
  const char* openName = kind == SessionKind::kSecurePty ? "PP_OpenSec" : "PP_Open";
  bool open = false;
  for (int attempt = 0; attempt < 3 && !open && tally.commands < limit; ++attempt) {
    bool plain;
    int result = Open(kind, &plain);
    Record(kSession, openName, result, JudgeSessionCall(result, plain));
    open = result == PP_OK;
  }
  if (!open) return;
  for (int i = 0; i < kStepCount && tally.commands < limit; ++i) {
    Output out;
    std::memset(out.bytes, kUntouched, sizeof out.bytes);
    int result = kSteps[i].run(&out);
    Family family = FamilyIn(kind, kSteps[i].family);
    Verdict verdict = Judge(result, out, expected[i]);
    Record(family, kSteps[i].name, result, verdict);
    if (verdict != kRight) Recover();
  }
  int result = PP_Close(kCloseText);
  Record(kSession, "PP_Close", result, JudgeSessionCall(result, false));
}

// ---- the process's own figures ------------------------------------------------------------------

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t keyLength = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, keyLength, key) == 0 && line[keyLength] == ':')
      return std::strtol(line.c_str() + keyLength + 1, nullptr, 10);
  return -1;
}

int OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return -1;
  int count = 0;
  while (dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  closedir(folder);
  return count - 1;  // the listing's own descriptor
}

// Anonymous memory by mapping, from /proc/self/smaps: "[heap]", "[stack]", a file's own
// written pages, and "after FILE" for the nameless mapping that follows a file, which holds
// its zero-initialised data (the library's static buffers, for one). Read into fixed
// storage: a reading must not itself make the heap grow.
constexpr int kMappingNameSize = 160;
constexpr int kMaxMappings = 96;
struct MappingUse {
  char name[kMappingNameSize];
  long anonKb;
};
struct MappingTable {
  MappingUse entries[kMaxMappings];
  int count;
};

void AddMappingUse(MappingTable* table, const char* name, long kb) {
  for (int i = 0; i < table->count; ++i) {
    if (std::strcmp(table->entries[i].name, name) == 0) {
      table->entries[i].anonKb += kb;
      return;
    }
  }
  if (table->count == kMaxMappings) return;
  MappingUse& use = table->entries[table->count++];
  std::snprintf(use.name, sizeof use.name, "%s", name);
  use.anonKb = kb;
}

long AnonKbIn(const MappingTable& table, const char* name) {
  for (int i = 0; i < table.count; ++i)
    if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].anonKb;
  return 0;
}

void ReadMappings(MappingTable* table) {
  table->count = 0;
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return;
  static char line[512], mapping[kMappingNameSize], lastFile[kMappingNameSize];
  mapping[0] = lastFile[0] = '\0';
  while (std::fgets(line, sizeof line, smaps)) {
    long kb;
    if (std::sscanf(line, "Anonymous: %ld kB", &kb) == 1) {
      AddMappingUse(table, mapping, kb);
      continue;
    }
    // A mapping's header, "start-end perms offset device inode [path]"; the other lines
    // are "Key: value".
    char first[64];
    if (std::sscanf(line, "%63s", first) != 1 || first[std::strlen(first) - 1] == ':') continue;
    char path[kMappingNameSize] = "";
    std::sscanf(line, "%*s %*s %*s %*s %*s %159s", path);
    if (path[0] == '\0') {
      std::snprintf(mapping, sizeof mapping, "after %s", lastFile);
    } else {
      std::snprintf(mapping, sizeof mapping, "%s", path);
      if (path[0] != '[') std::snprintf(lastFile, sizeof lastFile, "%s", path);
    }
  }
  std::fclose(smaps);
}

struct Snapshot {
  long commands, rssKb, anonKb;
  int descriptors;
};

Snapshot Take() { return {tally.commands, StatusKb("VmRSS"), StatusKb("RssAnon"), OpenDescriptors()}; }

// The growth check. A page touched late (a static buffer first filled to its end by an
// overlong frame, a deeper stack, the allocator's own bookkeeping) raises the anonymous
// memory once; a leak raises it again and again. The readings are taken after a warm-up, at
// every tenth of the rest of the run; the process grew when its anonymous memory passed the
// slack, or rose in most of the intervals of the run's second half.
constexpr long kWarmUpCommands = 1000;
constexpr int kIntervals = 10;
constexpr long kAnonSlackKb = 64;

struct GrowthVerdict {
  bool grew;
  std::string why;
};

GrowthVerdict JudgeGrowth(const std::vector<Snapshot>& readings) {
  const Snapshot& first = readings.front();
  const Snapshot& last = readings.back();
  if (last.descriptors > first.descriptors) return {true, "open descriptors grew"};
  if (last.anonKb - first.anonKb > kAnonSlackKb)
    return {true, "anonymous memory grew by more than " + std::to_string(kAnonSlackKb) + " kB"};
  const size_t intervals = readings.size() - 1;
  int rises = 0;
  for (size_t i = intervals - intervals / 2 + 1; i < readings.size(); ++i)
    rises += readings[i].anonKb > readings[i - 1].anonKb;
  if (intervals >= 4 && rises > static_cast<int>(intervals / 4))
    return {true, "anonymous memory rose in " + std::to_string(rises) + " of the last " +
                      std::to_string(intervals / 2) + " intervals"};
  return {false, ""};
}

void PrintReadings(const std::vector<Snapshot>& readings, const MappingTable& first,
                   const MappingTable& last) {
  std::printf("RssAnon kB at commands:");
  for (const Snapshot& reading : readings)
    std::printf(" %ld@%ld", reading.anonKb, reading.commands);
  std::printf("\nVmRSS %ld -> %ld kB, open descriptors %d -> %d\n", readings.front().rssKb,
              readings.back().rssKb, readings.front().descriptors, readings.back().descriptors);
  for (int i = 0; i < last.count; ++i) {
    const long was = AnonKbIn(first, last.entries[i].name);
    if (last.entries[i].anonKb != was)
      std::printf("  anonymous %ld -> %ld kB in %s\n", was, last.entries[i].anonKb,
                  last.entries[i].name);
  }
}

// ---- set-up -----------------------------------------------------------------------------------

struct Settings {
  long commands = 100000;
  double rate = 0.003;
  unsigned long long seed = 1;
  bool keep = false;
};

bool ParseArguments(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--commands" && hasValue)
      settings->commands = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--rate" && hasValue)
      settings->rate = std::strtod(argv[++i], nullptr);
    else if (arg == "--seed" && hasValue)
      settings->seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--leak" && hasValue)
      leakPerCommand = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--keep")
      settings->keep = true;
    else
      return false;
  }
  return settings->commands > 0 && settings->rate >= 0 && settings->rate <= 1;
}

const char kUsage[] =
    "Usage: soak [--commands N] [--rate R] [--seed S] [--keep] [--leak BYTES]\n"
    "Runs N commands (default 100000) of every family against pinpad-sim --chaos R (default\n"
    "0.003) --seed S (default 1; the TCP simulator uses S + 1), over a pty and TCP, in plain and\n"
    "secure sessions. --keep leaves the simulators' traces in their folder. --leak makes the\n"
    "soak itself leak BYTES per command, which the growth check must catch.\n";

// A simulator in its own folder with a quick operator; waits until it listens.
class Simulator {
 public:
  Simulator(const std::string& folder, const std::string& name, std::vector<std::string> extra)
      : ready_(folder + "/" + name + ".ready"), trace_(folder + "/" + name + ".trace") {
    std::vector<std::string> command = {PINPAD_SIM,          "--ready-file", ready_,
                                        "--trace",           trace_,         "--operator-delay",
                                        "1",                 "--key-interval", "1",
                                        "--preload-tables"};  // card reads with its version
    command.insert(command.end(), extra.begin(), extra.end());
    process_ = std::make_unique<ChildProcess>(command);
    for (int i = 0; i < 500 && address_.empty(); ++i) {
      std::ifstream(ready_) >> address_;
      if (address_.empty()) SleepMs(20);
    }
  }
  ~Simulator() { process_->Terminate(); }
  const std::string& address() const { return address_; }
  const std::string& trace() const { return trace_; }

 private:
  std::string ready_, trace_, address_;
  std::unique_ptr<ChildProcess> process_;
};

bool WriteSettings(const std::string& path, const std::string& ptyLink,
                   const std::string& tcpAddress) {
  std::ofstream out(path);
  out << "[Ports]\nCOM7=" << ptyLink << "\n[COM_ETH]\nIP=" << tcpAddress << "\n";
  return static_cast<bool>(out);
}

// The faults each simulator logged, by the words of its "chaos:" lines; returns their number.
long PrintFaults(const std::string& trace, const char* label) {
  static const char* const kKinds[] = {"good frame answered with NAK", "ACK and command held",
                                       "payload byte",                 "pieces",
                                       "ms of silence",                "stray "};
  static const char* const kShort[] = {"NAK", "late ACK", "corrupt", "split", "gap", "stray"};
  long counts[6] = {}, total = 0;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(" chaos: ");
    if (at == std::string::npos) continue;
    for (int k = 0; k < 6; ++k)
      if (line.find(kKinds[k], at) != std::string::npos) {
        ++counts[k];
        ++total;
        break;
      }
  }
  std::printf("faults drawn by the %s simulator:", label);
  for (int k = 0; k < 6; ++k) std::printf(" %s %ld", kShort[k], counts[k]);
  std::printf("\n");
  return total;
}

// The known answers of the simulator's documented configuration that the expected outputs
// must show, so that a reference run against a misconfigured simulator is not taken as right.
int StepIndex(const char* name) {
  for (int i = 0; i < kStepCount; ++i)
    if (std::strcmp(kSteps[i].name, name) == 0) return i;
  return -1;
}

bool CheckReference() {
  auto text = [](int step, int offset, int length) {
    return std::string(reinterpret_cast<const char*>(expected[step].output.bytes) + offset,
                       length);
  };
  std::string pinBlock;
  ChildProcess calc({PINPAD_SIM, "--calc-pinblock", kPinBlockRequest});
  calc.Wait(&pinBlock, 10000);
  struct Known {
    const char* step;
    int result;
    int offset;
    std::string value;
  } known[] = {
      {"PP_GetInfo 00", PP_OK, 0, "BRAVIK SIMULADOR    "},
      {"PP_GetInfo 03", PP_OK, 0, "REDE SIMULADA 03    "},
      {"PP_GetInfo 50 (no network)", PP_ERR_INVPARM, 0, ""},
      {"PP_GetTimeStamp", PP_OK, 0, kTableVersion},
      {"PP_EncryptBuffer (empty slot)", 42, 0, ""},
      {"PP_GetDUKPT", PP_OK, 0, "FFFF0222000012E00001"},
      {"PP_StartGetPIN/PP_GetPIN", PP_OK, 0, pinBlock.substr(0, 16)},
      {"MNU start/finish", PP_OK, 0, "000202"},
  };
  bool good = true;
  for (int i = 0; i < kStepCount; ++i)
    if (expected[i].result != PP_OK && expected[i].result != PP_ERR_INVPARM &&
        expected[i].result != 42) {
      std::fprintf(stderr, "soak: reference %s answered %d\n", kSteps[i].name, expected[i].result);
      good = false;
    }
  for (const Known& k : known) {
    int i = StepIndex(k.step);
    if (i < 0 || expected[i].result != k.result ||
        text(i, k.offset, static_cast<int>(k.value.size())) != k.value) {
      std::fprintf(stderr, "soak: reference %s: %d, expected %d and \"%s\"\n", k.step,
                   i < 0 ? -1 : expected[i].result, k.result, k.value.c_str());
      good = false;
    }
  }
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, &settings)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  char pattern[] = "/tmp/bravik-soak-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::fprintf(stderr, "soak: cannot create a temporary folder\n");
    return 1;
  }
  const std::string folder = pattern;
  const std::string settingsFile = folder + "/bravik.ini";
  setenv("BRAVIK_INI", settingsFile.c_str(), 1);
  int exitCode = 0;
  {
    // The right answers: one pass of every step against a simulator without faults.
    {
      Simulator reference(folder, "reference", {"--pty-link", folder + "/reference"});
      if (reference.address().empty() || !WriteSettings(settingsFile, folder + "/reference", "")) {
        std::fprintf(stderr, "soak: the reference simulator did not start\n");
        return 1;
      }
      if (PP_Open("07") != PP_OK) {
        std::fprintf(stderr, "soak: cannot open the reference simulator\n");
        return 1;
      }
      for (int i = 0; i < kStepCount; ++i) {
        std::memset(expected[i].output.bytes, kUntouched, kOutputSize);
        expected[i].result = kSteps[i].run(&expected[i].output);
      }
      PP_Close(kCloseText);
    }
    if (!CheckReference()) return 1;

    const std::string rate = std::to_string(settings.rate);
    Simulator pty(folder, "pty",
                  {"--pty-link", folder + "/pinpad", "--chaos", rate, "--seed",
                   std::to_string(settings.seed)});
    Simulator tcp(folder, "tcp",
                  {"--tcp", "0", "--chaos", rate, "--seed", std::to_string(settings.seed + 1)});
    if (pty.address().empty() || tcp.address().empty() ||
        !WriteSettings(settingsFile, folder + "/pinpad", tcp.address())) {
      std::fprintf(stderr, "soak: the simulators did not start\n");
      return 1;
    }

    // A first reading puts the readings' own buffers (the directory listing's, the stream
    // of /proc/self/status, the smaps file's) in the heap, so that the first counted one
    // already holds them.
    static MappingTable firstMappings, lastMappings;
    Take();
    ReadMappings(&firstMappings);
    ReadMappings(&lastMappings);
    const auto start = std::chrono::steady_clock::now();
    std::vector<Snapshot> readings;
    readings.reserve(kIntervals + 2);
    const long warmUp = settings.commands > 2 * kWarmUpCommands ? kWarmUpCommands
                                                                 : settings.commands / 2;
    const long interval = (settings.commands - warmUp + kIntervals - 1) / kIntervals;
    long nextReading = warmUp;
    long nextProgress = settings.commands / 10;
    for (long round = 0; tally.commands < settings.commands; ++round) {
      for (SessionKind kind : {SessionKind::kPlainPty, SessionKind::kSecurePty, SessionKind::kTcp}) {
        if (kind == SessionKind::kTcp && round % kTcpEveryRounds != 0) continue;
        RunSession(kind, settings.commands);
        // Read between sessions, when no port is open.
        if (tally.commands >= nextReading && tally.commands < settings.commands) {
          readings.push_back(Take());
          if (readings.size() == 1) ReadMappings(&firstMappings);
          while (nextReading <= tally.commands) nextReading += interval;
        }
        if (tally.commands >= nextProgress && nextProgress > 0) {
          std::fprintf(stderr, "soak: %ld commands, %.0f s\n", tally.commands,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                           .count());
          nextProgress += settings.commands / 10;
        }
      }
    }
    readings.push_back(Take());
    ReadMappings(&lastMappings);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("soak: %ld commands in %.1f s (%.2f ms each), --chaos %s, seeds %llu/%llu\n",
                tally.commands, seconds, 1000 * seconds / tally.commands, rate.c_str(),
                settings.seed, settings.seed + 1);
    std::printf("%-11s", "family");
    for (const char* name : kVerdictNames) std::printf(" %13s", name);
    std::printf("   honest by code: 31 / 33 / 34\n");
    long failures = 0;
    for (int f = 0; f < kFamilyCount; ++f) {
      std::printf("%-11s", kFamilyNames[f]);
      for (int v = 0; v < kVerdictCount; ++v) {
        std::printf(" %13ld", tally.verdicts[f][v]);
        if (v != kRight && v != kHonest) failures += tally.verdicts[f][v];
      }
      std::printf("   %ld / %ld / %ld\n", tally.honest[f][0], tally.honest[f][1],
                  tally.honest[f][2]);
    }
    std::printf("PP_Abort after an honest error: %ld (%ld of them not answered with EOT)\n",
                tally.aborts, tally.abortFailures);
    PrintReadings(readings, firstMappings, lastMappings);
    // A run with a rate but without faults would prove nothing.
    const long faults = PrintFaults(pty.trace(), "pty") + PrintFaults(tcp.trace(), "TCP");
    if (settings.rate > 0 && faults == 0) {
      std::printf("FAILED: no fault was drawn\n");
      ++failures;
    }
    const GrowthVerdict growth = JudgeGrowth(readings);
    if (failures > 0) std::printf("FAILED: %ld wrong results\n", failures);
    if (growth.grew) std::printf("FAILED: the process grew: %s\n", growth.why.c_str());
    if (failures == 0 && !growth.grew) std::printf("soak passed\n");
    exitCode = failures > 0 || growth.grew ? 1 : 0;
  }
  if (!settings.keep) {
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "soak: cannot remove %s\n", folder.c_str());
  } else {
    std::printf("traces kept in %s\n", folder.c_str());
  }
  return exitCode;
}
