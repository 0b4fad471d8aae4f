// SPDX-License-Identifier: MIT
// The five port operations, routed to the serial port or, for port number 0, to TCP.
#pragma once

#include <cstdint>

namespace bravik {

// A serial device (Win32 HANDLE or POSIX file descriptor), or kTcpPortHandle; 0 is none.
using PortHandle = intptr_t;
constexpr PortHandle kTcpPortHandle = 1;

constexpr int PORT_OK = 0;
constexpr int PORT_TIMEOUT = -81;   // no byte within the wait
constexpr int PORT_TCPERR = -82;    // any TCP failure but a reception time-out
constexpr int PORT_IOERR = -80;     // device cannot be opened or set up; read on a bad handle
constexpr int PORT_BADCONFIG = -8;  // bad port number, line flags or line settings
constexpr int PORT_WRITEERR = -83;  // write failed or incomplete
constexpr int PORT_CLOSEERR = -2;   // close or purge failed

// Line flags: bits 0-1 data bits (0 = 8 .. 3 = 5), bit 2 two stop bits,
// bits 3-4 parity (0 none, 0x08 even, 0x18 odd; 0x10 invalid).
constexpr uint16_t kLineFlags8N1 = 0;

enum class TransportKind { Serial = 0, Tcp = 1 };

int PortOpen(int portNumber, uint32_t bitRate, uint16_t lineFlags, PortHandle* handle);
int PortClose(PortHandle handle);
int PortClear(PortHandle handle);
int PortWrite(PortHandle handle, const uint8_t* bytes, int length);
int PortReadByte(PortHandle handle, uint32_t waitMs, uint8_t* byte);

// A caller's own serial handle (PP_OpenHandle) always goes through the serial routines.
void PortSelectSerial();

// The transport the other operations follow: set by every PortOpen, back to Serial
// after a successful PortClose.
TransportKind CurrentTransport();

}  // namespace bravik
