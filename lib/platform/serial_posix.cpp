// SPDX-License-Identifier: MIT
// Serial device on POSIX: termios in raw mode (no echo, no translation, no flow control,
// every byte value passed unchanged), reads that wait in poll() up to their deadline.
// Port n is the device named by [Ports] COM<n> in the settings, else a default name
// (SerialDevicePath).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "clock.h"
#include "serial.h"
#include "settings.h"

namespace bravik {
namespace {

constexpr uint32_t kWriteTimeoutMs = 5000;
constexpr int kDevicePathSize = 260;

// Bytes already read from the device but not yet handed out; one command's response
// usually arrives in a single read.
struct ReadAhead {
  PortHandle handle;
  uint8_t bytes[512];
  int start;
  int end;
};

ReadAhead readAhead;

void DiscardReadAhead() { readAhead.start = readAhead.end = 0; }

bool BitRateToSpeed(uint32_t bitRate, speed_t* speed) {
  static const struct {
    uint32_t rate;
    speed_t speed;
  } kSpeeds[] = {
      {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
      {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& entry : kSpeeds) {
    if (entry.rate == bitRate) {
      *speed = entry.speed;
      return true;
    }
  }
  return false;
}

void ConfigureRaw(termios* tio, speed_t speed, const LineSettings& line) {
  tio->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK | IGNPAR);
  tio->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio->c_cflag |= kSizes[line.dataBits - 5] | CREAD | CLOCAL;
  if (line.stopBits == 2) tio->c_cflag |= CSTOPB;
  if (line.parity != 'n') {
    tio->c_cflag |= PARENB;
    tio->c_iflag |= INPCK;
    if (line.parity == 'o') tio->c_cflag |= PARODD;
  }
  tio->c_cc[VMIN] = 0;  // reads return at once with what is waiting
  tio->c_cc[VTIME] = 0;
  cfsetispeed(tio, speed);
  cfsetospeed(tio, speed);
}

// Sleeps until the deadline: a line that has hung up is not polled again, so it never spins.
void SleepUntil(uint32_t deadline) {
  uint32_t remaining;
  while ((remaining = TickRemaining(TickMs(), deadline)) != 0)
    poll(nullptr, 0, static_cast<int>(remaining));
}

// Waits in poll() for `events` until the deadline; false once the deadline has passed or
// the device reports a hang-up or an error (after sleeping out the wait).
bool WaitFor(int fd, short events, uint32_t deadline) {
  for (;;) {
    uint32_t remaining = TickRemaining(TickMs(), deadline);
    if (remaining == 0) return false;
    pollfd entry = {fd, events, 0};
    int ready = poll(&entry, 1, static_cast<int>(remaining));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && !(entry.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
    if (ready != 0) {
      SleepUntil(deadline);
      return false;
    }
  }
}

}  // namespace

void SerialDevicePath(int portNumber, char* path, int size) {
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", portNumber);
  SettingsReadString("Ports", key, "", path, size);
  if (path[0] != '\0') return;
  // Ports 1-16 are the built-in UARTs; 17-48 the two names USB PIN pads take, USB-serial
  // bridges and CDC-ACM devices, so that a search of ports 1 to 48 reaches them.
  static const struct {
    int first, last;
    const char* prefix;
  } kUsbNames[] = {{17, 32, "/dev/ttyUSB"}, {33, 48, "/dev/ttyACM"}};
  for (const auto& name : kUsbNames) {
    if (portNumber >= name.first && portNumber <= name.last) {
      std::snprintf(path, static_cast<size_t>(size), "%s%d", name.prefix, portNumber - name.first);
      return;
    }
  }
  std::snprintf(path, static_cast<size_t>(size), "/dev/ttyS%d", portNumber - 1);
}

int SerialOpen(int portNumber, uint32_t bitRate, const LineSettings& line, PortHandle* handle) {
  speed_t speed;
  if (!BitRateToSpeed(bitRate, &speed)) return PORT_BADCONFIG;

  char path[kDevicePathSize];
  SerialDevicePath(portNumber, path, sizeof path);

  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PORT_IOERR;
  termios tio;
  if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &tio) != 0) {
    close(fd);
    return PORT_IOERR;
  }
  ConfigureRaw(&tio, speed, line);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ioctl(fd, TIOCNXCL);
    close(fd);
    return PORT_BADCONFIG;
  }
  int modemLines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &modemLines);  // devices without modem lines refuse; nothing to do then
  *handle = fd;
  SerialClear(fd);
  return PORT_OK;
}

int SerialClose(PortHandle handle) {
  if (readAhead.handle == handle) DiscardReadAhead();
  int fd = static_cast<int>(handle);
  ioctl(fd, TIOCNXCL);
  return close(fd) == 0 ? PORT_OK : PORT_CLOSEERR;
}

int SerialClear(PortHandle handle) {
  if (readAhead.handle == handle) DiscardReadAhead();
  return tcflush(static_cast<int>(handle), TCIOFLUSH) == 0 ? PORT_OK : PORT_CLOSEERR;
}

int SerialWrite(PortHandle handle, const uint8_t* bytes, int length) {
  const int fd = static_cast<int>(handle);
  const uint32_t deadline = DeadlineAfter(TickMs(), kWriteTimeoutMs);
  int written = 0;
  while (written < length) {
    ssize_t n = write(fd, bytes + written, static_cast<size_t>(length - written));
    if (n > 0) {
      written += static_cast<int>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return PORT_WRITEERR;
    } else if (!WaitFor(fd, POLLOUT, deadline)) {
      return PORT_WRITEERR;
    }
  }
  return PORT_OK;
}

int SerialReadByte(PortHandle handle, uint32_t waitMs, uint8_t* byte) {
  if (handle <= 0) return PORT_IOERR;
  if (readAhead.handle != handle) {
    readAhead.handle = handle;
    DiscardReadAhead();
  }
  const int fd = static_cast<int>(handle);
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  while (readAhead.start == readAhead.end) {
    ssize_t n = read(fd, readAhead.bytes, sizeof readAhead.bytes);
    if (n > 0) {
      readAhead.start = 0;
      readAhead.end = static_cast<int>(n);
      break;
    }
    if (n < 0 && errno == EBADF) return PORT_IOERR;
    if (n < 0 && errno != EAGAIN && errno != EINTR) {  // the line is gone (EIO)
      SleepUntil(deadline);
      return PORT_TIMEOUT;
    }
    if (!WaitFor(fd, POLLIN, deadline)) return PORT_TIMEOUT;
  }
  *byte = readAhead.bytes[readAhead.start++];
  return PORT_OK;
}

}  // namespace bravik
