// SPDX-License-Identifier: MIT
// The run's JSON files, built from a PIN pad's record when the run ends.
#include "run_report.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "frame.h"
#include "platform/system.h"

namespace dravinoscope {
namespace {

using Json = nlohmann::ordered_json;

// Room for a WindowsErrorText message or an exception's what() text.
constexpr int kReasonSize = 300;

// In the order of RunEnd.
const char* const kRunEndNames[] = {
    "passed",        "failed",      "interrupted",        "left",
    "not_connected", "input_ended", "library_not_loaded", "log_not_created",
    "none_found"};

// Turns both a null pointer and an empty string into JSON null, so a report never holds "" for a
// missing field.
Json TextOrNull(const char* text) { return text && text[0] ? Json(text) : Json(nullptr); }

// Three fields: the code, its name (null when CodeName has none) and its source. Tests merges them
// into each test, and PinpadReport uses them for the connect error.
Json Code(int code) {
  char buffer[kCodeNameSize];
  return {{"code", code},
          {"code_name", TextOrNull(CodeName(code, buffer))},
          {"code_source", CodeSource(code)}};
}

// Without a loaded library, file and version are both null.
Json Library(const BoundApi& bound) {
  if (!bound.library) return {{"file", nullptr}, {"version", nullptr}};
  return {{"file", LibraryFile(bound)}, {"version", TextOrNull(LibraryVersion(bound))}};
}

Json Groups(const Pinpad& pinpad) {
  Json groups = Json::array();
  for (const char* group : pinpad.groups) groups.push_back(group);
  return groups;
}

// Stamps the time of this call. WriteRunFiles builds it once so a PIN pad's report and its summary
// carry the same "ended". status indexes kRunEndNames by end.
Json Ending(RunEnd end, int exitCode) {
  char now[kTimestampSize];
  UtcTimestamp(now);
  return {{"ended", now}, {"status", kRunEndNames[static_cast<int>(end)]}, {"exit_code", exitCode}};
}

// The name of the PIN pad's report in --report-dir: its log's, with ".json".
std::string ReportName(const Pinpad& pinpad) { return std::string(pinpad.log.stem) + ".json"; }

// Needs both a port and no connect error; Identity and the "abecs" field are null otherwise.
bool Connected(const Pinpad& pinpad) { return pinpad.port[0] != '\0' && pinpad.connectError == 0; }

// Null before the PIN pad was connected.
Json Identity(const Pinpad& pinpad) {
  if (!Connected(pinpad)) return nullptr;
  const PinpadIdentity& identity = pinpad.identity;
  Json networks = Json::array();
  for (int i = 0; i < identity.networkCount; ++i) {
    const NetworkIdentity& network = identity.networks[i];
    networks.push_back({{"index", network.index},
                        {"name", network.name},
                        {"application_version", network.applicationVersion},
                        {"proprietary", network.proprietary},
                        {"sam", network.sam}});
  }
  // contactless is true only when ctls equals 1.
  return {{"maker", TextOrNull(identity.maker)},
          {"model", TextOrNull(identity.model)},
          {"firmware", TextOrNull(identity.firmware)},
          {"specification_version", TextOrNull(identity.specificationVersion)},
          {"application_version", TextOrNull(identity.applicationVersion)},
          {"serial_number", TextOrNull(identity.serialNumber)},
          {"part_number", TextOrNull(identity.partNumber)},
          {"contactless", pinpad.ctls == 1},
          {"networks", networks}};
}

// Passed results with cause kAbsent count as absent, not passed, and failed is the rest. For
// example, 5 results with 3 passed ok, 1 passed absent and 1 not passed give passed 3, absent 1,
// failed 1.
Json Counts(const Pinpad& pinpad) {
  int passed = 0, absent = 0;
  for (const TestResult& result : pinpad.results) {
    if (!result.passed) continue;
    ++(result.cause == Cause::kAbsent ? absent : passed);
  }
  const int total = static_cast<int>(pinpad.results.size());
  return {{"tests", total},
          {"passed", passed},
          {"absent", absent},
          {"failed", total - passed - absent}};
}

// ordered_json keeps insertion order. Each test reads name, key, result, cause, then Code's three
// fields, then retries and passed.
Json Tests(const Pinpad& pinpad) {
  Json tests = Json::array();
  for (const TestResult& result : pinpad.results) {
    Json test = {{"name", result.name},
                 {"key", TextOrNull(result.key)},
                 {"result", result.text},
                 {"cause", CauseName(result.cause)}};
    test.update(Code(result.code));
    test["retries"] = result.retries;
    test["passed"] = result.passed;
    tests.push_back(test);
  }
  return tests;
}

// The head of both files: the tool, the library and the test groups.
Json Head(const BoundApi& bound, const Json& groups) {
  // Built first in both files, so these keys lead each document.
  return {{"schema_version", kReportSchemaVersion},
          {"tool", "Dravinoscope"},
          {"tool_version", kToolVersion},
          {"library", Library(bound)},
          {"groups", groups}};
}

// The ending is merged last, so ended, status and exit_code close the report.
Json PinpadReport(const Pinpad& pinpad, const Json& ending) {
  Json report = Head(pinpad.bound, Groups(pinpad));
  report["port"] = TextOrNull(pinpad.port);
  report["abecs"] = Connected(pinpad) ? Json(pinpad.abecs == 1) : Json(nullptr);
  report["identity"] = Identity(pinpad);
  report["tests"] = Tests(pinpad);
  report["counts"] = Counts(pinpad);
  report["running"] = TextOrNull(pinpad.running);
  report["error"] = pinpad.connectError != 0 ? Code(pinpad.connectError) : Json(nullptr);
  report["log"] = TextOrNull(pinpad.log.path);
  report["started"] = pinpad.started;
  report.update(ending);
  return report;
}

// A PIN pad's entry in the summary, with how its own run ended.
Json SummaryEntry(const Pinpad& pinpad, const char* status) {
  return {{"port", TextOrNull(pinpad.port)},
          {"serial_number", TextOrNull(pinpad.identity.serialNumber)},
          {"model", TextOrNull(pinpad.identity.model)},
          {"status", status},
          {"counts", Counts(pinpad)},
          {"report", ReportName(pinpad)},
          {"log", TextOrNull(pinpad.log.path)}};
}

// The run's summary: one entry per PIN pad tested, with the name of its report.
Json Summary(const Json& head, const Json& entries, const char* started, const Json& ending) {
  // Copies the head and appends pinpads, started and the ending in that order.
  Json summary = head;
  summary["pinpads"] = entries;
  summary["started"] = started;
  summary.update(ending);
  return summary;
}

// Writes the document whole: "" or why it could not be.
std::string WriteDocument(const std::string& path, const Json& document, bool atOnce) {
  // Starts empty so a failure always yields a terminated reason.
  char reason[kReasonSize] = "";
  try {
    // Texts from the PIN pad are printable ASCII by now; a file name in another encoding
    // gets replacement characters rather than no report.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    // synced is !atOnce: a normal end flushes to disk before the rename, an immediate end does
    // not.
    if (WriteWholeFile(path.c_str(), text.data(), text.size(), !atOnce, reason, sizeof reason) == 0)
      return "";
  } catch (const std::exception& error) {
    std::snprintf(reason, sizeof reason, "%s", error.what());
  }
  // A whole line ending in a newline, so callers can concatenate several failures and echo them
  // together.
  return "Problema ao gravar o relatorio " + path + ": " + reason + "\n";
}

// Prints "." for an empty folder, the same folder CheckFolderWritable probes.
int CheckFolder(const char* what, const char* folder) {
  char reason[kReasonSize];
  if (CheckFolderWritable(folder, reason, sizeof reason) == 0) return 0;
  std::fprintf(stderr, "dravinoscope: %s: %s: %s\n", what, folder[0] ? folder : ".", reason);
  return 1;
}

}  // namespace

// Checks the report file's folder, then --report-dir, then --log-dir, only those the options name.
// Returns 1 at the first failure.
int CheckOutputFolders(const CommandLine& options) {
  if (options.reportPath) {
    char folder[kPathSize];
    // A bare file name gives "", which the probe treats as ".".
    FolderOf(options.reportPath, folder, sizeof folder);
    if (CheckFolder("pasta do relatorio", folder) != 0) return 1;
  }
  if (options.reportDir && CheckFolder("pasta dos relatorios", options.reportDir) != 0) return 1;
  if (options.logDir && CheckFolder("pasta dos logs", options.logDir) != 0) return 1;
  return 0;
}

// Only the first call writes. Later calls, whether from the normal end or a second Ctrl-C's
// writer, return 0. end and exitCode are recorded even with no report option, and rack.cpp's
// DescribeRow reads filesWritten as the end of the run.
int WriteRunFiles(Pinpad& pinpad, RunEnd end, int exitCode, bool atOnce) {
  std::string failures;
  {
    LockGuard guard(pinpad.lock);
    if (pinpad.filesWritten) return 0;
    // Set before writing, so a failed write is not tried again.
    pinpad.filesWritten = true;
    pinpad.end = end;
    pinpad.exitCode = exitCode;
    const Json ending = Ending(end, exitCode);
    const Json report = PinpadReport(pinpad, ending);
    if (pinpad.options.reportPath)
      failures += WriteDocument(pinpad.options.reportPath, report, atOnce);
    if (pinpad.options.reportDir) {
      const std::string folder = std::string(pinpad.options.reportDir) + "/";
      failures += WriteDocument(folder + ReportName(pinpad), report, atOnce);
      // A rack member writes no summary.json of its own; WriteRackSummary writes one entry per PIN
      // pad.
      if (!pinpad.inRack) {
        const Json entries =
            Json::array({SummaryEntry(pinpad, kRunEndNames[static_cast<int>(end)])});
        failures += WriteDocument(
            folder + "summary.json",
            Summary(Head(pinpad.bound, Groups(pinpad)), entries, pinpad.started, ending), atOnce);
      }
    }
    // A failed write turns exit code 0 into 1 and leaves a nonzero code as it was.
    if (!failures.empty() && exitCode == 0) pinpad.exitCode = 1;
  }
  // Said once the lock is free: the console's text may open the log again.
  if (failures.empty()) return 0;
  EchoText(pinpad, failures.c_str(), false);
  return 1;
}

// Writes nothing without --report-dir. Each PIN pad's lock is held while its entry is built. An
// entry's status is that PIN pad's own end, while the document's ending is the rack's.
int WriteRackSummary(Pinpad& console, const std::vector<Pinpad*>& pinpads, const char* started,
                     RunEnd end, int exitCode, bool atOnce) {
  if (!console.options.reportDir) return 0;
  Json entries = Json::array();
  for (Pinpad* pinpad : pinpads) {
    LockGuard guard(pinpad->lock);
    entries.push_back(SummaryEntry(*pinpad, kRunEndNames[static_cast<int>(pinpad->end)]));
  }
  // The rack's groups are the single name of --run.
  const Json groups = Json::array({RunChoiceName(console.options.run)});
  const std::string failures = WriteDocument(
      std::string(console.options.reportDir) + "/summary.json",
      Summary(Head(console.bound, groups), entries, started, Ending(end, exitCode)), atOnce);
  // Returns 1 after echoing; the caller decides whether that changes the exit code, as RunRack
  // does for 0.
  if (failures.empty()) return 0;
  EchoText(console, failures.c_str(), false);
  return 1;
}

}  // namespace dravinoscope
