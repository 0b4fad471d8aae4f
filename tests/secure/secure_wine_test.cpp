// SPDX-License-Identifier: MIT
// The secure open through BRAVIK.DLL under wine: the RSA step and the enciphered packets of
// the 32-bit build against a PIN pad on the Linux side.
#include <gtest/gtest.h>

#include <string>

#include "secure_peer.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;

TEST(WineSecure, ASecureSessionOpensEnciphersAndCloses) {
  WinePrefix prefix;
  PseudoTerminal pty;
  prefix.MapComPort(7, pty.slavePath());
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  HostKeyPair keys(2048);
  const Bytes key = RandomBytes(16);
  const std::string message = "   WINE SECURE       SESSION    ";
  WineProgram driver("tests/session/bravik_driver.exe",
                     {"opensec", "07", keys.keyText(), Lower(keys.privateExponent()), "display",
                      message, "close", message});
  PeerLink device(pty.master());
  uint8_t byte = 0;
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  device.Write(kEot);
  device.ServeCommand("OPN" + Field(keys.keyText()), "OPN000" + Field(keys.KeyField(key)));
  bool enciphered = false;
  EXPECT_EQ(ReceiveSecureCommand(device, key, &enciphered), "DSP032" + message);
  EXPECT_TRUE(enciphered);
  SendSecureResponse(device, key, "DSP000");
  EXPECT_EQ(ReceiveSecureCommand(device, key, &enciphered), "CLO032" + message);
  EXPECT_TRUE(enciphered);
  SendSecureResponse(device, key, "CLO000");

  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  EXPECT_EQ(WithoutCarriageReturns(output), "PP_OpenSec 0 1\nPP_Display 0\nPP_Close 0\n");
}

}  // namespace
