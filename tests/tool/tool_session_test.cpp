// SPDX-License-Identifier: MIT
// Dravinoscope against simulated PIN pads, through the real library: start-up and exit
// codes, the session log, the binding, the search for PIN pads, the identity reports, the
// menus and the end sequence.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tool_fixture.h"

namespace bravik_test {
namespace {

std::string Year() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

std::string Banner() {
  return std::string(79, '=') + "\n" +
         "==============================Tarvex - Test PIN-pad============================\n"
         "============v2.05 - Teste de PIN-pads ABECS - Licenca MIT - 2012-" +
         Year() + "==========\n\n";
}

// What the log holds from the search to the end of the identity report of a simulated
// ABECS 2 PIN pad with a contactless reader.
const char kAbecsReport[] =
    "\n    *** Observacao: A busca dos PIN-pads e feita ate a porta serial 48 ***"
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
    "\nResolucao Display:............[0128 x 0064]"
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
    "\n\nPIN-pad ABECS (?).............[SIM]\n\n";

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

const char kSuccess[] = "\n *** Finalizado com sucesso! ***\n\n";

TEST_F(ToolTest, LeavingTheConnectionMenuEndsWithZeroAfterTheBannerAndTheMenu) {
  for (const std::string key : {"0", kEsc, ""}) {  // "": the end of the input counts as Esc
    SCOPED_TRACE(key == kEsc ? "Esc" : key.empty() ? "end of input" : key);
    StartTool({});
    ASSERT_TRUE(run.Answer(kConnectionMenu, key)) << run.console();
    EXPECT_EQ(run.Finish(), 0) << run.console();
    EXPECT_EQ(run.Log(), Crlf(Banner() + kConnectionMenu)) << "nothing more is printed";
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, RunsOfTheSameMinuteAppendToOneDatedLog) {
  // Both runs must fall in one minute.
  while (time(nullptr) % 60 > 45) sleep(1);
  const time_t start = time(nullptr);
  for (int i = 0; i < 2; ++i) {
    StartTool({});
    ASSERT_TRUE(run.Answer(kConnectionMenu, "0"));
    ASSERT_EQ(run.Finish(), 0);
  }
  tm local;
  localtime_r(&start, &local);
  char name[64];
  std::snprintf(name, sizeof name, "Dravinoscope_%02d%02d%02d_%02d%02d.txt", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  ASSERT_EQ(run.LogNames(), std::vector<std::string>{name});
  EXPECT_EQ(run.Log(), Crlf(Banner() + kConnectionMenu + Banner() + kConnectionMenu));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({}, std::string("[Libs]\nBRAVIK=") + c.name + "\n");
    EXPECT_EQ(run.Finish(), 1) << run.console();
    const std::string log = run.Log();
    const std::string message =
        Crlf("\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n") + c.name + ": ";
    EXPECT_EQ(log.compare(0, message.size(), message), 0) << log;
    EXPECT_TRUE(Holds(log, c.reason));
    EXPECT_TRUE(EndsWith(log, "\r\n"));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, ALogThatCannotBeCreatedEndsWithOneSayingWhichFileAndWhy) {
  const struct {
    const char* name;
    int error;
  } cases[] = {{"a folder in its place", EISDIR}, {"a symbolic link in its place", ELOOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = WriteFile("target.txt", "not to be touched\n");
    // The log's name for this minute and the next.
    std::vector<std::string> names;
    for (time_t when : {time(nullptr), time(nullptr) + 60}) {
      tm local;
      localtime_r(&when, &local);
      char name[64];
      std::snprintf(name, sizeof name, "Dravinoscope_%02d%02d%02d_%02d%02d.txt",
                    local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min);
      names.push_back(name);
      const std::string path = run.folder() + "/" + name;
      if (c.error == EISDIR)
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      else
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    StartTool({});
    EXPECT_EQ(run.Finish(), 1);
    // On the console only: the log does not exist.
    const std::string message =
        "Problema ao Criar e Abrir Log - (Codigo do erro: (" + std::to_string(c.error) + ")\n";
    const std::string reason = std::string(": ") + std::strerror(c.error) + "\n";
    EXPECT_TRUE(run.console() == message + names[0] + reason ||
                run.console() == message + names[1] + reason)
        << run.console();
    EXPECT_EQ(ReadFile(target), "not to be touched\n");
    ASSERT_EQ(std::system(("rm -rf '" + run.folder() + "'/Dravinoscope_*").c_str()), 0);
  }
}

TEST_F(ToolTest, AnAbecs2PinPadIsFoundReportedAndClosedWithTheClxScreen) {
  Simulator& sim = StartSim();
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  // The contactless reader and ABECS 2: hardware options 5 and 6; Esc runs nothing.
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("4- Teste de CHIP\n5- Teste de Antena CTLS\n6- Teste de Menu\n\n", kEsc));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  const std::string hardwareMenu =
      "0- Voltar ao menu anterior\n1- Teste completo de Hardware\n2- Teste de teclas\n"
      "3- Teste das trilhas do cartao\n4- Teste de CHIP\n5- Teste de Antena CTLS\n"
      "6- Teste de Menu\n\n";
  EXPECT_EQ(run.Log(), Crlf(Banner() + kConnectionMenu + kAbecsReport + kMainMenuAbecs +
                            hardwareMenu + "\n" + kMainMenuAbecs + kSuccess));
  const std::string trace = SimTrace(0);
  EXPECT_TRUE(Holds(trace,
                    "CLX {0x001B len 119 \"                \\x0A                \\x0A"
                    "                \\x0A  Dravinoscope  \\x0A      v2.05     \\x0A"));
  EXPECT_TRUE(Holds(trace, "RMC [32]\"     TESTE         FINALIZADO   \""));
  EXPECT_TRUE(Holds(trace, "DSP [32]\"  Finalizando       Teste...    \""));
}

TEST_F(ToolTest, AClassicPinPadGetsTheApplicationTableAndIsClosedWithItsTitle) {
  Simulator& sim = StartSim({"--profile", "classic", "--contactless", "no"});
  StartTool({{12, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Expect("[NAO]"));
  // Neither contactless nor ABECS 2: the hardware menu stops at 4, and 5 is not taken.
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "3"));
  ASSERT_TRUE(run.Answer("3- Teste das trilhas do cartao\n4- Teste de CHIP\n\n",
                         "5"
                         "0"));
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "5"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0) << run.console();

  const std::string log = run.Log();
  EXPECT_TRUE(Holds(log, Crlf(std::string(kClassicIdentity))));
  EXPECT_TRUE(Holds(
      log, Crlf("\n\nPIN-pad ABECS (?).............[NAO]\n\n" + std::string(kMainMenuClassic))));
  // The box as the log writes it: corners ".", junctions "+", lines "-" and "|".
  std::string table = ".--+" + std::string(47, '-') + ".\n|# |STATUS" + std::string(41, ' ') +
                      "|\n+--+" + std::string(47, '-') + "+";
  const char* const present[] = {"REDE SIMULADA 01    ", "REDE SIMULADA 02    ",
                                 "REDE SIMULADA 03    "};
  for (int i = 1; i <= 25; ++i) {
    char index[3];
    std::snprintf(index, sizeof index, "%02d", i);
    std::string status =
        i <= 3 ? "Aplicacao Presente - [" + std::string(present[i - 1]) + "]" : "Aplicacao Ausente";
    table += "\n|" + std::string(index) + "|" + status + std::string(47 - status.size(), ' ') + "|";
  }
  table += "\n.--+" + std::string(47, '-') + ".\n\n";
  EXPECT_TRUE(Holds(log, Crlf(table)));
  EXPECT_TRUE(Holds(SimTrace(0), "CLO [32]\"  Dravinoscope       v2.05      \""));
  EXPECT_TRUE(EndsWith(log, Crlf(kSuccess)));
}

TEST_F(ToolTest, DeletingATableReportsSuccessOrThePinPadsCode) {
  Simulator& sim = StartSim({"--profile", "classic"});
  StartTool({{1, sim.where()}});
  ConnectBySearch();
  // "00" accepted as it stands; then "9X", which the PIN pad refuses (status 11).
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "4"));
  ASSERT_TRUE(run.Answer("-> Tabela : [00", "\r"));
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "4"));
  ASSERT_TRUE(run.Answer("-> Tabela : [00", "\b\b9X\r"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf(std::string(kMainMenuClassic) +
                                    "\nDigite o indice da tabela a ser deletada (00 - Geral):"
                                    "\nTabela deletada com sucesso...\n\n")));
  EXPECT_TRUE(Holds(run.Log(), Crlf("\nDigite o indice da tabela a ser deletada (00 - Geral):"
                                    "\nErro ao apagar a tabela - [11]\n\n")));
  EXPECT_TRUE(Holds(SimTrace(0), "TLI [12]\"000000000000\""));
  EXPECT_TRUE(Holds(SimTrace(0), "TLE"));
}

