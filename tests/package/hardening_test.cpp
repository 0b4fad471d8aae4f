// SPDX-License-Identifier: MIT
// The hardening of the built files, read from the files themselves: on Linux a stack
// protector, fortified libc calls in optimised builds, and relocations made read-only at
// start-up (RELRO with BIND_NOW); for Windows a stack protector, fortified calls, and an
// image the loader may move and whose data it never executes.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "package_support.h"

namespace bravik_test {
namespace {

struct BuiltFile {
  const char* name;
  std::string path;
};

void PrintTo(const BuiltFile& file, std::ostream* out) { *out << file.name; }

std::vector<BuiltFile> LinuxFiles() {
  return {{"Library", BRAVIK_LIBRARY}, {"Dravinoscope", DRAVINOSCOPE}, {"Simulator", PINPAD_SIM}};
}

// The undefined dynamic symbols of an ELF file: what it takes from other libraries.
std::vector<std::string> ImportedSymbols(const std::string& path) {
  CommandResult table = RunCommand({READELF, "--dyn-syms", "--wide", path});
  EXPECT_EQ(table.exitCode, 0) << path;
  std::vector<std::string> names;
  const std::regex undefined(R"(\sUND\s+([^\s@]+))");
  for (const std::string& line : Lines(table.output)) {
    std::smatch match;
    if (std::regex_search(line, match, undefined)) names.push_back(match[1]);
  }
  return names;
}

// The fortified variant of a libc call (__memcpy_chk, __snprintf_chk...), which checks the
// size of the buffer it writes; the stack protector's __stack_chk_fail is not one.
bool IsFortifiedCall(const std::string& symbol) {
  static const std::regex fortified(R"(^__\w+_chk$)");
  return std::regex_match(symbol, fortified) && symbol != "__stack_chk_fail";
}

class LinuxHardening : public ::testing::TestWithParam<BuiltFile> {};

TEST_P(LinuxHardening, FunctionsWithBuffersCheckTheirStack) {
  bool protectedStack = false;
  for (const std::string& symbol : ImportedSymbols(GetParam().path))
    protectedStack |= symbol == "__stack_chk_fail";
  EXPECT_TRUE(protectedStack) << "no __stack_chk_fail: built without -fstack-protector-strong";
}

TEST_P(LinuxHardening, LibcCallsAreFortifiedInOptimisedBuilds) {
  if (!EXPECT_FORTIFIED) GTEST_SKIP() << "not an optimised build, or a sanitized one";
  int fortified = 0;
  for (const std::string& symbol : ImportedSymbols(GetParam().path))
    fortified += IsFortifiedCall(symbol);
  EXPECT_GT(fortified, 0) << "no __*_chk call: built without _FORTIFY_SOURCE";
}

TEST_P(LinuxHardening, RelocationsAreReadOnlyOnceLoaded) {
  CommandResult segments = RunCommand({READELF, "--program-headers", "--wide", GetParam().path});
  EXPECT_TRUE(Contains(segments.output, "GNU_RELRO")) << segments.output;
  CommandResult dynamic = RunCommand({READELF, "--dynamic", "--wide", GetParam().path});
  EXPECT_TRUE(std::regex_search(dynamic.output, std::regex(R"(\(FLAGS\).*\bBIND_NOW\b)")) ||
              std::regex_search(dynamic.output, std::regex(R"(\(FLAGS_1\).*\bNOW\b)")))
      << "all symbols bound at start-up, so that RELRO covers the whole GOT\n"
      << dynamic.output;
}

INSTANTIATE_TEST_SUITE_P(BuiltFiles, LinuxHardening, ::testing::ValuesIn(LinuxFiles()),
                         [](const ::testing::TestParamInfo<BuiltFile>& info) {
                           return info.param.name;
                         });

#ifdef BRAVIK_WIN32_DIR
std::vector<BuiltFile> WindowsFiles() {
  return {{"Dll", BRAVIK_WIN32_DIR "/lib/BRAVIK.DLL"},
          {"Dravinoscope", BRAVIK_WIN32_DIR "/tool/Dravinoscope.exe"}};
}

// The Windows build is optimised unless it was configured otherwise.
bool WindowsBuildIsOptimised() {
  std::ifstream cache(BRAVIK_WIN32_DIR "/CMakeCache.txt");
  const std::regex buildType(R"(^CMAKE_BUILD_TYPE:\w+=(.*)$)");
  for (std::string line; std::getline(cache, line);) {
    std::smatch match;
    if (std::regex_match(line, match, buildType))
      return match[1] == "Release" || match[1] == "RelWithDebInfo" || match[1] == "MinSizeRel";
  }
  return false;
}

class WindowsHardening : public ::testing::TestWithParam<BuiltFile> {
 protected:
  // The file's own symbols (the build does not strip them; the zip's copies are).
  std::string Symbols() const {
    CommandResult symbols = RunCommand({MINGW_NM, GetParam().path});
    EXPECT_EQ(symbols.exitCode, 0) << GetParam().path;
    return symbols.output;
  }
};

// MinGW links the stack protector and the checks of fortified calls in from libssp: the
// guard, and the function a failed check ends in.
TEST_P(WindowsHardening, FunctionsWithBuffersCheckTheirStack) {
  EXPECT_TRUE(std::regex_search(Symbols(), std::regex(R"(\s___stack_chk_guard\b)")));
}

TEST_P(WindowsHardening, LibcCallsAreFortified) {
  if (!WindowsBuildIsOptimised()) GTEST_SKIP() << "the Windows build is not optimised";
  EXPECT_TRUE(std::regex_search(Symbols(), std::regex(R"(\s___chk_fail\b)")))
      << "no fortified call: built without _FORTIFY_SOURCE";
}

TEST_P(WindowsHardening, TheImageMayMoveAndItsDataIsNeverExecuted) {
  CommandResult headers = RunCommand({MINGW_OBJDUMP, "-p", GetParam().path});
  ASSERT_EQ(headers.exitCode, 0);
  EXPECT_TRUE(Contains(headers.output, "DYNAMIC_BASE")) << headers.output;
  EXPECT_TRUE(Contains(headers.output, "NX_COMPAT")) << headers.output;
}

INSTANTIATE_TEST_SUITE_P(BuiltFiles, WindowsHardening, ::testing::ValuesIn(WindowsFiles()),
                         [](const ::testing::TestParamInfo<BuiltFile>& info) {
                           return info.param.name;
                         });
#endif

}  // namespace
}  // namespace bravik_test
