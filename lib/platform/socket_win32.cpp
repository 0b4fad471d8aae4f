// SPDX-License-Identifier: MIT
// Winsock 2 for the TCP transport. A failed non-blocking connect shows in select()'s
// exception set, not its write set, so the connection wait watches both. select() cannot
// wait for an event as well, so a wait that a waker may end looks at it between slices.
#include <winsock2.h>  // also brings windows.h, which must come after it
#include <ws2tcpip.h>

#include <cstring>

#include "clock.h"
#include "socket.h"
#include "sync.h"

namespace bravik {
namespace {

SOCKET ToSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

timeval ToTimeval(uint32_t waitMs) {
  timeval wait;
  wait.tv_sec = static_cast<long>(waitMs / 1000);
  wait.tv_usec = static_cast<long>(waitMs % 1000) * 1000;
  return wait;
}

constexpr uint32_t kWakerSliceMs = 50;  // how late a waker is noticed in a select() wait

bool CanBeWoken(const Waker* waker) {
  return waker && waker->ready.load(std::memory_order_acquire);
}

int SelectOnce(SocketHandle socket, bool forConnect, uint32_t waitMs) {
  fd_set watched, failed;
  FD_ZERO(&watched);
  FD_ZERO(&failed);
  FD_SET(ToSocket(socket), &watched);
  FD_SET(ToSocket(socket), &failed);
  timeval wait = ToTimeval(waitMs);
  return forConnect ? select(0, nullptr, &watched, &failed, &wait)
                    : select(0, &watched, nullptr, nullptr, &wait);
}

// select() on the socket, for writing (and failure) or for reading, until the wait ends,
// the socket is ready or the waker is signalled: as select() returns, or kSocketWoken.
int SelectWithWaker(SocketHandle socket, bool forConnect, uint32_t waitMs, const Waker* waker) {
  if (!CanBeWoken(waker)) return SelectOnce(socket, forConnect, waitMs);
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  for (;;) {
    if (WakerIsSignalled(waker)) return kSocketWoken;
    const uint32_t remaining = TickRemaining(TickMs(), deadline);
    const uint32_t slice = remaining > kWakerSliceMs ? kWakerSliceMs : remaining;
    int ready = SelectOnce(socket, forConnect, slice);
    if (ready != 0 || slice == remaining) return ready;
  }
}

}  // namespace

bool SocketStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool SocketResolve(const char* host, uint8_t address[4]) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  const sockaddr_in* peer = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(address, &peer->sin_addr, 4);
  freeaddrinfo(found);
  return true;
}

int SocketLastError() { return WSAGetLastError(); }

SocketHandle SocketCreate() {
  SOCKET created = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (created == INVALID_SOCKET) return kNoSocket;
  // A child process that inherited the socket would keep the connection up after close.
  SetHandleInformation(reinterpret_cast<HANDLE>(created), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(created);
}

bool SocketSetNonBlocking(SocketHandle socket) {
  u_long on = 1;
  return ioctlsocket(ToSocket(socket), FIONBIO, &on) == 0;
}

int SocketConnect(SocketHandle socket, const uint8_t address[4], uint16_t port) {
  sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  std::memcpy(&peer.sin_addr, address, 4);
  peer.sin_port = htons(port);
  if (::connect(ToSocket(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    return 0;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

int SocketWaitConnect(SocketHandle socket, uint32_t waitMs, const Waker* waker) {
  int ready = SelectWithWaker(socket, true, waitMs, waker);
  if (ready == kSocketWoken) return ready;
  if (ready == SOCKET_ERROR) return kSocketFailed;
  return ready > 0 ? 1 : 0;
}

bool SocketPendingError(SocketHandle socket, int* error) {
  int size = sizeof *error;
  return getsockopt(ToSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error),
                    &size) == 0;
}

int SocketWaitReadable(SocketHandle socket, uint32_t waitMs, const Waker* waker) {
  int ready = SelectWithWaker(socket, false, waitMs, waker);
  if (ready == kSocketWoken) return ready;
  if (ready == SOCKET_ERROR) return SocketPause(waitMs, waker);
  return 0;
}

int SocketReceive(SocketHandle socket, uint8_t* buffer, int size) {
  int n = recv(ToSocket(socket), reinterpret_cast<char*>(buffer), size, 0);
  if (n != SOCKET_ERROR) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

int SocketSend(SocketHandle socket, const uint8_t* bytes, int length) {
  int n = send(ToSocket(socket), reinterpret_cast<const char*>(bytes), length, 0);
  return n == SOCKET_ERROR ? kSocketFailed : n;
}

void SocketClose(SocketHandle socket) { closesocket(ToSocket(socket)); }

void SocketCloseReset(SocketHandle socket) {
  linger reset;
  reset.l_onoff = 1;
  reset.l_linger = 0;
  setsockopt(ToSocket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
             sizeof reset);
  closesocket(ToSocket(socket));
}

int SocketPause(uint32_t waitMs, const Waker* waker) {
  if (!CanBeWoken(waker)) {
    Sleep(waitMs);
    return 0;
  }
  HANDLE event = reinterpret_cast<HANDLE>(waker->watched);
  return WaitForSingleObject(event, waitMs) == WAIT_OBJECT_0 ? kSocketWoken : 0;
}

}  // namespace bravik
