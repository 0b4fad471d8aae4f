// SPDX-License-Identifier: MIT
// Commands through BRAVIK.DLL under wine: arguments of two to five parameters pass through
// the standard calling convention and the response data come back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "peer.h"
#include "wine_harness.h"

namespace {

using namespace bravik_test;

// One driver run walks through blocking, polled, generic and closing calls; the device side
// answers each in order, and the driver's printed lines must match exactly.
TEST(WineCommands, BlockingPollAndGenericCommandsThroughTheDll) {
  WinePrefix prefix;
  PseudoTerminal pty;
  // The driver opens port "07", which the prefix maps to this terminal's slave end.
  prefix.MapComPort(7, pty.slavePath());
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  // 100 bytes, the size GetInfo "00" must receive exactly.
  const std::string identity = std::string(20, 'M') + std::string(20, 'D') + std::string(60, '1');
  const std::string chip = "X002ABCD01EF003GHI";
  const std::string card = "03" + std::string(337, 'c') + "002" + "ok";
  // 41 characters, which the expected GCR command announces as 041.
  const std::string getCard =
      "0099000000000010160413010101123456789100"
      "0";
  WineProgram driver("tests/session/bravik_driver.exe",
                     {"open",  "07",         "getinfo",
                      "00",    "sendprop",   "XYZ",
                      "data",  "finishchip", "0000001AB003xyz",
                      "001CD", "getkey",     "getcard",
                      getCard, "abecs",      "GIX",
                      "param", "8001",       "AB",
                      "exec",  "getresp",    "8004",
                      "99",    "getresp",    "8003",
                      "2",     "lookresp",   "1",
                      "99",    "close",      std::string(32, ' ')});
  // The test itself plays the device on the master end.
  PeerLink device(pty.master());
  uint8_t byte = 0;
  // Waits up to 30000 for the driver's first byte, because starting wine can be slow.
  ASSERT_TRUE(device.ReadByte(&byte, 30000)) << "wine did not start the driver";
  device.Write(kEot);
  device.ServeCommand("OPN", "OPN000");
  device.ServeCommand("GIN00200", "GIN000" + Field(identity));
  device.ServeCommand("XYZ004data", "XYZ000" + Field("answer"));
  // "0000001AB003xyz" is 15 characters and the second argument "001CD" goes out as the 5-character
  // field 005001CD.
  device.ServeCommand("FNC0150000001AB003xyz005001CD", "FNC000" + Field(chip));
  EXPECT_EQ(device.ReceiveCommand(), "GKY");
  device.SendResponse("NTM000" + Field("APERTE"));
  // A notification comes before the status 13, which the driver prints as the result of PP_GetKey.
  device.SendResponse("GKY013");
  EXPECT_EQ(device.ReceiveCommand(), "GCR041" + getCard);
  // This notification is printed by the driver padded to 32 characters, unlike the one sent during
  // the key wait.
  device.SendResponse("NTM000" + Field("INSIRA O CARTAO"));
  device.SendResponse("GCR000" + Field(card));
  // The response's records, in order, are 0x8003 MODEL and 0x8004 MAKER in the first field and
  // 0x8001 SERIAL in the second; asking for 0x8003 with room for 2 returns 16 with the length 5
  // and no value, and position 1 is MAKER.
  device.ServeCommand("GIX" + Field(Record(0x8001, "AB")),
                      "GIX000" + Field(Record(0x8003, "MODEL") + Record(0x8004, "MAKER")) +
                          Field(Record(0x8001, "SERIAL")));
  device.ServeCommand("CLO032" + std::string(32, ' '), "CLO000");

  std::string output;
  EXPECT_EQ(driver.Wait(&output), 0);
  // The driver's line ends are compared without their carriage returns.
  EXPECT_EQ(WithoutCarriageReturns(output),
            "PP_Open 0\n"
            "PP_GetInfo 0 [" +
                identity +
                "]\n"
                "PP_SendPropCmd 0 [answer]\n"
                "PP_FinishChip 0 [" +
                chip +
                "]\n"
                "PP_StartGetKey 0\n"
                "PP_GetKey 13\n"
                "PP_StartGetCard 0\n"
                "message [INSIRA O CARTAO                 ]\n"
                "PP_GetCard 0 [" +
                card +
                "]\n"
                "PP_AbecsStartCmd 0\n"
                "PP_AbecsSetParam 0\n"
                "PP_AbecsExecNBlk 0\n"
                "PP_AbecsGetResp 0 5 [MAKER]\n"
                "PP_AbecsGetResp 16 5 []\n"
                "PP_AbecsLookResp 0 8004 5 [MAKER]\n"
                "PP_Close 0\n");
}

}  // namespace
