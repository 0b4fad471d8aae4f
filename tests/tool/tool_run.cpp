// SPDX-License-Identifier: MIT
#include "tool_run.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bravik_test {

// Builds a [Ports] section with one COMn line for each port from 1 to 48, taking the given path
// for mapped ports and a path under /nonexistent for the rest. For example, {{7, "/dev/pts/3"}}
// gives "COM7=/dev/pts/3" and "COM1=/nonexistent/dravinoscope-test/tty1". Keys outside 1-48 are
// never looked up, so they are dropped.
std::string PortSettings(const std::map<int, std::string>& ports) {
  std::string settings = "[Ports]\n";
  for (int port = 1; port <= 48; ++port) {
    auto mapped = ports.find(port);
    settings +=
        "COM" + std::to_string(port) + "=" +
        (mapped != ports.end() ? mapped->second
                               : "/nonexistent/dravinoscope-test/tty" + std::to_string(port)) +
        "\n";
  }
  return settings;
}

// Puts '\r' before every '\n', so "a\nb" becomes "a\r\nb". Text that already holds "\r\n" would
// get "\r\r\n".
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

ToolRun::ToolRun() {
  // mkdtemp rewrites the six X's in place, so the pattern has to be a writable array.
  char pattern[] = "/tmp/dravinoscope-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
}

ToolRun::~ToolRun() {
  // The child is released first because it runs with this folder as its working directory.
  process_.reset();
  // The folder name comes from the quote-free pattern above, so single quotes are enough for the
  // shell. A failure is only reported, because a destructor must not throw.
  std::string command = "rm -rf '" + folder_ + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "cannot remove %s\n", folder_.c_str());
}

ChildOptions ToolRun::Options() const {
  ChildOptions options;
  options.directory = folder_;
  options.inputPipe = true;
  return options;
}

void ToolRun::Start(const std::string& settings, const std::vector<std::string>& arguments) {
  const std::string path = folder_ + "/bravik.ini";
  // The temporary stream is flushed and closed at the end of this statement, so the whole file
  // exists before the child starts.
  std::ofstream(path, std::ios::binary) << settings;
  ChildOptions options = Options();
  options.environment = {"BRAVIK_INI=" + path};
  std::vector<std::string> command = {DRAVINOSCOPE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Start(std::make_unique<ChildProcess>(command, options));
}

void ToolRun::Start(std::unique_ptr<ChildProcess> process) {
  process_ = std::move(process);
  // A new process gets its own output, so Expect searches from the start again and console() reads
  // live output again.
  cursor_ = 0;
  finished_ = false;
}

bool ToolRun::Expect(const std::string& text, int timeoutMs) {
  // The search starts at cursor_, and a match moves cursor_ to where it ended, so the same text
  // has to appear again before a later Expect finds it.
  size_t end = process_->WaitForOutput(text, cursor_, timeoutMs);
  if (end == std::string::npos) return false;
  cursor_ = end;
  return true;
}

bool ToolRun::Answer(const std::string& prompt, const std::string& keys, int timeoutMs) {
  if (!Expect(prompt, timeoutMs)) return false;
  Send(keys);
  return true;
}

void ToolRun::Send(const std::string& keys) { process_->WriteInput(keys); }

int ToolRun::Finish(int timeoutMs) {
  // Input is closed before waiting, so a program that is still reading keys sees end of input
  // instead of blocking.
  process_->CloseInput();
  finalOutput_.clear();
  const int code = process_->Wait(&finalOutput_, timeoutMs);
  finished_ = true;
  return code;
}

const std::string& ToolRun::console() const {
  return finished_ ? finalOutput_ : process_->output();
}

std::vector<std::string> ToolRun::LogNames() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // A name counts only if it is longer than ".txt" and ends with it.
      const bool log = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
      if (name.rfind("Dravinoscope_", 0) == 0 && log) names.push_back(name);
    }
    closedir(dir);
  }
  // The sort gives a fixed order whatever order readdir returns.
  std::sort(names.begin(), names.end());
  return names;
}

void ToolRun::RemoveLogs() const {
  for (const std::string& name : LogNames()) std::remove((folder_ + "/" + name).c_str());
}

std::string ToolRun::Log() const {
  std::vector<std::string> names = LogNames();
  // Zero logs or several logs both give "", so a test that makes several runs in one folder must
  // call RemoveLogs between them.
  if (names.size() != 1) return "";
  std::ifstream in(folder_ + "/" + names[0], std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace bravik_test