TEST_F(ToolTest, TheMenuTestPassesWhenTheOperatorPicksOneToFive) {
  Simulator& sim = StartSim();
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("6- Teste de Menu\n\n", "6"));
  ASSERT_TRUE(
      run.Expect("[SELECIONADA: 04] [OK]\nESCOLHA A OPCAO: 05 NO PINPAD\t"
                 "[SELECIONADA: 05] [OK]\n\n"))
      << run.console();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf("\n\n==================================Teste de MENU"
                                    "================================\n\nTESTE DE MENU."
                                    "................[OK]" +
                                    std::string(45, ' ') + "\n")));
}

TEST_F(ToolTest, TheMenuTestFailsOnAWrongPick) {
  Simulator& sim = StartSim({"--scenario", WriteFile("menu.txt", "50 menu 1\n50 menu 3\n")});
  StartTool({{9, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
  ASSERT_TRUE(run.Answer("6- Teste de Menu\n\n", "6"));
  ASSERT_TRUE(
      run.Expect("[SELECIONADA: 01] [OK]\nESCOLHA A OPCAO: 02 NO PINPAD\t"
                 "[SELECIONADA: 03] [PROBLEMA NA SELECAO]\n\n"))
      << run.console();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf("TESTE DE MENU.................[MENU COM PROBLEMA]")));
}

TEST_F(ToolTest, OnePinPadFoundConnectsWithoutAList) {
  Simulator& sim = StartSim();
  StartTool({{48, sim.where()}});
  ConnectBySearch();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf(kAbecsReport)));
  EXPECT_EQ(run.Log().find("Foram encontrados"), std::string::npos);
}

