// SPDX-License-Identifier: MIT
// Dravinoscope's command line: help, version, a port without the connection menu, a test
// group run without the keyboard with its time limit and the keys it requires, the folders
// of reports and logs, and the JSON report of a run, read back with a JSON parser, whole
// after a pass, a failure and an interruption.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tool_fixture.h"
#include "tool_report.h"

namespace bravik_test {
namespace {

// The library the tool loads by default: the one beside it.
std::string DefaultLibraryFile() {
  const std::string program = DRAVINOSCOPE;
  // DRAVINOSCOPE holds the program's path, and the substring up to and including its last slash is
  // the program's folder: "/b/tool/dravinoscope" gives "/b/tool/libbravik.so.1". With no slash,
  // rfind gives npos, npos + 1 wraps to 0, and only the bare file name is left.
  return program.substr(0, program.rfind('/') + 1) + "libbravik.so.1";
}

// The standard error of the tool run with these arguments (standard output goes nowhere),
// and its exit code.
int StandardErrorOf(const std::string& folder, const std::vector<std::string>& arguments,
                    std::string* errors) {
  // The program is run as "$0", and each argument as its own quoted positional parameter
  // "$1".."$n". No argument text is spliced into the command, so an empty value such as "--report"
  // "" still arrives as an empty argument.
  std::string command = "cd '" + folder + "' && exec \"$0\"";
  for (size_t i = 0; i < arguments.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  // The order matters. 2>&1 first points standard error at the stream standard output had, then
  // >/dev/null moves only standard output away. The other way round, both would be discarded.
  command += " 2>&1 >/dev/null";
  // With sh -c, the word after the command becomes $0, so the program path fills $0 and the
  // arguments appended next become $1 onward.
  std::vector<std::string> shell = {"/bin/sh", "-c", command, DRAVINOSCOPE};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  ChildProcess process(shell);
  return process.Wait(errors, 10000);
}

// Each test's report lives in the run's own folder under one fixed name, so a run writes and reads
// back the same file.
class CommandLineTest : public ToolTest {
 protected:
  std::string ReportPath() const { return run.folder() + "/pinpad-0001.json"; }
  // The file is read again on each call, so in the looping tests it reflects the run that just
  // finished, not an earlier case.
  Json Report() const { return Json::parse(ReadFile(ReportPath())); }
};

TEST_F(CommandLineTest, HelpPrintsTheUsageWithoutLoadingAnythingOrWritingALog) {
  // The settings point at a library that cannot load. With the same settings, --version prints a
  // "nao carregada" line (see the next test), so a usage-only console with exit 0 shows that help
  // never tried to load it.
  StartTool({}, "[Libs]\nBRAVIK=/nonexistent/libbravik.so\n", {"--help"});
  EXPECT_EQ(run.Finish(), 0);
  // rfind(text, 0) looks only at position 0, so comparing its result with 0 tests that the console
  // starts with the usage line.
  EXPECT_EQ(
      run.console().rfind("Uso: dravinoscope [--port NN] [--run completo|chaves|hardware]", 0), 0u)
      << run.console();
  EXPECT_TRUE(Holds(run.console(), "--report ARQUIVO"));
  EXPECT_TRUE(run.LogNames().empty());
}

TEST_F(CommandLineTest, VersionNamesTheLibraryAStartWouldLoadAndTheVersionItReports) {
  const struct {
    const char* name;
    std::string settings;
    std::string libraryLine;
  } cases[] = {
      {"the library beside the program", "",
       "Biblioteca " + DefaultLibraryFile() + ", versao " LIBRARY_VERSION "\n"},
      {"a library without the version function", "[Libs]\nBRAVIK=" LIBRARY_WITHOUT_OPENSEC "\n",
       "Biblioteca " LIBRARY_WITHOUT_OPENSEC ", versao desconhecida\n"},
      {"a library that cannot be loaded", "[Libs]\nBRAVIK=/nonexistent/libbravik.so\n",
       "Biblioteca /nonexistent/libbravik.so nao carregada: cannot open shared object file: "
       "No such file or directory\n"},
  };
  // Each case starts the tool afresh with its own settings; none needs a simulator, since
  // --version opens no port.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({}, c.settings, {"--version"});
    EXPECT_EQ(run.Finish(), 0);
    // The whole console is compared, so exactly two lines may appear: the tool's version, then the
    // library line of the case.
    EXPECT_EQ(run.console(), "Dravinoscope v2.05\n" + c.libraryLine);
    EXPECT_TRUE(run.LogNames().empty()) << "no session, no log";
  }
}

TEST_F(CommandLineTest, AnArgumentNotUnderstoodPrintsTheUsageOnStandardErrorAndEndsWithTwo) {
  // Every vector here must be refused with code 2. Shown are: a missing value, a three-digit or
  // non-numeric port, an unknown group, empty or out-of-range values, and a key name outside the
  // table (3DES PIN has no slot 13). Also refused are rack forms the rules in the comment below
  // forbid, where 07 and 7 count as the same port.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"help"},
      {"--port"},
      {"--port", "123"},
      {"--port", "x7"},
      {"--run=tudo"},
      {"--report", ""},
      {"--help=yes"},
      {"--timeout", "-1"},
      {"--timeout", "1.5"},
      {"--timeout=99999"},
      {"--require-key", "MK-3DES-PIN-13"},
      {"--log-dir="},
      {"--report-dir", ""},
      // A rack: ports one to two digits, ranges upwards, each port once, only with --run,
      // and a report per PIN pad in a folder rather than one file.
      {"--port", "01-"},
      {"--port", "05-03"},
      {"--port", "01,,02"},
      {"--port", "07,7", "--run", "chaves"},
      {"--port", "03,07"},
      {"--port", "all"},
      {"--port", "01-04", "--run", "chaves", "--report", "r.json"},
  };
  for (const auto& arguments : cases) {
    // The trace label holds only the first two words, so "--port 07,7 --run chaves" shows as
    // "--port 07,7".
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    std::string errors;
    // The tool runs directly in the run's folder rather than through StartTool, so the captured
    // standard error holds only what it wrote there.
    EXPECT_EQ(StandardErrorOf(run.folder(), arguments, &errors), 2);
    EXPECT_EQ(errors.rfind("dravinoscope: ", 0), 0u) << errors;
    // The usage follows the error line after one empty line.
    EXPECT_TRUE(Holds(errors, "\n\nUso: dravinoscope"));
    // An argument error ends the program before any session starts, so the folder never gets a
    // log.
    EXPECT_TRUE(run.LogNames().empty());
  }
}

TEST_F(CommandLineTest, APortOnTheCommandLineSkipsTheConnectionMenu) {
  // The classic profile gives the main menu with option 5, which is why Leave is given
  // kMainMenuClassic.
  Simulator& sim = StartSim({"--profile", "classic"});
  // The simulator is wired to port 7 through the settings, and a one-digit "--port 7" is accepted,
  // unlike the three-digit form refused above.
  StartTool({{7, sim.where()}}, "", {"--port", "7"});
  // This text ends the identity report, so the session is connected once it shows.
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Busca automatica"), std::string::npos) << "no connection menu";
  EXPECT_TRUE(Holds(log, Crlf("\nAguarde - Conectando a porta....\n\n\n=======")));
  // The simulator trace must show the CLO command with the tool's 32-character banner, proving the
  // session reached the PIN pad.
  EXPECT_TRUE(Holds(SimTrace(0), "CLO [32]\"  Dravinoscope       v2.05      \""));
}

TEST_F(CommandLineTest, APortThatDoesNotConnectEndsWithOneAfterItsErrorLine) {
  // No simulator is started and no port is wired, so port 09 has nothing behind it. A report is
  // still asked for and must be written.
  StartTool({}, "", {"--port", "09", "--run", "completo", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(), 1);
  // The error line is the last thing in the log: nothing runs after a failed connection.
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("Erro: 30 na conexao na porta 09! - Tente novamente.\n\n")));
  ASSERT_EQ(run.LogNames().size(), 1u);
  // The log name carries the port but no serial number, because no identity was read; compare
  // "_porta07_SIM200000001" further down.
  EXPECT_TRUE(IsLogName(run.LogNames()[0], "_porta09")) << run.LogNames()[0];
  // The report names the port and the error.
  const Json report = Report();
  EXPECT_EQ(report["status"], "not_connected");
  EXPECT_EQ(report["exit_code"], 1);
  EXPECT_EQ(report["port"], "09");
  // Error 30 is named and attributed to the library, not to the PIN pad or to the tool.
  EXPECT_EQ(report["error"],
            (Json{{"code", 30}, {"code_name", "PP_ERR_PORTOPEN"}, {"code_source", "library"}}));
  // A run that never connected has a null identity and no test rows.
  EXPECT_TRUE(report["identity"].is_null());
  EXPECT_TRUE(report["tests"].empty());
}

