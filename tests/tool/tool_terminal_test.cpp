// SPDX-License-Identifier: MIT
// Dravinoscope in a terminal, as a technician meets it: keys without Enter and without
// echo, keys typed ahead dropped before a menu, instructions shown while the PIN pad waits,
// Esc in the search, the key table and the wait for a card left in the reader, Ctrl-Z and
// fg, Ctrl-C, the terminal's own mode back at every exit, and a rack's rows redrawn in
// place.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tool_fixture.h"
#include "tool_report.h"

namespace bravik_test {
namespace {

// What the shell below tells the test: the program's pid, a stop, or the program's end.
struct ShellEvent {
  char kind;  // 'P' pid, 'S' stopped, 'E' ended (value: the wait status)
  int value;
};

// A minimal shell with job control, in the session of the pseudo-terminal it controls:
// starts the program in a process group of its own in the foreground, reports a stop and
// takes the terminal back, and on the test's word continues the program in the foreground
// (as fg does). Runs in a child of the test and never returns.
[[noreturn]] void RunShell(int tty, int commands, int events, const std::string& folder,
                           const std::string& settings, const std::vector<char*>& argv) {
  setsid();
  ioctl(tty, TIOCSCTTY, 0);
  signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from the background
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    signal(SIGTTOU, SIG_DFL);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    close(tty);
    close(commands);
    close(events);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("BRAVIK_INI", settings.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(program, program);
  tcsetpgrp(tty, program);
  ShellEvent started = {'P', program};
  if (write(events, &started, sizeof started) != sizeof started) _exit(1);
  for (;;) {
    int status = 0;
    if (waitpid(program, &status, WUNTRACED) < 0) _exit(1);
    ShellEvent event = {WIFSTOPPED(status) ? 'S' : 'E', status};
    if (event.kind == 'S') tcsetpgrp(tty, getpgrp());
    if (write(events, &event, sizeof event) != sizeof event || event.kind == 'E') _exit(0);
    char command;
    if (read(commands, &command, 1) != 1) _exit(1);
    tcsetpgrp(tty, program);
    kill(-program, SIGCONT);
  }
}

// Dravinoscope in a new pseudo-terminal, which is its console and controlling terminal.
class TerminalRun {
 public:
  TerminalRun(const std::string& folder, const std::string& settingsPath,
              std::vector<std::string> arguments = {}) {
    int commands[2], events[2];
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0 || pipe(commands) != 0 ||
        pipe(events) != 0)
      throw std::runtime_error("cannot make a pseudo-terminal");
    arguments.insert(arguments.begin(), DRAVINOSCOPE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    shell_ = fork();
    if (shell_ == 0) {
      close(master_);
      close(commands[1]);
      close(events[0]);
      RunShell(slave_, commands[0], events[1], folder, settingsPath, argv);
    }
    close(commands[0]);
    close(events[1]);
    commands_ = commands[1];
    events_ = events[0];
    ShellEvent started;
    if (!NextEvent(&started, 10000) || started.kind != 'P')
      throw std::runtime_error("the program did not start");
    pid_ = started.value;
  }
  ~TerminalRun() {
    if (!ended_) kill(pid_, SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
    for (int fd : {master_, slave_, commands_, events_}) close(fd);
  }

  // Reads the terminal until it has shown text after what earlier calls found.
  bool Expect(const std::string& text, int timeoutMs = 20000) {
    const auto deadline = Deadline(timeoutMs);
    while (screen_.find(text, cursor_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !ReadScreen(50)) return false;
    }
    cursor_ = screen_.find(text, cursor_) + text.size();
    return true;
  }
  // What the terminal shows within waitMs after what Expect found last.
  std::string Following(int waitMs) {
    const auto deadline = Deadline(waitMs);
    while (std::chrono::steady_clock::now() < deadline && ReadScreen(10)) {
    }
    return screen_.substr(cursor_);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The terminal's local modes as they are now.
  tcflag_t LocalModes() const {
    termios modes;
    tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }
  // True once the local modes have none of these flags (a program takes effect in its own
  // time after a continue).
  bool ModesLose(tcflag_t flags, int timeoutMs = 5000) const {
    const auto deadline = Deadline(timeoutMs);
    while ((LocalModes() & flags) != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // True when the program stopped within timeoutMs.
  bool WaitStopped(int timeoutMs = 10000) {
    ShellEvent event;
    return NextEvent(&event, timeoutMs) && event.kind == 'S';
  }
  // Continues the stopped program in the foreground, as fg does.
  void Continue() { ASSERT_EQ(write(commands_, "f", 1), 1); }
  // The wait status of the program's end, -1 when it did not end within timeoutMs.
  int Wait(int timeoutMs = 20000) {
    ShellEvent event;
    if (!NextEvent(&event, timeoutMs) || event.kind != 'E') return -1;
    ended_ = true;
    return event.value;
  }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

 private:
  static std::chrono::steady_clock::time_point Deadline(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  // Reads what the program wrote within waitMs: false once the terminal has closed.
  bool ReadScreen(int waitMs) {
    pollfd entry = {master_, POLLIN, 0};
    if (poll(&entry, 1, waitMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // The shell's next event, reading the terminal meanwhile so that the program never
  // blocks on a full terminal.
  bool NextEvent(ShellEvent* event, int timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    for (;;) {
      pollfd entries[2] = {{events_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(entries, 2, 50) > 0) {
        if (entries[0].revents & (POLLIN | POLLHUP))
          return read(events_, event, sizeof *event) == sizeof *event;
        if (entries[1].revents & POLLIN) ReadScreen(0);
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
  }

  int master_ = -1, slave_ = -1, commands_ = -1, events_ = -1;
  pid_t shell_ = -1, pid_ = -1;
  bool ended_ = false;
  std::string screen_;
  size_t cursor_ = 0;
};

constexpr tcflag_t kKeyModeOff = ICANON | ECHO;  // set: the terminal's own line mode

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Box characters as the terminal shows them.
const char kBottomLeftCorner[] = "\u255a";
const char kEndedByInterruption[] = "\n *** Finalizado por interrupcao! ***\n\n";

class TerminalTest : public ToolTest {
 protected:
  // bravik.ini with the simulators on these ports and the extra settings: its path.
  std::string Settings(const std::map<int, std::string>& ports, const std::string& extra = "") {
    return WriteFile("bravik.ini", PortSettings(ports) + extra);
  }
};

TEST_F(TerminalTest, TheTerminalTakesSingleKeysAndGetsItsModeBackAtEveryExit) {
  const std::string settings = Settings({});
  const struct {
    const char* name;
    std::string keys;
    int exitCode;
  } cases[] = {{"0 in the menu", "0", 0}, {"Ctrl-C", "\x03", kInterruptedExitCode}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun terminal(run.folder(), settings);
    ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad")) << terminal.screen();
    EXPECT_FALSE(terminal.LocalModes() & kKeyModeOff) << "keys one at a time, not echoed";
    EXPECT_TRUE(terminal.LocalModes() & ISIG) << "Ctrl-C still interrupts";
    terminal.Type(c.keys);
    EXPECT_TRUE(ExitedWith(terminal.Wait(), c.exitCode));
    EXPECT_EQ(terminal.LocalModes() & kKeyModeOff, kKeyModeOff);
    run.RemoveLogs();
  }
}

TEST_F(TerminalTest, AnArrowKeyInTheTerminalIsNotTakenForEsc) {
  TerminalRun terminal(run.folder(), Settings({}));
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad"));
  terminal.Type("2");
  ASSERT_TRUE(terminal.Expect("-> Porta : [01"));
  // Up arrow, then port 05 typed: with Esc the tool would connect to 01 at once.
  terminal.Type("\x1b[A");
  usleep(200000);
  terminal.Type("05\r");
  ASSERT_TRUE(terminal.Expect("Erro: 30 na conexao na porta 05!")) << terminal.screen();
  // The menu drops keys typed before it shows: the key waits for it.
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad")) << terminal.screen();
  terminal.Type("0");
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0));
}

TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndFgTakesSingleKeysAgain) {
  TerminalRun terminal(run.folder(), Settings({}));
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad"));
  terminal.Type("\x1a");
  ASSERT_TRUE(terminal.WaitStopped());
  EXPECT_EQ(terminal.LocalModes() & kKeyModeOff, kKeyModeOff) << "line mode while stopped";
  terminal.Continue();
  EXPECT_TRUE(terminal.ModesLose(kKeyModeOff)) << "key mode again";
  // One key, no Enter: in line mode it would wait in the terminal's line.
  terminal.Type("0");
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0)) << terminal.screen();
}

TEST_F(TerminalTest, KeysTypedAheadAreDroppedBeforeTheMenu) {
  Simulator& sim = StartSim({"--profile", "classic"});
  TerminalRun terminal(run.folder(), Settings({{7, sim.where()}}), {"--port", "07"});
  ASSERT_TRUE(terminal.Expect("5- Teste de Aplicacao do PIN-pad"));
  terminal.Type("2");
  // The key table has ended; the finishing screen takes a second before the menu.
  ASSERT_TRUE(terminal.Expect(kBottomLeftCorner)) << terminal.screen();
  terminal.Type("0");
  ASSERT_TRUE(terminal.Expect("5- Teste de Aplicacao do PIN-pad")) << terminal.screen();
  EXPECT_EQ(terminal.Following(700).find("Finalizado"), std::string::npos)
      << "the 0 typed ahead did not leave the menu";
  terminal.Type("0");
  ASSERT_TRUE(terminal.Expect("*** Finalizado com sucesso! ***")) << terminal.screen();
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0));
}

TEST_F(TerminalTest, ThePromptShowsWhileThePinPadWaitsAndEscEndsTheKeyTable) {
  // The operator reacts after two seconds: the prompt must show before.
  Simulator& sim = StartSim({"--profile", "classic", "--operator-delay", "2000"});
  TerminalRun terminal(run.folder(), Settings({{7, sim.where()}}), {"--port", "07"});
  ASSERT_TRUE(terminal.Expect("5- Teste de Aplicacao do PIN-pad"));
  terminal.Type("2");
  ASSERT_TRUE(terminal.Expect("(digite 604917 e tecla ENTRA no PIN-pad)")) << terminal.screen();
  EXPECT_EQ(terminal.Following(300), "") << "nothing more while the PIN pad waits";
  terminal.Type(kEsc);
  ASSERT_TRUE(terminal.Expect("OPERACAO CANCELADA")) << terminal.screen();
  ASSERT_TRUE(terminal.Expect("5- Teste de Aplicacao do PIN-pad")) << terminal.screen();
  terminal.Type("0");
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0));
  // The first PIN entry is the one cancelled; the table closes there.
  EXPECT_TRUE(Holds(run.Log(), "\r\n|MK    |DES |PIN   |03|SOFTWARE EXPRESS |OPERACAO CANCELADA" +
                                   std::string(19, ' ') + "|\r\n.------+----+"));
  EXPECT_EQ(run.Log().find("|MK    |DES |PIN   |08|"), std::string::npos);
  EXPECT_TRUE(Holds(SimTrace(0), "RX CAN: EOT, GPN aborted"));
}

TEST_F(TerminalTest, TheSearchNamesThePortItOpensAndEscStopsIt) {
  // A device on port 03 that never answers: the search spends seconds on it.
  int master, silent;
  ASSERT_EQ(openpty(&master, &silent, nullptr, nullptr, nullptr), 0);
  const std::string device = ttyname(silent);
  TerminalRun terminal(run.folder(), Settings({{3, device}}));
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad"));
  const auto start = std::chrono::steady_clock::now();
  terminal.Type("1");
  ASSERT_TRUE(terminal.Expect("Verificando a porta serial 03...")) << terminal.screen();
  EXPECT_EQ(terminal.Following(300).find("porta serial 04"), std::string::npos)
      << "port 03 is still being opened";
  const auto esc = std::chrono::steady_clock::now();
  terminal.Type(kEsc);
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad", 15000)) << terminal.screen();
  const std::string search = terminal.screen();
  EXPECT_EQ(search.find("porta serial 04"), std::string::npos) << "stopped after port 03";
  EXPECT_EQ(search.find("Erro:"), std::string::npos) << "no connection was tried";
  EXPECT_EQ(search.find("Nenhum PIN-pad"), std::string::npos) << "no pass was finished";
  // The open of port 03 is ended at once: it would take some 6 s.
  EXPECT_LT(std::chrono::steady_clock::now() - esc, std::chrono::seconds(3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  terminal.Type("0");
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0));
  close(master);
  close(silent);
}

TEST_F(TerminalTest, ACardLeftInTheReaderIsAskedForAndEscEndsTheWait) {
  Simulator& sim =
      StartSim({"--operator", "passive", "--scenario", WriteFile("card.txt", "@100 insert\n")});
  TerminalRun terminal(run.folder(), Settings({{7, sim.where()}}), {"--port", "07"});
  ASSERT_TRUE(terminal.Expect("4- Apagar Tabela PIN-pad"));
  ASSERT_TRUE(SimTraceShows(0, "operator: insert chip card"));
  terminal.Type("0");
  ASSERT_TRUE(terminal.Expect("Remova o cartao do PIN-pad")) << terminal.screen();
  terminal.Type(kEsc);
  ASSERT_TRUE(terminal.Expect("*** Finalizado com sucesso! ***")) << terminal.screen();
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0));
  const std::string trace = SimTrace(0);
  const size_t aborted = trace.find("RX CAN: EOT, RMC aborted");
  EXPECT_NE(aborted, std::string::npos) << trace;
  EXPECT_NE(trace.find("CLX", aborted), std::string::npos) << "closed after the wait";
  EXPECT_EQ(run.Log().find("Remova o cartao"), std::string::npos) << "on the console only";
}

TEST_F(TerminalTest, CtrlCDuringACardWaitAbortsItClosesTheSessionAndKeepsTheLog) {
  Simulator& sim = StartSim({"--operator", "passive", "--preload-tables"});
  TerminalRun terminal(run.folder(), Settings({{7, sim.where()}}), {"--port", "07"});
  ASSERT_TRUE(terminal.Expect("4- Apagar Tabela PIN-pad"));
  terminal.Type("3");
  ASSERT_TRUE(terminal.Expect("6- Teste de Menu"));
  terminal.Type("4");
  ASSERT_TRUE(SimTraceShows(0, "GCR [")) << "the PIN pad waits for a card";
  terminal.Type("\x03");
  EXPECT_TRUE(ExitedWith(terminal.Wait(), kInterruptedExitCode)) << terminal.screen();
  EXPECT_EQ(terminal.LocalModes() & kKeyModeOff, kKeyModeOff);
  const std::string trace = SimTrace(0);
  const size_t aborted = trace.find("RX CAN: EOT, GCR aborted");
  ASSERT_NE(aborted, std::string::npos) << trace;
  EXPECT_NE(trace.find("CLO [32]\"  Dravinoscope       v2.05      \"", aborted), std::string::npos)
      << trace;
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("Por Favor, insira seu cartao" + std::string(25, '=') +
                                       "\n" + kEndedByInterruption)));
}

TEST_F(TerminalTest, ASecondCtrlCEndsAtOnceKeepingTheLogsLastLineAndTheReport) {
  // Tables held already, so that the card read's first GCR is the one that waits for a card.
  Simulator& sim = StartSim({"--operator", "passive", "--preload-tables"});
  const std::string report = run.folder() + "/report.json";
  TerminalRun terminal(run.folder(), Settings({{7, sim.where()}}),
                       {"--port", "07", "--report", report});
  ASSERT_TRUE(terminal.Expect("4- Apagar Tabela PIN-pad"));
  terminal.Type("3");
  ASSERT_TRUE(terminal.Expect("6- Teste de Menu"));
  terminal.Type("4");
  ASSERT_TRUE(SimTraceShows(0, "GCR ["));
  // A PIN pad that stopped answering holds the abort of the first Ctrl-C for seconds.
  kill(sim.pid(), SIGSTOP);
  terminal.Type("\x03");
  usleep(300000);
  const auto second = std::chrono::steady_clock::now();
  terminal.Type("\x03");
  const int status = terminal.Wait();
  // The first Ctrl-C's abort and close would take seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(2));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(terminal.LocalModes() & kKeyModeOff, kKeyModeOff);
  kill(sim.pid(), SIGCONT);
  // The last line, which had no line end yet, and the interruption reach the log.
  EXPECT_TRUE(EndsWith(run.Log(), Crlf("Por Favor, insira seu cartao" + std::string(25, '=') +
                                       "\n" + kEndedByInterruption)));
  const Json written = Json::parse(ReadFile(report));
  EXPECT_EQ(written["status"], "interrupted");
  EXPECT_EQ(written["exit_code"], kInterruptedExitCode);
  EXPECT_EQ(written["running"], "CHIP");
  EXPECT_EQ(written["groups"], Json::array({"chip"}));
}

TEST_F(TerminalTest, ARacksRowsAreRedrawnInPlace) {
  Simulator& first = StartSim();
  Simulator& second = StartSim({"--profile", "classic"});
  TerminalRun terminal(run.folder(), Settings({{1, first.where()}, {2, second.where()}}),
                       {"--port", "01-02", "--run", "chaves"});
  ASSERT_TRUE(
      terminal.Expect("Porta Modelo         Serie          Teste em curso     OK Falhas "
                      "Veredito\r\n"))
      << terminal.screen();
  ASSERT_TRUE(terminal.Expect("\r\n\r\n *** Finalizado com sucesso! ***\r\n", 60000))
      << terminal.screen();
  EXPECT_TRUE(ExitedWith(terminal.Wait(), 0)) << terminal.screen();
  // The cursor goes back up over the two rows, which are written again.
  const std::string screen = terminal.screen();
  const size_t redrawn = screen.rfind("\x1b[2A\r");
  ASSERT_NE(redrawn, std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[2A\r"), redrawn) << "redrawn more than once";
  const std::string last = screen.substr(redrawn);
  // Port, model, serial number, no test running, 38 and 27 passed, none failed, the verdict.
  EXPECT_TRUE(Holds(last, "\x1b[2A\r01    SIMPAD-200     SIM200000001" + std::string(22, ' ') +
                              "38      0 PASSOU"));
  EXPECT_TRUE(Holds(
      last, "\r\n02    SIMPAD-100     SIM100000001" + std::string(22, ' ') + "27      0 PASSOU"));
}

TEST_F(TerminalTest, ASecondCtrlCInARackWritesEveryReportAndTheSummaryAtOnce) {
  Simulator& first = StartSim({"--operator", "passive"});
  Simulator& second = StartSim({"--profile", "classic", "--operator", "passive"});
  const std::string reports = run.folder() + "/reports";
  ASSERT_EQ(mkdir(reports.c_str(), 0700), 0);
  TerminalRun terminal(run.folder(), Settings({{1, first.where()}, {2, second.where()}}),
                       {"--port", "01,02", "--run", "chaves", "--report-dir", reports});
  ASSERT_TRUE(SimTraceShows(0, "GPN ["));
  ASSERT_TRUE(SimTraceShows(1, "GPN ["));
  // A PIN pad that stopped answering holds the first Ctrl-C's abort of its PIN entry.
  kill(first.pid(), SIGSTOP);
  terminal.Type("\x03");
  usleep(300000);
  const auto again = std::chrono::steady_clock::now();
  terminal.Type("\x03");
  const int status = terminal.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(2));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(terminal.LocalModes() & kKeyModeOff, kKeyModeOff);
  kill(first.pid(), SIGCONT);
  const Json summary = Json::parse(ReadFile(reports + "/summary.json"));
  EXPECT_EQ(summary["status"], "interrupted");
  EXPECT_EQ(summary["exit_code"], kInterruptedExitCode);
  ASSERT_EQ(summary["pinpads"].size(), 2u) << summary;
  for (const Json& entry : summary["pinpads"]) {
    EXPECT_EQ(entry["status"], "interrupted") << entry;
    const Json report = Json::parse(ReadFile(reports + "/" + entry["report"].get<std::string>()));
    EXPECT_EQ(report["status"], "interrupted");
    EXPECT_EQ(report["running"], "MK DES PIN 03 SOFTWARE EXPRESS");
    // Its log's last line, which had no line end yet, and the interruption.
    EXPECT_TRUE(EndsWith(ReadFile(run.folder() + "/" + entry["log"].get<std::string>()),
                         Crlf("+" + std::string(kEndedByInterruption))))
        << entry["log"];
  }
}

}  // namespace
}  // namespace bravik_test
