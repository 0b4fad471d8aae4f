// SPDX-License-Identifier: MIT
// The Debian packages of this build (cpack -G DEB): their files, control fields and
// dependencies as dpkg-deb shows them, lintian's verdict, and the packages' contents
// extracted into a scratch root and used there by programs of another project and by the
// packaged tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "package_support.h"

namespace bravik_test {
namespace {

const std::string kVersion = BRAVIK_PROJECT_VERSION;
const std::string kLibraryFolder = std::string("usr/") + INSTALL_LIBDIR;
const std::string kDocFolder = std::string("usr/") + INSTALL_DATAROOTDIR + "/doc/";
const std::string kManFolder = std::string("usr/") + INSTALL_MANDIR + "/man1/";

struct PackageCase {
  const char* name;
  const char* section;
  std::vector<std::string> files;         // "path" or "path -> target", without folders
  std::vector<std::string> dependencies;  // parts of the Depends field
};

std::vector<PackageCase> Packages() {
  const std::string cmake = "./" + kLibraryFolder + "/cmake/bravik/";
  auto docs = [](const std::string& package) {
    return std::vector<std::string>{"./" + kDocFolder + package + "/changelog.gz",
                                    "./" + kDocFolder + package + "/copyright"};
  };
  std::vector<PackageCase> packages = {
      {"libbravik1",
       "libs",
       {"./" + kLibraryFolder + "/libbravik.so.1 -> libbravik.so." + kVersion,
        "./" + kLibraryFolder + "/libbravik.so." + kVersion},
       {"libc6 (>= ", "libstdc++6 (>= "}},
      {"libbravik-dev",
       "libdevel",
       {"./usr/" INSTALL_INCLUDEDIR "/bravik.h", cmake + "bravikConfig.cmake",
        cmake + "bravikConfigVersion.cmake",
        cmake + "bravikTargets-" TARGETS_CONFIGURATION ".cmake", cmake + "bravikTargets.cmake",
        "./" + kLibraryFolder + "/libbravik.so -> libbravik.so.1",
        "./" + kLibraryFolder + "/pkgconfig/bravik.pc"},
       {"libbravik1 (= " + kVersion + ")"}},
      {"bravik-tools",
       "utils",
       {"./usr/" INSTALL_BINDIR "/dravinoscope", "./usr/" INSTALL_BINDIR "/pinpad-sim",
        "./" + kManFolder + "dravinoscope.1.gz", "./" + kManFolder + "pinpad-sim.1.gz"},
       // dravinoscope loads the library with dlopen; pinpad-sim uses OpenSSL.
       {"libbravik1 (= " + kVersion + ")", "libssl3 (>= ", "libc6 (>= "}},
  };
  for (PackageCase& package : packages) {
    for (const std::string& file : docs(package.name)) package.files.push_back(file);
    std::sort(package.files.begin(), package.files.end());
  }
  return packages;
}

// The fields of a control file; continuation lines are kept, joined by "\n".
std::map<std::string, std::string> ControlFields(const std::string& control) {
  std::map<std::string, std::string> fields;
  std::string current;
  for (const std::string& line : Lines(control)) {
    if (!line.empty() && line[0] == ' ' && !current.empty()) {
      fields[current] += "\n" + line;
    } else if (size_t colon = line.find(": "); colon != std::string::npos) {
      current = line.substr(0, colon);
      fields[current] = line.substr(colon + 2);
    }
  }
  return fields;
}

// The files and links of dpkg-deb -c's listing, without folders.
std::vector<std::string> ListedFiles(const std::string& listing) {
  std::vector<std::string> files;
  for (const std::string& line : Lines(listing)) {
    if (line.empty() || line[0] == 'd') continue;
    const size_t path = line.find(" ./");
    if (path != std::string::npos) files.push_back(line.substr(path + 1));
  }
  std::sort(files.begin(), files.end());
  return files;
}

class DebianPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string architecture = RunCommand({DPKG, "--print-architecture"}).output;
    ASSERT_FALSE(architecture.empty());
    architecture_ = architecture.substr(0, architecture.find('\n'));
    CommandResult cpack = RunCommand({CPACK_PROGRAM, "-G", "DEB", "--config",
                                      BRAVIK_BUILD_DIR "/CPackConfig.cmake", "-B", debs()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.output;
  }

  std::string debs() const { return scratch.path() + "/debs"; }
  std::string DebFile(const std::string& package) const {
    return debs() + "/" + package + "_" + kVersion + "_" + architecture_ + ".deb";
  }
  // All three packages extracted into one scratch root, as dpkg would install them.
  std::string ExtractAll() const {
    const std::string root = scratch.path() + "/root";
    for (const PackageCase& package : Packages()) {
      EXPECT_EQ(RunCommand({DPKG_DEB, "-x", DebFile(package.name), root}).exitCode, 0);
    }
    return root;
  }

  ScratchFolder scratch;
  std::string architecture_;
};

TEST_F(DebianPackages, EachPackageHoldsItsOwnFiles) {
  for (const PackageCase& package : Packages()) {
    SCOPED_TRACE(package.name);
    CommandResult listing = RunCommand({DPKG_DEB, "-c", DebFile(package.name)});
    ASSERT_EQ(listing.exitCode, 0);
    EXPECT_EQ(WithoutBindings(ListedFiles(listing.output)), package.files) << listing.output;
  }
}

TEST_F(DebianPackages, ControlFieldsNameTheVersionSectionMaintainerAndDependencies) {
  std::vector<std::string> synopses;
  for (const PackageCase& package : Packages()) {
    SCOPED_TRACE(package.name);
    CommandResult control = RunCommand({DPKG_DEB, "-I", DebFile(package.name), "control"});
    ASSERT_EQ(control.exitCode, 0);
    std::map<std::string, std::string> fields = ControlFields(control.output);
    EXPECT_EQ(fields["Package"], package.name);
    EXPECT_EQ(fields["Version"], kVersion);
    EXPECT_EQ(fields["Architecture"], architecture_);
    EXPECT_EQ(fields["Section"], package.section);
    EXPECT_EQ(fields["Priority"], "optional");
    EXPECT_TRUE(Contains(fields["Maintainer"], " <")) << fields["Maintainer"];
    for (const std::string& dependency : package.dependencies)
      EXPECT_TRUE(Contains(fields["Depends"], dependency)) << fields["Depends"];
    const std::string& description = fields["Description"];
    EXPECT_TRUE(Contains(description, "\n ")) << "a synopsis and a longer description";
    synopses.push_back(description.substr(0, description.find('\n')));
  }
  std::sort(synopses.begin(), synopses.end());
  EXPECT_EQ(std::adjacent_find(synopses.begin(), synopses.end()), synopses.end())
      << "each package has its own synopsis";
}

TEST_F(DebianPackages, TheLibraryPackageDeclaresItsSonameAndTheLoaderCacheTrigger) {
  CommandResult shlibs = RunCommand({DPKG_DEB, "-I", DebFile("libbravik1"), "shlibs"});
  EXPECT_EQ(shlibs.output, "libbravik 1 libbravik1 (>= " + kVersion + ")\n");
  CommandResult triggers = RunCommand({DPKG_DEB, "-I", DebFile("libbravik1"), "triggers"});
  EXPECT_EQ(triggers.output, "activate-noawait ldconfig\n");
}

TEST_F(DebianPackages, ProgramsBuiltAgainstTheExtractedPackagesOpenASession) {
  const std::string root = ExtractAll();
  const std::string pkgConfigFolder = root + "/" + kLibraryFolder + "/pkgconfig";
  const std::string pkgConfigProgram = BuildConsumerWithPkgConfig(pkgConfigFolder, scratch.path());
  const std::string cmakeProgram = BuildConsumerWithFindPackage(root + "/usr", scratch.path());
  for (const std::string& program : {pkgConfigProgram, cmakeProgram}) {
    SCOPED_TRACE(program);
    ASSERT_FALSE(program.empty());
    CommandResult run = RunConsumerAgainstSimulator(
        program, {"LD_LIBRARY_PATH=" + PkgConfigLibraryFolder(pkgConfigFolder)});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Open -> 0\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Close -> 0\n")) << run.output;
  }
}

TEST_F(DebianPackages, ThePackagedDravinoscopeLoadsThePackagedLibrary) {
  const std::string root = ExtractAll();
  CommandResult run = RunDravinoscopeToItsFirstMenu({root + "/usr/" INSTALL_BINDIR "/dravinoscope"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "1- Busca automatica pela porta")) << run.output;
}

TEST_F(DebianPackages, LintianFindsNoErrors) {
  if (std::string(LINTIAN).empty()) GTEST_SKIP() << "lintian is not installed";
  std::vector<std::string> command = {LINTIAN, "--fail-on", "error"};
  for (const PackageCase& package : Packages()) command.push_back(DebFile(package.name));
  CommandResult lintian = RunCommand(command);
  EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
}

}  // namespace
}  // namespace bravik_test