TEST_F(CommandLineTest, TheCompleteTestRunsUnattendedAndItsReportHasEveryResult) {
  // The default profile is the ABECS 2 one, whose serial number SIM200000001 the report must show.
  Simulator& sim = StartSim();
  // Standard input ends at once: the run needs no key, and an ended input is no Esc.
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "completo", "--report", ReportPath()});
  // The complete group is long, so Finish gets 120000 instead of its default limit.
  EXPECT_EQ(run.Finish(120000), 0) << run.console();
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  // "0- Sair" opens both the connection menu and the main menu, so its absence proves neither was
  // shown.
  EXPECT_EQ(run.Log().find("0- Sair"), std::string::npos) << "no menu is shown";

  const Json report = Report();
  EXPECT_EQ(report["schema_version"], 2);
  EXPECT_EQ(report["tool"], "Dravinoscope");
  EXPECT_EQ(report["tool_version"], "v2.05");
  EXPECT_EQ(report["library"],
            (Json{{"file", DefaultLibraryFile()}, {"version", LIBRARY_VERSION}}));
  EXPECT_EQ(report["groups"], Json::array({"completo"}));
  EXPECT_EQ(report["port"], "07");
  EXPECT_EQ(report["abecs"], true);
  EXPECT_EQ(report["identity"]["serial_number"], "SIM200000001");
  EXPECT_TRUE(HasEveryCompleteTestResultOk(report));
  // All 45 tests of the complete group pass: none is absent and none failed.
  EXPECT_EQ(report["counts"], (Json{{"tests", 45}, {"passed", 45}, {"absent", 0}, {"failed", 0}}));
  // "running" stays null when the run ends normally; an interrupted run names its unfinished test
  // here instead.
  EXPECT_TRUE(report["running"].is_null());
  EXPECT_TRUE(report["error"].is_null());
  ASSERT_EQ(run.LogNames().size(), 1u);
  // Here the log is named bare, as found in the working folder; with --log-dir it becomes a full
  // path.
  EXPECT_EQ(report["log"], run.LogNames()[0]);
  EXPECT_TRUE(IsTimestamp(report["started"])) << report["started"];
  EXPECT_TRUE(IsTimestamp(report["ended"])) << report["ended"];
  EXPECT_LE(report["started"], report["ended"]);
  EXPECT_EQ(report["status"], "passed");
  EXPECT_EQ(report["exit_code"], 0);
  // Any other file starting with "pinpad-0001" would show up in this list, so a temporary file
  // left beside the report fails the check.
  EXPECT_EQ(FilesIn(run.folder(), "pinpad-0001"), std::vector<std::string>{"pinpad-0001.json"})
      << "no temporary file left";
}

