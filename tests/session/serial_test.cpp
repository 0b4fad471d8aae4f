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

// The device path is copied with snprintf, so a path longer than the settings field is cut short
// and still ends in a terminator.
PortSettings SerialSettings(const std::string& device, uint32_t bitRate = 19200,
                            uint16_t lineFlags = 0) {
  PortSettings settings = {};
  settings.bitRate = bitRate;
  settings.lineFlags = lineFlags;
  std::snprintf(settings.devicePath, sizeof settings.devicePath, "%s", device.c_str());
  return settings;
}

class SerialTest : public ::testing::Test {
 protected:
  // Closes the port whatever state the test left it in; every test relies on this for cleanup.
  void TearDown() override { PortClose(&port_); }

  // Opens port 7 at 19200 bit/s on the slave side of the pseudo-terminal, given as an explicit
  // device path.
  void Open() { ASSERT_EQ(PortOpen(&port_, 7, SerialSettings(pty_.slavePath())), PORT_OK); }

  PseudoTerminal pty_;
  Port port_ = {};
};

// Line flags 0x10, port number -1 and a bit rate of 12345 are each refused as bad configuration. A
// missing device is an I/O error instead. In every case the port stays closed.
TEST_F(SerialTest, RefusalsComeBeforeAnyDeviceIsOpened) {
  const std::string device = pty_.slavePath();
  EXPECT_EQ(PortOpen(&port_, 7, SerialSettings(device, 19200, 0x10)), PORT_BADCONFIG);
  EXPECT_EQ(PortOpen(&port_, -1, SerialSettings(device)), PORT_BADCONFIG);
  EXPECT_EQ(PortOpen(&port_, 7, SerialSettings(device, 12345)), PORT_BADCONFIG);
  EXPECT_EQ(PortOpen(&port_, 8, SerialSettings("/nonexistent/tty")), PORT_IOERR)
      << "a device that does not exist";
  EXPECT_FALSE(PortIsOpen(&port_));
}

// With no path configured, ports 1 to 16 map to ttyS0 to ttyS15, 17 to 32 map to ttyUSB0 to
// ttyUSB15, and 33 to 48 map to ttyACM0 to ttyACM15. Higher numbers fall back to ttyS(n - 1), so
// 49 gives ttyS48. A configured path always wins over the mapping.
TEST_F(SerialTest, PortNumbersWithoutASettingReachUartsThenUsbDevices) {
  const struct {
    int port;
    const char* configured;
    const char* device;
  } cases[] = {
      {1, "", "/dev/ttyS0"},     {16, "", "/dev/ttyS15"},  {17, "", "/dev/ttyUSB0"},
      {32, "", "/dev/ttyUSB15"}, {33, "", "/dev/ttyACM0"}, {48, "", "/dev/ttyACM15"},
      {49, "", "/dev/ttyS48"},   {99, "", "/dev/ttyS98"},  {7, "/dev/pinpad", "/dev/pinpad"},
  };
  for (const auto& c : cases) {
    char path[64];
    SerialDevicePath(c.port, c.configured, path, sizeof path);
    EXPECT_EQ(std::string(path), c.device) << "port " << c.port;
  }
}

