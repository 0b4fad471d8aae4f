// SPDX-License-Identifier: MIT
// Dravinoscope against simulated PIN pads, through the real library: start-up and exit
// codes, the session log, the binding, the search for PIN pads, the identity reports, the
// menus and the end sequence.
#include <pty.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace bravik_test {
namespace {

// The banner's licence years end with the current local year, so the expected banner is built when
// the test runs.
std::string Year() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

// Every log begins with this banner: a line of 79 '=' followed by the title lines.
std::string Banner() {
  return std::string(79, '=') + "\n" +
         "==============================Tarvex - Test PIN-pad============================\n"
         "============v2.05 - Teste de PIN-pads ABECS - Licenca MIT - 2012-" +
         Year() + "==========\n\n";
}

// What the log holds from the search to the end of the identity report of a simulated
// ABECS 2 PIN pad with a contactless reader, found on port.
std::string AbecsReport(const std::string& port) {
  // port is the two-digit form the log prints, such as "07" or "48".
  return "\n    *** Observacao: A busca dos PIN-pads e feita ate a porta serial 48 ***"
         "\n\nProcurando porta serial...\n\n"
         "\n==========================Informacoes gerais do Pin-Pad========================\n"
         "\nFabricante....................[BRAVIK SIMULADOR]"
         "\nModelo........................[SIMPAD-200]"
         "\nVersao firmware...............[SIMOS 2.0.7]"
         "\nVersao especificacao..........[2.12]"
         "\nVerao aplicacao...............[SIMAPP 2.12.00]"
         "\nNumero de serie:..............[SIM200000001]"
         "\nPart number:..................[PN-SIMPAD-200]"
         "\nSuporta CTLS(?):..............[SIM]"
         "\nPossui Dislay Grafico(?):.....[POSSUI(Monocromatico)]"
         "\nVer. da App. Abecs:...........[2.12]"
         "\nVer. da App. Extensao:........[1.00]"
         "\nVer. do Kernel EMV para ICC:..[EMV ICC 4.3I]"
         "\nVer. princ. do Kernel EMV CTLS[EMV CTLS 2.10]"
         "\nVer. do Kernel EMV CTLS (Maste[PAYPASS 3.1.4]"
         "\nVer. do Kernel EMV CTLS (VISA)[PAYWAVE 2.2.1]"
         "\nVer. do Kernel EMV CTLS (Amex)[EXPRESSPAY 3.1]"
         "\nDisplay-(LinhasXColunas):.....[08 x 16]"
         "\nResolucao Display:............[0064 x 0128]"
         "\nSuporta PNG(?):...............[SIM]"
         "\nSuporta JPG(?):...............[NAO]\n\n"
         "================================Redes Adquirentes==============================\n"
         "\nRede..........................[REDE SIMULADA 01    ]"
         "\nVersao aplicacao..............[01.00.000    ]"
         "\nInformacoes proprietarias.....[SIM0001]"
         "\nRede..........................[REDE SIMULADA 02    ]"
         "\nVersao aplicacao..............[02.10.001    ]"
         "\nInformacoes proprietarias.....[SIM0002]"
         "\nRede..........................[REDE SIMULADA 03    ]  Possui SAM "
         "\nVersao aplicacao..............[03.05.002    ]"
         "\nInformacoes proprietarias.....[SIM0003]"
         "\n\nPIN-pad ABECS (?).............[SIM]"
         "\nPorta serial..................[" +
         port + "]\n\n";
}

// The identity lines of a simulated classic PIN pad without a contactless reader.
const char kClassicIdentity[] =
    "\n==========================Informacoes gerais do Pin-Pad========================\n"
    "\nFabricante....................[BRAVIK SIMULADOR    ]"
    "\nModelo........................[SIMPAD-100          ]"
    "\nVersao firmware...............[SIMOS 1.4.2         ]"
    "\nVersao especificacao..........[1.08]"
    "\nVersao aplicacao..............[SIMAPP 1.08.00  ]"
    "\nNumero de serie...............[SIM100000001        ]\n\n"
    "================================Redes Adquirentes==============================\n";

// This closing line ends a run that leaves through the end sequence.
const char kSuccess[] = "\n *** Finalizado com sucesso! ***\n\n";

TEST_F(ToolTest, LeavingTheConnectionMenuEndsWithZeroAfterTheBannerAndTheMenu) {
  // The empty key sends nothing: Finish only closes input, and that has to act like Esc.
  for (const std::string key : {"0", kEsc, ""}) {  // "": the end of the input counts as Esc
    SCOPED_TRACE(key == kEsc ? "Esc" : key.empty() ? "end of input" : key);
    StartTool({});
    ASSERT_TRUE(run.Answer(kConnectionMenu, key)) << run.console();
    EXPECT_EQ(run.Finish(), 0) << run.console();
    // An exact match, so the log may hold nothing after the connection menu.
    EXPECT_EQ(run.Log(), Crlf(Banner() + kConnectionMenu)) << "nothing more is printed";
    // Each iteration runs in the same folder, so the log is removed for the next Log() to find
    // exactly one.
    run.RemoveLogs();
  }
}

// Runs 0 to 3 are started without waiting. When i is 3, all four are driven to the end and
// cleared. When i is 4, the fifth runs alone.
TEST_F(ToolTest, EveryRunWritesALogOfItsOwnEvenFourAtOnce) {
  // Four runs at once in one folder, then one more: each log holds its run alone.
  std::vector<std::unique_ptr<ChildProcess>> runs;
  // All five runs share this one bravik.ini, whose path goes through BRAVIK_INI.
  const std::string settings = WriteFile("bravik.ini", PortSettings({}));
  for (int i = 0; i < 5; ++i) {
    ChildOptions options = run.Options();
    options.environment = {"BRAVIK_INI=" + settings};
    runs.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{DRAVINOSCOPE}, options));
    if (i < 3) continue;
    for (auto& started : runs) {
      // Each ChildProcess is new, so its output is searched from position 0.
      ASSERT_NE(started->WaitForOutput(kConnectionMenu, 0, 30000), std::string::npos);
      started->WriteInput("0");
      started->CloseInput();
      std::string output;
      EXPECT_EQ(started->Wait(&output), 0);
    }
    runs.clear();
  }
  const std::vector<std::string> names = run.LogNames();
  // Four runs start in about the same second, so five logs means the names were made distinct,
  // which the "_n" suffix that IsLogName accepts allows.
  ASSERT_EQ(names.size(), 5u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsLogName(name, "")) << "Dravinoscope_YYMMDD_HHMMSS[_n].txt";
    EXPECT_EQ(ReadFile(run.folder() + "/" + name), Crlf(Banner() + kConnectionMenu));
  }
}

