// SPDX-License-Identifier: MIT
// The codes bravik.h documents for hosts are the ones the simulator speaks: the PIN pad's
// statuses with their names, the events of PP_CheckEvent and CEX, and the ABECS 2 parameters.
// Both sides are read from their one table: the header's text and the simulator's
// abecs_codes.h and abecs2_params.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abecs2_params.h"
#include "abecs_codes.h"

namespace {

std::vector<std::string> HeaderLines() {
  std::ifstream in(BRAVIK_HEADER);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows of the comment table that follows the line holding `heading`: lines " *   " and
// a non-space; lines of more spaces continue the row above; the table ends at the next
// other line.
std::vector<std::string> RowsAfter(const std::vector<std::string>& lines,
                                   const std::string& heading) {
  std::vector<std::string> rows;
  size_t i = 0;
  while (i < lines.size() && lines[i].find(heading) == std::string::npos) ++i;
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == " *" && rows.empty()) continue;
    if (line.compare(0, 5, " *   ") != 0 || line.size() < 6) break;
    if (line[5] == ' ') continue;  // the continuation of the row above
    rows.push_back(line.substr(5));
  }
  return rows;
}

// A row split at runs of two or more spaces (a comment's end left out).
std::vector<std::string> Columns(const std::string& row) {
  const std::string text = row.substr(0, row.find(" */"));
  std::vector<std::string> columns;
  size_t start = 0;
  while (start < text.size()) {
    size_t gap = text.find("  ", start);
    if (gap == std::string::npos) gap = text.size();
    columns.push_back(text.substr(start, gap - start));
    start = text.find_first_not_of(' ', gap);
    if (start == std::string::npos) break;
  }
  return columns;
}

TEST(HeaderCodes, TheStatusesTableListsTheStandardsStatusesWithTheirNames) {
  std::vector<std::string> rows =
      RowsAfter(HeaderLines(), "standard's name for it, and what it means.");
  ASSERT_EQ(rows.size(), std::size(sim::kStandardStatuses)) << "one row per status";
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    std::vector<std::string> columns = Columns(rows[i]);
    ASSERT_EQ(columns.size(), 3u) << "status, name, meaning";
    char value[4];
    std::snprintf(value, sizeof value, "%03d", sim::kStandardStatuses[i].status);
    EXPECT_EQ(columns[0], value);
    EXPECT_EQ(columns[1], sim::kStandardStatuses[i].name);
  }
}

TEST(HeaderCodes, TheEventsTableHasTheSimulatorsCodes) {
  std::vector<std::string> rows = RowsAfter(HeaderLines(), "PP_CheckEvent  CEX  event");
  ASSERT_FALSE(rows.empty());
  std::vector<std::pair<std::string, std::string>> documented;  // CKE code, CEX code
  for (const std::string& row : rows) {
    std::vector<std::string> columns = Columns(row);
    ASSERT_EQ(columns.size(), 3u) << row;
    std::string cke = columns[0].substr(0, columns[0].find(" + "));
    if (columns[1] == "key") {
      EXPECT_EQ(cke, "0") << "a key's event starts with 0";
      continue;
    }
    documented.emplace_back(cke, columns[1]);
  }
  ASSERT_EQ(documented.size(), std::size(sim::kCardEvents));
  for (size_t i = 0; i < documented.size(); ++i) {
    EXPECT_EQ(documented[i].first, sim::kCardEvents[i].cke);
    EXPECT_EQ(documented[i].second, sim::kCardEvents[i].cex);
  }
}

