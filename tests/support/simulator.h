// SPDX-License-Identifier: MIT
// pinpad-sim started for a test in a private folder, with a fast cooperative operator.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace bravik_test {

class Simulator {
 public:
  // Extra options, such as {"--profile", "classic"} or {"--tcp", "0"}.
  explicit Simulator(std::vector<std::string> options = {}) {
    char pattern[] = "/tmp/bravik-e2e-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    std::vector<std::string> command = {
        PINPAD_SIM, "--ready-file", folder_ + "/ready", "--operator-delay", "30", "--key-interval",
        "10"};
    const bool tcp = std::find(options.begin(), options.end(), "--tcp") != options.end();
    if (!tcp) command.insert(command.end(), {"--pty-link", folder_ + "/pinpad"});
    command.insert(command.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (where_.empty() && std::chrono::steady_clock::now() < deadline) {
      std::ifstream(folder_ + "/ready") >> where_;
      if (where_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (where_.empty()) throw std::runtime_error("the simulator did not start");
  }

  ~Simulator() {
    process_->Terminate();
    std::string command = "rm -rf '" + folder_ + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "cannot remove %s\n", folder_.c_str());
  }

  // The pty's slave path, or 127.0.0.1:PORT.
  const std::string& where() const { return where_; }
  const std::string& folder() const { return folder_; }
  // For signals: SIGSTOP makes a PIN pad that stops answering, SIGCONT brings it back.
  pid_t pid() const { return process_->pid(); }
  int Stop() { return process_->Terminate(); }

  // What the simulator answers to a PIN entry (method, slot, working key, PAN, PIN).
  static std::string PinBlock(const std::string& request) {
    ChildProcess calc({PINPAD_SIM, "--calc-pinblock", request});
    std::string output;
    calc.Wait(&output, 10000);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
  }

 private:
  std::string folder_;
  std::string where_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace bravik_test