TEST_F(ToolTest, TwoPinPadsFoundAreListedAndTheOneNotChosenIsBlanked) {
  Simulator& classic = StartSim({"--profile", "classic"});
  Simulator& abecs = StartSim();
  StartTool({{3, classic.where()}, {25, abecs.where()}});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(run.Answer("3 - Colocar porta serial manualmente.\n", "2")) << run.console();
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf("\nForam encontrados mais de um PIN-Pad. Escolha uma das "
                                    "opcoes abaixo:\n"
                                    "\n1 - Com[03] [BRAVIK SIMULADOR    ] [SIMPAD-100         C]"
                                    " ABECS(?)[N]"
                                    "\n2 - Com[25] [BRAVIK SIMULADOR    ] [SIMPAD-200         C]"
                                    " ABECS(?)[S]"
                                    "\n3 - Colocar porta serial manualmente.\n")));
  EXPECT_TRUE(Holds(run.Log(), Crlf("[SIM]\n\n")));
  const std::string notChosen = SimTrace(0);
  const size_t blank = notChosen.rfind("CLO [32]\"" + std::string(32, ' ') + "\"");
  EXPECT_NE(blank, std::string::npos) << notChosen;
  EXPECT_EQ(notChosen.find("OPN", blank), std::string::npos) << "left blank: " << notChosen;
}

