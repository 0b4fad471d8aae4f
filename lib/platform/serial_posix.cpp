// SPDX-License-Identifier: MIT
// Serial device on POSIX: termios in raw mode (no echo, no translation, no flow control,
// every byte value passed unchanged), reads that wait in poll() up to their deadline.
// A device that fails (unplugged, hung up, at end of file) is a port error at once.
// A device of the library's own is read ahead and locked against other opens (flock, which
// binds root too, unlike TIOCEXCL); a caller's device is read byte by byte.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "clock.h"
#include "serial.h"
#include "sync.h"

namespace bravik {
namespace {

constexpr uint32_t kWriteTimeoutMs = 5000;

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

int Descriptor(const Port* port) { return static_cast<int>(port->handle); }

enum class Wait { Ready, TimedOut, Failed, Woken };

// Waits in poll() for `events` until the deadline, or until the port's waker is signalled;
// it looks at least once, so that a wait of 0 still sees a device that is gone. A hang-up
// or an error without the awaited event is a failure: waiting longer cannot help.
Wait WaitFor(const Port* port, short events, uint32_t deadline) {
  pollfd entries[2] = {{Descriptor(port), events, 0}, {-1, POLLIN, 0}};
  if (port->waker && port->waker->ready.load(std::memory_order_acquire))
    entries[1].fd = static_cast<int>(port->waker->watched);
  for (;;) {
    uint32_t remaining = TickRemaining(TickMs(), deadline);
    int ready = poll(entries, 2, static_cast<int>(remaining));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::Failed;
    if (ready > 0 && entries[1].revents != 0) return Wait::Woken;
    if (ready > 0) return (entries[0].revents & events) ? Wait::Ready : Wait::Failed;
    if (remaining == 0) return Wait::TimedOut;
  }
}

int WaitResult(Wait wait) {
  if (wait == Wait::TimedOut) return PORT_TIMEOUT;
  return wait == Wait::Woken ? PORT_INTERRUPTED : PORT_IOERR;
}

int Clear(Port* port) {
  return tcflush(Descriptor(port), TCIOFLUSH) == 0 ? PORT_OK : PORT_CLOSEERR;
}

int Write(Port* port, const uint8_t* bytes, int length) {
  const int fd = Descriptor(port);
  const uint32_t deadline = DeadlineAfter(TickMs(), kWriteTimeoutMs);
  int written = 0;
  while (written < length) {
    ssize_t n = write(fd, bytes + written, static_cast<size_t>(length - written));
    if (n > 0) {
      written += static_cast<int>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return PORT_WRITEERR;
    } else {
      Wait wait = WaitFor(port, POLLOUT, deadline);
      if (wait == Wait::Woken) return PORT_INTERRUPTED;
      if (wait != Wait::Ready) return PORT_WRITEERR;
    }
  }
  return PORT_OK;
}

// The library's own device, opened non-blocking: one read takes whatever has arrived (a
// whole response, usually), and the bytes are handed out from the read-ahead.
int ReadByteAhead(Port* port, uint32_t waitMs, uint8_t* byte) {
  const int fd = Descriptor(port);
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  bool reportedReadable = false;
  while (port->readStart == port->readEnd) {
    ssize_t n = read(fd, port->readAhead, sizeof port->readAhead);
    if (n > 0) {
      port->readStart = 0;
      port->readEnd = static_cast<int>(n);
      break;
    }
    // Nothing read although poll() reported input: end of file, the device is gone.
    if (n == 0 && reportedReadable) return PORT_IOERR;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return PORT_IOERR;
    Wait wait = WaitFor(port, POLLIN, deadline);
    if (wait != Wait::Ready) return WaitResult(wait);
    reportedReadable = true;
  }
  *byte = port->readAhead[port->readStart++];
  return PORT_OK;
}

// The caller's device may be blocking (a tty left with VMIN=1 waits in read() for a byte
// that may never come), and what follows the frame the session needs belongs to the
// caller: wait in poll() first, then take exactly one byte.
int ReadOneByte(Port* port, uint32_t waitMs, uint8_t* byte) {
  const int fd = Descriptor(port);
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  for (;;) {
    Wait wait = WaitFor(port, POLLIN, deadline);
    if (wait != Wait::Ready) return WaitResult(wait);
    ssize_t n = read(fd, byte, 1);
    if (n == 1) return PORT_OK;
    // Nothing read although poll() reported input: end of file, the device is gone.
    if (n == 0) return PORT_IOERR;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return PORT_IOERR;
  }
}

int CloseOwnDevice(Port* port) {
  const int fd = Descriptor(port);
  ioctl(fd, TIOCNXCL);
  return close(fd) == 0 ? PORT_OK : PORT_CLOSEERR;
}

// The caller's device stays open: the caller opened it and closes it.
int ReleaseCallersDevice(Port*) { return PORT_OK; }

const PortOperations kOwnDevice = {CloseOwnDevice, Clear, Write, ReadByteAhead};
const PortOperations kCallersDevice = {ReleaseCallersDevice, Clear, Write, ReadOneByte};

}  // namespace

int SerialOpen(Port* port, int portNumber, const char* configured, uint32_t bitRate,
               const LineSettings& line) {
  speed_t speed;
  if (!BitRateToSpeed(bitRate, &speed)) return PORT_BADCONFIG;

  char path[kDevicePathSize];
  SerialDevicePath(portNumber, configured, path, sizeof path);

  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PORT_IOERR;
  // Another session, of this process or another, has the device: its settings and its
  // bytes are left alone.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return PORT_IOERR;
  }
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
  PortInstall(port, &kOwnDevice, fd);
  Clear(port);
  return PORT_OK;
}

int SerialAttach(Port* port, PortHandle handle) {
  // A descriptor is an int: a wider value must not be cut down to some other descriptor.
  if (handle <= 0 || handle > INT_MAX) return PORT_IOERR;
  // A descriptor that cannot be read (a pipe's writing end) would only ever time out.
  const int flags = fcntl(static_cast<int>(handle), F_GETFL);
  if (flags == -1 || (flags & O_ACCMODE) == O_WRONLY) return PORT_IOERR;
  PortInstall(port, &kCallersDevice, handle);
  return PORT_OK;
}

}  // namespace bravik
