// SPDX-License-Identifier: MIT
// The Windows build of Dravinoscope under wine, with BRAVIK.DLL beside it, against the
// simulated PIN pad on a COM port mapped to the simulator's pseudo-terminal.
#include <string>

#include "tool_fixture.h"
#include "wine_harness.h"

namespace bravik_test {
namespace {

TEST_F(ToolTest, TheWindowsToolConnectsRunsTheCompleteTestAndEnds) {
  WinePrefix prefix;
  Simulator& sim = StartSim();
  prefix.MapComPort(7, sim.where());
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  run.Start(std::make_unique<WineProgram>("tool/Dravinoscope.exe", std::vector<std::string>{},
                                          run.Options()));
  // The console of a Windows program ends its lines with CR LF.
  ASSERT_TRUE(run.Answer(Crlf(kConnectionMenu), "2", 120000)) << run.console();
  ASSERT_TRUE(run.Answer("-> Porta : [01", "\b\b07\r"));
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)", 60000)) << run.console();
  ASSERT_TRUE(run.Answer(Crlf(kMainMenuAbecs), "1"));
  ASSERT_TRUE(run.Expect("TESTE DE MENU", 180000)) << run.console();
  EXPECT_EQ(Leave(Crlf(kMainMenuAbecs)), 0) << run.console();

  const std::string log = run.Log();
  EXPECT_TRUE(Holds(log, Crlf("\nDigite a porta serial:\nAguarde - Conectando a porta....\n\n"
                              "\n==========================Informacoes gerais do Pin-Pad"
                              "========================\n"
                              "\nFabricante....................[BRAVIK SIMULADOR]"
                              "\nModelo........................[SIMPAD-200]")));
  EXPECT_TRUE(Holds(log, Crlf("\n\nPIN-pad ABECS (?).............[SIM]\n\n")));
  EXPECT_TRUE(Holds(log, Crlf(std::string(kMainMenuAbecs) + "\n\n" + kKeyTable + "\n\n")));
  for (const char* label : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL", "TESTE TRILHA",
                            "CHIP", "CTLS", "TESTE DE MENU"})
    EXPECT_TRUE(Holds(log, ResultLine(label, "OK"))) << label;
  EXPECT_TRUE(EndsWith(log, Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  EXPECT_TRUE(Holds(SimTrace(0), "CLX {0x001B len 119"));
}

}  // namespace
}  // namespace bravik_test
