// SPDX-License-Identifier: MIT
// Reading a run's JSON report in the tests.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tool_fixture.h"

namespace bravik_test {

using Json = nlohmann::json;

// UTC in ISO 8601, as the report gives its times.
inline bool IsTimestamp(const Json& value) {
  const std::string form = "dddd-dd-ddTdd:dd:ddZ";  // d: a digit
  if (!value.is_string() || value.get<std::string>().size() != form.size()) return false;
  const std::string text = value.get<std::string>();
  for (size_t i = 0; i < form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (form[i] == 'd' ? !digit : text[i] != form[i]) return false;
  }
  return true;
}

// The report's test entry of that name, or null.
inline Json TestNamed(const Json& report, const std::string& name) {
  for (const Json& test : report["tests"])
    if (test["name"] == name) return test;
  return nullptr;
}

// The rows of kKeyTable as report entries: a name such as "DUKPT 3DES PIN 01 CIELO" and the
// status text.
inline std::vector<std::pair<std::string, std::string>> KeyTableEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream table(kKeyTable);
  std::string row;
  while (std::getline(table, row)) {
    if (row[0] != '|' || row.compare(0, 7, "|PADR. ") == 0) continue;
    std::vector<std::string> cells;
    for (size_t at = 1; at < row.size();) {
      const size_t end = row.find('|', at);
      std::string cell = row.substr(at, end - at);
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      at = end + 1;
    }
    entries.push_back(
        {cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3] + " " + cells[4], cells[5]});
  }
  return entries;
}

// A test entry of the report as the complete test of a simulated ABECS 2 PIN pad gives it
// when all is well: the result text, cause "ok", the code behind it, no retries, passed.
inline Json PassedTest(const std::string& name, const std::string& result, int code,
                       const std::string& codeName, const Json& key) {
  return {{"name", name},
          {"key", key},
          {"result", result},
          {"cause", "ok"},
          {"code", code},
          {"code_name", codeName},
          {"code_source", code == 0 ? "library" : "pinpad"},
          {"retries", 0},
          {"passed", true}};
}

// The key a row's name stands for: "MK 3DES PIN 12 Orven/Qax" is MK-3DES-PIN-12.
inline std::string KeyOfRow(const std::string& name) {
  std::istringstream cells(name);
  std::string kind, algorithm, type, slot;
  cells >> kind >> algorithm >> type >> slot;
  return kind + "-" + algorithm + "-" + type + "-" + slot;
}

// Every row of the key table and every hardware test of the complete test of a simulated
// ABECS 2 PIN pad, passed in the report: a failure names the entry.
inline ::testing::AssertionResult HasEveryCompleteTestResultOk(const Json& report) {
  std::vector<Json> expected;
  for (const auto& entry : KeyTableEntries())
    expected.push_back(PassedTest(entry.first, entry.second, 0, "PP_OK", KeyOfRow(entry.first)));
  // The key tests' codes are the keys the PIN pad read.
  expected.push_back(PassedTest("TECLA NUMERICAS", "OK", 0, "PP_OK", nullptr));
  expected.push_back(PassedTest("TECLA CLEAR", "OK", 8, "BACKSP", nullptr));
  expected.push_back(PassedTest("TECLA CANCEL", "OK", 13, "CANCEL", nullptr));
  for (const char* name : {"TESTE TRILHA", "CHIP", "CTLS", "TESTE DE MENU"})
    expected.push_back(PassedTest(name, "OK", 0, "PP_OK", nullptr));
  for (const Json& entry : expected) {
    const Json test = TestNamed(report, entry["name"]);
    if (test != entry)
      return ::testing::AssertionFailure() << "expected " << entry << "\ngot " << test;
  }
  if (report["tests"].size() != expected.size())
    return ::testing::AssertionFailure() << report["tests"].size() << " tests";
  return ::testing::AssertionSuccess();
}

}  // namespace bravik_test
