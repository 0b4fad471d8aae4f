// SPDX-License-Identifier: MIT
// Dravinoscope's tests of the PIN pad against simulated PIN pads, through the real library:
// key validation, the keypad, the card readers and the loading of test tables, and what a
// wait for the person costs.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tool_fixture.h"
#include "tool_report.h"

namespace bravik_test {
namespace {

// The classic-profile test counts how often this rule appears in the log and expects it twice.
const char kThinRule[] =
    "+------|----|------|--|-----------------|-------------------------------------+";

// This is the last line of the hardware menu; the key is sent only after it appears.
const char kHardwareMenuEnd[] = "4- Teste de CHIP\n";

// Opens the hardware menu and picks `key`.
void PickHardwareTest(ToolRun& run, const std::string& mainMenu, const std::string& key) {
  // In the main menu, "3" opens the hardware menu.
  ASSERT_TRUE(run.Answer(mainMenu, "3")) << run.console();
  ASSERT_TRUE(run.Answer(kHardwareMenuEnd, key)) << run.console();
}

// Each call to LogOfHardwareTest starts a new simulator, so a loop over cases needs RemoveLogs
// between runs, and SimTrace(n) refers to the n-th simulator started.
class HardwareTest : public ToolTest {
 protected:
  // Runs hardware test `key` against a simulator started with simOptions, then leaves:
  // the session log. The tool writes its report to ReportPath().
  std::string LogOfHardwareTest(const std::vector<std::string>& simOptions, const std::string& key,
                                const std::string& mainMenu = kMainMenuAbecs) {
    Simulator& sim = StartSim(simOptions);
    // Port 7 is mapped to the simulator, and "--report" makes the tool write the JSON that
    // Report() later parses.
    StartTool({{7, sim.where()}}, "", {"--report", ReportPath()});
    ConnectBySearch();
    PickHardwareTest(run, mainMenu, key);
    EXPECT_EQ(Leave(mainMenu), 0) << run.console();
    return run.Log();
  }
  std::string ReportPath() const { return run.folder() + "/report.json"; }
  // This is valid only after LogOfHardwareTest has run, because the tool writes the file during
  // that run.
  Json Report() const { return Json::parse(ReadFile(ReportPath())); }
};

TEST_F(ToolTest, TheCompleteTestPassesOnAPinPadWithTheExpectedKeys) {
  Simulator& sim = StartSim();
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "1"));
  // Menu "1" runs every test in turn; "TESTE DE MENU" is the last one, so the wait allows up to
  // two minutes.
  ASSERT_TRUE(run.Expect("TESTE DE MENU", 120000)) << run.console();
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  const std::string log = run.Log();
  // The log has the main menu followed directly by the key table, both with CRLF line ends.
  EXPECT_TRUE(Holds(log, Crlf(std::string(kMainMenuAbecs) + "\n\n" + kKeyTable + "\n\n")));
  for (const char* label : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL", "TESTE TRILHA",
                            "CHIP", "CTLS", "TESTE DE MENU"})
    EXPECT_TRUE(Holds(log, ResultLine(label, "OK"))) << label;
  // The console shows the box in its Unicode glyphs.
  EXPECT_TRUE(Holds(run.console(), "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2566"));
  // The default simulated card has tracks 1 and 2 but no track 3.
  EXPECT_TRUE(Holds(log, Crlf("\nTRILHA 1......................[PRESENTE]"
                              "\nTRILHA 2......................[PRESENTE]"
                              "\nTRILHA 3......................[TRILHA NAO ENCONTRADA]\n")));
}

