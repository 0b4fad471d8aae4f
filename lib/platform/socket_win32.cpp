// SPDX-License-Identifier: MIT
// Winsock 2 for the TCP transport. A failed non-blocking connect shows in select()'s
// exception set, not its write set, so the connection wait watches both.
#include <winsock2.h>  // also brings windows.h, which must come after it

#include <cstring>

#include "socket.h"

namespace bravik {
namespace {

SOCKET ToSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

timeval ToTimeval(uint32_t waitMs) {
  timeval wait;
  wait.tv_sec = static_cast<long>(waitMs / 1000);
  wait.tv_usec = static_cast<long>(waitMs % 1000) * 1000;
  return wait;
}

}  // namespace

bool SocketStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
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

int SocketWaitConnect(SocketHandle socket, uint32_t waitMs) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(ToSocket(socket), &writable);
  FD_SET(ToSocket(socket), &failed);
  timeval wait = ToTimeval(waitMs);
  int ready = select(0, nullptr, &writable, &failed, &wait);
  if (ready == SOCKET_ERROR) return kSocketFailed;
  return ready > 0 ? 1 : 0;
}

bool SocketPendingError(SocketHandle socket, int* error) {
  int size = sizeof *error;
  return getsockopt(ToSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error),
                    &size) == 0;
}

void SocketWaitReadable(SocketHandle socket, uint32_t waitMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(ToSocket(socket), &readable);
  timeval wait = ToTimeval(waitMs);
  if (select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) SocketPause(waitMs);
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

void SocketPause(uint32_t waitMs) { Sleep(waitMs); }

}  // namespace bravik