TEST_F(ToolTest, TheLogNeverTakesAnotherFileOrALink) {
  // Under the names of this second and the next two: another run's log, and a link.
  const std::string target = WriteFile("target.txt", "not to be touched\n");
  std::vector<std::string> planted;
  for (const std::string& name : LogNamesFrom(time(nullptr), 3, 2)) {
    const std::string path = run.folder() + "/" + name;
    // Even positions get a regular file holding another run's text. Odd positions get a symlink to
    // target.txt.
    if (planted.size() % 2 == 0)
      WriteFile(name, "another run\n");
    else
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    planted.push_back(name);
  }
  StartTool({});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "0"));
  ASSERT_EQ(run.Finish(), 0);
  // Only the even positions are regular files. The links are checked once, through their shared
  // target.
  for (size_t i = 0; i < planted.size(); i += 2)
    EXPECT_EQ(ReadFile(run.folder() + "/" + planted[i]), "another run\n");
  EXPECT_EQ(ReadFile(target), "not to be touched\n");
  // A log is new when its name is not one of the planted ones, and exactly one must exist.
  std::vector<std::string> created;
  for (const std::string& name : run.LogNames())
    if (std::find(planted.begin(), planted.end(), name) == planted.end()) created.push_back(name);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(ReadFile(run.folder() + "/" + created[0]), Crlf(Banner() + kConnectionMenu));
}

