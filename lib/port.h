// SPDX-License-Identifier: MIT
// An open port: the operations of its transport and its own state. Serial ports (POSIX and
// Win32), TCP and the in-memory test port each fill one; nothing above the port knows which
// transport runs. A closed port answers every operation with the port error of that
// operation and touches no descriptor.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace bravik {

struct Waker;

// A serial device (Win32 HANDLE or POSIX file descriptor) or a socket; 0 is none.
using PortHandle = intptr_t;

constexpr int PORT_OK = 0;
constexpr int PORT_TIMEOUT = -81;   // no byte within the wait
constexpr int PORT_TCPERR = -82;    // any TCP failure but a reception time-out
constexpr int PORT_IOERR = -80;     // device cannot be opened, set up or read; a closed port
constexpr int PORT_BADCONFIG = -8;  // bad port number, line flags or line settings
constexpr int PORT_WRITEERR = -83;  // write failed or incomplete
constexpr int PORT_CLOSEERR = -2;   // close or purge failed
constexpr int PORT_INTERRUPTED = -84;  // the port's waker ended the wait

// Line flags: bits 0-1 data bits (0 = 8 .. 3 = 5), bit 2 two stop bits,
// bits 3-4 parity (0 none, 0x08 even, 0x18 odd; 0x10 invalid).
constexpr uint16_t kLineFlags8N1 = 0;

constexpr int kTcpAddressSettingSize = 25;  // the IP setting is cut to 24 characters
constexpr int kDevicePathSize = 260;

// What an open needs from the settings; read once by the session.
struct PortSettings {
  uint32_t bitRate;
  uint16_t lineFlags;
  char tcpAddress[kTcpAddressSettingSize];  // [COM_ETH] IP, for port number 0
  char devicePath[kDevicePathSize];         // [Ports] COM<n>; empty: the port's default device
};

enum class TcpState { Idle = 0, Connecting = 7, Connected = 8, Failed = -13 };

constexpr int kTcpAddressTextSize = 24;  // "255.255.255.255:65535" and its terminator

// The TCP transport's connection: its socket and the attempt that makes it.
struct TcpConnection {
  bool hasSocket;
  SocketHandle socket;
  TcpState state;
  uint32_t deadline;  // tick at which the connection attempt gives up
  bool attemptEnded;  // the attempt has ended in an error, and only its deadline is due
  char address[kTcpAddressTextSize];  // normalised, for the diagnostics
};

struct Port;

struct PortOperations {
  int (*close)(Port* port);
  int (*clear)(Port* port);  // discards whatever waits in both directions
  int (*write)(Port* port, const uint8_t* bytes, int length);
  // One byte within waitMs: a wait of 0 looks once; PORT_TIMEOUT never comes before waitMs.
  int (*readByte)(Port* port, uint32_t waitMs, uint8_t* byte);
};

constexpr int kReadAheadSize = 512;

// A port that is all zeros is closed, with no waker: `Port port = {};`.
struct Port {
  const PortOperations* operations;  // null once closed
  PortHandle handle;
  void* context;  // state of a transport that keeps it outside the port (the test port)
  // Ends the port's waits when signalled (a close from another thread); owned by the
  // session, kept across opens; null: nothing ends them early.
  Waker* waker;
  TcpConnection tcp;
  // Bytes already read from the device but not yet handed out; one response usually
  // arrives in a single read. A caller's own device is never read ahead: what follows the
  // frames a session needs stays the caller's.
  uint8_t readAhead[kReadAheadSize];
  int readStart;
  int readEnd;
};

// Opens port `portNumber`: TCP to settings.tcpAddress for 0, else the serial port. The port
// is closed on entry and stays closed on failure: PORT_BADCONFIG for a negative number, bad
// line flags or settings; the transport's error otherwise.
int PortOpen(Port* port, int portNumber, const PortSettings& settings);

// Opens the PIN pad a text names: a device path (beginning with '/' or '\\') with the
// settings' bit rate, or a TCP address "host:port" (any other text holding ':'). Results
// as PortOpen's.
int PortOpenTarget(Port* port, const char* target, const PortSettings& settings);

// True when `text` (NUL-terminated) names a device or an address for PortOpenTarget rather
// than being a port number's text.
bool IsPortTarget(const char* text);

// Takes the caller's own serial device: PORT_IOERR, leaving the port closed, when the
// handle is not an open serial device of this process.
int PortAttach(Port* port, PortHandle handle);

// Closes the transport and leaves the port closed, whatever the result. A caller's own
// device is left open: only the port lets it go.
int PortClose(Port* port);
int PortClear(Port* port);
int PortWrite(Port* port, const uint8_t* bytes, int length);
int PortReadByte(Port* port, uint32_t waitMs, uint8_t* byte);

bool PortIsOpen(const Port* port);

// For transports: makes `port` an open port of theirs with nothing read ahead.
void PortInstall(Port* port, const PortOperations* operations, PortHandle handle,
                 void* context = nullptr);

}  // namespace bravik
