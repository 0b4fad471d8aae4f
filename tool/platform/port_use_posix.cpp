// SPDX-License-Identifier: MIT
// A port in use on POSIX: the library holds the device of an open session exclusively
// (TIOCEXCL, which refuses another open with EBUSY, except to root) and locked (flock, which
// binds root too).
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "port_use.h"
#include "serial_path.h"
#include "settings.h"

namespace dravinoscope {
namespace {

constexpr int kDevicePathSize = 260;

}  // namespace

bool SerialPortInUse(int portNumber) {
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", portNumber);
  char configured[kDevicePathSize];
  bravik::SettingsReadString("Ports", key, "", configured, sizeof configured);
  char path[kDevicePathSize];
  bravik::SerialDevicePath(portNumber, configured, path, sizeof path);
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // and with it the lock, when it was taken
  return locked;
}

}  // namespace dravinoscope
