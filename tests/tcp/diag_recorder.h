// SPDX-License-Identifier: MIT
// Collects the TCP transport's diagnostic messages while it lives.
#pragma once

#include <string>
#include <vector>

#include "tcp.h"

namespace bravik_test {

class DiagRecorder {
 public:
  DiagRecorder() {
    Messages().clear();
    bravik::TcpSetDiagHook(Record);
  }
  ~DiagRecorder() { bravik::TcpSetDiagHook(nullptr); }
  DiagRecorder(const DiagRecorder&) = delete;
  DiagRecorder& operator=(const DiagRecorder&) = delete;

  // The messages since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(Messages());
    return taken;
  }

 private:
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Record(const char* message) { Messages().push_back(message); }
};

}  // namespace bravik_test
