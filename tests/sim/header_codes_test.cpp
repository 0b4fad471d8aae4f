// SPDX-License-Identifier: MIT
// The codes bravik.h documents for hosts are the ones the simulator speaks: the PIN pad's
// statuses with their names, and the events of PP_CheckEvent and CEX. Both sides are read
// from their one table: the header's text and the simulator's abecs_codes.h.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