TEST_F(ToolTest, KeyValidationTellsWrongMissingAndSuspectKeys) {
  // These entries change the simulator's keys: the empty value leaves a slot with no key, which
  // the table reports as ERRO-42, and slot 02, which is not listed, stays OK.
  const std::string keys = WriteFile("keys.ini",
                                     "[keys]\n"
                                     "pin_3des.03 = 0123456789ABCDEFFEDCBA9876543099\n"
                                     "data_des.08 =\n"
                                     "ksn_pin_3des.08 = FFFF0000010000080001\n"
                                     "ksn_pin_3des.05 = FFFF0000010000050001\n"
                                     "data_3des.17 = 00112233445566778899AABBCCDDEEFF\n");
  Simulator& sim = StartSim({"--config", keys});
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "2"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  // The simulator, run with the same keys, computes the PIN block that the tool receives for slot
  // 03; the first 16 characters of that output are what the row shows after VALOR INVALIDO.
  ChildProcess calc({PINPAD_SIM, "--config", keys, "--calc-pinblock",
                     "1:03:A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5:1111111111111111111:604917"});
  std::string received;
  calc.Wait(&received, 10000);
  received = received.substr(0, 16);
  const std::string log = run.Log();
  // Each row is matched with its leading CRLF, so it has to start a log line rather than appear
  // inside another one.
  for (const std::string& row : std::vector<std::string>{
           "|DUKPT |3DES|PIN   |05|ELAVON           |Presente -  [FFFF0000010000050001]   |",
           "|DUKPT |3DES|PIN   |08|FIRSTDATA        |Invalida - [FFFF0000010000080001]    |",
           "|MK    |DES |DADOS |08|REDE             |ERRO-42 (chave ausente)              |",
           "|MK    |3DES|DADOS |17|GLOBAL PAYMENTS  |OK                                   |",
           "|MK    |3DES|PIN   |03|GETNET           |VALOR INVALIDO [" + received + "]    |",
           "|MK    |3DES|PIN   |02|REDE             |OK                                   |",
       })
    EXPECT_TRUE(Holds(log, "\r\n" + row)) << row;
}

// Each EBX uses the DUKPT data slot's next key: a second validation in the same session with
// the PIN pad shows the serial numbers one counter further on; the PIN rows, read with GDU,
// stay where they were.
TEST_F(ToolTest, KeyValidationShowsTheDataKeySerialNumbersAdvancing) {
  Simulator& sim = StartSim();
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "2"));
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "2"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  const std::string log = run.Log();
  const std::string first =
      "\r\n|DUKPT |3DES|DADOS |01|CIELO            |Presente -  [FFFF0333000001E00001]   |";
  const std::string second =
      "\r\n|DUKPT |3DES|DADOS |01|CIELO            |Presente -  [FFFF0333000001E00002]   |";
  const size_t firstAt = log.find(first);
  ASSERT_NE(firstAt, std::string::npos) << log;
  // The second serial number is searched for only after the first one, so the counter must have
  // advanced between the two validations.
  EXPECT_NE(log.find(second, firstAt), std::string::npos) << log;
  const std::string pinRow =
      "\r\n|DUKPT |3DES|PIN   |01|CIELO            |Presente -  [FFFF0222000001E00001]   |";
  // The search starts one past the first match, so the PIN row must appear in both tables with the
  // same serial number.
  EXPECT_NE(log.find(pinRow, log.find(pinRow) + 1), std::string::npos) << "in both tables";
}

TEST_F(ToolTest, KeyValidationOfAClassicPinPadHasNoDataDukptRows) {
  Simulator& sim = StartSim({"--profile", "classic"});
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuClassic, "2"));
  EXPECT_EQ(Leave(kMainMenuClassic), 0) << run.console();
  const std::string log = run.Log();
  EXPECT_EQ(log.find("|DUKPT |3DES|DADOS"), std::string::npos);
  size_t rules = 0;
  // Each search starts one character past the last match, so every occurrence of the rule is
  // counted once.
  for (size_t at = log.find(kThinRule); at != std::string::npos; at = log.find(kThinRule, at + 1))
    ++rules;
  EXPECT_EQ(rules, 2u) << log;
  EXPECT_TRUE(Holds(log, "|MK    |3DES|PIN   |14|BANRISUL         |OK"));
}

