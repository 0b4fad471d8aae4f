// SPDX-License-Identifier: MIT
// The run's record as a JSON document, written whole (a new file renamed over the old) so
// that a report is either complete or absent.
#include "run_report.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "frame.h"
#include "platform/system.h"

namespace dravinoscope {
namespace {

using Json = nlohmann::ordered_json;

struct RunRecord {
  const char* path;  // null: no report
  bool identity;     // PrintField lines are identity fields
  bool allOk;
  Json report;
};

RunRecord record = {nullptr, false, true, Json()};

// In the order of RunEnd.
const char* const kRunEndNames[] = {
    "passed",        "failed",      "interrupted",        "left",
    "not_connected", "input_ended", "library_not_loaded", "log_not_created"};

Json TextOrNull(const char* text) { return text ? Json(text) : Json(nullptr); }

}  // namespace

void ReportBegin(const char* path) {
  record.path = path;
  char now[kTimestampSize];
  UtcTimestamp(now);
  // Every key in its place from the start: a run that ends early leaves them null or empty.
  record.report = Json{{"tool", "Dravinoscope"},
                       {"tool_version", kToolVersion},
                       {"library", {{"file", nullptr}, {"version", nullptr}}},
                       {"port", nullptr},
                       {"abecs", nullptr},
                       {"identity", Json::array()},
                       {"tests", Json::array()},
                       {"started", now},
                       {"ended", nullptr},
                       {"status", nullptr},
                       {"exit_code", nullptr}};
}

void ReportLibrary(const char* file, const char* version) {
  record.report["library"] = {{"file", TextOrNull(file)}, {"version", TextOrNull(version)}};
}

void ReportConnected(const char* port, int abecs) {
  record.report["port"] = port;
  record.report["abecs"] = abecs == 1;
}

void ReportIdentity(bool on) { record.identity = on; }

bool ReportingIdentity() { return record.identity; }

void RecordIdentityField(const char* name, const char* value) {
  record.report["identity"].push_back({{"name", name}, {"value", value}});
}

void RecordResult(const char* name, const char* text, int code, bool ok) {
  record.report["tests"].push_back({{"name", name}, {"result", text}, {"code", code}, {"ok", ok}});
  record.allOk = record.allOk && ok;
}

bool AllResultsOk() { return record.allOk; }

int WriteReport(RunEnd end, int exitCode) {
  if (!record.path) return 0;
  char reason[300] = "";
  try {
    char now[kTimestampSize];
    UtcTimestamp(now);
    record.report["ended"] = now;
    record.report["status"] = kRunEndNames[static_cast<int>(end)];
    record.report["exit_code"] = exitCode;
    // Texts from the PIN pad are printable ASCII by now; a file name in another encoding
    // gets replacement characters rather than no report.
    const std::string text =
        record.report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (WriteWholeFile(record.path, text.data(), text.size(), reason, sizeof reason) == 0) return 0;
  } catch (const std::exception& error) {
    std::snprintf(reason, sizeof reason, "%s", error.what());
  }
  EchoFormat(false, "Problema ao gravar o relatorio %s: %s\n", record.path, reason);
  return 1;
}

}  // namespace dravinoscope