TEST_F(CommandLineTest, TheReportNamesTheIdentityWithFixedKeysAndNoPadding) {
  const struct {
    const char* profile;
    Json identity;
  } cases[] = {
      {"abecs2",
       {{"maker", "BRAVIK SIMULADOR"},
        {"model", "SIMPAD-200"},
        {"firmware", "SIMOS 2.0.7"},
        {"specification_version", "2.12"},
        {"application_version", "SIMAPP 2.12.00"},
        {"serial_number", "SIM200000001"},
        {"part_number", "PN-SIMPAD-200"},
        {"contactless", true}}},
      // The classic answer pads its fields with spaces; it has no part number.
      {"classic",
       {{"maker", "BRAVIK SIMULADOR"},
        {"model", "SIMPAD-100         C"},
        {"firmware", "SIMOS 1.4.2"},
        {"specification_version", "1.08"},
        {"application_version", "SIMAPP 1.08.00"},
        {"serial_number", "SIM100000001"},
        {"part_number", nullptr},
        {"contactless", true}}},
  };
  // Both profiles report the same three networks. They are added to each expected identity below,
  // so the comparison covers the whole object.
  const Json networks = Json::array({{{"index", "01"},
                                      {"name", "REDE SIMULADA 01"},
                                      {"application_version", "01.00.000"},
                                      {"proprietary", "SIM0001"},
                                      {"sam", false}},
                                     {{"index", "02"},
                                      {"name", "REDE SIMULADA 02"},
                                      {"application_version", "02.10.001"},
                                      {"proprietary", "SIM0002"},
                                      {"sam", false}},
                                     {{"index", "03"},
                                      {"name", "REDE SIMULADA 03"},
                                      {"application_version", "03.05.002"},
                                      {"proprietary", "SIM0003"},
                                      {"sam", true}}});
  // Each profile gets a new simulator. Port 7 is wired to that latest simulator's address, while
  // earlier simulators stay in sims.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    Simulator& sim = StartSim({"--profile", c.profile});
    StartTool({{7, sim.where()}}, "",
              {"--port", "07", "--run", "chaves", "--report", ReportPath()});
    EXPECT_EQ(run.Finish(), 0) << run.console();
    Json identity = c.identity;
    identity["networks"] = networks;
    EXPECT_EQ(Report()["identity"], identity);
    // Logs are removed so that the next case starts with a folder free of this case's log.
    run.RemoveLogs();
  }
}

