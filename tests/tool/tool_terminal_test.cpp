// SPDX-License-Identifier: MIT
// Dravinoscope in a terminal: keys without Enter and without echo, arrow keys that are not
// taken for Esc, and the terminal's own mode back at exit, after Ctrl-C too.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tool_fixture.h"

namespace bravik_test {
namespace {

// Dravinoscope with a new pseudo-terminal as its controlling terminal and standard streams.
class TerminalRun {
 public:
  TerminalRun(const std::string& folder, const std::string& settingsPath) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("BRAVIK_INI", settingsPath.c_str(), 1);
      execl(DRAVINOSCOPE, DRAVINOSCOPE, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads the terminal until it has shown text.
  bool Expect(const std::string& text, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (screen_.find(text, cursor_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd entry = {master_, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      char buffer[1024];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<size_t>(n));
    }
    cursor_ = screen_.find(text, cursor_) + text.size();
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The terminal's local modes as the program left them.
  tcflag_t LocalModes() const {
    termios modes;
    tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }
  // The wait status of the program's end.
  int Wait() {
    int status = -1;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50000);
    pid_ = -1;
    return status;
  }
  const std::string& screen() const { return screen_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  size_t cursor_ = 0;
};

TEST_F(ToolTest, TheTerminalTakesSingleKeysAndGetsItsModeBackAtEveryExit) {
  const std::string settings = WriteFile("bravik.ini", PortSettings({}));
  const struct {
    const char* name;
    std::string keys;
    bool interrupted;
  } cases[] = {{"0 in the menu", "0", false}, {"Ctrl-C", "\x03", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun terminal(run.folder(), settings);
    ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad")) << terminal.screen();
    EXPECT_FALSE(terminal.LocalModes() & (ICANON | ECHO)) << "keys one at a time, not echoed";
    EXPECT_TRUE(terminal.LocalModes() & ISIG) << "Ctrl-C still interrupts";
    terminal.Type(c.keys);
    const int status = terminal.Wait();
    if (c.interrupted) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(terminal.LocalModes() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  }
}

TEST_F(ToolTest, AnArrowKeyInTheTerminalIsNotTakenForEsc) {
  const std::string settings = WriteFile("bravik.ini", PortSettings({}));
  TerminalRun terminal(run.folder(), settings);
  ASSERT_TRUE(terminal.Expect("2- Entrar com a porta do PIN-pad"));
  terminal.Type("2");
  ASSERT_TRUE(terminal.Expect("-> Porta : [01"));
  // Up arrow, then port 05 typed: with Esc the tool would connect to 01 at once.
  terminal.Type("\x1b[A");
  usleep(200000);
  terminal.Type("\b\b05\r");
  ASSERT_TRUE(terminal.Expect("Erro: 30 na conexao na porta 05!")) << terminal.screen();
  terminal.Type("0");
  const int status = terminal.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace bravik_test
