// SPDX-License-Identifier: MIT
// bravik.ini as the POSIX back end reads it from a real file.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "peer.h"

namespace bravik {
namespace {

using bravik_test::SettingsFile;

std::string Read(const char* section, const char* key, int size = 260) {
  char out[300];
  SettingsReadString(section, key, "<default>", out, size);
  return out;
}

TEST(Settings, ReadsSectionsAndKeysAsTheProfileFunctionsDo) {
  SettingsFile file(
      "; comment line\r\n"
      "[Debug]\r\n"
      "LogFile = /tmp/trace.txt \r\n"
      "[config]\n"
      "  baudrate=9600\n"
      "Quoted=\"  spaced value  \"\n"
      "Empty=\n"
      "[Config]\n"
      "Baudrate=1200\n"
      "[Other]\n"
      "Key=other\n");
  EXPECT_EQ(Read("Debug", "LogFile"), "/tmp/trace.txt");
  EXPECT_EQ(Read("DEBUG", "logfile"), "/tmp/trace.txt");
  EXPECT_EQ(SettingsReadInt("Config", "Baudrate", 19200), 9600) << "the first occurrence wins";
  EXPECT_EQ(Read("Config", "Quoted"), "  spaced value  ");
  EXPECT_EQ(Read("Config", "Empty"), "");
  EXPECT_EQ(Read("Config", "Key"), "<default>") << "keys belong to their own section";
  EXPECT_EQ(Read("Missing", "LogFile"), "<default>");
  EXPECT_EQ(SettingsReadInt("Config", "Missing", 19200), 19200);
  EXPECT_EQ(Read("Debug", "LogFile", 5), "/tmp") << "cut to the buffer, terminated";
}

TEST(Settings, AMissingFileGivesTheDefaults) {
  SettingsFile file("");
  setenv("BRAVIK_INI", (file.folder() + "/absent.ini").c_str(), 1);
  EXPECT_EQ(Read("Debug", "LogFile"), "<default>");
  EXPECT_EQ(SettingsReadInt("Config", "Baudrate", 19200), 19200);
}

TEST(Settings, AnIntegerKeyWithoutDigitsReadsAsZero) {
  SettingsFile file("[Config]\nBaudrate=fast\n");
  EXPECT_EQ(SettingsReadInt("Config", "Baudrate", 19200), 0);
}

}  // namespace
}  // namespace bravik