TEST_F(ToolTest, APinEntryCancelledOnThePinPadShowsItsCodeInTheRow) {
  // The scenario makes the first PIN entry end with the cancel key, so only that row shows
  // ERRO-13.
  Simulator& sim = StartSim({"--scenario", WriteFile("cancel.txt", "50 cancel\n")});
  StartTool({{7, sim.where()}});
  ConnectBySearch();
  ASSERT_TRUE(run.Answer(kMainMenuAbecs, "2"));
  EXPECT_EQ(Leave(kMainMenuAbecs), 0) << run.console();
  // The first PIN entry of the table, then the others as usual.
  EXPECT_TRUE(Holds(run.Log(),
                    "\r\n|MK    |DES |PIN   |03|SOFTWARE EXPRESS |ERRO-13 (Senha nao "
                    "informada)        |\r\n|MK    |DES |PIN   |08|REDE             |OK"));
}

// A PIN pad that stops answering in the middle of a session, and is brought back when the
// test ends.
class SilentPinPadTest : public ToolTest {
 protected:
  // SIGSTOP freezes the simulator, so it stops answering while its port stays open; the pid is
  // kept so that the destructor can resume the process.
  void Silence(Simulator& sim) {
    silenced_ = sim.pid();
    kill(silenced_, SIGSTOP);
  }
  ~SilentPinPadTest() override {
    // The check for a positive pid is needed because kill with -1 would signal every process the
    // user may signal.
    if (silenced_ > 0) kill(silenced_, SIGCONT);
  }

 private:
  pid_t silenced_ = -1;
};

TEST_F(SilentPinPadTest, AKeyThatCannotBeAskedForIsACommunicationErrorNotAnAbsentKey) {
  Simulator& sim = StartSim();
  // With "--port 07" the tool connects directly instead of searching, so the main menu appears
  // without ConnectBySearch.
  StartTool({{7, sim.where()}}, "", {"--port", "07"});
  ASSERT_TRUE(run.Expect(kMainMenuAbecs));
  Silence(sim);
  run.Send("2");
  // Rows fail one after the other; Esc ends the table before the next one.
  ASSERT_TRUE(run.Expect("\u2551DUKPT \u25513DES\u2551PIN   \u255101\u2551CIELO")) << run.console();
  run.Send(kEsc);
  ASSERT_TRUE(run.Expect("\u255a", 20000)) << run.console();
  // The cancelled row is the last row in the log, and the table's closing rule follows it
  // directly.
  ASSERT_TRUE(LogShows("OPERACAO CANCELADA" + std::string(19, ' ') + "|\r\n.------+", 20000))
      << run.Log();
  const std::string log = run.Log();
  // The rows below the heading: failed ones, then the cancelled one, then the closing rule.
  const std::string table = kKeyTable;
  // The heading is the key table up to and including the newline before its first DUKPT row.
  const std::string heading = table.substr(0, table.find("\n|DUKPT") + 1);
  size_t at = log.find(Crlf(heading));
  ASSERT_NE(at, std::string::npos) << log;
  at += Crlf(heading).size();
  const std::string row = "|DUKPT |3DES|PIN   |";
  int failed = 0;
  // The status column starts at offset 41: "|DUKPT " is 7 characters, "|3DES" 5, "|PIN   " 7,
  // "|01" 3 and "|CIELO" padded to 18, which makes 40, and the next '|' makes 41; the loop then
  // steps past each CRLF.
  for (; log.compare(at, row.size(), row) == 0 && log.compare(at + 41, 6, "ERRO-3") == 0;
       at = log.find("\r\n", at) + 2) {
    // The trailing space stops a longer code that begins with ERRO-31 or ERRO-34 from matching.
    EXPECT_TRUE(log.compare(at + 41, 8, "ERRO-31 ") == 0 ||
                log.compare(at + 41, 8, "ERRO-34 ") == 0)
        << log.substr(at, 80);
    ++failed;
  }
  EXPECT_GE(failed, 1) << log;
  EXPECT_EQ(log.compare(at, row.size(), row), 0) << log.substr(at);
  EXPECT_EQ(log.compare(at + 41, 18, "OPERACAO CANCELADA"), 0) << log.substr(at);
  EXPECT_EQ(log.compare(log.find("\r\n", at) + 2, 8, ".------+"), 0) << log.substr(at);
  // A pad that does not answer must never be reported as having an absent key.
  EXPECT_EQ(log.find("Ausente"), std::string::npos) << log;
}

