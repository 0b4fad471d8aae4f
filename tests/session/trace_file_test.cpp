// SPDX-License-Identifier: MIT
// The trace file on POSIX, written by sessions with a scripted PIN pad on a pty: who may
// read it, and a settings file with CR LF line ends naming it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bravik.h"
#include "peer.h"

namespace {

using namespace bravik_test;

const char kMessage[] = "  TRACE FILE TEST   GOODBYE     ";  // 32 characters

class TraceFileTest : public ::testing::Test {
 protected:
  // The trace goes into the settings file's private folder.
  std::string TracePath() const { return settings_.folder() + "/trace.txt"; }

  // Opens on port 7 and closes again: four trace lines.
  void OpenAndClose() {
    PeerThread device(pty_.master(), [](PeerLink& p) {
      p.ServeOpen();
      p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
    });
    ASSERT_EQ(PP_Open("07"), PP_OK);
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
  }

  // The permission bits of the file, or -1 when it is missing.
  static int Mode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
  }

  PseudoTerminal pty_;
  SettingsFile settings_{""};
};

// Restores the process's umask when it goes.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(TraceFileTest, ANewTraceIsReadableByItsOwnerOnlyWhateverTheUmask) {
  settings_.Rewrite(SettingsForPort7(pty_, TracePath()));
  static const mode_t kMasks[] = {0000, 0022};
  for (mode_t mask : kMasks) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
    unlink(TracePath().c_str());
    {
      ScopedUmask scoped(mask);
      OpenAndClose();
    }
    EXPECT_EQ(Mode(TracePath()), 0600);
    std::vector<TraceLine> lines;
    EXPECT_TRUE(ParseTrace(ReadFile(TracePath()), &lines)) << ReadFile(TracePath());
    EXPECT_EQ(lines.size(), 4u);
  }
}

TEST_F(TraceFileTest, AnExistingTraceKeepsItsModeAndItsLines) {
  settings_.Rewrite(SettingsForPort7(pty_, TracePath()));
  const std::string earlier = "01/02-03:04:05:006[TX]OPN\n";
  std::ofstream(TracePath(), std::ios::binary) << earlier;
  ASSERT_EQ(chmod(TracePath().c_str(), 0644), 0);
  ScopedUmask scoped(0000);
  OpenAndClose();
  EXPECT_EQ(Mode(TracePath()), 0644);
  const std::string text = ReadFile(TracePath());
  ASSERT_EQ(text.compare(0, earlier.size(), earlier), 0) << text;
  std::vector<TraceLine> lines;
  EXPECT_TRUE(ParseTrace(text.substr(earlier.size()), &lines)) << text;
  EXPECT_EQ(lines.size(), 4u) << "appended";
}

// The settings of a session written on Windows: the [Ports] device, the bit rate and the
// trace's name are read without the CR of their line ends.
TEST_F(TraceFileTest, ACrLfSettingsFileOpensItsPortAndTracesToTheNamedFile) {
  std::string settings = "[Config]\nBaudrate=19200\n" + SettingsForPort7(pty_, TracePath());
  for (size_t at = 0; (at = settings.find('\n', at)) != std::string::npos; at += 2)
    settings.insert(at, "\r");
  settings_.Rewrite(settings);
  OpenAndClose();
  std::vector<TraceLine> lines;
  EXPECT_TRUE(ParseTrace(ReadFile(TracePath()), &lines)) << ReadFile(TracePath());
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(Mode(TracePath() + "\r"), -1);
}

}  // namespace