// A table whose columns start where the words of its heading start; a line with a blank first
// column continues the row above (its columns are added to the row's).
std::vector<std::vector<std::string>> ColumnTable(const std::vector<std::string>& lines,
                                                  const std::string& heading,
                                                  const std::vector<std::string>& words) {
  size_t i = 0;
  while (i < lines.size() && lines[i].find(heading) == std::string::npos) ++i;
  std::vector<size_t> starts;
  for (const std::string& word : words) starts.push_back(lines.at(i).find(word));
  auto trim = [](const std::string& text) {
    size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  };
  std::vector<std::vector<std::string>> rows;
  for (++i; i < lines.size() && lines[i].compare(0, 5, " *   ") == 0 && lines[i].size() > 5;
       ++i) {
    std::vector<std::string> columns;
    for (size_t c = 0; c < starts.size(); ++c) {
      size_t end = c + 1 < starts.size() ? starts[c + 1] : std::string::npos;
      columns.push_back(starts[c] < lines[i].size()
                            ? trim(lines[i].substr(starts[c], end == std::string::npos
                                                                  ? end
                                                                  : end - starts[c]))
                            : std::string());
    }
    if (columns[0].empty() && !rows.empty()) {
      for (size_t c = 1; c < columns.size(); ++c)
        if (!columns[c].empty()) rows.back()[c] += " " + columns[c];
    } else {
      rows.push_back(columns);
    }
  }
  return rows;
}

std::string Hex4(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

// How the header words a parameter's length, from the simulator's row ("" when unlimited).
std::string LengthWords(const sim::Abecs2Param& p) {
  auto count = [](int n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  switch (p.form) {
    case sim::ParamForm::kIdentifiers:
      return "2 bytes each";
    case sim::ParamForm::kBinary:
      return count(p.maxLength, "byte") + ", binary";
    case sim::ParamForm::kBytes:
      return p.minLength == p.maxLength
                 ? count(p.maxLength, "byte")
                 : "raw bytes, a multiple of " + std::to_string(p.multiple) + ", at most " +
                       std::to_string(p.maxLength);
    case sim::ParamForm::kText:
    case sim::ParamForm::kDisplayText:
      if (p.maxLength == 0) return "";
      return p.minLength == p.maxLength ? count(p.maxLength, "character")
                                        : "at most " + count(p.maxLength, "character");
  }
  return "";
}

TEST(HeaderCodes, TheAbecs2ParametersTableHasTheSimulatorsParameters) {
  std::vector<std::vector<std::string>> rows =
      ColumnTable(HeaderLines(), "identifier  commands   value", {"identifier", "commands", "value"});
  ASSERT_EQ(rows.size(), std::size(sim::kAbecs2Params)) << "one row per parameter";
  for (size_t i = 0; i < rows.size(); ++i) {
    const sim::Abecs2Param& p = sim::kAbecs2Params[i];
    SCOPED_TRACE(rows[i][0] + "  " + rows[i][2]);
    EXPECT_EQ(rows[i][0], Hex4(p.id));
    EXPECT_EQ(rows[i][1], p.commands);
    EXPECT_NE(rows[i][2].find(LengthWords(p)), std::string::npos) << LengthWords(p);
  }
}

// The answers each command's row names: a list, or a range first..last of the simulator's.
TEST(HeaderCodes, TheAbecs2CommandsTableNamesTheAnswersTheSimulatorGives) {
  std::vector<std::vector<std::string>> rows =
      ColumnTable(HeaderLines(), "command  run with", {"command", "run with", "what it does",
                                                       "answer read"});
  ASSERT_EQ(rows.size(), 6u);
  for (const std::vector<std::string>& row : rows) {
    SCOPED_TRACE(row[0] + ": " + row[3]);
    std::vector<std::string> answers;
    for (const sim::Abecs2Param& p : sim::kAbecs2Params)
      if (p.id >= sim::kFirstAnswerParam && std::string(p.commands).find(row[0]) != std::string::npos)
        answers.push_back(Hex4(p.id));
    size_t range = row[3].find("..");
    if (row[3] == "(none)") {
      EXPECT_TRUE(answers.empty());
    } else if (range != std::string::npos) {
      ASSERT_FALSE(answers.empty());
      EXPECT_EQ(row[3].substr(0, range), answers.front());
      EXPECT_EQ(row[3].substr(range + 2), answers.back());
    } else {
      std::vector<std::string> listed;
      for (size_t start = 0; start < row[3].size();) {
        size_t comma = row[3].find(", ", start);
        listed.push_back(row[3].substr(start, comma == std::string::npos ? comma : comma - start));
        start = comma == std::string::npos ? row[3].size() : comma + 2;
      }
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, answers);
    }
  }
}

}  // namespace
