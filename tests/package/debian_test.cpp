// SPDX-License-Identifier: MIT
// The Debian packages as a packager makes them (their own Release build with the prefix
// /usr, then cpack -G DEB): their files, control fields and control files as dpkg-deb shows them,
// lintian's verdict, and the packages' contents extracted into scratch roots and used there
// by programs of another project, by the packaged tool and by the Python example.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "package_support.h"
#include "peer.h"
#include "simulator.h"

namespace bravik_test {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = BRAVIK_PROJECT_VERSION;
// The library folder is kept relative and without a leading slash: listing paths prefix it with
// "./", as dpkg-deb -c prints them, and paths in an extracted tree prefix it with the root and
// "/".
const std::string kLibraryFolder = std::string("usr/") + DEBIAN_LIBDIR;
const std::string kDocFolder = std::string("usr/") + INSTALL_DATAROOTDIR + "/doc/";
const std::string kManFolder = std::string("usr/") + INSTALL_MANDIR + "/man1/";

// One package's expected contents. `files` is compared as a whole with the sorted listing, so
// every file and link the package ships must appear here or in the documents Packages() adds.
struct PackageCase {
  const char* name;
  const char* section;
  bool multiArchSame;                     // may be installed for several architectures
  std::vector<std::string> files;         // "path" or "path -> target", without folders
  std::vector<std::string> dependencies;  // parts of the Depends field; "(= " this version
  // Only python3-bravik sets this, as a sixth initialiser; the other cases leave it out and get
  // false.
  bool anyArchitecture = false;           // Architecture: all
};

// Begins with "./" because dpkg-deb -c lists each path that way, and these paths are compared with
// that listing.
const std::string kPythonFolder = "./usr/lib/python3/dist-packages/";

// The Python package's modules as in the sources, and its dist-info as the wheel has it.
std::vector<std::string> PythonPackageFiles() {
  // py.typed is added by hand because the loop below picks up only files ending in ".py".
  std::vector<std::string> files = {kPythonFolder + "bravik/py.typed"};
  // directory_iterator gives no fixed order. Packages() sorts each file list later, so the order
  // here does not matter.
  for (const fs::directory_entry& entry :
       fs::directory_iterator(BRAVIK_SOURCE_DIR "/bindings/python/bravik")) {
    if (entry.path().extension() == ".py")
      files.push_back(kPythonFolder + "bravik/" + entry.path().filename().string());
  }
  // These names go under a folder named "bravik-" plus the project version plus ".dist-info", so
  // they must agree with the version the wheel was built with.
  for (const char* name : {"METADATA", "RECORD", "WHEEL", "entry_points.txt", "top_level.txt"})
    files.push_back(kPythonFolder + "bravik-" + kVersion + ".dist-info/" + name);
  return files;
}

std::vector<PackageCase> Packages() {
  // The CMake package files live under the architecture's library folder, so in a multi-arch
  // layout they differ per architecture.
  const std::string cmake = "./" + kLibraryFolder + "/cmake/bravik/";
  // Each dependency is matched as a substring of the Depends field. An entry ending in "(>= "
  // therefore accepts any minimum version. An entry with "(= " is completed with the exact Debian
  // version in the control-field test.
  std::vector<PackageCase> packages = {
      {"libbravik1",
       "libs",
       true,
       {"./" + kLibraryFolder + "/libbravik.so.1 -> libbravik.so." + kVersion,
        "./" + kLibraryFolder + "/libbravik.so." + kVersion},
       {"libc6 (>= ", "libstdc++6 (>= "}},
      {"libbravik-dev",
       "libdevel",
       true,
       {"./usr/" INSTALL_INCLUDEDIR "/bravik.h", cmake + "bravikConfig.cmake",
        cmake + "bravikConfigVersion.cmake",
        cmake + "bravikTargets-release.cmake", cmake + "bravikTargets.cmake",
        "./" + kLibraryFolder + "/libbravik.so -> libbravik.so.1",
        "./" + kLibraryFolder + "/pkgconfig/bravik.pc",
        "./" + kDocFolder + "libbravik-dev/examples/demo_keys.h",
        "./" + kDocFolder + "libbravik-dev/examples/host_example.c",
        "./" + kDocFolder + "libbravik-dev/examples/host_example.py",
        "./" + kDocFolder + "libbravik-dev/examples/two_pinpads.c"},
       {"libbravik1 (= "}},
      {"bravik-tools",
       "utils",
       false,
       {"./usr/" INSTALL_BINDIR "/dravinoscope", "./usr/" INSTALL_BINDIR "/pinpad-sim",
        "./" + kManFolder + "dravinoscope.1.gz", "./" + kManFolder + "pinpad-sim.1.gz"},
       // dravinoscope loads the library with dlopen; pinpad-sim uses OpenSSL.
       {"libbravik1 (= ", "libssl3 (>= ", "libc6 (>= "}},
      {"python3-bravik",
       "python",
       false,
       PythonPackageFiles(),
       // the package loads the library with ctypes.
       {"libbravik1 (= ", "python3 (>= 3.9)"},
       true},
  };
  for (PackageCase& package : packages) {
    for (const char* doc : {"/changelog.Debian.gz", "/changelog.gz", "/copyright"})
      package.files.push_back("./" + kDocFolder + package.name + doc);
    std::sort(package.files.begin(), package.files.end());
  }
  return packages;
}

// The fields of a control file; continuation lines are kept, joined by "\n".
std::map<std::string, std::string> ControlFields(const std::string& control) {
  std::map<std::string, std::string> fields;
  std::string current;
  for (const std::string& line : Lines(control)) {
    // A line that starts with a space continues the last field. The leading space is kept, so
    // "Description: short" followed by " long" becomes "short\n long", which the description check
    // relies on. A continuation line before any field is dropped.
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
    // The tar-style listing starts each line with the entry type. Only folders ('d') are skipped,
    // so links and regular files are both kept.
    if (line.empty() || line[0] == 'd') continue;
    // The path runs from the first " ./" to the end of the line. For a link this keeps the "->
    // target" part, which matches the "path -> target" form of PackageCase::files.
    const size_t path = line.find(" ./");
    if (path != std::string::npos) files.push_back(line.substr(path + 1));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Unzipped(const std::string& path) {
  // A failed gzip only records a non-fatal failure, and its output, possibly empty, is still
  // returned for the caller's comparison.
  CommandResult text = RunCommand({GZIP_PROGRAM, "-dc", path});
  EXPECT_EQ(text.exitCode, 0) << path;
  return text.output;
}

class DebianPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string architecture = RunCommand({DPKG, "--print-architecture"}).output;
    ASSERT_FALSE(architecture.empty());
    // dpkg --print-architecture ends its output with a newline. Only the first line is kept, so it
    // can be used in file names.
    architecture_ = architecture.substr(0, architecture.find('\n'));
    // The packages of this version, of any Debian revision: the library's file names it.
    const std::string start = "libbravik1_", suffix = "_" + architecture_ + ".deb";
    for (const fs::directory_entry& entry : fs::directory_iterator(DEBIAN_PACKAGES_DIR)) {
      const std::string name = entry.path().filename().string();
      // Requiring "-" right after the version keeps longer versions that merely start with it from
      // matching.
      if (name.rfind(start + kVersion + "-", 0) == 0 && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        debianVersion_ = name.substr(start.size(), name.size() - start.size() - suffix.size());
    }
    // An ASSERT in SetUp ends the test before its body runs, so every DebFile call sees a
    // non-empty Debian version.
    ASSERT_FALSE(debianVersion_.empty())
        << "no libbravik1 " << kVersion << " in " << DEBIAN_PACKAGES_DIR;
  }

  std::string DebFile(const std::string& package) const {
    // The architecture-independent package is picked by its name, not by
    // PackageCase::anyArchitecture, so a new "all" package needs this line changed too.
    const bool any = package == "python3-bravik";
    return std::string(DEBIAN_PACKAGES_DIR) + "/" + package + "_" + debianVersion_ + "_" +
           (any ? "all" : architecture_) + ".deb";
  }
  // The named packages extracted into one scratch root, as dpkg would install them.
  std::string Extract(const std::vector<std::string>& packages,
                      const std::string& rootName = "root") const {
    // Several packages extracted under one root name overlay each other, as they would on an
    // installed system. Different root names keep their trees apart.
    const std::string root = scratch.path() + "/" + rootName;
    for (const std::string& package : packages)
      EXPECT_EQ(RunCommand({DPKG_DEB, "-x", DebFile(package), root}).exitCode, 0) << package;
    return root;
  }
  std::string ExtractAll() const {
    return Extract({"libbravik1", "libbravik-dev", "bravik-tools", "python3-bravik"});
  }

  ScratchFolder scratch;
  std::string architecture_;
  std::string debianVersion_;
};

TEST_F(DebianPackages, EachPackageHoldsItsOwnFiles) {
  for (const PackageCase& package : Packages()) {
    SCOPED_TRACE(package.name);
    CommandResult listing = RunCommand({DPKG_DEB, "-c", DebFile(package.name)});
    ASSERT_EQ(listing.exitCode, 0);
    // WithoutBindings is applied only to the actual listing, so the expected lists here must
    // already be in the form it yields.
    EXPECT_EQ(WithoutBindings(ListedFiles(listing.output)), package.files) << listing.output;
  }
}

TEST_F(DebianPackages, ControlFieldsNameTheVersionSectionMaintainerAndDependencies) {
  std::vector<std::string> synopses;
  for (const PackageCase& package : Packages()) {
    SCOPED_TRACE(package.name);
    // With a control file name after the package, dpkg-deb -I prints just that file.
    CommandResult control = RunCommand({DPKG_DEB, "-I", DebFile(package.name), "control"});
    ASSERT_EQ(control.exitCode, 0);
    std::map<std::string, std::string> fields = ControlFields(control.output);
    EXPECT_EQ(fields["Package"], package.name);
    EXPECT_EQ(fields["Version"], debianVersion_);
    EXPECT_EQ(fields["Architecture"], package.anyArchitecture ? "all" : architecture_);
    // A missing field reads as "" through map::operator[]. So the empty expectation means packages
    // that are not multi-arch must leave Multi-Arch out altogether.
    EXPECT_EQ(fields["Multi-Arch"], package.multiArchSame ? "same" : "");
    EXPECT_EQ(fields["Section"], package.section);
    EXPECT_EQ(fields["Priority"], "optional");
    // Only checks the "Name <address>" shape of the field, not who is named.
    EXPECT_TRUE(Contains(fields["Maintainer"], " <")) << fields["Maintainer"];
    for (std::string dependency : package.dependencies) {
      // For example, "libbravik1 (= " becomes "libbravik1 (= " plus the Debian version plus ")",
      // so the dependency must name the exact revision being tested.
      if (Contains(dependency, "(= ")) dependency += debianVersion_ + ")";
      EXPECT_TRUE(Contains(fields["Depends"], dependency)) << fields["Depends"];
    }
    const std::string& description = fields["Description"];
    // ControlFields joins a continuation as "\n" plus the line with its leading space, so "\n "
    // appears only when a long description follows the synopsis.
    EXPECT_TRUE(Contains(description, "\n ")) << "a synopsis and a longer description";
    synopses.push_back(description.substr(0, description.find('\n')));
  }
  std::sort(synopses.begin(), synopses.end());
  // After sorting, adjacent_find returns end() only if no two neighbouring synopses are equal,
  // that is, when no two packages share one.
  EXPECT_EQ(std::adjacent_find(synopses.begin(), synopses.end()), synopses.end())
      << "each package has its own synopsis";
}

// The loader's cache is refreshed by the ldconfig trigger: no maintainer script calls it
// (dpkg -r would leave such a package half removed, in state rc).
TEST_F(DebianPackages, TheLibraryPackageDeclaresItsSonameAndTheLoaderCacheTrigger) {
  CommandResult shlibs = RunCommand({DPKG_DEB, "-I", DebFile("libbravik1"), "shlibs"});
  // The shlibs line maps the library name and soname version 1 to a dependency of at least this
  // upstream version.
  EXPECT_EQ(shlibs.output, "libbravik 1 libbravik1 (>= " + kVersion + ")\n");
  CommandResult triggers = RunCommand({DPKG_DEB, "-I", DebFile("libbravik1"), "triggers"});
  EXPECT_EQ(triggers.output, "activate-noawait ldconfig\n");
  for (const PackageCase& package : Packages()) {
    // Without a file name, dpkg-deb -I prints the package's summary, which names its control
    // files. Any mention of a script name in that output fails the check, including one in the
    // description.
    CommandResult info = RunCommand({DPKG_DEB, "-I", DebFile(package.name)});
    for (const char* script : {"postinst", "postrm", "preinst", "prerm"})
      EXPECT_FALSE(Contains(info.output, script)) << package.name << " has a " << script << "\n"
                                                  << info.output;
  }
}

// The symbols file names every function the library exports, and no other, with the
// version that brought it; programs that use only 1.0 functions can run with 1.0.
TEST_F(DebianPackages, TheSymbolsFileListsExactlyTheLibrarysExports) {
  CommandResult symbols = RunCommand({DPKG_DEB, "-I", DebFile("libbravik1"), "symbols"});
  ASSERT_EQ(symbols.exitCode, 0);
  std::vector<std::string> lines = Lines(symbols.output);
  ASSERT_GT(lines.size(), 2u);
  // The header names the soname and its package. #MINVER# is the dpkg-gensymbols placeholder that
  // dpkg-shlibdeps replaces with the minimum version needed.
  EXPECT_EQ(lines[0], "libbravik.so.1 libbravik1 #MINVER#");
  std::map<std::string, std::string> listed;
  // Symbol lines have the form " Name@Base version". Comment and header lines do not match and are
  // skipped.
  const std::regex symbolLine(R"(^ (\w+)@Base (\S+)$)");
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_match(line, match, symbolLine)) listed[match[1]] = match[2];
  }
  // operator[] yields "" for a symbol the file lacks, so a missing entry fails here rather than
  // being ignored.
  EXPECT_EQ(listed["BV_GetVersion"], "1.1.0");
  EXPECT_EQ(listed["PP_Open"], "1.0.0");