TEST_F(ToolTest, TenPinPadsFoundListNineAndZeroPicksTheManualEntry) {
  std::map<int, std::string> ports;
  for (int i = 0; i < 10; ++i) ports[10 + i] = StartSim({"--profile", "classic"}).where();
  StartTool(ports);
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(
      run.Answer("\n9 - Com[18] [BRAVIK SIMULADOR    ] [SIMPAD-100         C] "
                 "ABECS(?)[N]\n10 - Colocar porta serial manualmente.\n",
                 "0"))
      << run.console();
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
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_TRUE(EndsWith(run.Log(),
                       Crlf("\n3 - Colocar porta serial manualmente.\n"
                            "\n *** Fim da entrada de teclas: nenhum PIN-pad escolhido ***\n\n")));
}

TEST_F(ToolTest, NoPinPadFoundNamesPort00AndTheMenuComesBack) {
  StartTool({});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(run.Answer(
      std::string("Erro: 30 na conexao na porta 00! - Tente novamente.\n\n") + kConnectionMenu,
      "0"));
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(Holds(run.Log(), Crlf("\n\nProcurando porta serial...\n\n"
                                    "Erro: 30 na conexao na porta 00! - Tente novamente.\n\n")));
}

TEST_F(ToolTest, EscInTheManualPortFieldStillConnectsToPort01) {
  Simulator& sim = StartSim({"--profile", "classic"});
  StartTool({{1, sim.where()}});
  ASSERT_TRUE(run.Answer(kConnectionMenu, "2"));
  ASSERT_TRUE(run.Answer("-> Porta : [01", kEsc));
  ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0);
  EXPECT_TRUE(Holds(run.Log(),
                    Crlf(std::string(kConnectionMenu) + "\nDigite a porta serial:\n==========")));
}

TEST_F(ToolTest, TheManualPortFieldEditsTwoCharacters) {
  Simulator& sim = StartSim({"--profile", "classic"});
  const struct {
    const char* name;
    int port;
    const char* keys;
    const char* echo;  // what the console shows after the field's default
  } cases[] = {
      // The first character typed replaces the untouched default; a third is ignored.
      {"typed over the default", 7, "072\r", "\b\b  \b\b07"},
      // Backspace twice, then Enter with nothing held does nothing; "4", "2", a third
      // character ignored, Enter.
      {"erased, then typed", 42, "\b\x7f\r42x\r", "\b \b\b \b42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartTool({{c.port, sim.where()}});
    ASSERT_TRUE(run.Answer(kConnectionMenu, "2"));
    ASSERT_TRUE(run.Answer("-> Porta : [01", c.keys));
    ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();
    EXPECT_EQ(Leave(kMainMenuClassic), 0);
    EXPECT_TRUE(Holds(run.console(), std::string("\n-> Porta : [  ]\r-> Porta : [01") + c.echo));
    EXPECT_TRUE(Holds(run.Log(), Crlf("\nAguarde - Conectando a porta....\n\n")));
    run.RemoveLogs();
  }
}

TEST_F(ToolTest, ALibraryWithoutTheSecureOpenGivesCode18) {
  Simulator& sim = StartSim();
  StartTool({{5, sim.where()}}, "[Libs]\nBRAVIK=" LIBRARY_WITHOUT_OPENSEC "\n");
  ASSERT_TRUE(run.Answer(kConnectionMenu, "1"));
  ASSERT_TRUE(run.Answer(
      std::string("Erro: 18 na conexao na porta 00! - Tente novamente.\n\n") + kConnectionMenu,
      "2"));
  ASSERT_TRUE(run.Answer("-> Porta : [01", "\b\b05\r"));
  ASSERT_TRUE(run.Answer(
      std::string("Erro: 18 na conexao na porta 05! - Tente novamente.\n\n") + kConnectionMenu,
      "0"));
  EXPECT_EQ(run.Finish(), 0);
}

}  // namespace
}  // namespace bravik_test