TEST_F(CommandLineTest, AFailedTestFailsTheUnattendedRunAndItsEndLineSaysHowMany) {
  // Nine of the ten digits.
  Simulator& sim = StartSim({"--scenario", WriteFile("digits.txt", "50 digits 483190726\n")});
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "hardware", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(), 1) << run.console();
  // The hardware group has seven tests: the six named in the time-out test below plus CTLS. Only
  // the numeric key test fails.
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("\n *** Finalizado com falha em 1 de 7 testes ***\n\n")));
  EXPECT_EQ(run.Log().find("sucesso"), std::string::npos);
  // The PIN pad answered the entry (code 0); the digits were not the ones asked for.
  const Json report = Report();
  // The entry itself succeeded, with code 0 and PP_OK from the library; "failed" here means the
  // digits were wrong, not that an error code came back.
  EXPECT_EQ(TestNamed(report, "TECLA NUMERICAS"), (Json{{"name", "TECLA NUMERICAS"},
                                                        {"key", nullptr},
                                                        {"result", "TESTE NAO FOI BEM SUCEDIDO"},
                                                        {"cause", "failed"},
                                                        {"code", 0},
                                                        {"code_name", "PP_OK"},
                                                        {"code_source", "library"},
                                                        {"retries", 0},
                                                        {"passed", false}}));
  EXPECT_EQ(TestNamed(report, "CHIP")["passed"], true);
  // TestNamed gives null for a name missing from the report, and the hardware group has no key
  // table rows.
  EXPECT_TRUE(TestNamed(report, "DUKPT 3DES PIN 01 CIELO").is_null()) << "no key table";
  EXPECT_EQ(report["groups"], Json::array({"hardware"}));
  EXPECT_EQ(report["counts"], (Json{{"tests", 7}, {"passed", 6}, {"absent", 0}, {"failed", 1}}));
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(report["exit_code"], 1);
}

