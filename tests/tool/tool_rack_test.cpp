// SPDX-License-Identifier: MIT
// A rack in one run: several simulated PIN pads tested at once by one Dravinoscope, each in
// a session of its own, with a log and a report of its own, rows on the console, the
// rack's summary, verdict and exit status; its interruption; a search that finds the rack;
// a library without sessions.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "tool_fixture.h"
#include "tool_report.h"

namespace bravik_test {
namespace {

// A port number (1-99) in two digits.
std::string PortText(int port) { return std::string(port < 10 ? "0" : "") + std::to_string(port); }

// The serial number given to the simulated PIN pad on port n.
std::string SerialOf(int port) { return "RACK000000" + PortText(port); }

class RackTest : public ToolTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(Logs().c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Reports().c_str(), 0700), 0);
  }

  std::string Logs() const { return run.folder() + "/logs"; }
  std::string Reports() const { return run.folder() + "/reports"; }

  // A simulator on port: its serial number, its settings (the [keys] and [device] lines
  // given) and options.
  void StartPinpad(int port, const std::vector<std::string>& options = {},
                   const std::string& settings = "") {
    const std::string config =
        WriteFile("pinpad" + PortText(port) + ".ini",
                  "[identity]\nserial = " + SerialOf(port) + "\n" + settings);
    std::vector<std::string> all = {"--config", config};
    all.insert(all.end(), options.begin(), options.end());
    ports[port] = StartSim(all).where();
    simOfPort[port] = sims.size() - 1;
  }

  // Runs the rack with these arguments, its files in the folders of logs and reports.
  void StartRack(const std::vector<std::string>& arguments, const std::string& settings = "") {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--log-dir", Logs(), "--report-dir", Reports()});
    StartTool(ports, settings, all);
  }

  // The name of the log of the PIN pad on port ("" unless exactly one).
  std::string LogName(int port) const {
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(Logs()))
      if (name.find("_porta" + PortText(port)) != std::string::npos) names.push_back(name);
    return names.size() == 1 ? names[0] : "";
  }
  std::string LogOf(int port) const { return ReadFile(Logs() + "/" + LogName(port)); }
  Json ReportOf(int port) const {
    const std::string name = LogName(port);
    return Json::parse(ReadFile(Reports() + "/" + name.substr(0, name.size() - 4) + ".json"));
  }
  Json Summary() const { return Json::parse(ReadFile(Reports() + "/summary.json")); }

  std::map<int, std::string> ports;
  std::map<int, size_t> simOfPort;
};

// A log as the run of one PIN pad writes it, about that PIN pad alone.
::testing::AssertionResult IsWholeLogOf(const std::string& log, int port, int rackSize) {
  const std::string banner = Crlf(std::string(79, '=') + "\n");
  if (log.compare(0, banner.size(), banner) != 0)
    return ::testing::AssertionFailure() << "no banner first:\n" << log;
  const std::string portLine = "Porta serial..................[" + PortText(port) + "]";
  if (log.find(portLine) == std::string::npos ||
      log.find("Porta serial.....", log.find(portLine) + 1) != std::string::npos)
    return ::testing::AssertionFailure() << "not one line for port " << port << ":\n" << log;
  for (int other = 1; other <= rackSize; ++other) {
    if (other != port && log.find(SerialOf(other)) != std::string::npos)
      return ::testing::AssertionFailure() << "names " << SerialOf(other) << ":\n" << log;
  }
  if (log.find(SerialOf(port)) == std::string::npos)
    return ::testing::AssertionFailure() << "does not name " << SerialOf(port);
  return ::testing::AssertionSuccess();
}

