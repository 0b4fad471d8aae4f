// SPDX-License-Identifier: MIT
// Port layer: decodes the line flags, opens the transport a port number names (TCP for 0,
// serial from 1), and hands each operation to the open port's transport.
#include "port.h"

#include <cstring>

#include "platform/serial.h"
#include "tcp.h"

namespace bravik {
namespace {

// Maps the flag bits onto data bits, stop bits and parity in the layout port.h gives, and returns
// false only for parity bits 0x10, with line then partly filled. For example, flags 0x0D give 7
// data bits (0x01), two stop bits (0x04) and even parity (0x08).
bool DecodeLineFlags(uint16_t flags, LineSettings* line) {
  static const int kDataBits[4] = {8, 7, 6, 5};
  line->dataBits = kDataBits[flags & 0x03];
  line->stopBits = (flags & 0x04) ? 2 : 1;
  switch (flags & 0x18) {
    case 0x00:
      line->parity = 'n';
      return true;
    case 0x08:
      line->parity = 'e';
      return true;
    case 0x18:
      line->parity = 'o';
      return true;
    default:
      return false;
  }
}

// Equal indices mean nothing is read ahead, so bytes left from an earlier transport are never
// handed out.
void DiscardReadAhead(Port* port) { port->readStart = port->readEnd = 0; }

constexpr size_t kLongestTarget = kDevicePathSize;

// Characters before the NUL, at most kLongestTarget: a caller's text is read no further.
size_t TargetLength(const char* text) {
  size_t length = 0;
  while (length < kLongestTarget && text[length] != '\0') ++length;
  return length;
}

// Null operations are what PortIsOpen and every Port call test; the waker and the tcp fields are
// left as they are.
void MarkClosed(Port* port) { PortInstall(port, nullptr, 0); }

}  // namespace

void PortInstall(Port* port, const PortOperations* operations, PortHandle handle, void* context) {
  port->operations = operations;
  port->handle = handle;
  port->context = context;
  DiscardReadAhead(port);
}

bool PortIsOpen(const Port* port) { return port->operations != nullptr; }

int PortOpen(Port* port, int portNumber, const PortSettings& settings) {
  // The port is marked closed first, so every failure below leaves it closed, as port.h promises.
  MarkClosed(port);
  if (portNumber == 0) return TcpOpen(port, settings.tcpAddress, false);
  // Negative numbers are refused here, because 0 already went to TCP.
  if (portNumber < 1) return PORT_BADCONFIG;
  LineSettings line;
  if (!DecodeLineFlags(settings.lineFlags, &line)) return PORT_BADCONFIG;
  return SerialOpen(port, portNumber, settings.devicePath, settings.bitRate, line);
}

bool IsPortTarget(const char* text) {
  if (text[0] == '/' || text[0] == '\\') return true;
  const size_t length = TargetLength(text);
  return std::memchr(text, ':', length) != nullptr;
}

int PortOpenTarget(Port* port, const char* target, const PortSettings& settings) {
  MarkClosed(port);
  // A text that reaches kLongestTarget characters without its NUL would leave no room for a
  // terminator in a device path, so it is refused.
  if (TargetLength(target) == kLongestTarget) return PORT_BADCONFIG;
  if (target[0] != '/' && target[0] != '\\') return TcpOpen(port, target, true);
  LineSettings line;
  if (!DecodeLineFlags(settings.lineFlags, &line)) return PORT_BADCONFIG;
  // A device path opens as port number 1, with the target in place of the settings' device path.
  return SerialOpen(port, 1, target, settings.bitRate, line);
}

int PortAttach(Port* port, PortHandle handle) {
  MarkClosed(port);
  return SerialAttach(port, handle);
}

int PortClose(Port* port) {
  if (!port->operations) return PORT_CLOSEERR;
  int result = port->operations->close(port);
  // The port is marked closed even when the transport's close fails.
  MarkClosed(port);
  return result;
}

int PortClear(Port* port) {
  if (!port->operations) return PORT_CLOSEERR;
  // Read-ahead bytes are dropped as well, since a purge must also discard what was already read
  // from the device.
  DiscardReadAhead(port);
  return port->operations->clear(port);
}

int PortWrite(Port* port, const uint8_t* bytes, int length) {
  if (!port->operations) return PORT_WRITEERR;
  return port->operations->write(port, bytes, length);
}

int PortReadByte(Port* port, uint32_t waitMs, uint8_t* byte) {
  if (!port->operations) return PORT_IOERR;
  return port->operations->readByte(port, waitMs, byte);
}

}  // namespace bravik
