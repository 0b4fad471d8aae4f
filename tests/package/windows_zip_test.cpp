// SPDX-License-Identifier: MIT
// The Windows SDK zip of the cross build (cpack -G ZIP), unpacked as an integrator unpacks
// it: its files, the notes and settings sample in Windows form, the DLL's version resource
// as Windows reads it, the MSVC import library's bindings, and a C program linked with
// MinGW against each import library that opens a session with the simulated PIN pad under
// wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package_support.h"
#include "simulator.h"
#include "wine_harness.h"

namespace bravik_test {
namespace {

const std::string kVersion = BRAVIK_PROJECT_VERSION;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The symbols of the export lines "NAME@BYTES @ORDINAL == NAME" of the SDK's bravik.def,
// checking that each binds the decorated symbol to the same name undecorated.
std::set<std::string> DecoratedExports(const std::string& def) {
  std::set<std::string> exports;
  const std::regex exportLine(R"(^\s+((\w+)@\d+)\s+@\d+\s+==\s+(\w+)\s*$)");
  for (const std::string& line : Lines(def)) {
    std::smatch match;
    if (!std::regex_match(line, match, exportLine)) continue;
    EXPECT_EQ(match[2], match[3]) << line;
    exports.insert(match[1]);
  }
  return exports;
}

class WindowsZip : public ::testing::Test {
 protected:
  void SetUp() override {
    CommandResult cpack =
        RunCommand({CPACK_PROGRAM, "-G", "ZIP", "--config", BRAVIK_WIN32_DIR "/CPackConfig.cmake",
                    "-B", scratch.path()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.output;
    ChildOptions inScratch;
    inScratch.directory = scratch.path();
    ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "-E", "tar", "xf", "bravik-" + kVersion + "-win32.zip"},
                         inScratch)
                  .exitCode,
              0);
    root = scratch.path() + "/bravik-" + kVersion + "-win32";
  }

  // A C program built with MinGW from the zip's header and import library (relative to the
  // zip) into the zip's bin folder, beside BRAVIK.DLL: its path, or "".
  std::string BuildWithMinGw(const std::string& source, const std::string& name,
                             const std::vector<std::string>& libraries) const {
    const std::string program = root + "/bin/" + name + ".exe";
    std::vector<std::string> command = {MINGW_C_COMPILER, "-Wall",      "-Wextra", "-Werror",
                                        "-I" + root + "/include", source, "-o",      program};
    for (const std::string& library : libraries) command.push_back(library);
    return RunCommand(command).exitCode == 0 ? program : "";
  }