TEST_F(CommandLineTest, NobodyAtThePinPadTimesEveryHardwareTestOutWithItsCause) {
  // Every wait for the person ends after a second with the PIN pad's time-out (status 12);
  // the contactless wait with its event "no card" (93).
  Simulator& sim = StartSim({"--operator", "passive", "--input-timeout", "1"});
  const auto start = std::chrono::steady_clock::now();
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "hardware", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(120000), 1) << run.console();
  // Seven one-second waits fit well inside 60 seconds, so the bound shows that each test ended at
  // the PIN pad's time-out rather than hanging.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  const Json report = Report();
  // These six tests must give identical rows except for the name. CTLS is checked apart because
  // its code is the "no card" event, not 12.
  for (const char* name : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL", "TESTE TRILHA", "CHIP",
                           "TESTE DE MENU"}) {
    EXPECT_EQ(TestNamed(report, name), (Json{{"name", name},
                                             {"key", nullptr},
                                             {"result", "TIME-OUT NA OPERACAO"},
                                             {"cause", "timeout"},
                                             {"code", 12},
                                             {"code_name", "TIMEOUT"},
                                             {"code_source", "pinpad"},
                                             {"retries", 0},
                                             {"passed", false}}));
  }
  const Json contactless = TestNamed(report, "CTLS");
  EXPECT_EQ(contactless["result"], "TIME-OUT NA OPERACAO") << contactless;
  EXPECT_EQ(contactless["cause"], "timeout");
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("\n *** Finalizado com falha em 7 de 7 testes ***\n\n")));
}

TEST_F(CommandLineTest, ATestPastItsTimeLimitIsAbortedAndTheRunGoesOn) {
  // A PIN pad that takes the key reads and never answers them.
  Simulator& sim = StartSim({"--never", "GKY"});
  const auto start = std::chrono::steady_clock::now();
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "hardware", "--timeout", "2", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(120000), 1) << run.console();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  const Json report = Report();
  for (const char* name : {"TECLA CLEAR", "TECLA CANCEL"}) {
    // The time-out is the tool's own: the source is "tool" and the name ST_TIME_LIMIT, unlike the
    // PIN pad's code 12 in the previous test.
    EXPECT_EQ(TestNamed(report, name), (Json{{"name", name},
                                             {"key", nullptr},
                                             {"result", "TIME-OUT NA OPERACAO"},
                                             {"cause", "timeout"},
                                             {"code", 32759},
                                             {"code_name", "ST_TIME_LIMIT"},
                                             {"code_source", "tool"},
                                             {"retries", 0},
                                             {"passed", false}}));
  }
  // The other five hardware tests still pass, so the limit aborts only the stuck test and the run
  // goes on.
  for (const char* name : {"TECLA NUMERICAS", "TESTE TRILHA", "CHIP", "CTLS", "TESTE DE MENU"})
    EXPECT_EQ(TestNamed(report, name)["passed"], true) << name;
  // Each key read the PIN pad kept was aborted once its limit had passed.
  const std::string trace = SimTrace(0);
  // Every trace line reporting an unanswered GKY is counted. For each one, the first received
  // frame after it must be the tool's CAN abort.
  size_t kept = 0;
  for (size_t at = trace.find("fault: GKY for GKY never sent"); at != std::string::npos;
       at = trace.find("fault: GKY for GKY never sent", at + 1)) {
    ++kept;
    // " RX CAN: EOT" is 12 characters long, so compare checks exactly that frame at the first " RX
    // " after the fault.
    EXPECT_EQ(trace.compare(trace.find(" RX ", at), 12, " RX CAN: EOT"), 0) << trace.substr(at);
  }
  // Two kept reads: TECLA CLEAR and TECLA CANCEL, the two rows checked above.
  EXPECT_EQ(kept, 2u) << trace;
}

