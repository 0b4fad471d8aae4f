// SPDX-License-Identifier: MIT
// `cmake --install` of this build into a scratch prefix, as a user installs it: the files,
// the library's links, programs of other projects built against it with pkg-config and with
// find_package that open a session with the simulated PIN pad, and the installed tool. Also
// a project that adds the source tree with add_subdirectory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package_support.h"

namespace bravik_test {
namespace {

const std::string kLibraryFolder = INSTALL_LIBDIR;

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = scratch.path() + "/prefix";
    CommandResult install =
        RunCommand({CMAKE_PROGRAM, "--install", BRAVIK_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.output;
  }

  ScratchFolder scratch;
  std::string prefix;
};

void ExpectASessionOpenedAndClosed(const CommandResult& run) {
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, std::string("bravik.h ") + BRAVIK_PROJECT_VERSION)) << run.output;
  EXPECT_TRUE(Contains(run.output, "PP_Open -> 0\n")) << run.output;
  EXPECT_TRUE(Contains(run.output, "PP_Close -> 0\n")) << run.output;
}

TEST_F(InstalledTree, HoldsTheLibraryTheDevelopmentFilesTheToolsAndTheirManualPages) {
  const std::string cmakeFolder = kLibraryFolder + "/cmake/bravik/";
  std::vector<std::string> expected = {
      INSTALL_BINDIR "/dravinoscope",
      INSTALL_BINDIR "/pinpad-sim",
      INSTALL_INCLUDEDIR "/bravik.h",
      cmakeFolder + "bravikConfig.cmake",
      cmakeFolder + "bravikConfigVersion.cmake",
      cmakeFolder + "bravikTargets-" TARGETS_CONFIGURATION ".cmake",
      cmakeFolder + "bravikTargets.cmake",
      kLibraryFolder + "/libbravik.so",
      kLibraryFolder + "/libbravik.so.1",
      kLibraryFolder + "/libbravik.so." BRAVIK_PROJECT_VERSION,
      kLibraryFolder + "/pkgconfig/bravik.pc",
      INSTALL_DOCDIR "/CHANGELOG.md",
      INSTALL_DOCDIR "/LICENSE",
      INSTALL_MANDIR "/man1/dravinoscope.1.gz",
      INSTALL_MANDIR "/man1/pinpad-sim.1.gz",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WithoutBindings(FilesUnder(prefix)), expected);
}

TEST_F(InstalledTree, TheLinkerAndTheLoaderReachTheLibraryThroughItsSoname) {
  const std::string folder = prefix + "/" + kLibraryFolder + "/";
  EXPECT_EQ(LinkTarget(folder + "libbravik.so"), "libbravik.so.1");
  EXPECT_EQ(LinkTarget(folder + "libbravik.so.1"), "libbravik.so." BRAVIK_PROJECT_VERSION);
  CommandResult dynamic = RunCommand({READELF, "-d", folder + "libbravik.so." BRAVIK_PROJECT_VERSION});
  EXPECT_TRUE(Contains(dynamic.output, "Library soname: [libbravik.so.1]")) << dynamic.output;
}

TEST_F(InstalledTree, ACProgramBuiltWithPkgConfigOpensASession) {
  const std::string pkgConfigFolder = prefix + "/" + kLibraryFolder + "/pkgconfig";
  EXPECT_EQ(PkgConfigLibraryFolder(pkgConfigFolder), pkgConfigFolder + "/../../" + kLibraryFolder)
      << "bravik.pc names its prefix relative to itself";
  const std::string program = BuildConsumerWithPkgConfig(pkgConfigFolder, scratch.path());
  ASSERT_FALSE(program.empty());
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(
      program, {"LD_LIBRARY_PATH=" + PkgConfigLibraryFolder(pkgConfigFolder)}));
}

TEST_F(InstalledTree, ACxxProgramBuiltWithFindPackageOpensASession) {
  const std::string program = BuildConsumerWithFindPackage(prefix, scratch.path());
  ASSERT_FALSE(program.empty());
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(program));
}

TEST_F(InstalledTree, FindPackageRefusesVersionsThisOneDoesNotSatisfy) {
  const int major = BRAVIK_PROJECT_VERSION_MAJOR, minor = BRAVIK_PROJECT_VERSION_MINOR;
  for (const std::string& requested :
       {std::to_string(major + 1) + ".0", std::to_string(major) + "." + std::to_string(minor + 1)}) {
    SCOPED_TRACE(requested);
    CommandResult configure =
        ConfigureConsumerWithFindPackage(prefix, requested, scratch.path() + "/" + requested);
    EXPECT_NE(configure.exitCode, 0) << configure.output;
  }
}

TEST_F(InstalledTree, DravinoscopeLoadsTheLibraryInstalledWithIt) {
  CommandResult run = RunDravinoscopeToItsFirstMenu({prefix + "/" INSTALL_BINDIR "/dravinoscope"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "1- Busca automatica pela porta")) << run.output;
}

// A project that adds the source tree builds the library alone: it needs neither OpenSSL
// nor GoogleTest nor Google Benchmark, and its program opens a session.
TEST(Subproject, AddSubdirectoryBuildsOnlyTheLibraryAndItWorks) {
  ScratchFolder scratch;
  const std::string build = scratch.path() + "/build";
  CommandResult configure = RunCommand(
      {CMAKE_PROGRAM, "-S", SUBPROJECT_SOURCE_DIR, "-B", build, "-G", "Ninja",
       "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" C_COMPILER,
       "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DBRAVIK_SOURCE_DIR=" BRAVIK_SOURCE_DIR,
       "-DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
       "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
  ASSERT_EQ(configure.exitCode, 0) << configure.output;
  CommandResult targets = RunCommand({MAKE_PROGRAM, "-C", build, "-t", "targets", "all"});
  for (const char* left : {"pinpad-sim", "dravinoscope", "host_example", "_tests"}) {
    EXPECT_FALSE(Contains(targets.output, left)) << left;
  }
  ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "--build", build, "-j", "2"}).exitCode, 0);
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(build + "/consumer"));
}

}  // namespace
}  // namespace bravik_test