TEST_F(SilentPinPadTest, EscInTheMagneticTestOfASilentPinPadIsACommunicationError) {
  // With a passive operator nobody acts, so the PIN pad keeps waiting, and the CKE in the first
  // simulator's trace shows it is waiting for a card.
  Simulator& sim = StartSim({"--operator", "passive"});
  StartTool({{7, sim.where()}}, "", {"--port", "07"});
  PickHardwareTest(run, kMainMenuAbecs, "3");
  ASSERT_TRUE(SimTraceShows(0, "CKE [")) << "the PIN pad waits for a card";
  Silence(sim);
  run.Send(kEsc);
  EXPECT_TRUE(run.Expect("TESTE TRILHA..................[ERRO DE COMUNICACAO SERIAL]", 20000))
      << run.console();
}

TEST_F(HardwareTest, KeypadTestsTellWrongDigitsAndWrongKeys) {
  // Nine of the ten digits, then CANCEL where CLEAR is asked for, then CANCEL as asked.
  const std::string scenario = "50 digits 483190726\n50 key CANCEL\n50 key CANCEL\n";
  const std::string log = LogOfHardwareTest({"--scenario", WriteFile("keys.txt", scenario)}, "2");
  EXPECT_TRUE(Holds(log, ResultLine("TECLA NUMERICAS", "TESTE NAO FOI BEM SUCEDIDO")));
  EXPECT_TRUE(Holds(log, ResultLine("TECLA CLEAR", "TECLAS ESPECIAIS COM PROBLEMAS")));
  EXPECT_TRUE(Holds(log, ResultLine("TECLA CANCEL", "OK")));
}

TEST_F(ToolTest, EscOnTheConsoleCancelsEveryKeypadTest) {
  // RemoveLogs at the end of each pass makes the next profile's run.Log() read only its own
  // session.
  for (const char* profile : {"classic", "abecs2"}) {  // a PIN entry, a GCD entry
    SCOPED_TRACE(profile);
    Simulator& sim = StartSim({"--profile", profile, "--operator", "passive"});
    StartTool({{7, sim.where()}});
    ConnectBySearch();
    const std::string mainMenu =
        profile == std::string("classic") ? kMainMenuClassic : kMainMenuAbecs;
    PickHardwareTest(run, mainMenu, "2");
    for (const char* prompt : {"(digite 4831907265 e tecla ENTRA no PIN-pad)",
                               "(favor apertar a tecla CLEAR/LIMPA no PIN-pad)",
                               "(favor apertar a tecla CANCEL/ANULA no PIN-pad)"})
      ASSERT_TRUE(run.Answer(prompt, kEsc)) << run.console();
    EXPECT_EQ(Leave(mainMenu), 0) << run.console();
    const std::string log = run.Log();
    for (const char* label : {"TECLA NUMERICAS", "TECLA CLEAR", "TECLA CANCEL"})
      EXPECT_TRUE(Holds(log, ResultLine(label, "OPERACAO CANCELADA"))) << label;
    run.RemoveLogs();
  }
}

