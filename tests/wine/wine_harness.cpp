// SPDX-License-Identifier: MIT
#include "wine_harness.h"

#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <stdexcept>

namespace bravik_test {
namespace {

// The wine prefix folder; every command, settings path and COM link below is built under it.
const std::string kPrefix = BRAVIK_WINE_PREFIX;

// The command runs BRAVIK_WINE_RUN with the prefix, then the program, then the arguments.
std::vector<std::string> WineCommand(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {BRAVIK_WINE_RUN, kPrefix};
  // "--init" is passed bare, and any other program becomes a path under the Windows build folder:
  // "tool.exe" becomes BRAVIK_WIN32_DIR "/tool.exe".
  command.push_back(program == "--init" ? program : std::string(BRAVIK_WIN32_DIR) + "/" + program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string SettingsPath() { return kPrefix + "/drive_c/windows/bravik.ini"; }

}  // namespace

WinePrefix::WinePrefix() {
  // Runs the "--init" command and discards its output. A non-zero result within the limit of
  // 120000 ends construction with an exception.
  WineProgram init("--init", {});
  std::string ignored;
  if (init.Wait(&ignored, 120000) != 0) throw std::runtime_error("cannot create the wine prefix");
  // The prefix is shared: a test starts with no settings but its own, never an earlier test's
  // (whose [Ports] would send port 07 to a device that is gone).
  std::remove(SettingsPath().c_str());
}

void WinePrefix::WriteSettings(const std::string& contents) {
  // trunc replaces an earlier test's contents. binary writes "\r\n" in contents unchanged.
  std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc)
      << contents;
}

void WinePrefix::MapComPort(int number, const std::string& device) {
  // Number 7 gives "<prefix>/dosdevices/com7".
  std::string link = kPrefix + "/dosdevices/com" + std::to_string(number);
  // symlink fails when the link already exists, so an older link goes first. A failed unlink of a
  // missing link is ignored.
  unlink(link.c_str());
  if (symlink(device.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot map " + link);
}

WineProgram::WineProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildOptions& options)
    : ChildProcess(WineCommand(program, arguments), options) {}

// Drops every '\r', not only those before '\n': "a\r\nb" becomes "a\nb".
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

}  // namespace bravik_test
