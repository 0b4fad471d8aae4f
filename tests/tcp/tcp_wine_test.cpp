// SPDX-License-Identifier: MIT
// BRAVIK.DLL under wine on port "00": Winsock connects to a PIN pad played on the Linux side
// by a loopback listener, with the same bytes as over a serial line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "loopback.h"
#include "peer.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

// Each argument that names a call is followed by that call's argument, if it takes one; the tests
// expect the driver to print one line per call, with the call's name and the code it returned.
const char kDriver[] = "tests/session/bravik_driver.exe";
const char kMessage[] = "   WINE TCP         GOODBYE     ";  // 32 characters
const std::string kClo = std::string("CLO032") + kMessage;
const char kText[] = "   WINE TCP         DISPLAY     ";  // 32 characters
// The later accept in the peer-goes test waits only 10 seconds, because wine is already running by
// then.
constexpr int kWineStartMs = 30000;  // the first connection waits for wine to start

// The settings hold only the [COM_ETH] section and end their lines in CRLF, as a Windows-made file
// would.
void WriteAddress(WinePrefix& prefix, const std::string& address) {
  prefix.WriteSettings("[COM_ETH]\r\nIP=" + address + "\r\n");
}

TEST(WineTcp, OpenDisplayAbortAndCloseExchangeExactlyTheseBytes) {
  WinePrefix prefix;
  LoopbackListener listener;
  WriteAddress(prefix, listener.address());

  WineProgram driver(kDriver, {"open", "00", "display", kText, "abort", "close", kMessage});
  // The driver is started before the accept, so this wait covers wine's start-up as well as the
  // connection.
  Connection connection(listener.Accept(kWineStartMs));
  ASSERT_TRUE(connection.valid()) << "no connection arrived";
  PeerLink device(connection.fd());
  // One lone byte comes before each exchange, and the peer must answer it with kEot before the
  // frame follows.
  EXPECT_EQ(Hex(device.Read(1)), "18");
  device.Write(kEot);
  EXPECT_EQ(Hex(device.Read(7)), "16 4F 50 4E 17 A8 A9");
  device.Write(kAck);
  device.SendResponse("OPN000");
  EXPECT_EQ(device.ReadFrame().wire, EncodeFrame(ToBytes(std::string("DSP032") + kText)));
  device.Write(kAck);
  device.SendResponse("DSP000");
  EXPECT_EQ(Hex(device.Read(1)), "18");
  device.Write(kEot);
  EXPECT_EQ(device.ReadFrame().wire, EncodeFrame(ToBytes(kClo)));
  device.Write(kAck);
  device.SendResponse("CLO000");
  // A five-second quiet read that returns nothing shows that the library sent no more bytes after
  // the close's response.
  EXPECT_TRUE(device.ReadUntilQuiet(5000).empty()) << "the connection ends after the close";

  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  // Carriage returns are dropped, so the Windows program's line ends do not affect the comparison.
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_Open 0\nPP_Display 0\nPP_Abort 0\nPP_Close 0\n");
}

TEST(WineTcp, APeerThatGoesFailsTheExchangesAndTheSessionOpensAgain) {
  WinePrefix prefix;
  LoopbackListener listener;
  WriteAddress(prefix, listener.address());

  WineProgram driver(kDriver,
                     {"open", "00", "abort", "close", kMessage, "open", "00", "close", kMessage});
  {
    // The scope ends this connection right after the open is served, so the driver's abort and
    // close meet a peer that has gone.
    Connection first(listener.Accept(kWineStartMs));
    ASSERT_TRUE(first.valid()) << "no connection arrived";
    PeerLink(first.fd()).ServeOpen();
  }
  Connection second(listener.Accept(10000));
  ASSERT_TRUE(second.valid()) << "the second open did not connect";
  PeerLink device(second.fd());
  device.ServeOpen();
  device.ServeCommand(kClo, "CLO000");

  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  // The failed abort and close both print 31, and the second open and close then succeed on the
  // new connection.
  EXPECT_EQ(WithoutCarriageReturns(output),
            "PP_Open 0\nPP_Abort 31\nPP_Close 31\nPP_Open 0\nPP_Close 0\n");
}

TEST(WineTcp, ARefusedConnectionFailsTheOpenAfterFiveSeconds) {
  WinePrefix prefix;
  RefusingPort refusing;
  WriteAddress(prefix, refusing.address());

  // The clock starts before wine does, so only the five-second lower bound is checked.
  auto start = Clock::now();
  WineProgram driver(kDriver, {"open", "00", "close", kMessage});
  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_GE(MillisecondsSince(start), 5000);
  // The open fails after the connection time-out, and the close then fails with a different code
  // because no session was opened.
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_Open 30\nPP_Close 15\n");
}

}  // namespace