// Raw mode means 8 data bits, no parity, one stop bit, no hardware or software flow control, no
// CR/NL translation or stripping, no output processing, and no echo, canonical input or signal
// keys.
TEST_F(SerialTest, OpensTheMappedDeviceInRawMode) {
  Open();
  termios tio;
  ASSERT_EQ(tcgetattr(static_cast<int>(port_.handle), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_FALSE(tio.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(PortClose(&port_), PORT_OK);
  // Other line flags cannot be checked here: a pseudo-terminal always reports 8 bits and no
  // parity, whatever it was told.
}

// A wait of 0 checks the port once and returns in under 50 ms. Waits of 30 ms and 2000 ms last at
// least that long, with less than 500 ms of overshoot.
TEST_F(SerialTest, ReadsWaitTheirWholeTimeAndAWaitOfZeroLooksOnce) {
  Open();
  uint8_t byte = 0;

  auto start = Clock::now();
  EXPECT_EQ(PortReadByte(&port_, 0, &byte), PORT_TIMEOUT);
  EXPECT_LT(MillisecondsSince(start), 50);

  for (uint32_t wait : {30u, 2000u}) {
    start = Clock::now();
    EXPECT_EQ(PortReadByte(&port_, wait, &byte), PORT_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), wait);
    EXPECT_LT(MillisecondsSince(start), wait + 500);
  }

  PeerLink peer(pty_.master());
  // CR, LF, XON, XOFF, NUL and 0xFF must all arrive unchanged.
  peer.Write(Bytes{0x0D, 0x0A, 0x11, 0x13, 0x00, 0xFF});
  Bytes got;
  while (PortReadByte(&port_, 500, &byte) == PORT_OK) got.push_back(byte);
  EXPECT_EQ(Hex(got), "0D 0A 11 13 00 FF") << "no translation, no flow control";
}

TEST_F(SerialTest, ClearDiscardsWhatIsWaiting) {
  Open();
  PeerLink peer(pty_.master());
  peer.Write(ToBytes("stale"));
  uint8_t byte = 0;
  // Reading one byte can pull more of "stale" into the port's own buffer. The clear must discard
  // those bytes as well as what the device still holds.
  ASSERT_EQ(PortReadByte(&port_, 500, &byte), PORT_OK);  // part of it is read ahead
  // Gives the rest of the peer's write time to reach the device before the clear.
  usleep(50 * 1000);
  EXPECT_EQ(PortClear(&port_), PORT_OK);
  EXPECT_EQ(PortReadByte(&port_, 100, &byte), PORT_TIMEOUT);
}

// After a close, pipe() usually gets the freed descriptor number back. A stale close, clear, write
// or read must then fail on its own without reaching that pipe or the standard descriptors.
TEST_F(SerialTest, AClosedPortFailsEveryOperationAndClosesNothingTwice) {
  Open();
  const int fd = static_cast<int>(port_.handle);
  EXPECT_EQ(PortClose(&port_), PORT_OK);
  // The descriptor number is taken again at once: a stale port must not reach it.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  uint8_t byte = 0;
  EXPECT_EQ(PortClose(&port_), PORT_CLOSEERR);
  EXPECT_EQ(PortClear(&port_), PORT_CLOSEERR);
  EXPECT_EQ(PortWrite(&port_, &byte, 1), PORT_WRITEERR);
  EXPECT_EQ(PortReadByte(&port_, 100, &byte), PORT_IOERR);
  for (int open : {pipeFds[0], pipeFds[1], 0, 1, 2})
    EXPECT_NE(fcntl(open, F_GETFD), -1) << "descriptor " << open << " (was " << fd << ")";
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A device that goes away, or never gives data, is a port error at once, not a silence.
TEST_F(SerialTest, ADeviceThatIsGoneFailsAtOnce) {
  // Each device hits end of input or a hang-up at once, which the port must report as an I/O error
  // and not as a timeout.
  struct Case {
    const char* what;
    const char* device;  // attached by its descriptor; null: the pseudo-terminal, then hung up
  } cases[] = {{"end of file of /dev/null", "/dev/null"},
               {"a regular file at its end", "/proc/self/cmdline"},
               {"a terminal whose other side closed", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminal pty;
    int fd = -1;
    if (c.device) {
      fd = open(c.device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      char skip[4096];
      // Reads everything the file holds, so the port's first read sees end of file.
      while (read(fd, skip, sizeof skip) > 0) {
      }
      ASSERT_EQ(PortAttach(&port_, fd), PORT_OK);
    } else {
      ASSERT_EQ(PortOpen(&port_, 7, SerialSettings(pty.slavePath())), PORT_OK);
      pty.CloseMaster();
    }
    uint8_t byte = 0;
    auto start = Clock::now();
    // A 3000 ms wait must end with an error in under 1000 ms.
    EXPECT_EQ(PortReadByte(&port_, 3000, &byte), PORT_IOERR);
    EXPECT_LT(MillisecondsSince(start), 1000);
    PortClose(&port_);
    if (fd >= 0) close(fd);
  }
}

// A handle is taken only when it is a descriptor of this process that is open and readable. Values
// at or above 2^31 are refused, and so is 2^32 plus an open descriptor, which would otherwise be
// cut down to that descriptor.
TEST_F(SerialTest, OnlyAReadableOpenDescriptorOfThisProcessIsTaken) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int closedFd = open("/dev/null", O_RDONLY);
  close(closedFd);
  const PortHandle kWide = static_cast<PortHandle>(1) << 32;
  // A pipe's writing end is open, but nothing could ever be read from it.
  const PortHandle refused[] = {0,          -1, static_cast<PortHandle>(1) << 31, kWide + 1,
                                kWide + pipeFds[0], closedFd, pipeFds[1]};
  for (PortHandle handle : refused) {
    EXPECT_EQ(PortAttach(&port_, handle), PORT_IOERR) << handle;
    EXPECT_FALSE(PortIsOpen(&port_));
  }
  EXPECT_EQ(PortAttach(&port_, pipeFds[0]), PORT_OK);
  EXPECT_EQ(PortClose(&port_), PORT_OK);
  // Attaching does not take ownership, so closing the port leaves the caller's descriptor open.
  EXPECT_NE(fcntl(pipeFds[0], F_GETFD), -1) << "the caller's descriptor stays open";
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace bravik
