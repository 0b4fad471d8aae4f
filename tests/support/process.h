// A child process for tests: started with posix_spawn, its standard output collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bravik_test {

class ChildProcess {
 public:
  // command[0] is the program's path; `environment` entries ("NAME=value") are added to or
  // replace the test's own environment.
  explicit ChildProcess(const std::vector<std::string>& command,
                        const std::vector<std::string>& environment = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the exit, collecting standard output; returns the exit code, or -1 when the
  // child was killed after timeoutMs.
  int Wait(std::string* output, int timeoutMs = 60000);
  // Sends SIGTERM and waits for the exit; returns the exit code as Wait does.
  int Terminate(int timeoutMs = 10000);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace bravik_test
