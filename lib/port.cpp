// SPDX-License-Identifier: MIT
// Port layer: decodes the line flags and routes each operation to the transport that the
// last open selected (serial for port numbers 1 and above, TCP for port number 0).
#include "port.h"

#include "platform/serial.h"
#include "tcp.h"

namespace bravik {
namespace {

struct Port {
  TransportKind kind;
};

Port port = {TransportKind::Serial};

int FromTcp(int result) {
  if (result == 0) return PORT_OK;
  return result == TCP_WOULDBLOCK ? PORT_TIMEOUT : PORT_TCPERR;
}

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

}  // namespace

TransportKind CurrentTransport() { return port.kind; }

int PortOpen(int portNumber, uint32_t bitRate, uint16_t lineFlags, PortHandle* handle) {
  *handle = 0;
  if (portNumber == 0) {
    port.kind = TransportKind::Tcp;
    return FromTcp(TcpOpen(handle));
  }
  port.kind = TransportKind::Serial;
  if (portNumber < 1) return PORT_BADCONFIG;
  LineSettings line;
  if (!DecodeLineFlags(lineFlags, &line)) return PORT_BADCONFIG;
  return SerialOpen(portNumber, bitRate, line, handle);
}

int PortClose(PortHandle handle) {
  int result = port.kind == TransportKind::Tcp ? FromTcp(TcpClose()) : SerialClose(handle);
  if (result == PORT_OK) port.kind = TransportKind::Serial;
  return result;
}

void PortSelectSerial() { port.kind = TransportKind::Serial; }

int PortClear(PortHandle handle) {
  if (port.kind == TransportKind::Tcp) return FromTcp(TcpClear());
  return SerialClear(handle);
}

int PortWrite(PortHandle handle, const uint8_t* bytes, int length) {
  if (port.kind == TransportKind::Tcp) return FromTcp(TcpWrite(bytes, length));
  return SerialWrite(handle, bytes, length);
}

int PortReadByte(PortHandle handle, uint32_t waitMs, uint8_t* byte) {
  if (port.kind == TransportKind::Tcp) {
    int count = 0;
    return FromTcp(TcpRead(waitMs, byte, 1, &count));
  }
  return SerialReadByte(handle, waitMs, byte);
}

}  // namespace bravik
