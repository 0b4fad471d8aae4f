// SPDX-License-Identifier: MIT
// `cmake --install` of this build into a scratch prefix, as a user installs it: the files,
// the library's links, programs of other projects built against it with pkg-config and with
// find_package that open a session with the simulated PIN pad, and the installed tool. Also
// a project that adds the source tree with add_subdirectory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "package_support.h"

namespace bravik_test {
namespace {

// A path relative to the install prefix. Tests join it to the prefix, or to a moved copy of it.
const std::string kLibraryFolder = INSTALL_LIBDIR;

// A temporary ofstream. If the file cannot be opened nothing is written, and the build that reads
// the file fails instead.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test installs into a fresh prefix inside its own scratch folder, so tests that move or
    // add files do not affect one another.
    prefix = scratch.path() + "/prefix";
    CommandResult install =
        RunCommand({CMAKE_PROGRAM, "--install", BRAVIK_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.output;
  }

  ScratchFolder scratch;
  std::string prefix;
};

// Checks the consumer's printed lines: the header's version and the library's must both equal the
// project version, and PP_Open and PP_Close must each have returned 0.
void ExpectASessionOpenedAndClosed(const CommandResult& run) {
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, std::string("bravik.h ") + BRAVIK_PROJECT_VERSION)) << run.output;
  EXPECT_TRUE(Contains(run.output, std::string("BV_GetVersion -> ") + BRAVIK_PROJECT_VERSION + "\n"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "PP_Open -> 0\n")) << run.output;
  EXPECT_TRUE(Contains(run.output, "PP_Close -> 0\n")) << run.output;
}

TEST_F(InstalledTree, HoldsTheLibraryTheDevelopmentFilesTheToolsAndTheirManualPages) {
  const std::string cmakeFolder = kLibraryFolder + "/cmake/bravik/";
  // Paths are relative to the prefix and sorted before the comparison, so this list must name
  // every installed file and link.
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
      INSTALL_DOCDIR "/examples/demo_keys.h",
      INSTALL_DOCDIR "/examples/host_example.c",
      INSTALL_DOCDIR "/examples/host_example.py",
      INSTALL_DOCDIR "/examples/two_pinpads.c",
      INSTALL_MANDIR "/man1/dravinoscope.1.gz",
      INSTALL_MANDIR "/man1/pinpad-sim.1.gz",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WithoutBindings(FilesUnder(prefix)), expected);
}

TEST_F(InstalledTree, TheLinkerAndTheLoaderReachTheLibraryThroughItsSoname) {
  const std::string folder = prefix + "/" + kLibraryFolder + "/";
  // libbravik.so is what the linker opens for -lbravik, libbravik.so.1 is what the loader looks
  // for, and only the versioned file is a regular file.
  EXPECT_EQ(LinkTarget(folder + "libbravik.so"), "libbravik.so.1");
  EXPECT_EQ(LinkTarget(folder + "libbravik.so.1"), "libbravik.so." BRAVIK_PROJECT_VERSION);
  CommandResult dynamic = RunCommand({READELF, "-d", folder + "libbravik.so." BRAVIK_PROJECT_VERSION});
  // The soname recorded here becomes the NEEDED entry of programs linked against the library, so
  // it must be the .so.1 name the link points to.
  EXPECT_TRUE(Contains(dynamic.output, "Library soname: [libbravik.so.1]")) << dynamic.output;
}

TEST_F(InstalledTree, ACProgramBuiltWithPkgConfigOpensASession) {
  const std::string pkgConfigFolder = prefix + "/" + kLibraryFolder + "/pkgconfig";
  // Unlike the Debian packages, the installed bravik.pc names the scratch prefix it was installed
  // under, so its library folder can be used directly on LD_LIBRARY_PATH.
  EXPECT_EQ(PkgConfigLibraryFolder(pkgConfigFolder), prefix + "/" + kLibraryFolder)
      << "bravik.pc names the prefix it was installed under";
  const std::string program = BuildConsumerWithPkgConfig(pkgConfigFolder, scratch.path());
  ASSERT_FALSE(program.empty());
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(
      program, {"LD_LIBRARY_PATH=" + PkgConfigLibraryFolder(pkgConfigFolder)}));
}

