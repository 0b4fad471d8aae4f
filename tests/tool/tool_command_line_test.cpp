// SPDX-License-Identifier: MIT
// Dravinoscope's command line: help, version, a port without the connection menu, a test
// group run without the keyboard, and the JSON report of a run, read back with a JSON
// parser, whole after a pass, a failure and an interruption.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_fixture.h"
#include "tool_report.h"

namespace bravik_test {
namespace {

// The library the tool loads by default: the one beside it.
std::string DefaultLibraryFile() {
  const std::string program = DRAVINOSCOPE;
  return program.substr(0, program.rfind('/') + 1) + "libbravik.so.1";
}

// The files in folder whose names start with prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// The standard error of the tool run with these arguments (standard output goes nowhere),
// and its exit code.
int StandardErrorOf(const std::string& folder, const std::vector<std::string>& arguments,
                    std::string* errors) {
  std::string command = "cd '" + folder + "' && exec \"$0\"";
  for (size_t i = 0; i < arguments.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  command += " 2>&1 >/dev/null";
  std::vector<std::string> shell = {"/bin/sh", "-c", command, DRAVINOSCOPE};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  ChildProcess process(shell);
  return process.Wait(errors, 10000);
}

class CommandLineTest : public ToolTest {
 protected:
  std::string ReportPath() const { return run.folder() + "/pinpad-0001.json"; }
  Json Report() const { return Json::parse(ReadFile(ReportPath())); }
};

TEST_F(CommandLineTest, HelpPrintsTheUsageWithoutLoadingAnythingOrWritingALog) {
  StartTool({}, "[Libs]\nBRAVIK=/nonexistent/libbravik.so\n", {"--help"});
  EXPECT_EQ(run.Finish(), 0);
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({}, c.settings, {"--version"});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.console(), "Dravinoscope v2.05\n" + c.libraryLine);
    EXPECT_TRUE(run.LogNames().empty()) << "no session, no log";
  }
}

TEST_F(CommandLineTest, AnArgumentNotUnderstoodPrintsTheUsageOnStandardErrorAndEndsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},      {"help"},       {"--port"},       {"--port", "123"},
      {"--port", "x7"}, {"--run=tudo"}, {"--report", ""}, {"--help=yes"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    std::string errors;
    EXPECT_EQ(StandardErrorOf(run.folder(), arguments, &errors), 2);
    EXPECT_EQ(errors.rfind("dravinoscope: ", 0), 0u) << errors;
    EXPECT_TRUE(Holds(errors, "\n\nUso: dravinoscope"));
    EXPECT_TRUE(run.LogNames().empty());
  }
}

TEST_F(CommandLineTest, APortOnTheCommandLineSkipsTheConnectionMenu) {
  Simulator& sim = StartSim({"--profile", "classic"});
  StartTool({{7, sim.where()}}, "", {"--port", "7"});
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  const std::string log = run.Log();
  EXPECT_EQ(log.find("Busca automatica"), std::string::npos) << "no connection menu";
  EXPECT_TRUE(Holds(log, Crlf("\nAguarde - Conectando a porta....\n\n\n=======")));
  EXPECT_TRUE(Holds(SimTrace(0), "CLO [32]\"  Dravinoscope       v2.05      \""));
}

TEST_F(CommandLineTest, APortThatDoesNotConnectEndsWithOneAfterItsErrorLine) {
  StartTool({}, "", {"--port", "09", "--run", "completo", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("Erro: 30 na conexao na porta 09! - Tente novamente.\n\n")));
  const Json report = Report();
  EXPECT_EQ(report["status"], "not_connected");
  EXPECT_EQ(report["exit_code"], 1);
  EXPECT_TRUE(report["port"].is_null()) << report;
  EXPECT_TRUE(report["tests"].empty());
}

