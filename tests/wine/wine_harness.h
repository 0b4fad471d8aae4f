// SPDX-License-Identifier: MIT
// Runs programs of the Windows build under wine from native tests: the shared wine prefix
// with its bravik.ini and COM port links, and a program whose output is collected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace bravik_test {

class WinePrefix {
 public:
  WinePrefix();  // creates the prefix on first use; removes an earlier test's bravik.ini
  // bravik.ini in the prefix's Windows folder, where the profile functions look for it.
  void WriteSettings(const std::string& contents);
  // COM<n> of the prefix becomes the given device (a pseudo-terminal's slave).
  void MapComPort(int number, const std::string& device);
};

// A program of the Windows build (path relative to the build folder) under wine.
class WineProgram : public ChildProcess {
 public:
  WineProgram(const std::string& program, const std::vector<std::string>& arguments,
              const ChildOptions& options = {});
};

// Windows line ends turned into "\n".
std::string WithoutCarriageReturns(const std::string& text);

}  // namespace bravik_test
