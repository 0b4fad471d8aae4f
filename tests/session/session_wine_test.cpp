// SPDX-License-Identifier: MIT
// BRAVIK.DLL under wine: its exports, and a session over a COM port that is a
// pseudo-terminal served by the scripted PIN pad on the Linux side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "peer.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;

const char kDriver[] = "tests/session/bravik_driver.exe";
const char kMessage[] = "   WINE TEST        GOODBYE     ";

// The entries "NAME@BYTES @ORDINAL" of the export definition, as NAME:ORDINAL.
std::vector<std::string> ExportedOrdinals() {
  std::ifstream def(std::string(BRAVIK_SOURCE_DIR) + "/lib/bravik.def");
  std::vector<std::string> pairs;
  std::string line;
  while (std::getline(def, line)) {
    char name[64];
    int bytes, ordinal;
    if (std::sscanf(line.c_str(), " %63[A-Za-z0-9_]@%d @%d", name, &bytes, &ordinal) == 3)
      pairs.push_back(std::string(name) + ":" + std::to_string(ordinal));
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
  std::string windowsPath = "Z:" + trace;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  prefix.WriteSettings("[Debug]\r\nLogFile=" + windowsPath + "\r\n");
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

  std::vector<TraceLine> lines;
  ASSERT_TRUE(ParseTrace(ReadFile(trace), &lines, "\r\n")) << ReadFile(trace);
  ASSERT_EQ(lines.size(), 4u);
  const char* expected[] = {"OPN", "OPN000", "CLO032   WINE TEST        GOODBYE     ", "CLO000"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].tag, i % 2 ? "RX" : "TX");
    EXPECT_EQ(lines[i].payload, expected[i]);
  }
  unlink(trace.c_str());
}

// Sessions under Windows: while another thread's call waits, a call on the session is refused
// busy and sends nothing, and a close ends the wait (the COM port's wait sleeps on the
// session's event), then aborts and closes.
TEST(WineSession, ACloseFromAnotherThreadEndsAWaitingCall) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(7, pty.slavePath());
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  WineProgram driver(kDriver, {"closewhilewaiting", "07"});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  EXPECT_EQ(byte, kCan);
  device.Write(kEot);
  device.ServeCommand("OPN", "OPN000");
  EXPECT_EQ(device.ReceiveCommand(), "GIN00200");  // acknowledged, never answered
  ASSERT_TRUE(device.ReadByte(&byte, 10000));
  EXPECT_EQ(byte, kCan) << "the busy call sent nothing; the close aborts first";
  device.Write(kEot);
  device.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output),
            "BV_Create 0\nBV_Open 0\nBV_Display 17\nBV_Close 0\nBV_GetInfo 37\n"
            "the wait ended early\nBV_Free 0\n");
}

// A bravik.ini saved by a Windows editor, with a UTF-8 byte-order mark before its first
// section: [Ports] there names the device of port 7, as it does on Linux.
TEST(WineSession, TheFirstSectionAfterAByteOrderMarkNamesThePortsDevice) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(9, pty.slavePath());
  prefix.WriteSettings("\xEF\xBB\xBF[Ports]\r\nCOM7=COM9\r\n");
  WineProgram driver(kDriver, {"open", "07", "close", kMessage});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "nothing on COM9";
  EXPECT_EQ(byte, kCan);
  device.Write(kEot);
  device.ServeCommand("OPN", "OPN000");
  device.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_Open 0\nPP_Close 0\n");
}

// The caller's handle is taken only when it is a character device: a COM port opens the
// session, a file handle is refused before anything is written to it.
TEST(WineSession, OpenHandleTakesACommPortAndRefusesAFile) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(7, pty.slavePath());
  const std::string file = "/tmp/bravik-wine-handle-" + std::to_string(getpid()) + ".bin";
  WineProgram driver(kDriver, {"openhandle", "Z:" + file, "openhandle", "COM7", "close", kMessage});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  EXPECT_EQ(byte, kCan);
  device.Write(kEot);
  device.ServeCommand("OPN", "OPN000");
  device.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_OpenHandle 30\nPP_OpenHandle 0\nPP_Close 0\n");
  EXPECT_EQ(ReadFile(file), "") << "nothing may be written to a handle that was refused";
  unlink(file.c_str());
}

// A COM port whose device goes away (the pseudo-terminal behind it hangs up, as a USB PIN
// pad that is unplugged) ends the waiting command with a communication error at once: well
// before the 10 s the command would wait for its answer, with room for wine's own exit on a
// loaded machine.
TEST(WineSession, ACommandWhosePinPadVanishesEndsWithACommunicationError) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(7, pty.slavePath());
  WineProgram driver(kDriver, {"open", "07", "display", kMessage});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  device.Write(kEot);
  device.ServeCommand("OPN", "OPN000");
  device.ReceiveCommand();
  pty.CloseMaster();
  const auto goneAt = std::chrono::steady_clock::now();
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - goneAt, std::chrono::seconds(7))
      << "the command waited for its whole time-out";
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_Open 0\nPP_Display 31\n");
}

}  // namespace
