// SPDX-License-Identifier: MIT
// A child process for tests: started with posix_spawn, its standard output collected, and
// optionally its standard input fed by the test and its working folder chosen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bravik_test {

struct ChildOptions {
  // Entries ("NAME=value") added to or replacing the test's own environment.
  std::vector<std::string> environment;
  std::string directory;   // empty: the test's own
  bool inputPipe = false;  // standard input comes from WriteInput; else the test's own
};

class ChildProcess {
 public:
  // command[0] is the program's path.
  explicit ChildProcess(const std::vector<std::string>& command,
                        const std::vector<std::string>& environment = {});
  ChildProcess(const std::vector<std::string>& command, const ChildOptions& options);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // With ChildOptions::inputPipe: writes to the child's standard input / closes it.
  void WriteInput(const std::string& bytes);
  void CloseInput();

  // Collects output until it holds `text` at or after offset `from`: the offset just past
  // it, or std::string::npos when the child ended or timeoutMs passed first.
  size_t WaitForOutput(const std::string& text, size_t from, int timeoutMs);
  // The output collected so far.
  const std::string& output() const { return collected_; }
  pid_t pid() const { return pid_; }

  // Waits for the exit, collecting standard output; returns the exit code, or -1 when the
  // child was killed after timeoutMs. Appends everything the child wrote to *output.
  int Wait(std::string* output, int timeoutMs = 60000);
  // Sends SIGTERM and waits for the exit; returns the exit code as Wait does.
  int Terminate(int timeoutMs = 10000);

 private:
  void Start(const std::vector<std::string>& command, const ChildOptions& options);
  // Reads what is waiting, waiting up to waitMs for it: false once the pipe has closed.
  bool Collect(int waitMs);

  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  bool outputOpen_ = true;
  std::string collected_;
};

}  // namespace bravik_test
