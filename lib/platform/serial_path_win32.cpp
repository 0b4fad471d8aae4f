// SPDX-License-Identifier: MIT
// Serial port numbers as Windows device names.
#include <cstdio>

#include "serial_path.h"

namespace bravik {

void SerialDevicePath(int portNumber, const char* configured, char* path, int size) {
  if (configured[0] != '\0')
    std::snprintf(path, static_cast<size_t>(size), "%s", configured);
  else
    std::snprintf(path, static_cast<size_t>(size), "\\\\.\\COM%d", portNumber);
}

}  // namespace bravik