  // The program under wine in the shared prefix; output with Windows line ends turned into
  // "\n".
  CommandResult RunUnderWine(const std::string& program,
                             const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {BRAVIK_WINE_RUN, BRAVIK_WINE_PREFIX, program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CommandResult run = RunCommand(command);
    run.output = WithoutCarriageReturns(run.output);
    return run;
  }

  ScratchFolder scratch;
  std::string root;
};

TEST_F(WindowsZip, HoldsTheDllTheToolTheHeaderBothImportLibrariesAndTheNotes) {
  const std::vector<std::string> expected = {
      "CHANGELOG.md",     "LICENSE.txt",     "README-windows.txt", "bin/BRAVIK.DLL",
      "bin/Dravinoscope.exe", "bravik.ini",  "include/bravik.h",   "lib/bravik.def",
      "lib/bravik.lib",   "lib/libbravik.dll.a"};
  EXPECT_EQ(WithoutBindings(FilesUnder(root)), expected);
}

TEST_F(WindowsZip, TextFilesHaveWindowsLineEnds) {
  for (const char* name : {"README-windows.txt", "bravik.ini", "LICENSE.txt", "CHANGELOG.md"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadBytes(root + "/" + name);
    const size_t lineEnds = std::count(text.begin(), text.end(), '\n');
    EXPECT_GT(lineEnds, 5u);
    size_t crlf = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
      ++crlf;
    EXPECT_EQ(crlf, lineEnds) << "every line ends with CR LF";
    EXPECT_FALSE(Contains(text, "SPDX-License-Identifier")) << "the template's own line";
  }
}

// The profile functions take everything after "=" as the value, so a comment after a value
// would become part of it.
TEST_F(WindowsZip, TheSettingsSampleKeepsCommentsOnTheirOwnLines) {
  std::map<std::string, std::string> values;
  std::string section;
  for (std::string line : Lines(WithoutCarriageReturns(ReadBytes(root + "/bravik.ini")))) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    EXPECT_EQ(line.find(';'), std::string::npos) << line;
    values[section + line.substr(0, equals)] = line.substr(equals + 1);
  }
  EXPECT_EQ(values["[Config]Baudrate"], "19200");
  EXPECT_EQ(values["[COM_ETH]IP"].compare(0, 4, "127."), 0) << values["[COM_ETH]IP"];
  EXPECT_EQ(values["[Libs]BRAVIK"], "BRAVIK.DLL");
  EXPECT_EQ(values.count("[Ports]COM7"), 1u) << "the sample shows where a port number leads";
  EXPECT_EQ(values.count("[Debug]LogFile"), 1u);
}

TEST_F(WindowsZip, TheDllCarriesTheProjectVersionInItsVersionResource) {
  const std::string probe = BuildWithMinGw(VERSION_PROBE_SOURCE, "version_probe", {"-lversion"});
  ASSERT_FALSE(probe.empty());
  CommandResult run = RunUnderWine(probe, {root + "/bin/BRAVIK.DLL"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(run.output)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  EXPECT_EQ(values["FILEVERSION"], kVersion + ".0");
  EXPECT_EQ(values["PRODUCTVERSION"], kVersion + ".0");
  EXPECT_EQ(values["FileVersion"], kVersion);
  EXPECT_EQ(values["ProductVersion"], kVersion);
  EXPECT_EQ(values["ProductName"], "BRAVIK");
  EXPECT_FALSE(values["FileDescription"].empty());
  EXPECT_FALSE(values["CompanyName"].empty());
  EXPECT_TRUE(Contains(values["LegalCopyright"], "Copyright")) << values["LegalCopyright"];
  EXPECT_TRUE(Contains(values["LegalCopyright"], "MIT")) << values["LegalCopyright"];
}

// MSVC x86 callers reference _PP_Open@4 (and __imp__PP_Open@4); each must import the DLL's
// undecorated PP_Open, which the import name type "undecorate" does.
TEST_F(WindowsZip, TheMsvcImportLibraryBindsEveryExportToItsUndecoratedName) {
  const std::set<std::string> exports = DecoratedExports(ReadBytes(root + "/lib/bravik.def"));
  ASSERT_GT(exports.size(), 40u);

  CommandResult dump = RunCommand({LLVM_READOBJ, root + "/lib/bravik.lib"});
  ASSERT_EQ(dump.exitCode, 0);
  std::map<std::string, std::string> nameTypeOfSymbol;
  std::string nameType;
  for (const std::string& line : Lines(dump.output)) {
    if (line.rfind("File: ", 0) == 0) nameType.clear();
    if (line.rfind("Name type: ", 0) == 0) nameType = line.substr(11);
    if (line.rfind("Symbol: ", 0) == 0 && !nameType.empty())
      nameTypeOfSymbol[line.substr(8)] = nameType;
  }
  std::set<std::string> imported;
  for (const auto& [symbol, type] : nameTypeOfSymbol)
    if (symbol.rfind("_PP_", 0) == 0 || symbol.rfind("_BV_", 0) == 0)
      imported.insert(symbol.substr(1));
  EXPECT_EQ(imported, exports) << "bravik.lib names exactly the exports of bravik.def";
  for (const std::string& name : exports) {
    EXPECT_EQ(nameTypeOfSymbol["_" + name], "undecorate") << name;
    EXPECT_EQ(nameTypeOfSymbol["__imp__" + name], "undecorate") << name;
  }
}

// Both import libraries of the zip, and one an integrator makes from the zip's bravik.def
// the usual way.
TEST_F(WindowsZip, AProgramLinkedWithAnyImportLibraryOpensASessionUnderWine) {
  const std::string fromDef = scratch.path() + "/libbravik_from_def.a";
  ASSERT_EQ(RunCommand({MINGW_DLLTOOL, "-d", root + "/lib/bravik.def", "-D", "BRAVIK.DLL", "-l",
                        fromDef})
                .exitCode,
            0);
  WinePrefix prefix;
  Simulator sim({"--tcp", "0"});
  prefix.WriteSettings("[COM_ETH]\r\nIP=" + sim.where() + "\r\n");
  for (const std::string& library :
       {root + "/lib/libbravik.dll.a", root + "/lib/bravik.lib", fromDef}) {
    SCOPED_TRACE(library);
    const std::string program =
        BuildWithMinGw(CONSUMER_SOURCE_DIR "/consumer.c", "consumer", {library});
    ASSERT_FALSE(program.empty());
    CommandResult run = RunUnderWine(program, {"00"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "bravik.h " + kVersion + "\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "BV_GetVersion -> " + kVersion + "\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Open -> 0\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Close -> 0\n")) << run.output;
  }
}

TEST_F(WindowsZip, DravinoscopeLoadsTheDllBesideIt) {
  WinePrefix prefix;
  prefix.WriteSettings("[Config]\r\nBaudrate=19200\r\n");
  CommandResult run = RunDravinoscopeToItsFirstMenu(
      {BRAVIK_WINE_RUN, BRAVIK_WINE_PREFIX, root + "/bin/Dravinoscope.exe"}, true);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "1- Busca automatica pela porta")) << run.output;
}

}  // namespace
}  // namespace bravik_test
