// SPDX-License-Identifier: MIT
// Serial device of the platform behind the port layer. Results are port results (port.h).
#pragma once

#include <cstdint>

#include "port.h"

namespace bravik {

struct LineSettings {
  int dataBits;  // 5..8
  int stopBits;  // 1 or 2
  char parity;   // 'n', 'e' or 'o'
};

// POSIX: the device of serial port `portNumber`: [Ports] COM<n> in the settings, else
// 1-16 /dev/ttyS0-15, 17-32 /dev/ttyUSB0-15, 33-48 /dev/ttyACM0-15, above 48 /dev/ttyS<n-1>.
void SerialDevicePath(int portNumber, char* path, int size);

// Opens and configures serial port `portNumber` (1 and above) in raw mode.
int SerialOpen(int portNumber, uint32_t bitRate, const LineSettings& line, PortHandle* handle);
int SerialClose(PortHandle handle);
// Discards whatever waits in both directions.
int SerialClear(PortHandle handle);
// Writes the whole block within 5000 ms, else PORT_WRITEERR.
int SerialWrite(PortHandle handle, const uint8_t* bytes, int length);
// One byte within waitMs: a wait of 0 looks once; PORT_TIMEOUT never comes before waitMs.
int SerialReadByte(PortHandle handle, uint32_t waitMs, uint8_t* byte);

}  // namespace bravik
