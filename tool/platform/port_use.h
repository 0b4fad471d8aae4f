// SPDX-License-Identifier: MIT
// Why the library could not open a serial port: the library answers PP_ERR_PORTOPEN (30)
// both for a port without a device and for one that another program or session has open;
// the platform tells the two apart.
#pragma once

namespace dravinoscope {

// True when the device of serial port `portNumber` (1 and above, as the settings' [Ports]
// map it, else the platform's default) exists and is held by another program or session;
// false when it is absent or could be taken. Takes nothing: a device it opens to look is
// closed again at once.
bool SerialPortInUse(int portNumber);

}  // namespace dravinoscope