TEST_F(CommandLineTest, TheCompleteTestRunsUnattendedAndItsReportHasEveryResult) {
  Simulator& sim = StartSim();
  // Standard input ends at once: the run needs no key, and an ended input is no Esc.
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "completo", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(120000), 0) << run.console();
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  EXPECT_EQ(run.Log().find("0- Sair"), std::string::npos) << "no menu is shown";

  const Json report = Report();
  EXPECT_EQ(report["tool"], "Dravinoscope");
  EXPECT_EQ(report["tool_version"], "v2.05");
  EXPECT_EQ(report["library"],
            (Json{{"file", DefaultLibraryFile()}, {"version", LIBRARY_VERSION}}));
  EXPECT_EQ(report["port"], "07");
  EXPECT_EQ(report["abecs"], true);
  for (const Json& field : {Json{{"name", "Fabricante"}, {"value", "BRAVIK SIMULADOR"}},
                            Json{{"name", "Numero de serie:"}, {"value", "SIM200000001"}},
                            Json{{"name", "Suporta CTLS(?):"}, {"value", "SIM"}},
                            Json{{"name", "Rede"}, {"value", "REDE SIMULADA 03"}}})
    EXPECT_NE(std::find(report["identity"].begin(), report["identity"].end(), field),
              report["identity"].end())
        << field << " in " << report["identity"];
  EXPECT_TRUE(HasEveryCompleteTestResultOk(report));
  EXPECT_TRUE(IsTimestamp(report["started"])) << report["started"];
  EXPECT_TRUE(IsTimestamp(report["ended"])) << report["ended"];
  EXPECT_LE(report["started"], report["ended"]);
  EXPECT_EQ(report["status"], "passed");
  EXPECT_EQ(report["exit_code"], 0);
  EXPECT_EQ(FilesStartingWith(run.folder(), "pinpad-0001"),
            std::vector<std::string>{"pinpad-0001.json"})
      << "no temporary file left";
}

TEST_F(CommandLineTest, AFailedTestFailsTheUnattendedRun) {
  // Nine of the ten digits.
  Simulator& sim = StartSim({"--scenario", WriteFile("digits.txt", "50 digits 483190726\n")});
  StartTool({{7, sim.where()}}, "",
            {"--port", "07", "--run", "hardware", "--report", ReportPath()});
  EXPECT_EQ(run.Finish(), 1) << run.console();
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("\n *** Finalizado com sucesso! ***\n\n")));
  const Json report = Report();
  EXPECT_EQ(TestNamed(report, "TECLA NUMERICAS"), (Json{{"name", "TECLA NUMERICAS"},
                                                        {"result", "TESTE NAO FOI BEM SUCEDIDO"},
                                                        {"code", 1},
                                                        {"ok", false}}));
  EXPECT_EQ(TestNamed(report, "CHIP")["ok"], true);
  EXPECT_TRUE(TestNamed(report, "DUKPT 3DES PIN 01 CIELO").is_null()) << "no key table";
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(report["exit_code"], 1);
}

TEST_F(CommandLineTest, AnInterruptedRunAbortsTheCommandKeepsTheLogAndReportsIt) {
  const struct {
    const char* name;
    int signalNumber;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An operator who never types the PIN: the first PIN entry of the key table waits.
    Simulator& sim = StartSim({"--profile", "classic", "--operator", "passive"});
    StartTool({{7, sim.where()}}, "",
              {"--port", "07", "--run", "chaves", "--report", ReportPath()});
    ASSERT_TRUE(run.Expect("(digite 604917 e tecla ENTRA no PIN-pad)")) << run.console();
    ASSERT_TRUE(SimTraceShows(sims.size() - 1, "GPN ["));
    kill(run.pid(), c.signalNumber);
    EXPECT_EQ(run.Finish(), kInterruptedExitCode);
    // The last line of the table had no line end yet: it is kept.
    EXPECT_TRUE(EndsWith(run.Log(), "+------|----|------|--|-----------------|" +
                                        std::string(37, '-') + "+" +
                                        Crlf("\n *** Finalizado por interrupcao! ***\n\n")));
    const std::string trace = SimTrace(sims.size() - 1);
    const size_t aborted = trace.find("RX CAN: EOT, GPN aborted");
    ASSERT_NE(aborted, std::string::npos) << trace;
    EXPECT_NE(trace.find("CLO [32]\"  Dravinoscope       v2.05      \"", aborted),
              std::string::npos);
    const Json report = Report();
    EXPECT_EQ(report["status"], "interrupted");
    EXPECT_EQ(report["exit_code"], kInterruptedExitCode);
    EXPECT_EQ(TestNamed(report, "MK 3DES DADOS 17 GLOBAL PAYMENTS")["ok"], true)
        << "the rows done before";
    run.RemoveLogs();
  }
}

TEST_F(CommandLineTest, AReportThatCannotBeWrittenIsSaidAndFailsTheRun) {
  StartTool({}, "", {"--report", run.folder() + "/no-such-folder/report.json"});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "0"));
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_TRUE(EndsWith(run.console(), "Problema ao gravar o relatorio " + run.folder() +
                                          "/no-such-folder/report.json: No such file or "
                                          "directory\n"));
}

}  // namespace
}  // namespace bravik_test