TEST_F(CommandLineTest, ARunThatTestedNothingEndsWithOne) {
  // No port: the connection menu meets the end of the input and leaves.
  StartTool({}, "", {"--run", "completo", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(), 1) << run.console();
  const Json report = Report();
  EXPECT_EQ(report["status"], "left");
  EXPECT_EQ(report["exit_code"], 1);
  EXPECT_TRUE(report["tests"].empty());
}

TEST_F(CommandLineTest, AnAbsentKeyIsReportedAndFailsOnlyWhenRequired) {
  // No master key for data in slot 08.
  const std::string keys = WriteFile("keys.ini", "[keys]\ndata_des.08 =\n");
  const struct {
    const char* name;
    std::vector<std::string> required;
    int exitCode;
  } cases[] = {
      {"not required", {}, 0},
      {"that key required", {"--require-key", "mk-des-dados-08"}, 1},
      {"another key required", {"--require-key", "MK-3DES-DADOS-02"}, 0},
      {"every key required", {"--require-key", "all"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Simulator& sim = StartSim({"--config", keys});
    std::vector<std::string> arguments = {"--port", "07",       "--run",
                                          "chaves", "--report", ReportPath()};
    arguments.insert(arguments.end(), c.required.begin(), c.required.end());
    StartTool({{7, sim.where()}}, "", arguments);
    EXPECT_EQ(run.Finish(), c.exitCode) << run.console();
    const Json report = Report();
    EXPECT_EQ(TestNamed(report, "MK DES DADOS 08 REDE"),
              (Json{{"name", "MK DES DADOS 08 REDE"},
                    {"key", "MK-DES-DADOS-08"},
                    {"result", "ERRO-42 (chave ausente)"},
                    {"cause", "absent"},
                    {"code", 42},
                    {"code_name", "ERRKEY"},
                    {"code_source", "pinpad"},
                    {"retries", 0},
                    {"passed", c.exitCode == 0}}));
    // When not required, the absent key counts as absent and the row passes. When required, the
    // same row counts as failed.
    EXPECT_EQ(report["counts"]["absent"], c.exitCode == 0 ? 1 : 0);
    EXPECT_EQ(report["counts"]["failed"], c.exitCode == 0 ? 0 : 1);
    EXPECT_TRUE(
        EndsWith(run.Log(),
                 Crlf(c.exitCode == 0 ? "\n *** Finalizado com sucesso! ***\n\n"
                                      : "\n *** Finalizado com falha em 1 de 38 testes ***\n\n")));
    run.RemoveLogs();
  }
}

TEST_F(CommandLineTest, KeyRowsTellTheirCause) {
  // Nobody types the PINs; a master key that is not the expected one; a DUKPT key known to
  // be wrong.
  const std::string keys = WriteFile("keys.ini",
                                     "[keys]\n"
                                     "data_3des.10 = 00112233445566778899AABBCCDDEEFF\n"
                                     "ksn_pin_3des.08 = FFFF0000010000080001\n");
  Simulator& sim = StartSim({"--config", keys, "--operator", "passive", "--input-timeout", "1"});
  StartTool({{7, sim.where()}}, "", {"--port", "07", "--run", "chaves", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(120000), 1) << run.console();
  const Json report = Report();
  const struct {
    const char* name;
    const char* result;  // null: any
    const char* cause;
    int code;
  } rows[] = {
      {"MK DES PIN 03 SOFTWARE EXPRESS", "TIME-OUT NA OPERACAO", "timeout", 12},
      {"MK 3DES PIN 14 BANRISUL", "TIME-OUT NA OPERACAO", "timeout", 12},
      {"MK 3DES DADOS 10 SOFTWARE EXPRESS", nullptr, "failed", 0},
      {"DUKPT 3DES PIN 08 FIRSTDATA", "Invalida - [FFFF0000010000080001]", "failed", 0},
      {"DUKPT 3DES PIN 05 ELAVON", "Presente -  [FFFF0222000005E00001]", "ok", 0},
  };
  for (const auto& row : rows) {
    const Json test = TestNamed(report, row.name);
    if (row.result) {
      EXPECT_EQ(test["result"], row.result) << test;
    }
    EXPECT_EQ(test["cause"], row.cause) << test;
    EXPECT_EQ(test["code"], row.code) << test;
  }
  // That row's result text was left open above; only its "VALOR INVALIDO [" prefix is fixed.
  EXPECT_EQ(
      TestNamed(report, "MK 3DES DADOS 10 SOFTWARE EXPRESS")["result"].get<std::string>().rfind(
          "VALOR INVALIDO [", 0),
      0u);
  // In the log the time-out appears inside the table row, padded in the same column layout as
  // kKeyTable.
  EXPECT_TRUE(Holds(run.Log(), "|MK    |DES |PIN   |03|SOFTWARE EXPRESS |TIME-OUT NA OPERACAO"));
}

TEST_F(CommandLineTest, AnInterruptedRunAbortsTheCommandKeepsTheLogAndReportsIt) {
  const struct {
    const char* name;
    int signalNumber;
    // usleep(500) waits 500 microseconds, which is the 0.5 ms between the two signals.
    int count;  // sent 0.5 ms apart
  } cases[] = {
      {"SIGTERM", SIGTERM, 1},
      {"SIGHUP", SIGHUP, 1},
      // A closing terminal: the shell's SIGHUP and the kernel's; neither ends it at once.
      {"two SIGHUPs", SIGHUP, 2},
      {"SIGTERM then SIGHUP", SIGTERM, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An operator who never types the PIN: the first PIN entry of the key table waits.
    Simulator& sim = StartSim({"--profile", "classic", "--operator", "passive"});
    StartTool({{7, sim.where()}}, "",
              {"--port", "07", "--run", "chaves", "--report", ReportPath()});
    // Waiting for both the prompt and the simulator's GPN makes the signal arrive while the PIN
    // entry is pending on the PIN pad.
    ASSERT_TRUE(run.Expect("(digite 604917 e tecla ENTRA no PIN-pad)")) << run.console();
    // sims keeps growing across cases, so the last index is this case's simulator.
    ASSERT_TRUE(SimTraceShows(sims.size() - 1, "GPN ["));
    kill(run.pid(), c.signalNumber);
    // The second signal is always SIGHUP, which gives "two SIGHUPs" and "SIGTERM then SIGHUP" from
    // the first signal of each case.
    if (c.count == 2) {
      usleep(500);
      kill(run.pid(), SIGHUP);
    }
    // 130 is kInterruptedExitCode for every one of the four cases.
    EXPECT_EQ(run.Finish(), kInterruptedExitCode);
    // The last line of the table had no line end yet: it is kept.
    EXPECT_TRUE(EndsWith(run.Log(), "+------|----|------|--|-----------------|" +
                                        std::string(37, '-') + "+" +
                                        Crlf("\n *** Finalizado por interrupcao! ***\n\n")));
    const std::string trace = SimTrace(sims.size() - 1);
    // The tool must cancel the pending GPN, and only after that cancel restore its banner on the
    // display; the banner search starts at the abort.
    const size_t aborted = trace.find("RX CAN: EOT, GPN aborted");
    ASSERT_NE(aborted, std::string::npos) << trace;
    EXPECT_NE(trace.find("CLO [32]\"  Dravinoscope       v2.05      \"", aborted),
              std::string::npos);
    const Json report = Report();
    EXPECT_EQ(report["status"], "interrupted");
    EXPECT_EQ(report["exit_code"], kInterruptedExitCode);
    // The unfinished test is named in "running" and left out of "tests", while rows finished
    // earlier, such as MK 3DES DADOS 17 (from the section before MK PIN), are kept.
    EXPECT_EQ(report["running"], "MK DES PIN 03 SOFTWARE EXPRESS");
    EXPECT_EQ(TestNamed(report, "MK 3DES DADOS 17 GLOBAL PAYMENTS")["passed"], true)
        << "the rows done before";
    EXPECT_TRUE(TestNamed(report, "MK DES PIN 03 SOFTWARE EXPRESS").is_null());
    run.RemoveLogs();
  }
}

// One simulator serves every case; its trace must never show OPN, proving the folders are checked
// before any PIN pad is opened.
TEST_F(CommandLineTest, AFolderThatCannotTakeTheFilesIsFoundBeforeAnyTest) {
  Simulator& sim = StartSim();
  const std::string file = WriteFile("a-file", "");
  const struct {
    const char* option;
    std::string value;
    std::string message;
  } cases[] = {
      {"--report", run.folder() + "/no-such-folder/report.json",
       "pasta do relatorio: " + run.folder() + "/no-such-folder: No such file or directory"},
      {"--report-dir", run.folder() + "/no-such-folder",
       "pasta dos relatorios: " + run.folder() + "/no-such-folder: No such file or directory"},
      {"--log-dir", file, "pasta dos logs: " + file + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    StartTool({{7, sim.where()}}, "", {"--port", "07", "--run", "chaves", c.option, c.value});
    // A bad folder ends with code 2 and nothing on the console, and no log is made.
    EXPECT_EQ(run.Finish(), 2);
    EXPECT_EQ(run.console(), "");
    EXPECT_TRUE(run.LogNames().empty());
  }
  EXPECT_EQ(SimTrace(0).find("OPN"), std::string::npos) << "no PIN pad was opened";
  // Run again through StandardErrorOf without --port, each case must give exactly its one message,
  // so the check does not depend on a port.
  for (const auto& c : cases) {
    std::string errors;
    EXPECT_EQ(StandardErrorOf(run.folder(), {"--run", "chaves", c.option, c.value}, &errors), 2);
    EXPECT_EQ(errors, "dravinoscope: " + c.message + "\n");
  }
}

TEST_F(CommandLineTest, TheFoldersGetALogAndAReportPerPinPadAndASummary) {
  Simulator& sim = StartSim();
  const std::string logs = run.folder() + "/logs", reports = run.folder() + "/reports";
  // Both folders are created empty beforehand, since a folder that does not exist is refused, as
  // the previous test shows.
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(reports.c_str(), 0700), 0);
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "chaves", "--log-dir", logs, "--report-dir", reports});
  EXPECT_EQ(run.Finish(), 0) << run.console();
  EXPECT_TRUE(run.LogNames().empty()) << "no log in the working folder";
  const std::vector<std::string> logNames = FilesIn(logs);
  ASSERT_EQ(logNames.size(), 1u);
  EXPECT_TRUE(IsLogName(logNames[0], "_porta07_SIM200000001")) << logNames[0];
  EXPECT_TRUE(
      EndsWith(ReadFile(logs + "/" + logNames[0]), Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  // Dropping the 4 characters of ".txt" gives the stem the per-PIN pad report shares, e.g.
  // "Dravinoscope_..._porta07_SIM200000001".
  const std::string stem = logNames[0].substr(0, logNames[0].size() - 4);
  const std::vector<std::string> reportNames = FilesIn(reports);
  // FilesIn sorts by name, so the stem (starting with "D") comes before "summary.json".
  ASSERT_EQ(reportNames, (std::vector<std::string>{stem + ".json", "summary.json"}));
  const Json report = Json::parse(ReadFile(reports + "/" + stem + ".json"));
  EXPECT_EQ(report["status"], "passed");
  // With --log-dir, the report gives the log's full path, not the bare name seen at the working
  // folder.
  EXPECT_EQ(report["log"], logs + "/" + logNames[0]);
  const Json summary = Json::parse(ReadFile(reports + "/summary.json"));
  EXPECT_EQ(summary["schema_version"], 2);
  EXPECT_EQ(summary["groups"], Json::array({"chaves"}));
  EXPECT_EQ(summary["status"], "passed");
  EXPECT_EQ(summary["exit_code"], 0);
  // The summary has one entry per PIN pad. Its counts must equal those of that PIN pad's own
  // report, its report is named relative to the reports folder, and its log is a full path.
  EXPECT_EQ(summary["pinpads"], Json::array({{{"port", "07"},
                                              {"serial_number", "SIM200000001"},
                                              {"model", "SIMPAD-200"},
                                              {"status", "passed"},
                                              {"counts", report["counts"]},
                                              {"report", stem + ".json"},
                                              {"log", logs + "/" + logNames[0]}}}));
}

}  // namespace
}  // namespace bravik_test
