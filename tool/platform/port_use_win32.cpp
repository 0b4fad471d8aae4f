// SPDX-License-Identifier: MIT
// A port in use on Windows: a COM port is opened by one handle at a time, and another open
// is refused with access denied.
#include <windows.h>

#include <cstdio>

#include "port_use.h"
#include "serial_path.h"
#include "settings.h"

namespace dravinoscope {

bool SerialPortInUse(int portNumber) {
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", portNumber);
  char configured[MAX_PATH];
  bravik::SettingsReadString("Ports", key, "", configured, sizeof configured);
  char path[MAX_PATH];
  bravik::SerialDevicePath(portNumber, configured, path, sizeof path);
  const HANDLE device = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(device);
  return false;
}

}  // namespace dravinoscope
