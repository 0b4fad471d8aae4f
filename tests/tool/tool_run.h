// SPDX-License-Identifier: MIT
// Dravinoscope run by a test: in a private folder (where it writes its session log), with
// its own bravik.ini, its keys written to its standard input once the console shows what
// the test waits for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace bravik_test {

// [Ports] of bravik.ini naming a device for each of the ports 1-48 that the search tries:
// the given ones, and paths that do not exist for the others (so that no real serial port
// of the machine is opened).
std::string PortSettings(const std::map<int, std::string>& ports);

// "\n" as the log writes it, "\r\n".
std::string Crlf(const std::string& text);

class ToolRun {
 public:
  ToolRun();  // makes the private folder
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  // Starts the Linux build with this bravik.ini (BRAVIK_INI) and these arguments.
  void Start(const std::string& settings, const std::vector<std::string>& arguments = {});
  // Starts a process made with Options() (the Windows build under wine, for one).
  void Start(std::unique_ptr<ChildProcess> process);
  // The folder as working directory, standard input from Send.
  ChildOptions Options() const;

  // Waits until the console shows text after what earlier calls found: false when the
  // program ended or timeoutMs passed first.
  bool Expect(const std::string& text, int timeoutMs = 30000);
  // Expect, then Send.
  bool Answer(const std::string& prompt, const std::string& keys, int timeoutMs = 30000);
  void Send(const std::string& keys);
  // Closes standard input and waits for the exit code (-1 when it did not end in time).
  int Finish(int timeoutMs = 60000);

  const std::string& folder() const { return folder_; }
  pid_t pid() const { return process_->pid(); }
  // The console output so far (all of it after Finish).
  const std::string& console() const;
  // The names of the session logs in the folder (Dravinoscope_*.txt), and the content of
  // the only one ("" when there is not exactly one).
  std::vector<std::string> LogNames() const;
  std::string Log() const;
  // Removes the session logs, so that the next run in the folder starts a new one.
  void RemoveLogs() const;

 private:
  std::string folder_;
  std::unique_ptr<ChildProcess> process_;
  size_t cursor_ = 0;
  std::string finalOutput_;
  bool finished_ = false;
};

}  // namespace bravik_test
