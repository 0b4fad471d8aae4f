// Runs programs of the Windows build under wine from native tests: the shared wine prefix
// with its bravik.ini and COM port links, and a program whose output is collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bravik_test {

class WinePrefix {
 public:
  WinePrefix();  // creates the prefix on first use
  // bravik.ini in the prefix's Windows folder, where the profile functions look for it.
  void WriteSettings(const std::string& contents);
  // COM<n> of the prefix becomes the given device (a pseudo-terminal's slave).
  void MapComPort(int number, const std::string& device);
};

class WineProgram {
 public:
  // program is relative to the Windows build folder.
  WineProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~WineProgram();
  // Waits for the exit; returns the exit code (-1 when killed after timeoutMs).
  int Wait(std::string* output, int timeoutMs = 60000);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Windows line ends turned into "\n".
std::string WithoutCarriageReturns(const std::string& text);

}  // namespace bravik_test