TEST_F(HardwareTest, TheMagneticTestRetriesReadErrorsAndEndsOnTheCancelKey) {
  const struct {
    const char* name;
    std::string scenario;  // empty: the cooperative operator swipes
    std::vector<std::string> faults;
    std::string expected;
    int retries;  // the swipes asked for again
  } cases[] = {
      {"another key, a read error, then a card with track 2 only",
       "50 key F1\n50 swipe error\n50 swipe 2\n",
       {},
       Crlf("\nTRILHAS.......................[ERRO NA LEITURA, TENTE NOVAMENTE]"
            "\nTRILHA 1......................[TRILHA NAO ENCONTRADA]"
            "\nTRILHA 2......................[PRESENTE]"
            "\nTRILHA 3......................[TRILHA NAO ENCONTRADA]\n") +
           ResultLine("TESTE TRILHA", "OK"),
       2},
      {"the cancel key",
       "50 key CANCEL\n",
       {},
       ResultLine("TESTE TRILHA", "OPERACAO CANCELADA"),
       0},
      {"an event answer of 999 bytes",
       "",
       {"--long-field", "CKE"},
       ResultLine("TESTE TRILHA", "OK"),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = c.faults;
    // An empty scenario adds no option, so the simulator's default cooperative operator swipes the
    // card.
    if (!c.scenario.empty())
      options.insert(options.end(), {"--scenario", WriteFile("scenario.txt", c.scenario)});
    EXPECT_TRUE(Holds(LogOfHardwareTest(options, "3"), c.expected));
    // The retry count comes from the JSON report: in the first case two swipes are asked for
    // again, after the other key and after the read error.
    EXPECT_EQ(TestNamed(Report(), "TESTE TRILHA")["retries"], c.retries);
    run.RemoveLogs();
  }
  // Index 2 is the third simulator started, which is the one given the long-field fault.
  EXPECT_TRUE(Holds(SimTrace(2), "fault: first field padded to 999 bytes"));
}

TEST_F(HardwareTest, TheChipTestAsksAgainForASwipedOrMuteCard) {
  // The result line overwrites the last report line on the console; the log has both.
  const std::string scenario = "50 swipe\n50 insert mute\n50 remove\n50 insert\n";
  EXPECT_TRUE(Holds(LogOfHardwareTest({"--scenario", WriteFile("chip.txt", scenario)}, "4"),
                    Crlf("\nCHIP..........................[REMOVA E INSIRA O CARTAO NOVAMENTE]"
                         "\nCHIP..........................[CARTAO MUDO, REMOVA E INSIRA "
                         "NOVAMENTE]"
                         "\nCHIP..........................[OK]\n") +
                        ResultLine("CHIP", "OK")));
  const Json chip = TestNamed(Report(), "CHIP");
  EXPECT_EQ(chip["cause"], "ok");
  // Two retries are counted, one for the swiped card and one for the mute card, and the cause is
  // "ok".
  EXPECT_EQ(chip["retries"], 2) << "the swiped card and the mute one";
}

TEST_F(HardwareTest, AnErrAnswerToTheCardReadIsAFailedChipTest) {
  // The status shown is 1000 plus the ERR code: 76 gives 1076, just as 5 gives 1005 in the
  // contactless test.
  const std::string log = LogOfHardwareTest({"--err", "GCR:76"}, "4");
  EXPECT_TRUE(Holds(log, "\r\nCHIP..........................[COM PROBLEMA]\r\n" +
                             ResultLine("CHIP", "*** Status 1076 ***")));
}

TEST_F(HardwareTest, TheContactlessTestOfAnAbecs2PinPadEndsOnATapACancelOrAnError) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string result;
  } cases[] = {
      {"a tap", {}, "OK"},
      {"the cancel key",
       {"--scenario", WriteFile("cancel.txt", "50 key CANCEL\n")},
       "OPERACAO CANCELADA"},
      {"an ERR answer", {"--err", "CEX:5"}, "*** Status 1005 ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Holds(LogOfHardwareTest(c.options, "5"), ResultLine("CTLS", c.result)));
    run.RemoveLogs();
  }
}

