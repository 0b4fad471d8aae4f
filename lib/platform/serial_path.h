// SPDX-License-Identifier: MIT
// The device a serial port number names on this platform. Shared with Dravinoscope, which
// looks at the device of a port that the library could not open.
#pragma once

namespace bravik {

// The device of serial port `portNumber` (1 and above): `configured` ([Ports] COM<n>) when
// it is not empty, else on POSIX 1-16 /dev/ttyS0-15, 17-32 /dev/ttyUSB0-15,
// 33-48 /dev/ttyACM0-15, above 48 /dev/ttyS<n-1>; on Windows \\.\COM<n>.
void SerialDevicePath(int portNumber, const char* configured, char* path, int size);

}  // namespace bravik
