// SPDX-License-Identifier: MIT
// What the packaging tests share: commands run to their end, a scratch folder, files of an
// installed tree, and the consumer program (consumer/consumer.c) built against an installed
// BRAVIK and run against the simulated PIN pad.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace bravik_test {

// A command's exit code (-1 when it had to be killed) and its standard output; its standard
// error goes to the test's.
struct CommandResult {
  int exitCode;
  std::string output;
};
CommandResult RunCommand(const std::vector<std::string>& command,
                         const ChildOptions& options = {});

// A private temporary folder, removed with its contents.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every file and symbolic link under folder, as paths relative to it, sorted; folders are
// left out.
std::vector<std::string> FilesUnder(const std::string& folder);
// `files` without those of the language bindings ("bindings/" in the zip,
// "share/bravik/bindings/" in an installed tree), which the bindings' own tests check.
std::vector<std::string> WithoutBindings(std::vector<std::string> files);
// Where a symbolic link points; "" when path is not one.
std::string LinkTarget(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
bool Contains(const std::string& text, const std::string& part);

// consumer.c compiled as C with the flags pkg-config gives for bravik, finding bravik.pc in
// pkgConfigFolder; with a sysroot, bravik.pc's folders are taken inside it (a tree extracted
// from packages). The program's path, or "" (the reason then went to standard error).
std::string BuildConsumerWithPkgConfig(const std::string& pkgConfigFolder,
                                       const std::string& outputFolder,
                                       const std::string& sysroot = "");
// The libdir variable of that bravik.pc.
std::string PkgConfigLibraryFolder(const std::string& pkgConfigFolder);

// Configures the CMake consumer project, which asks find_package for bravik requestedVersion
// with prefix first in CMAKE_PREFIX_PATH.
CommandResult ConfigureConsumerWithFindPackage(const std::string& prefix,
                                               const std::string& requestedVersion,
                                               const std::string& buildFolder);
// Configures (asking for the project's major.minor version) and builds it: the program's
// path, or "".
std::string BuildConsumerWithFindPackage(const std::string& prefix,
                                         const std::string& outputFolder);

// Runs a native consumer program against a simulated PIN pad on a 127.0.0.1 TCP port (port
// "00" through BRAVIK_INI); environment is added to the program's.
CommandResult RunConsumerAgainstSimulator(const std::string& program,
                                          const std::vector<std::string>& environment = {});

// Starts an installed Dravinoscope (command: the program, or wine running it) with settings
// that name no library, so that it loads the library by its own rules, and leaves at the
// connection menu. The exit code and what it printed; the menu shows only when the library
// was loaded. A Windows console ends its lines with CR LF.
CommandResult RunDravinoscopeToItsFirstMenu(const std::vector<std::string>& command,
                                            bool windowsConsole = false);

}  // namespace bravik_test