TEST_F(ToolTest, ALibraryThatCannotBeLoadedEndsWithOneAndSaysWhichAndWhy) {
  // A bare name is looked up beside the program and by the loader's rules, never in the
  // working folder, where a library of that name waits.
  const std::string copy = "cp '" LIBRARY_WITHOUT_OPENSEC "' '" + run.folder() + "/libhere.so.1'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"/nonexistent/libbravik.so", "No such file or directory"},
      {"libhere.so.1", "cannot open shared object file"},
  };
  // An absolute path that does not exist fails with "No such file or directory". The bare name,
  // not found by the loader's rules, fails with "cannot open shared object file".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({}, std::string("[Libs]\nBRAVIK=") + c.name + "\n");
    EXPECT_EQ(run.Finish(), 1) << run.console();
    const std::string log = run.Log();
    const std::string message =
        Crlf("\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n") + c.name + ": ";
    // compare(0, size, message) == 0 means the log begins with the message, followed by the
    // library name and ": ".
    EXPECT_EQ(log.compare(0, message.size(), message), 0) << log;
    EXPECT_TRUE(Holds(log, c.reason));
    EXPECT_TRUE(EndsWith(log, "\r\n"));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, ALogThatCannotBeCreatedEndsWithOneSayingWhichFileAndWhy) {
  // Every name of this second and the next two is taken.
  for (const std::string& name : LogNamesFrom(time(nullptr), 3, 99)) WriteFile(name, "");
  StartTool({});
  EXPECT_EQ(run.Finish(), 1);
  // On the console only: the log does not exist.
  const std::string message =
      "Problema ao Criar e Abrir Log - (Codigo do erro: (" + std::to_string(EEXIST) + ")\n";
  // rfind(message, 0) == 0 means the console begins with the message. The code shown is EEXIST, so
  // the log is created exclusively and never opened over an existing file.
  EXPECT_EQ(run.console().rfind(message, 0), 0u) << run.console();
  // The console ends with the last name tried, the one with _99, and strerror(EEXIST).
  EXPECT_TRUE(EndsWith(run.console(), "_99.txt: " + std::string(std::strerror(EEXIST)) + "\n"))
      << run.console();
}

TEST_F(ToolTest, AnAbecs2PinPadIsFoundReportedAndClosedWithTheClxScreen) {
  Simulator& sim = StartSim();
  // The simulator sits on port 7, so the search reaches it after six ports that do not exist.
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  // The contactless reader and ABECS 2: hardware options 5 and 6; Esc runs nothing.
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  // Esc in the hardware menu returns to the main menu, which shows in the log as the hardware
  // menu, "\n" and the main menu again.
  ASSERT_TRUE(run.Answer("4- Teste de CHIP\n5- Teste de Antena CTLS\n6- Teste de Menu\n\n", kEsc));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  const std::string hardwareMenu =
      "0- Voltar ao menu anterior\n1- Teste completo de Hardware\n2- Teste de teclas\n"
      "3- Teste das trilhas do cartao\n4- Teste de CHIP\n5- Teste de Antena CTLS\n"
      "6- Teste de Menu\n\n";
  // An exact match: the whole session log from the banner to the success line.
  EXPECT_EQ(run.Log(), Crlf(Banner() + kConnectionMenu + AbecsReport("07") + kMainMenuAbecs +
                            hardwareMenu + "\n" + kMainMenuAbecs + kSuccess));
  // SimTrace(0) is what the first simulator received. The CLX screen, then RMC and DSP, are the
  // end sequence the tool sends.
  const std::string trace = SimTrace(0);
  EXPECT_TRUE(Holds(trace,
                    "CLX {0x001B len 119 \"                \\x0D                \\x0D"
                    "                \\x0D  Dravinoscope  \\x0D      v2.05     \\x0D"));
  EXPECT_TRUE(Holds(trace, "RMC [32]\"     TESTE         FINALIZADO   \""));
  EXPECT_TRUE(Holds(trace, "DSP [32]\"  Finalizando       Teste...    \""));
}

