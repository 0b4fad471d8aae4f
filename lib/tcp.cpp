// SPDX-License-Identifier: MIT
// TCP transport over the socket layer of the platform: the address setting, the connection
// with its 5-second deadline, and reads, writes, clear and close for the port layer.
// Every wait blocks in the OS until its deadline; nothing here spins.
#include "tcp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/socket.h"

namespace bravik {
namespace {

constexpr int kDiagMessageSize = 64;

#ifdef BRAVIK_TCP_DIAG_STDERR
void PrintDiag(const char* message) { std::fprintf(stderr, "%s\n", message); }
constexpr TcpDiagHook kDefaultDiagHook = PrintDiag;
#else
constexpr TcpDiagHook kDefaultDiagHook = nullptr;
#endif

struct Tcp {
  bool started;         // the socket library has been started; it is never stopped
  SocketHandle socket;  // the connection, or kNoSocket
  TcpState state;
  uint32_t deadline;  // tick at which the connection attempt gives up
  bool attemptEnded;  // the attempt has ended in an error, and only its deadline is due
  char address[kTcpAddressTextSize];  // normalised, for the diagnostics
  TcpDiagHook diagHook;
};

Tcp tcp = {false, kNoSocket, TcpState::Idle, 0, false, "", kDefaultDiagHook};

#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
void TcpDiag(const char* format, ...) {
  if (!tcp.diagHook) return;
  char message[kDiagMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  tcp.diagHook(message);
}

// Takes one number of "a.b.c.d:port" as a plain decimal conversion (atoi) reads it, since
// settings written for the field connect with such text ("10.0.0.5:4000 ; site B", a CR
// left before the line end): blanks (spaces, tabs) before it are skipped, as atoi skips
// them; its leading digits are the number; the rest is passed over up to and past the
// next `end` (for NUL, nothing more is read). False, with *text and *value untouched, when
// no digit starts it (a sign included), the value exceeds max, or no `end` follows: atoi
// would give 0, a negative number, or one cut down to a byte or 16 bits, and so reach some
// other host or port.
bool TakeNumber(const char** text, char end, unsigned max, unsigned* value) {
  const char* p = *text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  unsigned number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<unsigned>(*p - '0');
    if (number > max) return false;
  }
  if (end != '\0') {
    p = std::strchr(p, end);
    if (!p) return false;
    ++p;
  }
  *value = number;
  *text = p;
  return true;
}

TcpState FailConnection(bool timedOut, int error) {
  if (timedOut)
    TcpDiag("Connection time-out!");
  else
    TcpDiag("Connection error: %d", error);
  tcp.state = TcpState::Failed;
  return tcp.state;
}

int ToPortResult(int result) {
  if (result == 0) return PORT_OK;
  return result == TCP_WOULDBLOCK ? PORT_TIMEOUT : PORT_TCPERR;
}

int ClosePort(Port*) { return ToPortResult(TcpClose()); }
int ClearPort(Port*) { return ToPortResult(TcpClear()); }
int WritePort(Port*, const uint8_t* bytes, int length) {
  return ToPortResult(TcpWrite(bytes, length));
}

// Takes what has arrived, up to the read-ahead's size, and hands it out a byte at a time.
int ReadPortByte(Port* port, uint32_t waitMs, uint8_t* byte) {
  if (port->readStart == port->readEnd) {
    int count = 0;
    int result = TcpRead(waitMs, port->readAhead, kReadAheadSize, &count);
    if (result != 0) return ToPortResult(result);
    port->readStart = 0;
    port->readEnd = count;
  }
  *byte = port->readAhead[port->readStart++];
  return PORT_OK;
}

const PortOperations kTcpPort = {ClosePort, ClearPort, WritePort, ReadPortByte};

}  // namespace

// The values bound the normalised text to "255.255.255.255:65535".
bool TcpParseAddress(const char* text, uint8_t address[4], uint16_t* port) {
  static const char kPieceEnds[4] = {'.', '.', '.', ':'};
  unsigned value;
  for (int i = 0; i < 4; ++i) {
    if (!TakeNumber(&text, kPieceEnds[i], 255, &value)) return false;
    address[i] = static_cast<uint8_t>(value);
  }
  if (!TakeNumber(&text, '\0', 65535, &value) || value == 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

void TcpSetDiagHook(TcpDiagHook hook) { tcp.diagHook = hook; }

TcpState TcpCurrentState() { return tcp.state; }

int TcpStartConnection(const char* addressText, int timeoutSeconds) {
  TcpClose();
  uint8_t address[4];
  uint16_t port;
  if (!TcpParseAddress(addressText, address, &port) || timeoutSeconds < 1) return TCP_BADADDRESS;
  std::snprintf(tcp.address, sizeof tcp.address, "%d.%d.%d.%d:%d", address[0], address[1],
                address[2], address[3], port);
  TcpDiag("Connecting to [%s]", tcp.address);

  SocketHandle socket = SocketCreate();
  if (socket == kNoSocket) {
    TcpDiag("ERROR! socket() -> %d", SocketLastError());
    return TCP_SOCKERR;
  }
  if (!SocketSetNonBlocking(socket)) {
    int error = SocketLastError();
    SocketClose(socket);
    TcpDiag("ERROR! ioctlsocket() -> %d", error);
    return TCP_SOCKERR;
  }
  if (SocketConnect(socket, address, port) == kSocketFailed) {
    TcpDiag("ERROR! connect() -> %d", SocketLastError());
    SocketClose(socket);
    return TCP_SOCKERR;
  }
  tcp.socket = socket;
  tcp.state = TcpState::Connecting;
  tcp.attemptEnded = false;
  tcp.deadline = DeadlineAfter(TickMs(), static_cast<uint32_t>(timeoutSeconds) * 1000u);
  return 0;
}

TcpState TcpPollConnection() {
  if (tcp.state != TcpState::Connecting) return tcp.state;
  if (!tcp.attemptEnded) {
    int ready = SocketWaitConnect(tcp.socket, TickRemaining(TickMs(), tcp.deadline));
    if (ready == kSocketFailed) return FailConnection(false, SocketLastError());
    if (ready > 0) {
      int error = 0;
      if (!SocketPendingError(tcp.socket, &error)) return FailConnection(false, SocketLastError());
      if (error == 0) {
        TcpDiag("Connected!");
        tcp.state = TcpState::Connected;
        return tcp.state;
      }
      // Refused or reset: this attempt cannot succeed any more, yet it is reported only at
      // its deadline, like one that went unanswered. The socket stays ready, and reading
      // the error has cleared it, so it is not looked at again: the rest of the time is
      // slept out.
      tcp.attemptEnded = true;
    }
  }
  if (tcp.attemptEnded) SocketPause(TickRemaining(TickMs(), tcp.deadline));
  if (!TickReached(TickMs(), tcp.deadline)) return TcpState::Connecting;
  return FailConnection(true, 0);
}

int TcpOpen(Port* port, const char* address) {
  // Whatever the setting holds, the connection of an earlier open goes first (also the
  // socket that a failed attempt left).
  TcpClose();
  if (address[0] == '\0') return PORT_TCPERR;
  // A failed start-up is not reported here: creating the socket fails then.
  if (!tcp.started) tcp.started = SocketStartup();
  if (TcpStartConnection(address, kTcpConnectTimeoutSeconds) != 0) return PORT_TCPERR;
  TcpState state;
  while ((state = TcpPollConnection()) == TcpState::Connecting) {
  }
  if (state != TcpState::Connected) return PORT_TCPERR;
  PortInstall(port, &kTcpPort, tcp.socket);
  return PORT_OK;
}

int TcpRead(uint32_t waitMs, uint8_t* buffer, int size, int* count) {
  if (tcp.socket == kNoSocket) return TCP_LINKERR;
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  for (;;) {
    int n = SocketReceive(tcp.socket, buffer, size);
    if (n > 0) {
      *count = n;
      return 0;
    }
    if (n == 0) {
      TcpDiag("Connection lost!");
      return TCP_LINKERR;
    }
    if (n != kSocketWouldBlock) {
      TcpDiag("ERROR! recv() -> %d", SocketLastError());
      return TCP_LINKERR;
    }
    uint32_t remaining = TickRemaining(TickMs(), deadline);
    if (remaining == 0) {
      TcpDiag("Reception time-out!");
      return TCP_WOULDBLOCK;
    }
    SocketWaitReadable(tcp.socket, remaining);
  }
}

int TcpWrite(const uint8_t* bytes, int length) {
  if (tcp.socket == kNoSocket) return TCP_LINKERR;
  int sent = SocketSend(tcp.socket, bytes, length);
  if (sent != length) {
    TcpDiag("ERROR! send() -> %d", sent < 0 ? SocketLastError() : 0);
    return TCP_LINKERR;
  }
  return 0;
}

int TcpClear() {
  const uint32_t limit = DeadlineAfter(TickMs(), kTcpClearLimitMs);
  uint8_t discarded[64];
  int count;
  while (TcpRead(kTcpClearWaitMs, discarded, sizeof discarded, &count) == 0 &&
         !TickReached(TickMs(), limit)) {
  }
  return 0;
}

int TcpClose() {
  if (tcp.socket != kNoSocket) {
    SocketCloseReset(tcp.socket);
    tcp.socket = kNoSocket;
    TcpDiag("Disconected.");
  }
  tcp.state = TcpState::Idle;
  return 0;
}

}  // namespace bravik