  const std::string root = Extract({"libbravik1"});
  CommandResult table = RunCommand(
      {READELF, "--dyn-syms", "--wide", root + "/" + kLibraryFolder + "/libbravik.so." + kVersion});
  std::set<std::string> exported;
  // Only defined global functions match: imports show UND where this pattern needs a section
  // number, and weak or hidden symbols have another binding or visibility.
  const std::regex definedFunction(R"(\sFUNC\s+GLOBAL\s+DEFAULT\s+\d+\s+(\w+)$)");
  for (const std::string& line : Lines(table.output)) {
    std::smatch match;
    if (std::regex_search(line, match, definedFunction)) exported.insert(match[1]);
  }
  // Only the names are compared with the export table; the versions are checked only for the two
  // functions above.
  std::set<std::string> names;
  for (const auto& [name, version] : listed) names.insert(name);
  EXPECT_EQ(names, exported);
}

TEST_F(DebianPackages, TheUpstreamChangelogAndTheDebianOneComeWithEachPackage) {
  const std::string root = ExtractAll();
  const std::string upstream = ReadFile(BRAVIK_SOURCE_DIR "/CHANGELOG.md");
  for (const PackageCase& package : Packages()) {
    SCOPED_TRACE(package.name);
    const std::string folder = root + "/" + kDocFolder + package.name;
    // The upstream changelog must arrive byte for byte in every package, not only in the library
    // package.
    EXPECT_EQ(Unzipped(folder + "/changelog.gz"), upstream);
    const std::string debian = Unzipped(folder + "/changelog.Debian.gz");
    // The first line of a Debian changelog is its newest entry. It must carry this build's Debian
    // version.
    EXPECT_EQ(debian.substr(0, debian.find('\n')),
              "bravik (" + debianVersion_ + ") unstable; urgency=medium")
        << "the latest entry is this version's";
  }
}

