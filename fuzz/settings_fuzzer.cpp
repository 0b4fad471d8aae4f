// SPDX-License-Identifier: MIT
// The bravik.ini reader on arbitrary file contents, and the [COM_ETH] IP parser on
// arbitrary text. The input is written to a settings file of this process (named by
// BRAVIK_INI) and read back through the keys an open reads, into outputs of exactly their
// size and cut shorter; the input, up to its first NUL, is also parsed as an address and
// compared with the plain decimal conversion that the parser follows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_script.h"
#include "platform/settings.h"
#include "session.h"
#include "tcp.h"

namespace {

using namespace bravik;

const char kAbsent[] = "\n";
constexpr int kWholeLine = 1024;  // the longest line the reader takes

std::string settingsPath;

void RemoveSettingsFile() { std::remove(settingsPath.c_str()); }

// The value of section/key read into an output of exactly `size` bytes.
std::string ReadString(const char* section, const char* key, int size) {
  std::unique_ptr<char[]> out(new char[size]);
  std::memset(out.get(), 0x5A, static_cast<size_t>(size));
  SettingsReadString(section, key, kAbsent, out.get(), size);
  FUZZ_CHECK(std::memchr(out.get(), '\0', static_cast<size_t>(size)) != nullptr);
  return out.get();
}

// The address as atoi-like conversions read it, piece by piece; false where the parser
// must refuse it.
bool ReferenceAddress(const char* text, unsigned values[5]) {
  static const char kEnds[5] = {'.', '.', '.', ':', '\0'};
  for (int i = 0; i < 5; ++i) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return false;
    char* end;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (value > (i < 4 ? 255ul : 65535ul)) return false;
    values[i] = static_cast<unsigned>(value);
    if (kEnds[i] == '\0') return value != 0;
    text = std::strchr(end, kEnds[i]);
    if (!text) return false;
    ++text;
  }
  return false;
}

void CheckAddress(const char* text) {
  uint8_t address[4];
  uint16_t port = 0;
  const bool accepted = TcpParseAddress(text, address, &port);
  unsigned expected[5];
  FUZZ_CHECK(accepted == ReferenceAddress(text, expected));
  if (!accepted) return;
  FUZZ_CHECK(port >= 1);
  for (int i = 0; i < 4; ++i) FUZZ_CHECK(address[i] == expected[i]);
  FUZZ_CHECK(port == expected[4]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  settingsPath = "/tmp/bravik-fuzz-settings-" + std::to_string(getpid()) + ".ini";
  setenv("BRAVIK_INI", settingsPath.c_str(), 1);
  std::atexit(RemoveSettingsFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(settingsPath.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);

  // The keys an open reads, into outputs of their own sizes.
  ReadString("Debug", "LogFile", kTraceFileNameSize);
  CheckAddress(ReadString("COM_ETH", "IP", kTcpAddressSettingSize).c_str());
  ReadString("Ports", "COM7", kDevicePathSize);

  // A value cut to a short output is the start of the whole value; no file line can give
  // the default "\n", so it tells an absent key.
  const std::string whole = ReadString("Config", "Baudrate", kWholeLine);
  for (int size : {1, 2, 8})
    FUZZ_CHECK(ReadString("Config", "Baudrate", size) == whole.substr(0, size - 1));
  const int expected =
      whole == kAbsent ? 19200 : static_cast<int>(std::strtol(whole.c_str(), nullptr, 10));
  FUZZ_CHECK(SettingsReadInt("Config", "Baudrate", 19200) == expected);
  char untouched = 0x5A;
  SettingsReadString("Config", "Baudrate", kAbsent, &untouched, 0);
  FUZZ_CHECK(untouched == 0x5A);

  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckAddress(text.c_str());
  return 0;
}
