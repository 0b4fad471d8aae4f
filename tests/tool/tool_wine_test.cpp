// SPDX-License-Identifier: MIT
// The Windows build of Dravinoscope under wine, with BRAVIK.DLL beside it, against
// simulated PIN pads on COM ports mapped to the simulators' pseudo-terminals: a session
// through the menus with the keypad tests, the complete test run from the command line
// with its report, its log in a folder of logs and its files in a folder of reports, and a
// rack of PIN pads tested at once.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tool_fixture.h"
#include "tool_report.h"
#include "wine_harness.h"

namespace bravik_test {
namespace {

class WineToolTest : public ToolTest {
 protected:
  // The simulator on COM7 of the wine prefix, the tool started with these arguments.
  void StartWindowsTool(const std::vector<std::string>& arguments) {
    StartWindowsTool({{7, {}}}, arguments);
  }
  // Simulators with these options on these COM ports of the wine prefix, the tool started
  // with these arguments.
  void StartWindowsTool(const std::map<int, std::vector<std::string>>& simulators,
                        const std::vector<std::string>& arguments) {
    for (const auto& simulator : simulators)
      prefix_.MapComPort(simulator.first, StartSim(simulator.second).where());
    prefix_.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
    run.Start(std::make_unique<WineProgram>("tool/Dravinoscope.exe", arguments, run.Options()));
  }

 private:
  WinePrefix prefix_;
};

TEST_F(WineToolTest, TheWindowsToolConnectsToATypedPortRunsTheKeypadTestsAndEnds) {
  StartWindowsTool({});
  // The console of a Windows program ends its lines with CR LF.
  ASSERT_TRUE(run.Answer(Crlf(kConnectionMenu), "2", 120000)) << run.console();
  ASSERT_TRUE(run.Answer("-> Porta : [01", "07\r"));
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)", 60000)) << run.console();
  ASSERT_TRUE(run.Answer(Crlf(kMainMenuAbecs), "3"));
  ASSERT_TRUE(run.Answer(Crlf("6- Teste de Menu\n\n"), "2"));
  EXPECT_EQ(Leave(Crlf(kMainMenuAbecs)), 0) << run.console();

  const std::string log = run.Log();
  EXPECT_TRUE(Holds(log, Crlf("\nDigite a porta serial:\nAguarde - Conectando a porta....\n\n"
                              "\n==========================Informacoes gerais do Pin-Pad"
                              "========================\n"
                              "\nFabricante....................[BRAVIK SIMULADOR]"
                              "\nModelo........................[SIMPAD-200]")));
  EXPECT_TRUE(Holds(log, Crlf("\n\nPIN-pad ABECS (?).............[SIM]"
                              "\nPorta serial..................[07]\n\n")));
  for (const char* label : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL"})
    EXPECT_TRUE(Holds(log, "\r\n" + ResultLine(label, "OK"))) << label;
  EXPECT_TRUE(
      EndsWith(log, Crlf(std::string(kMainMenuAbecs) + "\n *** Finalizado com sucesso! ***\n\n")));
  EXPECT_TRUE(Holds(SimTrace(0), "CLX {0x001B len 119"));
}

TEST_F(WineToolTest, TheWindowsToolRunsTheCompleteTestUnattendedAndReportsIt) {
  ASSERT_EQ(mkdir((run.folder() + "/logs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((run.folder() + "/reports").c_str(), 0700), 0);
  StartWindowsTool({"--port", "07", "--run", "completo", "--report", "pinpad-0001.json",
                    "--log-dir", "logs", "--report-dir", "reports"});
  EXPECT_EQ(run.Finish(240000), 0) << run.console();

  // The log, created under a new name, then renamed after the port and serial number.
  const std::vector<std::string> logs = FilesIn(run.folder() + "/logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(IsLogName(logs[0], "_porta07_SIM200000001")) << logs[0];
  const std::string log = ReadFile(run.folder() + "/logs/" + logs[0]);
  EXPECT_TRUE(Holds(log, Crlf(std::string("\n\n") + kKeyTable + "\n\n")));
  for (const char* label : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL", "TESTE TRILHA",
                            "CHIP", "CTLS", "TESTE DE MENU"})
    EXPECT_TRUE(Holds(log, "\r\n" + ResultLine(label, "OK"))) << label;
  EXPECT_TRUE(EndsWith(log, Crlf("\n *** Finalizado com sucesso! ***\n\n")));

  const Json report = Json::parse(ReadFile(run.folder() + "/pinpad-0001.json"));
  std::string library = report["library"]["file"];
  std::transform(library.begin(), library.end(), library.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  EXPECT_TRUE(EndsWith(library, "\\TOOL\\BRAVIK.DLL")) << report["library"];
  EXPECT_EQ(report["library"]["version"], LIBRARY_VERSION);
  EXPECT_EQ(report["port"], "07");
  EXPECT_EQ(report["abecs"], true);
  EXPECT_TRUE(HasEveryCompleteTestResultOk(report));
  EXPECT_TRUE(IsTimestamp(report["started"]) && IsTimestamp(report["ended"])) << report;
  EXPECT_EQ(report["status"], "passed");
  EXPECT_EQ(report["exit_code"], 0);
  const std::string stem = logs[0].substr(0, logs[0].size() - 4);
  EXPECT_EQ(Json::parse(ReadFile(run.folder() + "/reports/" + stem + ".json")), report);
  EXPECT_EQ(Json::parse(ReadFile(run.folder() + "/reports/summary.json"))["pinpads"][0]["report"],
            stem + ".json");
}

TEST_F(WineToolTest, TheWindowsToolTestsARackOfPinPadsAtOnce) {
  ASSERT_EQ(mkdir((run.folder() + "/logs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((run.folder() + "/reports").c_str(), 0700), 0);
  StartWindowsTool(
      {{3, {}}, {4, {"--profile", "classic"}}},
      {"--port", "03,04", "--run", "chaves", "--log-dir", "logs", "--report-dir", "reports"});
  EXPECT_EQ(run.Finish(240000), 0) << run.console();
  EXPECT_TRUE(EndsWith(run.console(), Crlf("\n *** Finalizado com sucesso! ***\n\n")));

  const std::vector<std::string> logs = FilesIn(run.folder() + "/logs");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(IsLogName(logs[0], "_porta03_SIM200000001") ||
              IsLogName(logs[1], "_porta03_SIM200000001"))
      << logs[0] << " " << logs[1];
  EXPECT_TRUE(IsLogName(logs[0], "_porta04_SIM100000001") ||
              IsLogName(logs[1], "_porta04_SIM100000001"))
      << logs[0] << " " << logs[1];
  const Json summary = Json::parse(ReadFile(run.folder() + "/reports/summary.json"));
  ASSERT_EQ(summary["pinpads"].size(), 2u) << summary;
  for (const Json& entry : summary["pinpads"]) {
    EXPECT_EQ(entry["status"], "passed") << entry;
    const Json report =
        Json::parse(ReadFile(run.folder() + "/reports/" + entry["report"].get<std::string>()));
    EXPECT_EQ(report["port"], entry["port"]);
    EXPECT_EQ(report["counts"]["failed"], 0) << report["counts"];
    const std::string log = ReadFile(run.folder() + "/" + entry["log"].get<std::string>());
    EXPECT_TRUE(Holds(
        log, Crlf("\nPorta serial..................[" + entry["port"].get<std::string>() + "]\n")));
    EXPECT_TRUE(EndsWith(log, Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  }
  EXPECT_EQ(summary["status"], "passed");
  EXPECT_EQ(summary["exit_code"], 0);
}

}  // namespace
}  // namespace bravik_test
