// SPDX-License-Identifier: MIT
// Serial device of the platform behind the port layer. Results are port results (port.h).
#pragma once

#include <cstdint>

#include "port.h"
#include "serial_path.h"

namespace bravik {

struct LineSettings {
  int dataBits;  // 5..8
  int stopBits;  // 1 or 2
  char parity;   // 'n', 'e' or 'o'
};

// Opens and configures the device of serial port `portNumber` in raw mode and installs it
// in `port`: PORT_OK, PORT_BADCONFIG (bit rate or line settings refused), PORT_IOERR.
int SerialOpen(Port* port, int portNumber, const char* configured, uint32_t bitRate,
               const LineSettings& line);

// Installs the caller's own open, configured device in `port`; closing the port leaves the
// device open. PORT_IOERR when the handle is not an open device of this process (on
// Windows, not a character device).
int SerialAttach(Port* port, PortHandle handle);

}  // namespace bravik
