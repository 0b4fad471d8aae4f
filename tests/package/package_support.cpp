// SPDX-License-Identifier: MIT
#include "package_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "peer.h"
#include "simulator.h"
#include "tool_fixture.h"

namespace bravik_test {

namespace fs = std::filesystem;

namespace {

// Builds and configurations may take a while on a busy machine.
constexpr int kCommandTimeoutMs = 300000;

// Splits on any run of whitespace, so "-I/x -lbravik\n" gives {"-I/x", "-lbravik"} and empty text
// gives no words; this is how pkg-config's single line of flags becomes separate compiler
// arguments, with no regard for quoting.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Strips only trailing newlines and spaces, so "/usr/lib\n" becomes "/usr/lib"; leading blanks and
// tabs stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// The child is waited for at most kCommandTimeoutMs, five minutes; Wait fills the output and gives
// the exit code.
CommandResult RunCommand(const std::vector<std::string>& command, const ChildOptions& options) {
  ChildProcess child(command, options);
  CommandResult result;
  result.exitCode = child.Wait(&result.output, kCommandTimeoutMs);
  return result;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp rewrites the six X's in place, which is why the pattern is a writable array and not a
  // pointer to a literal; path_ is set only once the folder exists.
  char pattern[] = "/tmp/bravik-package-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // only reported.
  std::error_code error;
  fs::remove_all(path_, error);
  if (error) std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
}

std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  // is_symlink is tested first because is_directory follows links, so a link to a folder is listed
  // as a file; sorting lets the result be compared with a fixed expected list.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_directory())
      files.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> WithoutBindings(std::vector<std::string> files) {
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const std::string& file) {
                               // rfind at position 0 is a prefix test, so "bindings/" counts only
                               // at the start (the zip), while the installed path may sit
                               // anywhere, as in "usr/share/bravik/bindings/x".
                               return file.rfind("bindings/", 0) == 0 ||
                                      file.find("share/bravik/bindings/") != std::string::npos;
                             }),
              files.end());
  return files;
}

std::string LinkTarget(const std::string& path) {
  std::error_code error;
  fs::path target = fs::read_symlink(path, error);
  // read_symlink reports an error for a path that is not a link, which is turned into "".
  return error ? "" : target.string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each '\n' but keeps any '\r', and keeps a last line with no newline: "a\nb"
  // gives {"a", "b"}.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string BuildConsumerWithPkgConfig(const std::string& pkgConfigFolder,
                                       const std::string& outputFolder,
                                       const std::string& sysroot) {
  ChildOptions options;
  options.environment = {"PKG_CONFIG_PATH=" + pkgConfigFolder};
  // With a sysroot, pkg-config puts it in front of the -I and -L folders it prints.
  if (!sysroot.empty()) options.environment.push_back("PKG_CONFIG_SYSROOT_DIR=" + sysroot);
  CommandResult flags = RunCommand({PKG_CONFIG, "--cflags", "--libs", "bravik"}, options);
  // A pkg-config failure returns "" before anything is compiled.
  if (flags.exitCode != 0) return "";
  const std::string program = outputFolder + "/consumer_c";
  std::vector<std::string> compile = {C_COMPILER, "-Wall", "-Wextra", "-Werror",
                                      CONSUMER_SOURCE_DIR "/consumer.c", "-o", program};
  // The flags come after the source so that libraries such as -lbravik follow consumer.c, as
  // linkers that resolve in order need.
  for (const std::string& flag : Words(flags.output)) compile.push_back(flag);
  return RunCommand(compile).exitCode == 0 ? program : "";
}

std::string PkgConfigLibraryFolder(const std::string& pkgConfigFolder) {
  ChildOptions options;
  options.environment = {"PKG_CONFIG_PATH=" + pkgConfigFolder};
  // Trimmed drops the newline pkg-config ends its answer with.
  return Trimmed(RunCommand({PKG_CONFIG, "--variable=libdir", "bravik"}, options).output);
}

CommandResult ConfigureConsumerWithFindPackage(const std::string& prefix,
                                               const std::string& requestedVersion,
                                               const std::string& buildFolder) {
  // The macro names are string literals joined at compile time; only the prefix and the requested
  // version are joined at run time.
  return RunCommand({CMAKE_PROGRAM, "-S", CONSUMER_SOURCE_DIR, "-B", buildFolder, "-G", "Ninja",
                     "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" CXX_COMPILER,
                     "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror", "-DCMAKE_PREFIX_PATH=" + prefix,
                     "-DBRAVIK_REQUESTED_VERSION=" + requestedVersion});
}

std::string BuildConsumerWithFindPackage(const std::string& prefix,
                                         const std::string& outputFolder) {
  const std::string build = outputFolder + "/consumer_cmake";
  // For a project version of 1.4.2 this asks find_package for "1.4".
  const std::string majorMinor = std::to_string(BRAVIK_PROJECT_VERSION_MAJOR) + "." +
                                 std::to_string(BRAVIK_PROJECT_VERSION_MINOR);
  if (ConfigureConsumerWithFindPackage(prefix, majorMinor, build).exitCode != 0) return "";
  // The build runs only after a successful configure, in the same build folder.
  if (RunCommand({CMAKE_PROGRAM, "--build", build}).exitCode != 0) return "";
  return build + "/consumer";
}

CommandResult RunConsumerAgainstSimulator(const std::string& program,
                                          const std::vector<std::string>& environment) {
  // The simulator is given port "0"; the address it reports through where() goes into the
  // [COM_ETH] settings, and both objects live until the consumer has finished.
  Simulator sim({"--tcp", "0"});
  SettingsFile settings("[COM_ETH]\nIP=" + sim.where() + "\n");
  ChildOptions options;
  options.environment = environment;
  options.environment.push_back("BRAVIK_INI=" + settings.path());
  return RunCommand({program, "00"}, options);
}

CommandResult RunDravinoscopeToItsFirstMenu(const std::vector<std::string>& command,
                                            bool windowsConsole) {
  ToolRun run;
  const std::string settings = run.folder() + "/bravik.ini";
  // The temporary stream is flushed and closed at the end of this statement, before the child
  // starts; the settings have no [Libs] section.
  std::ofstream(settings) << "[Config]\nBaudrate=19200\n";
  ChildOptions options = run.Options();
  options.environment = {"BRAVIK_INI=" + settings};
  run.Start(std::make_unique<ChildProcess>(command, options));
  // A Windows console needs the menu with CR LF line ends and gets 120 s instead of 30 s to reach
  // it; "0" is the answer given there.
  run.Answer(windowsConsole ? Crlf(kConnectionMenu) : kConnectionMenu, "0",
             windowsConsole ? 120000 : 30000);
  CommandResult result;
  result.exitCode = run.Finish();
  result.output = run.console();
  return result;
}

}  // namespace bravik_test
