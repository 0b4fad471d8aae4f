// SPDX-License-Identifier: MIT
// Serial port numbers as POSIX device names.
#include <cstdio>

#include "serial_path.h"

namespace bravik {

void SerialDevicePath(int portNumber, const char* configured, char* path, int size) {
  if (configured[0] != '\0') {
    std::snprintf(path, static_cast<size_t>(size), "%s", configured);
    return;
  }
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

}  // namespace bravik