TEST_F(HardwareTest, TheContactlessTestOfAClassicPinPadAsksToTapInsteadOfInserting) {
  // A chip card inserted instead of a tap is read at once, again and again for as long as it
  // stays in: the test asks once, waits for it to be taken out, then the operator taps.
  const std::string log = LogOfHardwareTest(
      {"--profile", "classic", "--scenario", WriteFile("tap.txt", "50 insert\n+300 remove\n")}, "5",
      kMainMenuClassic);
  const std::string retry =
      "\r\nCTLS..........................[AFASTE E APROXIME O CARTAO NOVAMENTE]\r\n";
  const size_t first = log.find(retry);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(retry, first + 1), std::string::npos) << "asked once: " << log;
  EXPECT_TRUE(Holds(log, "\r\nCTLS..........................[OK]\r\n" + ResultLine("CTLS", "OK")));
  // The trace-size limit catches a loop that keeps re-reading the inserted card.
  EXPECT_LT(SimTrace(0).size(), 20000u) << "a handful of commands, not a flood";
}

TEST_F(HardwareTest, TablesOutOfDateAreLoadedAndTheChipReadGoesOn) {
  const std::string log =
      LogOfHardwareTest({"--config", WriteFile("stale.ini", "[tables]\nstale = yes\n")}, "4");
  // The two banner lines are padded with '=' to fixed widths: 27 and 25 around the first, 25 and
  // 24 around the second.
  EXPECT_TRUE(Holds(log, "\r\n" + std::string(27, '=') + " * Atualizando Tabelas... *" +
                             std::string(25, '=') + "\r\n" + std::string(25, '=') +
                             "Tabela Atualizada com Sucesso!" + std::string(24, '=') + "\r\n"));
  EXPECT_TRUE(Holds(log, ResultLine("CHIP", "OK")));
  const std::string trace = SimTrace(0);
  // These records must appear in the simulator's trace, which shows that the tables were loaded
  // before the chip read went on.
  for (const char* record :
       {"012841010106A00000002501", "022841020207A0000000041010", "2841020307A0000000043060"})
    EXPECT_TRUE(Holds(trace, record));
}

// The CPU time the tool's main thread has used, in milliseconds: the scheduler's own count,
// precise to the microsecond (the clock ticks of /proc/PID/stat are 10 ms).
double CpuMs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/sched");
  std::string line;
  while (std::getline(sched, line)) {
    // An rfind starting at position 0 checks only for the prefix; the value after ':' is parsed as
    // milliseconds.
    if (line.rfind("se.sum_exec_runtime", 0) == 0)
      return std::stod(line.substr(line.find(':') + 1));
  }
  ADD_FAILURE() << "no se.sum_exec_runtime in /proc/" << pid << "/sched";
  // Returning 0 after the failure lets the ratio check run instead of throwing.
  return 0;
}

TEST_F(ToolTest, WaitingForThePersonCostsUnderHalfAPercentOfACore) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the keyboard looked at between polls", {"--port", "07"}},
      {"an unattended run", {"--port", "07", "--run", "hardware"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nobody types the digits: the PIN pad waits ten seconds for them.
    Simulator& sim = StartSim({"--operator", "passive"});
    StartTool({{7, sim.where()}}, "", c.arguments);
    // Only the interactive case has two arguments; it has to go through the menus to reach the
    // keypad test, while "--run hardware" starts the test by itself.
    if (c.arguments.size() == 2) {
      ASSERT_TRUE(run.Answer(kMainMenuAbecs, "3"));
      ASSERT_TRUE(run.Answer("6- Teste de Menu\n\n", "2"));
    }
    // The test waits until the newest simulator has received GCD, which means the tool is now
    // waiting for the person.
    ASSERT_TRUE(SimTraceShows(sims.size() - 1, "GCD {"));
    // A 300 ms pause lets the tool settle into its wait before measuring starts.
    usleep(300000);
    const double before = CpuMs(run.pid());
    const auto start = std::chrono::steady_clock::now();
    sleep(5);
    const double used = CpuMs(run.pid()) - before;
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A limit of 0.005 over about five seconds allows roughly 25 ms of CPU time.
    EXPECT_LT(used / elapsed, 0.005) << used << " ms of CPU in " << elapsed << " ms";
    // The tool is still waiting here, so SIGTERM ends it, and it must exit with the interrupted
    // code.
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.Finish(), kInterruptedExitCode);
    run.RemoveLogs();
  }
}

}  // namespace
}  // namespace bravik_test