TEST_F(ToolTest, AClassicPinPadGetsTheApplicationTableAndIsClosedWithItsTitle) {
  Simulator& sim = StartSim({"--profile", "classic", "--contactless", "no"});
  StartTool({{12, sim.where()}});
  ConnectBySearch();
  // Waits for the report's "[NAO]" answer, so the main-menu wait below starts after the identity
  // report.
  ASSERT_TRUE(run.Expect("[NAO]"));
  // Neither contactless nor ABECS 2: the hardware menu stops at 4, and 5 is not taken.
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "3"));
  // The classic menu stops at 4, so "5" is ignored and "0" returns to the main menu.
  ASSERT_TRUE(run.Answer("3- Teste das trilhas do cartao\n4- Teste de CHIP\n\n",
                         "5"
                         "0"));
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "5"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0) << run.console();

  const std::string log = run.Log();
  EXPECT_TRUE(Holds(log, Crlf(std::string(kClassicIdentity))));
  EXPECT_TRUE(Holds(log, Crlf("\n\nPIN-pad ABECS (?).............[NAO]"
                              "\nPorta serial..................[12]\n\n" +
                              std::string(kMainMenuClassic))));
  // The box as the log writes it: corners ".", junctions "+", lines "-" and "|".
  std::string table = ".--+" + std::string(47, '-') + ".\n|# |STATUS" + std::string(41, ' ') +
                      "|\n+--+" + std::string(47, '-') + "+";
  const char* const present[] = {"REDE SIMULADA 01    ", "REDE SIMULADA 02    ",
                                 "REDE SIMULADA 03    "};
  // There are 25 rows. Rows 01-03 name the simulator's three networks, and every later index is
  // absent.
  for (int i = 1; i <= 25; ++i) {
    char index[3];
    std::snprintf(index, sizeof index, "%02d", i);
    // The PIN pad answers 11 for an index it does not know: the application is absent.
    std::string status =
        i <= 3 ? "Aplicacao Presente - [" + std::string(present[i - 1]) + "]" : "Aplicacao Ausente";
    table += "\n|" + std::string(index) + "|" + status + std::string(47 - status.size(), ' ') + "|";
  }
  table += "\n.--+" + std::string(47, '-') + ".\n\n";
  EXPECT_TRUE(Holds(log, Crlf(table)));
  // The closing screen of a classic PIN pad is a CLO with the program's title, not the CLX screen.
  EXPECT_TRUE(Holds(SimTrace(0), "CLO [32]\"  Dravinoscope       v2.05      \""));
  EXPECT_TRUE(EndsWith(log, Crlf(kSuccess)));
}

const char kDeletePrompt[] = "\nDigite o indice da tabela a ser deletada (00 - Geral):";
const char kNothingDeleted[] = "\nNenhuma tabela foi apagada.\n\n";

TEST_F(ToolTest, DeletingATableAsksFirstAndDeletesNothingWithoutAYes) {
  Simulator& sim = StartSim({"--profile", "classic"});
  // --port 01 connects straight away, so no search runs and no connection menu is answered.
  StartTool({{1, sim.where()}}, "", {"--port", "01"});
  // "00" accepted, then no; then Esc in the field.
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "4"));
  // Enter on the untouched "00" accepts it, which means every network.
  ASSERT_TRUE(run.Answer("-> Tabela : [00", "\r"));
  // "x" is ignored, and "n" is echoed as "N" in the log.
  ASSERT_TRUE(run.Answer("Apagar as tabelas de todas as redes? (S/N) ", "xn"));
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "4"));
  // Esc in the field cancels, so the same "nothing deleted" line comes without a question.
  ASSERT_TRUE(run.Answer("-> Tabela : [00", kEsc));
  // The screen stays whole: the menu starts on a line of its own.
  ASSERT_TRUE(run.Expect(std::string(kNothingDeleted) + kMainMenuClassic)) << run.console();
  run.Send("0");
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(Holds(run.Log(),
                    Crlf(kMainMenuClassic + std::string(kDeletePrompt) +
                         "\nApagar as tabelas de todas as redes? (S/N) N" + kNothingDeleted +
                         kMainMenuClassic + kDeletePrompt + kNothingDeleted + kMainMenuClassic)));
  // No TLI in the trace means neither path sent a delete command.
  EXPECT_EQ(SimTrace(0).find("TLI"), std::string::npos) << "nothing deleted";
}