// BRAVIK installed in a folder of the system's (here the prefix, made one for pkg-config
// and the compiler), beside a library that a program takes from a private folder of its
// own: pkg-config adds no -L of the system's folder ahead of the program's own, so the
// program links the private copy, not the system's.
TEST_F(InstalledTree, PkgConfigLeavesTheCallersOwnLibraryFoldersFirst) {
  const std::string systemFolder = prefix + "/" + kLibraryFolder;
  const std::string privateFolder = scratch.path() + "/private";
  ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "-E", "make_directory", privateFolder}).exitCode, 0);
  const std::string helperSource = scratch.path() + "/helper.c";
  WriteText(helperSource, "int HelperCopy(void) { return 1; }\n");
  // The two copies of libhelper.so differ only in their soname. The NEEDED entry of the linked
  // program then shows which copy the linker took.
  for (const auto& [folder, copy] : {std::pair{systemFolder, "system"}, {privateFolder, "private"}}) {
    ASSERT_EQ(RunCommand({C_COMPILER, "-shared", "-fPIC", helperSource,
                          std::string("-Wl,-soname,libhelper-") + copy + ".so", "-o",
                          folder + "/libhelper.so"})
                  .exitCode,
              0);
  }
  const std::string programSource = scratch.path() + "/program.c";
  WriteText(programSource,
            "#include \"bravik.h\"\n"
            "int HelperCopy(void);\n"
            "int main(void) { return BV_GetVersion() != 0 && HelperCopy() == 1 ? 0 : 1; }\n");

  ChildOptions options;
  // PKG_CONFIG_SYSTEM_LIBRARY_PATH makes pkg-config treat the prefix's library folder as a system
  // one and leave out its -L. LIBRARY_PATH makes the compiler search it anyway, as it would a real
  // system folder.
  options.environment = {"PKG_CONFIG_PATH=" + systemFolder + "/pkgconfig",
                         "PKG_CONFIG_SYSTEM_LIBRARY_PATH=" + systemFolder,
                         "LIBRARY_PATH=" + systemFolder};
  CommandResult flags = RunCommand({PKG_CONFIG, "--cflags", "--libs", "bravik"}, options);
  ASSERT_EQ(flags.exitCode, 0);
  const std::string program = scratch.path() + "/program";
  std::vector<std::string> link = {C_COMPILER, programSource, "-o", program};
  std::istringstream words(flags.output);
  // The flags are split on whitespace into separate arguments, so paths with spaces in the prefix
  // would break this command.
  for (std::string word; words >> word;) link.push_back(word);
  // The private -L goes after pkg-config's flags. Had pkg-config emitted -L for the system folder,
  // the linker would find the system libhelper first and record libhelper-system.so.
  link.push_back("-L" + privateFolder);
  link.push_back("-lhelper");
  CommandResult built = RunCommand(link, options);
  ASSERT_EQ(built.exitCode, 0) << flags.output;
  CommandResult needed = RunCommand({READELF, "--dynamic", program});
  EXPECT_TRUE(Contains(needed.output, "[libhelper-private.so]"))
      << "pkg-config --libs bravik gave: " << flags.output << needed.output;
}

// The CMake package finds its prefix from where it lies: the tree works after a move.
TEST_F(InstalledTree, FindPackageFindsATreeThatWasMoved) {
  const std::string moved = scratch.path() + "/moved";
  // The rename leaves no tree at the old prefix, so find_package can only succeed by working out
  // the prefix from where its files now lie.
  ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "-E", "rename", prefix, moved}).exitCode, 0);
  const std::string program = BuildConsumerWithFindPackage(moved, scratch.path());
  ASSERT_FALSE(program.empty());
  ExpectASessionOpenedAndClosed(
      RunConsumerAgainstSimulator(program, {"LD_LIBRARY_PATH=" + moved + "/" + kLibraryFolder}));
}

TEST_F(InstalledTree, ACxxProgramBuiltWithFindPackageOpensASession) {
  const std::string program = BuildConsumerWithFindPackage(prefix, scratch.path());
  ASSERT_FALSE(program.empty());
  // No library folder is added to the environment here, unlike the other consumer runs.
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(program));
}

TEST_F(InstalledTree, FindPackageRefusesVersionsThisOneDoesNotSatisfy) {
  const int major = BRAVIK_PROJECT_VERSION_MAJOR, minor = BRAVIK_PROJECT_VERSION_MINOR;
  // Requests one major version up and one minor version up, so for version 1.1 the requests are
  // "2.0" and "1.2". Configuring must fail for both.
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
  // Disabling the OpenSSL, GTest and benchmark packages makes them unfindable, so the configure
  // step only succeeds if the library's build does not need them.
  CommandResult configure = RunCommand(
      {CMAKE_PROGRAM, "-S", SUBPROJECT_SOURCE_DIR, "-B", build, "-G", "Ninja",
       "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" C_COMPILER,
       "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DBRAVIK_SOURCE_DIR=" BRAVIK_SOURCE_DIR,
       "-DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
       "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
  ASSERT_EQ(configure.exitCode, 0) << configure.output;
  // ninja -t targets all lists every target of the build. The names are matched as substrings, so
  // "_tests" catches any test target.
  CommandResult targets = RunCommand({MAKE_PROGRAM, "-C", build, "-t", "targets", "all"});
  for (const char* left : {"pinpad-sim", "dravinoscope", "host_example", "_tests"}) {
    EXPECT_FALSE(Contains(targets.output, left)) << left;
  }
  ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "--build", build, "-j", "2"}).exitCode, 0);
  // The consumer is built beside the library in the same build folder and is run without an added
  // library path.
  ExpectASessionOpenedAndClosed(RunConsumerAgainstSimulator(build + "/consumer"));
}

}  // namespace
}  // namespace bravik_test