TEST_F(RackTest, EightPinPadsAtOnceEachWithALogAndAReportOfItsOwnAndTheRacksVerdict) {
  StartPinpad(1);                            // sound, ABECS 2
  StartPinpad(2, {"--profile", "classic"});  // sound, classic
  StartPinpad(3, {}, "[keys]\ndata_3des.10 = 00112233445566778899AABBCCDDEEFF\n");  // wrong key
  StartPinpad(4, {}, "[keys]\ndata_des.08 =\n");  // a key slot empty
  StartPinpad(5, {"--profile", "classic", "--contactless", "no"});
  StartPinpad(6);  // vanishes mid-run
  // Nobody at the PIN pad; its key reads are never answered.
  StartPinpad(7, {"--profile", "classic", "--operator", "passive", "--input-timeout", "1",
                  "--never", "GKY"});
  StartPinpad(8);
  const auto start = std::chrono::steady_clock::now();
  StartRack({"--port", "01-08", "--run", "completo", "--timeout", "5"});
  // Unplugged once its key table has reached the master keys for data.
  ASSERT_TRUE(SimTraceShows(simOfPort[6], "ENB [", 60000));
  sims[simOfPort[6]]->Stop();
  EXPECT_EQ(run.Finish(180000), 1) << run.console();
  // The passive PIN pad's run is the longest: its waits end by the PIN pad's time-out or
  // the limit of 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));

  // A row per PIN pad as it ends, then the rack's end line.
  const std::string console = run.console();
  EXPECT_TRUE(Holds(console,
                    "Porta Modelo         Serie          Teste em curso     OK Falhas "
                    "Veredito\n"));
  const struct {
    int port;
    const char* status;
    const char* verdict;
  } expected[] = {
      {1, "passed", "PASSOU"}, {2, "passed", "PASSOU"}, {3, "failed", "FALHOU"},
      {4, "passed", "PASSOU"}, {5, "passed", "PASSOU"}, {6, "failed", "FALHOU"},
      {7, "failed", "FALHOU"}, {8, "passed", "PASSOU"},
  };
  for (const auto& pinpad : expected) {
    SCOPED_TRACE("port " + PortText(pinpad.port));
    const std::string row = LastRow(console, PortText(pinpad.port));
    EXPECT_NE(row.find(SerialOf(pinpad.port)), std::string::npos) << row;
    EXPECT_TRUE(EndsWith(row, std::string(" ") + pinpad.verdict)) << console;

    // Its log: named after its port and serial number, about it alone, whole.
    EXPECT_TRUE(IsLogName(LogName(pinpad.port),
                          "_porta" + PortText(pinpad.port) + "_" + SerialOf(pinpad.port)))
        << LogName(pinpad.port);
    const std::string log = LogOf(pinpad.port);
    EXPECT_TRUE(IsWholeLogOf(log, pinpad.port, 8));
    // Its report: whole, its PIN pad, its verdict.
    const Json report = ReportOf(pinpad.port);
    EXPECT_EQ(report["port"], PortText(pinpad.port));
    EXPECT_EQ(report["identity"]["serial_number"], SerialOf(pinpad.port));
    EXPECT_EQ(report["groups"], Json::array({"completo"}));
    EXPECT_EQ(report["status"], pinpad.status);
    EXPECT_EQ(report["exit_code"], std::string(pinpad.status) == "passed" ? 0 : 1);
    EXPECT_EQ(report["log"], Logs() + "/" + LogName(pinpad.port));
    EXPECT_TRUE(report["running"].is_null());
    if (std::string(pinpad.status) == "passed") {
      EXPECT_EQ(report["counts"]["failed"], 0) << report["counts"];
      EXPECT_TRUE(EndsWith(log, Crlf("\n *** Finalizado com sucesso! ***\n\n")));
    }
  }
  EXPECT_TRUE(EndsWith(console, "\n *** Finalizado com falha em 3 de 8 PIN-pads ***\n\n"));

  // The sound ABECS 2 PIN pads pass every test of the complete test.
  for (int port : {1, 8}) EXPECT_TRUE(HasEveryCompleteTestResultOk(ReportOf(port))) << port;
  // The wrong key fails its row alone.
  const Json wrongKey = ReportOf(3);
  EXPECT_EQ(wrongKey["counts"],
            (Json{{"tests", 45}, {"passed", 44}, {"absent", 0}, {"failed", 1}}));
  EXPECT_EQ(TestNamed(wrongKey, "MK 3DES DADOS 10 SOFTWARE EXPRESS")["cause"], "failed");
  EXPECT_TRUE(EndsWith(LogOf(3), Crlf("\n *** Finalizado com falha em 1 de 45 testes ***\n\n")));
  // The empty slot is reported, not failed.
  const Json keyless = ReportOf(4);
  EXPECT_EQ(keyless["counts"], (Json{{"tests", 45}, {"passed", 44}, {"absent", 1}, {"failed", 0}}));
  EXPECT_EQ(TestNamed(keyless, "MK DES DADOS 08 REDE")["cause"], "absent");
  // The PIN pad that vanished: every test from the first that could not reach it on is a
  // communication failure, the hardware tests at least.
  const Json vanished = ReportOf(6);
  EXPECT_EQ(vanished["abecs"], true);
  int unreached = 0;
  for (const Json& test : vanished["tests"]) {
    if (unreached > 0) {
      EXPECT_EQ(test["cause"], "communication") << test;
    }
    unreached += test["cause"] == "communication" ? 1 : 0;
  }
  EXPECT_GE(unreached, 7) << vanished["tests"];
  // Its end sequence could not close it either.
  EXPECT_TRUE(EndsWith(LogOf(6), Crlf("\n *** Finalizado com erro! ***\n\nErro ao executar comando "
                                      "nao blocante CLX Codigo do erro: (31)\n")));
  // Nobody at the PIN pad: the PIN pad's own time-outs, and the key reads it never
  // answers ended by the time limit.
  const Json passive = ReportOf(7);
  EXPECT_EQ(TestNamed(passive, "MK 3DES PIN 12 Orven/Qax")["code_name"], "TIMEOUT");
  for (const char* name : {"TECLA CLEAR", "TECLA CANCEL"}) {
    EXPECT_EQ(TestNamed(passive, name)["code_name"], "ST_TIME_LIMIT") << TestNamed(passive, name);
  }
  EXPECT_EQ(passive["counts"]["passed"], 19) << "the key rows that need no person";

  // The summary: every PIN pad with its own verdict, and the rack's.
  const Json summary = Summary();
  EXPECT_EQ(summary["groups"], Json::array({"completo"}));
  ASSERT_EQ(summary["pinpads"].size(), 8u) << summary;
  for (const auto& pinpad : expected) {
    const Json entry = summary["pinpads"][pinpad.port - 1];
    const Json report = ReportOf(pinpad.port);
    const std::string name = LogName(pinpad.port);
    EXPECT_EQ(entry, (Json{{"port", PortText(pinpad.port)},
                           {"serial_number", SerialOf(pinpad.port)},
                           {"model", report["identity"]["model"]},
                           {"status", pinpad.status},
                           {"counts", report["counts"]},
                           {"report", name.substr(0, name.size() - 4) + ".json"},
                           {"log", Logs() + "/" + name}}));
  }
  EXPECT_TRUE(IsTimestamp(summary["started"]) && IsTimestamp(summary["ended"])) << summary;
  EXPECT_EQ(summary["status"], "failed");
  EXPECT_EQ(summary["exit_code"], 1);
  EXPECT_EQ(FilesIn(Reports()).size(), 9u) << "a report per PIN pad and the summary";
}