TEST_F(ToolTest, DeletingATableReportsSuccessOrThePinPadsCode) {
  const struct {
    const char* name;
    std::vector<std::string> simOptions;
    const char* fieldKeys;
    const char* question;
    const char* outcome;
    const char* command;  // what the PIN pad receives
  } cases[] = {
      {"every network's tables",
       {},
       "\r",
       "\nApagar as tabelas de todas as redes? (S/N) S",
       "\nTabela deletada com sucesso...\n\n",
       "TLI [12]\"000000000000\""},
      // One digit is that network; the PIN pad refuses the load.
      {"network 09, refused",
       {"--err", "TLI:11"},
       "9\r",
       "\nApagar as tabelas da rede 09? (S/N) S",
       "\nErro ao apagar a tabela - [1011]\n\n",
       "TLI [12]\"090000000000\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--profile", "classic"};
    options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
    Simulator& sim = StartSim(options);
    StartTool({{1, sim.where()}}, "", {"--port", "01"});
    ASSERT_TRUE(run.Answer(kMainMenuClassic, "4"));
    ASSERT_TRUE(run.Answer("-> Tabela : [00", c.fieldKeys));
    // "s" answers either question, because both questions end in "? (S/N) ".
    ASSERT_TRUE(run.Answer("? (S/N) ", "s"));
    EXPECT_EQ(Leave(kMainMenuClassic), 0);
    EXPECT_TRUE(Holds(
        run.Log(), Crlf(kDeletePrompt + std::string(c.question) + c.outcome + kMainMenuClassic)));
    // A new simulator is started in each case, so the last one in sims belongs to this case.
    EXPECT_TRUE(Holds(SimTrace(sims.size() - 1), c.command));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, TheMenuTestPassesWhenTheOperatorPicksOneToFive) {
  Simulator& sim = StartSim();
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("6- Teste de Menu\n\n", "6"));
  // Waits for the end of the fifth pick, the last line before the verdict, so Leave does not race
  // the menu test.
  ASSERT_TRUE(
      run.Expect("[SELECIONADA: 04] [OK]\nESCOLHA A OPCAO: 05 NO PINPAD\t"
                 "[SELECIONADA: 05] [OK]\n\n"))
      << run.console();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  // The console's prompts are in the log too.
  EXPECT_TRUE(Holds(run.Log(), Crlf("\n\n==================================Teste de MENU"
                                    "================================\n\n"
                                    "\nESCOLHA A OPCAO: 01 NO PINPAD\t[SELECIONADA: 01] [OK]"
                                    "\nESCOLHA A OPCAO: 02 NO PINPAD\t[SELECIONADA: 02] [OK]"
                                    "\nESCOLHA A OPCAO: 03 NO PINPAD\t[SELECIONADA: 03] [OK]"
                                    "\nESCOLHA A OPCAO: 04 NO PINPAD\t[SELECIONADA: 04] [OK]"
                                    "\nESCOLHA A OPCAO: 05 NO PINPAD\t[SELECIONADA: 05] [OK]"
                                    "\n\nTESTE DE MENU.................[OK]" +
                                    std::string(45, ' ') + "\n")));
}

TEST_F(ToolTest, TheMenuTestFailsOnAWrongPick) {
  // The scenario makes the simulator pick 1 and then 3, so the second prompt, which asks for 02,
  // gets a wrong pick.
  Simulator& sim = StartSim({"--scenario", WriteFile("menu.txt", "50 menu 1\n50 menu 3\n")});
  StartTool({{9, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("6- Teste de Menu\n\n", "6"));
  // The test stops at the first wrong pick, and the log holds the failing verdict.
  ASSERT_TRUE(
      run.Expect("[SELECIONADA: 01] [OK]\nESCOLHA A OPCAO: 02 NO PINPAD\t"
                 "[SELECIONADA: 03] [PROBLEMA NA SELECAO]\n\n"))
      << run.console();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf("TESTE DE MENU.................[MENU COM PROBLEMA]")));
}

TEST_F(ToolTest, OnePinPadFoundConnectsWithoutAList) {
  Simulator& sim = StartSim();
  // Port 48 is the last one the search tries, so this checks the range is searched to its end.
  StartTool({{48, sim.where()}});
  ConnectBySearch();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf(AbecsReport("48"))));
  // With a single PIN pad found there is no choice list.
  EXPECT_EQ(run.Log().find("Foram encontrados"), std::string::npos);
}

