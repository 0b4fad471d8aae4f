// SPDX-License-Identifier: MIT
// Dravinoscope's table load and device report against simulated PIN pads that answer as the
// ABECS standard lets them: no tables from the factory, tables replaced per acquirer network
// at each load's end, a GIX
// without an identifier list refused as a missing parameter, no part number.
#include <unistd.h>

#include <string>

#include "bravik.h"
#include "peer.h"
#include "tool_fixture.h"

namespace bravik_test {
namespace {

// Reads a chip card through the library with one candidate application (acquirer and record
// index): the application the answer names, or the status.
std::string ReadWithCandidate(const std::string& candidate) {
  char version[11] = "          ";
  if (PP_GetTimeStamp("00", version) != PP_OK) return "GTS failed";
  const std::string input =
      "0099000000000010160413010101" + std::string(version, 10) + "01" + candidate + "0";
  int result = PP_StartGetCard(input.c_str());
  if (result != PP_OK) return "start " + std::to_string(result);
  char card[1341], message[32];
  while ((result = PP_GetCard(card, message)) == PP_PROCESSING || result == PP_NOTIFY)
    usleep(10000);
  return result == PP_OK ? std::string(card + 5, 4) : std::to_string(result);
}

// A PIN pad from the factory holds no tables: the chip test's read asks for them, and the tool
// loads its test tables. The card carries the three test applications, so that a read names
// any of them.
TEST_F(ToolTest, TheTestTablesAreLoadedOneNetworkAtATimeAndAllThreeStay) {
  Simulator& sim = StartSim({"--config",
                             WriteFile("card.ini",
                                       "[card]\naids = A00000002501 A0000000041010 "
                                       "A0000000043060\n")});
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("4- Teste de CHIP\n", "4"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  EXPECT_TRUE(Holds(run.Log(), ResultLine("CHIP", "OK")));
  const std::string trace = SimTrace(0);
  EXPECT_TRUE(Holds(trace, "TLI [12]\"011234567891\""));
  EXPECT_TRUE(Holds(trace, "TLI [12]\"021234567891\""));
  EXPECT_TRUE(Holds(trace, "TLR [286]\"012841010106A00000002501"));
  EXPECT_TRUE(Holds(trace, "TLR [570]\"022841020207A0000000041010"));

  // The tool has closed its session; a host of the test's own reads with each AID.
  SettingsFile settings("[Ports]\nCOM7=" + sim.where() + "\n");
  ASSERT_EQ(PP_Open("07"), PP_OK);
  for (const char* application : {"0101", "0202", "0203"})
    EXPECT_EQ(ReadWithCandidate(application), application);
  EXPECT_EQ(ReadWithCandidate("0204"), "70") << "not among the test records";
  EXPECT_EQ(PP_Close("                                "), PP_OK);
}

TEST_F(ToolTest, TheDeviceReportNamesItsIdentifiersAndLeavesOutAMissingPartNumber) {
  const struct {
    const char* name;
    const char* settings;
    const char* afterSerialNumber;  // the report's line after the serial number's
  } cases[] = {
      {"a GIX without a list is a missing parameter", "[device]\ngix_list_required = yes\n",
       "\nPart number:..................[PN-SIMPAD-200]"},
      {"no part number", "[identity]\npart_number =\n", "\nSuporta CTLS(?):..............[SIM]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Simulator& sim = StartSim({"--config", WriteFile("pinpad.ini", c.settings)});
    StartTool({{7, sim.where()}});
    ConnectBySearch();
    EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
    const std::string log = run.Log();
    EXPECT_TRUE(Holds(log, Crlf("\nNumero de serie:..............[SIM200000001]" +
                                std::string(c.afterSerialNumber))));
    EXPECT_TRUE(Holds(log, Crlf("\nResolucao Display:............[0064 x 0128]"
                                "\nSuporta PNG(?):...............[SIM]"
                                "\nSuporta JPG(?):...............[NAO]\n\n"
                                "================================Redes Adquirentes")));
    // The list: the 18 identifiers of the report, two bytes each.
    EXPECT_TRUE(Holds(SimTrace(sims.size() - 1), "GIX {0x0001 len 36 \"\\x80\\x04\\x80\\x03"));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, NetworksAfterAnAbsentOneAreListedAndItsApplicationIsAbsent) {
  // Networks 01 and 03: the PIN pad answers 11 (invalid parameter) for 02.
  Simulator& sim = StartSim(
      {"--profile", "classic", "--config",
       WriteFile("networks.ini", "[networks]\ndefaults = no\n01 = REDE UM | 01.00.000 | SIM0001 |\n"
                                 "03 = REDE TRES | 03.00.000 | SIM0003 |\n")});
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "5"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0) << run.console();
  const std::string log = run.Log();
  EXPECT_TRUE(Holds(log, Crlf("\nInformacoes proprietarias.....[SIM0001]"
                              "\nRede..........................[REDE TRES           ]")))
      << log;
  EXPECT_TRUE(Holds(log, Crlf("\n|02|Aplicacao Ausente" + std::string(30, ' ') + "|\n|03|")));
}

}  // namespace
}  // namespace bravik_test