TEST_F(DebianPackages, ProgramsBuiltAgainstTheExtractedPackagesOpenASession) {
  const std::string root = ExtractAll();
  const std::string pkgConfigFolder = root + "/" + kLibraryFolder + "/pkgconfig";
  // bravik.pc names /usr, not the extracted root, so the library folder it reports is an absolute
  // path on the target system.
  EXPECT_EQ(PkgConfigLibraryFolder(pkgConfigFolder), "/" + kLibraryFolder)
      << "bravik.pc names the prefix /usr";
  const std::string pkgConfigProgram =
      BuildConsumerWithPkgConfig(pkgConfigFolder, scratch.path(), root);
  const std::string cmakeProgram = BuildConsumerWithFindPackage(root + "/usr", scratch.path());
  for (const std::string& program : {pkgConfigProgram, cmakeProgram}) {
    SCOPED_TRACE(program);
    ASSERT_FALSE(program.empty());
    CommandResult run =
        RunConsumerAgainstSimulator(program, {"LD_LIBRARY_PATH=" + root + "/" + kLibraryFolder});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "BV_GetVersion -> " + kVersion + "\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Open -> 0\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "PP_Close -> 0\n")) << run.output;
  }
}

TEST_F(DebianPackages, ThePackagedDravinoscopeLoadsThePackagedLibrary) {
  const std::string root = ExtractAll();
  CommandResult run = RunDravinoscopeToItsFirstMenu({root + "/usr/" INSTALL_BINDIR "/dravinoscope"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // This menu line is only printed once the tool has loaded the library, so its presence shows the
  // dlopen worked.
  EXPECT_TRUE(Contains(run.output, "1- Busca automatica pela porta")) << run.output;
}

// The Python example of libbravik-dev, on a machine with only libbravik1: it loads the
// library by the name the run-time package has.
TEST_F(DebianPackages, ThePythonExampleRunsWithOnlyTheRuntimePackage) {
  // Two separate roots keep the development files, including the unversioned libbravik.so link,
  // out of the folder on LD_LIBRARY_PATH. The example must then load the library by its versioned
  // name.
  const std::string runtime = Extract({"libbravik1"}, "runtime");
  const std::string examples =
      Extract({"libbravik-dev"}, "development") + "/" + kDocFolder + "libbravik-dev/examples";
  Simulator sim({"--tcp", "0", "--preload-tables"});  // the example reads a card
  SettingsFile settings("[COM_ETH]\nIP=" + sim.where() + "\n");
  ChildOptions options;
  options.environment = {"BRAVIK_INI=" + settings.path(),
                         "LD_LIBRARY_PATH=" + runtime + "/" + kLibraryFolder};
  // Port "00" makes the example use the TCP address from the [COM_ETH] section of the settings
  // file.
  CommandResult run = RunCommand({PYTHON3, examples + "/host_example.py", "00"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "all steps worked")) << run.output;
}

// python3-bravik, on a machine with libbravik1: the interpreter imports the package from its
// dist-packages, finds its pytest plugin, and opens a session with the simulator.
TEST_F(DebianPackages, ThePythonPackageOpensASessionWithOnlyTheRuntimePackage) {
  const std::string root = Extract({"libbravik1", "python3-bravik"});
  // Without preloaded tables: this program only opens a session and reads the PIN pad's
  // information, with no card read.
  Simulator sim({"--tcp", "0"});
  ChildOptions options;
  // PYTHONDONTWRITEBYTECODE stops the interpreter from writing .pyc files into the extracted tree.
  options.environment = {"PYTHONPATH=" + root + "/usr/lib/python3/dist-packages",
                         "PYTHONDONTWRITEBYTECODE=1",
                         "LD_LIBRARY_PATH=" + root + "/" + kLibraryFolder};
  // The first print lists the value of every pytest11 entry point named bravik. The second prints
  // the manufacturer and the library version separated by one space, which the final check matches
  // as one string.
  const std::string program =
      "import importlib.metadata as m, bravik\n"
      "print([e.value for e in m.entry_points(group='pytest11') if e.name == 'bravik'])\n"
      "with bravik.Pinpad('" + sim.where() + "') as pinpad:\n"
      "    print(pinpad.info().manufacturer, bravik.library_version())\n";
  CommandResult run = RunCommand({PYTHON3, "-c", program}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "['bravik.pytest_plugin']")) << run.output;
  EXPECT_TRUE(Contains(run.output, "BRAVIK SIMULADOR " + kVersion)) << run.output;
}

TEST_F(DebianPackages, LintianFindsNothingToWarnAbout) {
  // LINTIAN is an empty string when the build found no lintian, so the test is skipped rather than
  // failed.
  if (std::string(LINTIAN).empty()) GTEST_SKIP() << "lintian is not installed";
  // --fail-on makes lintian's exit code non-zero for errors and warnings. Each package file is
  // passed in one run.
  std::vector<std::string> command = {LINTIAN, "--fail-on", "error,warning"};
  for (const PackageCase& package : Packages()) command.push_back(DebFile(package.name));
  CommandResult lintian = RunCommand(command);
  EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
  // Checking each line as well names the offending tag in the failure message, beyond the bare
  // exit code.
  for (const std::string& line : Lines(lintian.output))
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
}

}  // namespace
}  // namespace bravik_test
