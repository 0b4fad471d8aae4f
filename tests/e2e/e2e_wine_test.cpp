// SPDX-License-Identifier: MIT
// The Windows build of the example host program under wine, against the simulated PIN pad
// through a COM port mapped to the simulator's pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "simulator.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;

TEST(WineEndToEnd, TheWindowsExampleRunsASecureSession) {
  WinePrefix prefix;
  Simulator sim({"--preload-tables"});
  prefix.MapComPort(7, sim.where());
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  WineProgram example("examples/host_example.exe", {"07"});
  std::string output;
  EXPECT_EQ(example.Wait(&output, 120000), 0) << output;
  output = WithoutCarriageReturns(output);
  const std::string pinBlock =
      Simulator::PinBlock("1:12:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:1234");
  EXPECT_NE(output.find("session            secure (AES-128)"), std::string::npos) << output;
  EXPECT_NE(output.find("PIN block          " + pinBlock), std::string::npos) << output;
  EXPECT_NE(output.find("parameter 0x8004   BRAVIK SIMULADOR"), std::string::npos) << output;
  EXPECT_NE(output.find("all steps worked"), std::string::npos) << output;
}

}  // namespace
