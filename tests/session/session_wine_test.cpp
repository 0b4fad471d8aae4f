// BRAVIK.DLL under wine: its exports, and a session over a COM port that is a
// pseudo-terminal served by the scripted PIN pad on the Linux side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "peer.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;

const char kDriver[] = "tests/session/bravik_driver.exe";
const char kMessage[] = "   WINE TEST        GOODBYE     ";

// "NAME@ORDINAL" pairs of the export definition, as NAME:ORDINAL.
std::vector<std::string> ExportedOrdinals() {
  std::ifstream def(std::string(BRAVIK_SOURCE_DIR) + "/lib/bravik.def");
  std::vector<std::string> pairs;
  std::string line;
  const std::regex entry(R"(^\s*(PP_\w+)@\d+\s+@(\d+)\s*$)");
  while (std::getline(def, line)) {
    std::smatch match;
    if (std::regex_match(line, match, entry))
      pairs.push_back(match[1].str() + ":" + match[2].str());
  }
  return pairs;
}

TEST(WineSession, TheDllExportsEveryNameAtItsOrdinal) {
  WinePrefix prefix;
  std::vector<std::string> arguments = {"exports"};
  std::vector<std::string> pairs = ExportedOrdinals();
  ASSERT_GE(pairs.size(), 6u);
  arguments.insert(arguments.end(), pairs.begin(), pairs.end());
  WineProgram driver(kDriver, arguments);
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output), "exports 0\n");
}

TEST(WineSession, OpenRetransmitsANakedFrameAndCloseEndsTheSession) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(7, pty.slavePath());
  const std::string trace = "/tmp/bravik-wine-trace-" + std::to_string(getpid()) + ".txt";
  prefix.WriteSettings(
      "[Debug]\r\nLogFile=Z:" + std::regex_replace(trace, std::regex("/"), "\\\\") + "\r\n");
  unlink(trace.c_str());

  WineProgram driver(kDriver, {"open", "07", "close", kMessage});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  EXPECT_EQ(byte, kCan);
  device.Write(kEot);
  PeerLink::Frame first = device.ReadFrame();
  EXPECT_EQ(Hex(first.wire), "16 4F 50 4E 17 A8 A9");
  device.Write(kNak);
  PeerLink::Frame again = device.ReadFrame();
  EXPECT_EQ(again.wire, first.wire);
  device.Write(kAck);
  device.SendResponse("OPN000");
  device.ServeCommand(std::string("CLO032") + kMessage, "CLO000");

  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_Open 0\nPP_Close 0\n");

  std::string lines = ReadFile(trace);
  const std::regex expected(
      R"(\d\d/\d\d-\d\d:\d\d:\d\d:\d\d\d\[TX\]OPN\r\n)"
      R"(\d\d/\d\d-\d\d:\d\d:\d\d:\d\d\d\[RX\]OPN000\r\n)"
      R"(\d\d/\d\d-\d\d:\d\d:\d\d:\d\d\d\[TX\]CLO032   WINE TEST        GOODBYE     \r\n)"
      R"(\d\d/\d\d-\d\d:\d\d:\d\d:\d\d\d\[RX\]CLO000\r\n)");
  EXPECT_TRUE(std::regex_match(lines, expected)) << lines;
  unlink(trace.c_str());
}

}  // namespace