TEST_F(RackTest, ARequiredKeyThatIsAbsentFailsItsPinPadAndTheRack) {
  StartPinpad(2);
  StartPinpad(5, {"--profile", "classic"}, "[keys]\ndata_des.08 =\n");
  const struct {
    const char* name;
    std::vector<std::string> required;
    const char* keylessStatus;
    int exitCode;
  } cases[] = {
      {"not required", {}, "passed", 0},
      {"required", {"--require-key", "MK-DES-DADOS-08"}, "failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rack is every PIN pad the search finds.
    std::vector<std::string> arguments = {"--port", "all", "--run", "chaves"};
    arguments.insert(arguments.end(), c.required.begin(), c.required.end());
    StartRack(arguments);
    EXPECT_EQ(run.Finish(), c.exitCode) << run.console();
    const Json summary = Summary();
    ASSERT_EQ(summary["pinpads"].size(), 2u) << summary;
    EXPECT_EQ(summary["pinpads"][0]["port"], "02");
    EXPECT_EQ(summary["pinpads"][0]["status"], "passed");
    EXPECT_EQ(summary["pinpads"][1]["port"], "05");
    EXPECT_EQ(summary["pinpads"][1]["status"], c.keylessStatus);
    EXPECT_EQ(summary["pinpads"][1]["counts"]["absent"], c.exitCode == 0 ? 1 : 0);
    EXPECT_EQ(summary["status"], c.exitCode == 0 ? "passed" : "failed");
    EXPECT_EQ(summary["exit_code"], c.exitCode);
    EXPECT_TRUE(EndsWith(
        run.console(), c.exitCode == 0 ? "\n *** Finalizado com sucesso! ***\n\n"
                                       : "\n *** Finalizado com falha em 1 de 2 PIN-pads ***\n\n"));
    for (const std::string& name : FilesIn(Logs())) std::remove((Logs() + "/" + name).c_str());
    for (const std::string& name : FilesIn(Reports()))
      std::remove((Reports() + "/" + name).c_str());
  }
}

TEST_F(RackTest, CtrlCAbortsAndClosesEveryPinPadAndEveryFileSaysSo) {
  // Nobody types the PINs: each PIN pad waits in the key table's first PIN entry.
  StartPinpad(1, {"--operator", "passive"});
  StartPinpad(2, {"--profile", "classic", "--operator", "passive"});
  StartPinpad(3, {"--operator", "passive"});
  StartRack({"--port", "01,02,03", "--run", "chaves"});
  for (int port = 1; port <= 3; ++port) ASSERT_TRUE(SimTraceShows(simOfPort[port], "GPN ["));
  kill(run.pid(), SIGINT);
  EXPECT_EQ(run.Finish(), kInterruptedExitCode) << run.console();
  EXPECT_TRUE(EndsWith(run.console(), "\n *** Finalizado por interrupcao! ***\n\n"));
  for (int port = 1; port <= 3; ++port) {
    SCOPED_TRACE("port " + PortText(port));
    const std::string trace = SimTrace(simOfPort[port]);
    const size_t aborted = trace.find("RX CAN: EOT, GPN aborted");
    ASSERT_NE(aborted, std::string::npos) << trace;
    EXPECT_NE(trace.find("CLO [32]\"  Dravinoscope       v2.05      \"", aborted),
              std::string::npos)
        << trace;
    EXPECT_TRUE(EndsWith(LogOf(port), Crlf("\n *** Finalizado por interrupcao! ***\n\n")));
    const Json report = ReportOf(port);
    EXPECT_EQ(report["status"], "interrupted");
    EXPECT_EQ(report["exit_code"], kInterruptedExitCode);
    EXPECT_EQ(report["running"], "MK DES PIN 03 SOFTWARE EXPRESS");
  }
  const Json summary = Summary();
  EXPECT_EQ(summary["status"], "interrupted");
  EXPECT_EQ(summary["exit_code"], kInterruptedExitCode);
  ASSERT_EQ(summary["pinpads"].size(), 3u);
  for (const Json& entry : summary["pinpads"]) EXPECT_EQ(entry["status"], "interrupted");
}

TEST_F(RackTest, ALibraryWithoutSessionsSaysSoAndTestsNoRack) {
  StartPinpad(1);
  StartPinpad(2);
  StartRack({"--port", "01-02", "--run", "chaves"}, "[Libs]\nBRAVIK=" LIBRARY_WITHOUT_OPENSEC "\n");
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_TRUE(Holds(run.console(), "\n*** A biblioteca " LIBRARY_WITHOUT_OPENSEC
                                   " nao tem sessoes (BV_Create): teste uma porta por vez ***\n"));
  EXPECT_TRUE(FilesIn(Logs()).empty());
  EXPECT_EQ(SimTrace(simOfPort[1]).find("OPN"), std::string::npos) << "no PIN pad was opened";
  const Json summary = Summary();
  EXPECT_EQ(summary["status"], "failed");
  EXPECT_TRUE(summary["pinpads"].empty());
}

}  // namespace
}  // namespace bravik_test