TEST_F(ToolTest, TwoPinPadsFoundAreListedAndTheOneNotChosenIsBlanked) {
  Simulator& classic = StartSim({"--profile", "classic"});
  Simulator& abecs = StartSim();
  StartTool({{3, classic.where()}, {25, abecs.where()}});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  // Option 2 is the ABECS PIN pad on port 25, because the list is in port order.
  ASSERT_TRUE(run.Answer("3 - Colocar porta serial manualmente.\n", "2")) << run.console();
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  // Each PIN pad with its model and serial number.
  EXPECT_TRUE(Holds(run.Log(), Crlf("\nForam encontrados mais de um PIN-Pad. Escolha uma das "
                                    "opcoes abaixo:\n"
                                    "\n1 - Com[03] [SIMPAD-100         C] [SIM100000001        ]"
                                    " ABECS(?)[N]"
                                    "\n2 - Com[25] [SIMPAD-200         C] [SIM200000001        ]"
                                    " ABECS(?)[S]"
                                    "\n3 - Colocar porta serial manualmente.\n")));
  EXPECT_TRUE(Holds(run.Log(), Crlf("[SIM]\nPorta serial..................[25]\n\n")));
  const std::string notChosen = SimTrace(0);
  // The blank CLO is found with rfind, which searches from the end, and no OPN may follow it. The
  // PIN pad that was not chosen is blanked and left closed.
  const size_t blank = notChosen.rfind("CLO [32]\"" + std::string(32, ' ') + "\"");
  EXPECT_NE(blank, std::string::npos) << notChosen;
  EXPECT_EQ(notChosen.find("OPN", blank), std::string::npos) << "left blank: " << notChosen;
}

TEST_F(ToolTest, TenPinPadsFoundListNineAndZeroPicksTheManualEntry) {
  std::map<int, std::string> ports;
  // Ten classic simulators sit on ports 10 to 19.
  for (int i = 0; i < 10; ++i) ports[10 + i] = StartSim({"--profile", "classic"}).where();
  StartTool(ports);
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  // Only nine PIN pads are listed, the ninth being port 18, and entry 10 is manual entry. One key
  // can only pick 1-9, so "0" stands for 10.
  ASSERT_TRUE(
      run.Answer("\n9 - Com[18] [SIMPAD-100         C] [SIM100000001        ] "
                 "ABECS(?)[N]\n10 - Colocar porta serial manualmente.\n",
                 "0"))
      << run.console();
  // Two backspaces erase the default "01", then "19" picks the tenth simulator by hand.
  ASSERT_TRUE(run.Answer("-> Porta : [01", "\b\b19\r"));
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  EXPECT_EQ(run.Log().find("10 - Com["), std::string::npos);
  // The nine listed ones are blanked; the tenth, typed by hand, is the one connected.
  EXPECT_NE(SimTrace(0).find("CLO [32]\"" + std::string(32, ' ') + "\""), std::string::npos);
  EXPECT_EQ(SimTrace(9).find("CLO [32]\"" + std::string(32, ' ') + "\""), std::string::npos);
}

TEST_F(ToolTest, EndOfInputAtTheChoiceListEndsTheRunWithOneAndSaysSo) {
  Simulator& first = StartSim();
  Simulator& second = StartSim();
  StartTool({{1, first.where()}, {2, second.where()}});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(run.Expect("3 - Colocar porta serial manualmente.\n"));
  // Finish closes input while the list waits for a key, and that has to end the run with 1.
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_TRUE(EndsWith(run.Log(),
                       Crlf("\n3 - Colocar porta serial manualmente.\n"
                            "\n *** Fim da entrada de teclas: nenhum PIN-pad escolhido ***\n\n")));
}

TEST_F(ToolTest, NoPinPadFoundIsSaidAfterEachPassAndTheMenuComesBack) {
  StartTool({});
  // No simulators exist, so every pass finds nothing.
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  // Three passes, the second and third each announced, then the final line and the menu again.
  const char kNoneFound[] =
      "\n\nProcurando porta serial...\n\n"
      "Nenhum PIN-pad respondeu; nova busca a partir da porta 01 (2 de 3)...\n"
      "Nenhum PIN-pad respondeu; nova busca a partir da porta 01 (3 de 3)...\n"
      "Nenhum PIN-pad encontrado nas portas seriais 01 a 48.\n\n";
  ASSERT_TRUE(run.Answer(kConnectionMenu, "0")) << run.console();
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf(std::string(kNoneFound) + kConnectionMenu)));
  // When nothing is found, the tool must not try to connect anywhere.
  EXPECT_EQ(run.Log().find("Erro:"), std::string::npos) << "no connection is tried";
}

