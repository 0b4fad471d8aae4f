// SPDX-License-Identifier: MIT
// The serial port on POSIX: device mapping, refusals, raw mode and the timing of reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "peer.h"
#include "platform/serial.h"
#include "port.h"

namespace bravik {
namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<SettingsFile>("[Ports]\nCOM7=" + pty_.slavePath() +
                                               "\nCOM8=/nonexistent/tty\n");
  }
  PseudoTerminal pty_;
  std::unique_ptr<SettingsFile> settings_;
};

TEST_F(SerialTest, RefusalsComeBeforeAnyDeviceIsOpened) {
  PortHandle handle = 123;
  EXPECT_EQ(PortOpen(7, 19200, 0x10, &handle), PORT_BADCONFIG);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(PortOpen(-1, 19200, 0, &handle), PORT_BADCONFIG);
  EXPECT_EQ(PortOpen(7, 12345, 0, &handle), PORT_BADCONFIG);
  EXPECT_EQ(PortOpen(8, 19200, 0, &handle), PORT_IOERR) << "a device that does not exist";
  EXPECT_EQ(CurrentTransport(), TransportKind::Serial);
}

TEST_F(SerialTest, PortNumbersWithoutASettingReachUartsThenUsbDevices) {
  const struct {
    int port;
    const char* device;
  } cases[] = {
      {1, "/dev/ttyS0"},    {16, "/dev/ttyS15"},  {17, "/dev/ttyUSB0"}, {32, "/dev/ttyUSB15"},
      {33, "/dev/ttyACM0"}, {48, "/dev/ttyACM15"}, {49, "/dev/ttyS48"},  {99, "/dev/ttyS98"},
      {7, nullptr},  // the settings name it
  };
  for (const auto& c : cases) {
    char path[64];
    SerialDevicePath(c.port, path, sizeof path);
    EXPECT_EQ(std::string(path), c.device ? c.device : pty_.slavePath()) << "port " << c.port;
  }
}

TEST_F(SerialTest, OpensTheMappedDeviceInRawMode) {
  PortHandle handle = 0;
  ASSERT_EQ(PortOpen(7, 19200, 0, &handle), PORT_OK);
  termios tio;
  ASSERT_EQ(tcgetattr(static_cast<int>(handle), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_FALSE(tio.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(PortClose(handle), PORT_OK);
  // Other line flags cannot be checked here: a pseudo-terminal always reports 8 bits and no
  // parity, whatever it was told.
}

TEST_F(SerialTest, ReadsWaitTheirWholeTimeAndAWaitOfZeroLooksOnce) {
  PortHandle handle = 0;
  ASSERT_EQ(PortOpen(7, 19200, 0, &handle), PORT_OK);
  uint8_t byte = 0;

  auto start = Clock::now();
  EXPECT_EQ(PortReadByte(handle, 0, &byte), PORT_TIMEOUT);
  EXPECT_LT(MillisecondsSince(start), 50);

  for (uint32_t wait : {30u, 2000u}) {
    start = Clock::now();
    EXPECT_EQ(PortReadByte(handle, wait, &byte), PORT_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), wait);
    EXPECT_LT(MillisecondsSince(start), wait + 500);
  }

  PeerLink peer(pty_.master());
  peer.Write(Bytes{0x0D, 0x0A, 0x11, 0x13, 0x00, 0xFF});
  Bytes got;
  while (PortReadByte(handle, 500, &byte) == PORT_OK) got.push_back(byte);
  EXPECT_EQ(Hex(got), "0D 0A 11 13 00 FF") << "no translation, no flow control";
  EXPECT_EQ(PortClose(handle), PORT_OK);
}

TEST_F(SerialTest, ClearDiscardsWhatIsWaiting) {
  PortHandle handle = 0;
  ASSERT_EQ(PortOpen(7, 19200, 0, &handle), PORT_OK);
  PeerLink peer(pty_.master());
  peer.Write(ToBytes("stale"));
  uint8_t byte = 0;
  ASSERT_EQ(PortReadByte(handle, 500, &byte), PORT_OK);  // part of it is read ahead
  usleep(50 * 1000);
  EXPECT_EQ(PortClear(handle), PORT_OK);
  EXPECT_EQ(PortReadByte(handle, 100, &byte), PORT_TIMEOUT);
  EXPECT_EQ(PortClose(handle), PORT_OK);
}

TEST_F(SerialTest, ReadsOnABadHandleFail) {
  uint8_t byte;
  EXPECT_EQ(PortReadByte(0, 100, &byte), PORT_IOERR);
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  EXPECT_EQ(PortReadByte(fd, 100, &byte), PORT_IOERR);
}

}  // namespace
}  // namespace bravik
