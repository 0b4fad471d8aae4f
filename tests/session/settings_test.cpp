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

// A file saved on Windows: every line ends in CR LF, the last one in a CR alone. No CR
// may stay in a section name, a key or a value.
TEST(Settings, ACrLfFileReadsAsTheSameFileWithLfLineEnds) {
  SettingsFile file(
      "; bravik.ini\r\n"
      "[Config]\r\n"
      "Baudrate=9600\r\n"
      "[Debug]\r\n"
      "LogFile=/var/log/bravik trace.txt\r\n"
      "[ Ports ]\r\n"
      "COM7=/dev/ttyUSB0\r\n"
      "COM8 = \"/dev/serial/by-id/usb-PinPad\" \r\n"
      "COM9=\r\n"
      "[COM_ETH]\r\n"
      "IP=127.0.0.5:4000 ; site B\r\n"
      "[Libs]\r\n"
      "BRAVIK=/opt/bravik/libbravik.so\r");
  static const struct {
    const char* section;
    const char* key;
    const char* value;
  } kValues[] = {
      {"Config", "Baudrate", "9600"},
      {"Debug", "LogFile", "/var/log/bravik trace.txt"},
      {"Ports", "COM7", "/dev/ttyUSB0"},
      {"Ports", "COM8", "/dev/serial/by-id/usb-PinPad"},
      {"Ports", "COM9", ""},  // empty, so the port's own device name applies
      {"COM_ETH", "IP", "127.0.0.5:4000 ; site B"},
      {"Libs", "BRAVIK", "/opt/bravik/libbravik.so"},
  };
  for (const auto& setting : kValues)
    EXPECT_EQ(Read(setting.section, setting.key), setting.value)
        << "[" << setting.section << "] " << setting.key;
  EXPECT_EQ(SettingsReadInt("Config", "Baudrate", 19200), 9600);
}

// Windows editors begin a UTF-8 file with a byte-order mark: the first section is still
// found.
TEST(Settings, AByteOrderMarkAtTheStartIsSkipped) {
  SettingsFile file("\xEF\xBB\xBF[Ports]\r\nCOM7=/dev/ttyACM0\r\n");
  EXPECT_EQ(Read("Ports", "COM7"), "/dev/ttyACM0");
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
