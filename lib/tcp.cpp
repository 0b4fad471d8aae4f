// SPDX-License-Identifier: MIT
// TCP transport over the socket layer of the platform: the address, the connection with
// its 5-second deadline, and reads, writes, clear and close for the port layer. Every wait
// blocks in the OS until its deadline or the port's waker; nothing here spins.
#include "tcp.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/sync.h"

namespace bravik {
namespace {

constexpr int kDiagMessageSize = 64;

#ifdef BRAVIK_TCP_DIAG_STDERR
void PrintDiag(const char* message) { std::fprintf(stderr, "%s\n", message); }
constexpr TcpDiagHook kDefaultDiagHook = PrintDiag;
#else
constexpr TcpDiagHook kDefaultDiagHook = nullptr;
#endif

constexpr int kHostNameSize = 256;

std::atomic<TcpDiagHook> diagHook{kDefaultDiagHook};

// The socket library is started once for the process and never stopped; a failed start is
// not reported here: creating the socket fails then.
std::atomic<bool> socketsStarted{false};

#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
void TcpDiag(const char* format, ...) {
  const TcpDiagHook hook = diagHook.load(std::memory_order_acquire);
  if (!hook) return;
  char message[kDiagMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  hook(message);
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

TcpState FailConnection(TcpConnection* tcp, bool timedOut, int error) {
  if (timedOut)
    TcpDiag("Connection time-out!");
  else
    TcpDiag("Connection error: %d", error);
  tcp->state = TcpState::Failed;
  return tcp->state;
}

int ToPortResult(int result) {
  if (result == 0) return PORT_OK;
  if (result == TCP_INTERRUPTED) return PORT_INTERRUPTED;
  return result == TCP_WOULDBLOCK ? PORT_TIMEOUT : PORT_TCPERR;
}

int ClosePort(Port* port) { return ToPortResult(TcpClose(port)); }
int ClearPort(Port* port) { return ToPortResult(TcpClear(port)); }
int WritePort(Port* port, const uint8_t* bytes, int length) {
  return ToPortResult(TcpWrite(port, bytes, length));
}

// Takes what has arrived, up to the read-ahead's size, and hands it out a byte at a time.
int ReadPortByte(Port* port, uint32_t waitMs, uint8_t* byte) {
  if (port->readStart == port->readEnd) {
    int count = 0;
    int result = TcpRead(port, waitMs, port->readAhead, kReadAheadSize, &count);
    if (result != 0) return ToPortResult(result);
    port->readStart = 0;
    port->readEnd = count;
  }
  *byte = port->readAhead[port->readStart++];
  return PORT_OK;
}

const PortOperations kTcpPort = {ClosePort, ClearPort, WritePort, ReadPortByte};

bool HasLetter(const char* text, const char* end) {
  for (; text < end; ++text)
    if ((*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z')) return true;
  return false;
}

// "a.b.c.d:port" as the [COM_ETH] IP setting reads it, else, when host names are allowed,
// "host:port" with a host that has a letter in it, looked up: false when the text names no
// address.
bool ResolveAddress(const char* text, bool hostNames, uint8_t address[4], uint16_t* port) {
  if (TcpParseAddress(text, address, port)) return true;
  if (!hostNames) return false;
  const char* colon = std::strrchr(text, ':');
  if (!colon || colon - text >= kHostNameSize || !HasLetter(text, colon)) return false;
  char host[kHostNameSize];
  std::memcpy(host, text, static_cast<size_t>(colon - text));
  host[colon - text] = '\0';
  uint8_t unused[4];
  uint16_t portNumber;
  // The port after the colon, read by the same rule as a numeric address's.
  char numeric[kTcpAddressTextSize + 8];
  std::snprintf(numeric, sizeof numeric, "0.0.0.0%s", colon);
  if (!TcpParseAddress(numeric, unused, &portNumber)) return false;
  if (!SocketResolve(host, address)) return false;
  *port = portNumber;
  return true;
}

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

void TcpSetDiagHook(TcpDiagHook hook) { diagHook.store(hook, std::memory_order_release); }

TcpState TcpCurrentState(const Port* port) { return port->tcp.state; }

int TcpStartConnection(Port* port, const char* addressText, int timeoutSeconds, bool hostNames) {
  TcpConnection* tcp = &port->tcp;
  TcpClose(port);
  uint8_t address[4];
  uint16_t peerPort;
  if (timeoutSeconds < 1 || !ResolveAddress(addressText, hostNames, address, &peerPort))
    return TCP_BADADDRESS;
  std::snprintf(tcp->address, sizeof tcp->address, "%d.%d.%d.%d:%d", address[0], address[1],
                address[2], address[3], peerPort);
  TcpDiag("Connecting to [%s]", tcp->address);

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
  if (SocketConnect(socket, address, peerPort) == kSocketFailed) {
    TcpDiag("ERROR! connect() -> %d", SocketLastError());
    SocketClose(socket);
    return TCP_SOCKERR;
  }
  tcp->socket = socket;
  tcp->hasSocket = true;
  tcp->state = TcpState::Connecting;
  tcp->attemptEnded = false;
  tcp->deadline = DeadlineAfter(TickMs(), static_cast<uint32_t>(timeoutSeconds) * 1000u);
  return 0;
}

TcpState TcpPollConnection(Port* port) {
  TcpConnection* tcp = &port->tcp;
  if (tcp->state != TcpState::Connecting) return tcp->state;
  if (!tcp->attemptEnded) {
    int ready =
        SocketWaitConnect(tcp->socket, TickRemaining(TickMs(), tcp->deadline), port->waker);
    if (ready == kSocketWoken) return TcpState::Connecting;
    if (ready == kSocketFailed) return FailConnection(tcp, false, SocketLastError());
    if (ready > 0) {
      int error = 0;
      if (!SocketPendingError(tcp->socket, &error))
        return FailConnection(tcp, false, SocketLastError());
      if (error == 0) {
        TcpDiag("Connected!");
        tcp->state = TcpState::Connected;
        return tcp->state;
      }
      // Refused or reset: this attempt cannot succeed any more, yet it is reported only at
      // its deadline, like one that went unanswered. The socket stays ready, and reading
      // the error has cleared it, so it is not looked at again: the rest of the time is
      // slept out.
      tcp->attemptEnded = true;
    }
  }
  if (tcp->attemptEnded &&
      SocketPause(TickRemaining(TickMs(), tcp->deadline), port->waker) == kSocketWoken)
    return TcpState::Connecting;
  if (!TickReached(TickMs(), tcp->deadline)) return TcpState::Connecting;
  return FailConnection(tcp, true, 0);
}

bool WakerSignalled(const Port* port) { return port->waker && WakerIsSignalled(port->waker); }

int TcpOpen(Port* port, const char* address, bool hostNames) {
  // Whatever the text holds, the connection of an earlier open goes first (also the
  // socket that a failed attempt left).
  TcpClose(port);
  if (address[0] == '\0') return PORT_TCPERR;
  if (!socketsStarted.load(std::memory_order_acquire) && SocketStartup())
    socketsStarted.store(true, std::memory_order_release);
  if (TcpStartConnection(port, address, kTcpConnectTimeoutSeconds, hostNames) != 0)
    return PORT_TCPERR;
  TcpState state;
  while ((state = TcpPollConnection(port)) == TcpState::Connecting) {
    if (WakerSignalled(port)) {
      TcpClose(port);
      return PORT_INTERRUPTED;
    }
  }
  if (state != TcpState::Connected) return PORT_TCPERR;
  const SocketHandle socket = port->tcp.socket;
  PortInstall(port, &kTcpPort, socket);
  return PORT_OK;
}

int TcpRead(Port* port, uint32_t waitMs, uint8_t* buffer, int size, int* count) {
  TcpConnection* tcp = &port->tcp;
  if (!tcp->hasSocket) return TCP_LINKERR;
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  for (;;) {
    int n = SocketReceive(tcp->socket, buffer, size);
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
    if (SocketWaitReadable(tcp->socket, remaining, port->waker) == kSocketWoken)
      return TCP_INTERRUPTED;
  }
}

int TcpWrite(Port* port, const uint8_t* bytes, int length) {
  TcpConnection* tcp = &port->tcp;
  if (!tcp->hasSocket) return TCP_LINKERR;
  int sent = SocketSend(tcp->socket, bytes, length);
  if (sent != length) {
    TcpDiag("ERROR! send() -> %d", sent < 0 ? SocketLastError() : 0);
    return TCP_LINKERR;
  }
  return 0;
}

int TcpClear(Port* port) {
  const uint32_t limit = DeadlineAfter(TickMs(), kTcpClearLimitMs);
  uint8_t discarded[64];
  int count;
  int result;
  while ((result = TcpRead(port, kTcpClearWaitMs, discarded, sizeof discarded, &count)) == 0 &&
         !TickReached(TickMs(), limit)) {
  }
  return result == TCP_INTERRUPTED ? result : 0;
}

int TcpClose(Port* port) {
  TcpConnection* tcp = &port->tcp;
  if (tcp->hasSocket) {
    SocketCloseReset(tcp->socket);
    tcp->hasSocket = false;
    TcpDiag("Disconected.");
  }
  tcp->state = TcpState::Idle;
  return 0;
}

}  // namespace bravik