TEST_F(ToolTest, APassOpensEveryPortAtOnceSoSilentPortsTakeAboutAsLongAsOne) {
  // Devices on ports 01 to 47 that never answer: a PIN pad's open spends some 6 s on each.
  std::map<int, std::string> ports;
  std::vector<int> silent;
  // Each pty slave opens like a serial port and never answers. The masters are kept open so the
  // slaves stay usable.
  for (int port = 1; port <= 47; ++port) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ports[port] = ttyname(slave);
    silent.insert(silent.end(), {master, slave});
  }
  Simulator& sim = StartSim();
  ports[48] = sim.where();
  StartTool(ports);
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  // Time is measured from choosing the search to the report of the PIN pad on port 48.
  const auto start = std::chrono::steady_clock::now();
  // The console names the ports being opened.
  ASSERT_TRUE(run.Expect("Verificando as portas seriais 01 02 03 04 05 06 ...")) << run.console();
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)", 60000)) << run.console();
  // One after the other, the silent ports would take 47 times as long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  // The one PIN pad found is connected at once, its log as before.
  EXPECT_TRUE(Holds(run.Log(), Crlf(AbecsReport("48"))));
  // The pty file descriptors are closed only after the run has ended.
  for (int fd : silent) close(fd);
}

TEST_F(ToolTest, APortOpenInAnotherProgramIsRefusedAndTheSearchesShowItInUse) {
  Simulator& sim = StartSim({"--profile", "classic"});
  const std::string settings = PortSettings({{7, sim.where()}});
  // The first program holds the PIN pad on port 07 at its main menu.
  StartTool({{7, sim.where()}}, "", {"--port", "07"});
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();

  ToolRun second;
  second.Start(settings, {"--port", "07", "--run", "chaves"});
  // Connecting to a port that is in use fails with code 30 and a line naming the port as busy.
  EXPECT_EQ(second.Finish(), 1);
  EXPECT_TRUE(EndsWith(second.Log(), Crlf("Erro: 30 na conexao na porta 07! - Tente novamente.\n\n"
                                          "Porta serial 07 em uso por outro programa.\n\n")));

  ToolRun third;
  third.Start(settings);
  ASSERT_TRUE(third.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(third.Answer(
      std::string("Nenhum PIN-pad encontrado nas portas seriais 01 a 48.\n\n") + kConnectionMenu,
      "0"))
      << third.console();
  EXPECT_EQ(third.Finish(), 0);
  // Shown once, in the first pass.
  EXPECT_TRUE(Holds(third.Log(),
                    Crlf("\n\nProcurando porta serial...\n\n"
                         "Porta serial 07 em uso por outro programa: ignorada\n"
                         "Nenhum PIN-pad respondeu; nova busca a partir da porta 01 (2 de 3)...\n"
                         "Nenhum PIN-pad respondeu; nova busca a partir da porta 01 (3 de 3)...\n"
                         "Nenhum PIN-pad encontrado nas portas seriais 01 a 48.\n\n")));

  // A rack of every PIN pad found finds none.
  ToolRun fourth;
  // "--port all" finds no PIN pad, because the only one is in use.
  fourth.Start(settings, {"--port", "all", "--run", "chaves"});
  EXPECT_EQ(fourth.Finish(), 1);
  EXPECT_TRUE(Holds(fourth.console(), "Porta serial 07 em uso por outro programa: ignorada\n"));

  // A rack row says why it did not connect.
  ToolRun fifth;
  fifth.Start(settings, {"--port", "06-07", "--run", "chaves"});
  EXPECT_EQ(fifth.Finish(), 1);
  // Port 06 has a path that does not exist. " SEM CONEXAO" is 12 characters and " PORTA EM USO" is
  // 13, hence the substr offsets.
  const std::string absent = LastRow(fifth.console(), "06"), inUse = LastRow(fifth.console(), "07");
  EXPECT_EQ(absent.substr(absent.size() - 12), " SEM CONEXAO") << fifth.console();
  EXPECT_EQ(inUse.substr(inUse.size() - 13), " PORTA EM USO") << fifth.console();

  // The first program goes on undisturbed: its PIN pad saw one open, its own.
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  const std::string trace = SimTrace(0);
  // Searching again just past the first "RX OPN" must find nothing, so the simulator saw only the
  // first program's open.
  EXPECT_EQ(trace.find("RX OPN", trace.find("RX OPN") + 1), std::string::npos) << trace;
}

TEST_F(ToolTest, TheManualPortFieldHoldsTheDigitsItShows) {
  Simulator& sim = StartSim({"--profile", "classic"});
  const struct {
    const char* name;
    int port;
    const char* keys;
    const char* echo;  // what the console shows after the field's default
    bool accepted;     // Enter, not Esc
  } cases[] = {
      // The first digit typed replaces the untouched default; a third is ignored.
      {"typed over the default", 7, "072\r", "\b\b  \b\b07", true},
      // Backspace twice, then Enter with nothing held does nothing; "4", "2", Enter.
      {"erased, then typed", 42, "\b\x7f\r42\r", "\b \b\b \b42", true},
      // One digit is that port, whether Enter or Esc ends the field.
      {"one digit and Enter", 4, "4\r", "\b\b  \b\b4", true},
      {"one digit and Esc", 7, "7\x1b", "\b\b  \b\b7", false},
      // Letters are not taken.
      {"letters", 3, "ab3\r", "\b\b  \b\b3", true},
      // Esc on the untouched default connects to it.
      {"the default and Esc", 1, "\x1b", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({{c.port, sim.where()}});
    ASSERT_TRUE(run.Answer(kConnectionMenu, "2"));
    ASSERT_TRUE(run.Answer("-> Porta : [01", c.keys));
    ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();
    EXPECT_EQ(Leave(kMainMenuClassic), 0);
    // Enter is followed by "Aguarde" and Esc by a "====" line. Both lead to the connection shown
    // in the log.
    EXPECT_TRUE(Holds(run.console(), std::string("\n-> Porta : [  ]\r-> Porta : [01") + c.echo +
                                         (c.accepted ? "\nAguarde" : "\n====")));
    char port[3];
    // Formats the port as two digits, so 4 becomes "04", which is how the log prints it.
    std::snprintf(port, sizeof port, "%02d", c.port);
    EXPECT_TRUE(
        Holds(run.Log(), Crlf("\nPorta serial..................[" + std::string(port) + "]\n\n")));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, EscInAnEmptyPortFieldGoesBackToTheMenu) {
  StartTool({});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "2"));
  // Two backspaces empty the field, and Esc then cancels instead of connecting.
  ASSERT_TRUE(run.Answer("-> Porta : [01", "\b\b\x1b"));
  // The leading "\n" checks that the menu starts on a new line after the field.
  ASSERT_TRUE(run.Answer(std::string("\n") + kConnectionMenu, "0")) << run.console();
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.console().find("Erro:"), std::string::npos) << "no port was opened";
}

TEST_F(ToolTest, ALibraryWithoutTheSecureOpenGivesCode18) {
  Simulator& sim = StartSim();
  // With this library the search finds nothing, even though a simulator answers on port 5.
  StartTool({{5, sim.where()}}, "[Libs]\nBRAVIK=" LIBRARY_WITHOUT_OPENSEC "\n");
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(run.Answer(
      std::string("Nenhum PIN-pad encontrado nas portas seriais 01 a 48.\n\n") + kConnectionMenu,
      "2"));
  ASSERT_TRUE(run.Answer("-> Porta : [01", "\b\b05\r"));
  // Typing port 05 by hand gives code 18, and the connection menu comes back.
  ASSERT_TRUE(run.Answer(
      std::string("Erro: 18 na conexao na porta 05! - Tente novamente.\n\n") + kConnectionMenu,
      "0"));
  EXPECT_EQ(run.Finish(), 0);
}

}  // namespace
}  // namespace bravik_test
