// SPDX-License-Identifier: MIT
// The bravik.ini sample of README.md, read from the README at test time and used as it
// stands: only the simulator's address and a private folder for the trace take the place of
// the sample's own, each put over the first word of its value, so that anything the sample
// has after a value stays in the file and reaches the library.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bravik.h"
#include "peer.h"
#include "simulator.h"

namespace {

using namespace bravik_test;

const char kSampleMarker[] = "<!-- bravik.ini sample";
const char kFence[] = "```";

// The lines of the code block that follows the marker in README.md.
std::vector<std::string> SettingsSample() {
  const std::string readme = ReadFile(std::string(BRAVIK_SOURCE_DIR) + "/README.md");
  size_t at = readme.find(kSampleMarker);
  if (at == std::string::npos) return {};
  at = readme.find('\n', readme.find(kFence, at));  // past the opening fence line
  const size_t end = readme.find(std::string("\n") + kFence, at);
  if (at == std::string::npos || end == std::string::npos) return {};
  std::vector<std::string> lines;
  for (size_t start = at + 1; start <= end;) {
    const size_t lineEnd = readme.find('\n', start);
    lines.push_back(readme.substr(start, lineEnd - start));
    start = lineEnd + 1;
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Where the first word of the value of `key` begins and how long it is, in `line`.
bool FindFirstWord(const std::string& line, const std::string& key, size_t* start, size_t* length) {
  if (!StartsWith(line, key + "=")) return false;
  *start = key.size() + 1;
  const size_t end = line.find_first_of(" \t", *start);
  *length = (end == std::string::npos ? line.size() : end) - *start;
  return true;
}

struct SampleCase {
  const char* name;
  std::vector<std::string> simulatorOptions;
  const char* port;  // what the host opens
  const char* key;   // the sample's line that reaches the simulator
};

// Test names and messages show the case's name.
void PrintTo(const SampleCase& value, std::ostream* out) { *out << value.name; }

class ReadmeSettingsSample : public ::testing::TestWithParam<SampleCase> {};

// Opens a session with the sample, reads the PIN pad's identity and closes; the trace goes
// to the file the sample names, in a private folder.
TEST_P(ReadmeSettingsSample, OpensASessionAsItStands) {
  const SampleCase& sampleCase = GetParam();
  Simulator sim(sampleCase.simulatorOptions);
  std::vector<std::string> sample = SettingsSample();
  ASSERT_FALSE(sample.empty()) << "no code block after \"" << kSampleMarker << "\" in README.md";

  std::string traceName;
  bool reachesSimulator = false;
  for (std::string& line : sample) {
    size_t start, length;
    if (FindFirstWord(line, "LogFile", &start, &length)) {
      const std::string path = line.substr(start, length);
      traceName = path.substr(path.rfind('/') + 1);
      line.replace(start, length, sim.folder() + "/" + traceName);
    } else if (FindFirstWord(line, sampleCase.key, &start, &length)) {
      // An address keeps the sample's host, and only its port number is the simulator's;
      // a device is the simulator's pseudo-terminal.
      const std::string& where = sim.where();
      const size_t colon = line.find(':', start);
      if (StartsWith(where, "127.0.0.1:") && colon < start + length)
        line.replace(colon + 1, start + length - colon - 1, where.substr(where.find(':') + 1));
      else
        line.replace(start, length, where);
      reachesSimulator = true;
    }
  }
  ASSERT_TRUE(reachesSimulator) << "no " << sampleCase.key << " line in the sample";
  ASSERT_FALSE(traceName.empty()) << "no LogFile line in the sample";
  std::string settings;
  for (const std::string& line : sample) settings += line + "\n";
  SettingsFile file(settings);

  ASSERT_EQ(PP_Open(sampleCase.port), PP_OK) << settings;
  char info[100];
  EXPECT_EQ(PP_GetInfo("00", info), PP_OK);
  EXPECT_EQ(std::string(info + 80, 20), "SIM200000001        ");
  EXPECT_EQ(PP_Close("   README.MD        SAMPLE      "), PP_OK);

  // The trace is where the sample names it, not in a file named with the rest of the line.
  std::vector<TraceLine> trace;
  ASSERT_TRUE(ParseTrace(ReadFile(sim.folder() + "/" + traceName), &trace)) << traceName;
  ASSERT_EQ(trace.size(), 6u);  // OPN, GIN, CLO and their answers
  EXPECT_TRUE(StartsWith(trace[2].payload, "GIN00200")) << trace[2].payload;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeSettingsSample,
                         ::testing::Values(SampleCase{"TcpOnPort00", {"--tcp", "0"}, "00", "IP"},
                                           SampleCase{"SerialPort7", {}, "07", "COM7"}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           return info.param.name;
                         });

}  // namespace
