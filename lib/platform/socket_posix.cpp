// SPDX-License-Identifier: MIT
// BSD sockets for the TCP transport. Waits use poll(), which has no limit on descriptor
// numbers; sends use MSG_NOSIGNAL so that a peer that has gone fails the send instead of
// killing the host process with SIGPIPE.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "socket.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // platforms without it get SO_NOSIGPIPE on the socket instead
#endif

namespace bravik {
namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

int PollTimeout(uint32_t waitMs) {
  return waitMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(waitMs);
}

}  // namespace

bool SocketStartup() { return true; }

int SocketLastError() { return errno; }

SocketHandle SocketCreate() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
#ifdef SO_NOSIGPIPE
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return fd;
}

bool SocketSetNonBlocking(SocketHandle socket) {
  int on = 1;
  return ioctl(ToFd(socket), FIONBIO, &on) == 0;
}

int SocketConnect(SocketHandle socket, const uint8_t address[4], uint16_t port) {
  sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  std::memcpy(&peer.sin_addr, address, 4);
  peer.sin_port = htons(port);
  if (::connect(ToFd(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  // An interrupted connect goes on in the background, as one in progress does.
  return (errno == EINPROGRESS || errno == EINTR) ? kSocketWouldBlock : kSocketFailed;
}

int SocketWaitConnect(SocketHandle socket, uint32_t waitMs) {
  pollfd entry = {ToFd(socket), POLLOUT, 0};
  int ready = poll(&entry, 1, PollTimeout(waitMs));
  if (ready < 0) return errno == EINTR ? 0 : kSocketFailed;
  return ready > 0 ? 1 : 0;
}

bool SocketPendingError(SocketHandle socket, int* error) {
  socklen_t size = sizeof *error;
  return getsockopt(ToFd(socket), SOL_SOCKET, SO_ERROR, error, &size) == 0;
}

void SocketWaitReadable(SocketHandle socket, uint32_t waitMs) {
  pollfd entry = {ToFd(socket), POLLIN, 0};
  if (poll(&entry, 1, PollTimeout(waitMs)) < 0 && errno != EINTR) SocketPause(waitMs);
}

int SocketReceive(SocketHandle socket, uint8_t* buffer, int size) {
  for (;;) {
    ssize_t n = recv(ToFd(socket), buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketWouldBlock : kSocketFailed;
  }
}

int SocketSend(SocketHandle socket, const uint8_t* bytes, int length) {
  for (;;) {
    ssize_t n = send(ToFd(socket), bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return kSocketFailed;
  }
}

void SocketClose(SocketHandle socket) { close(ToFd(socket)); }

void SocketCloseReset(SocketHandle socket) {
  linger reset = {1, 0};
  setsockopt(ToFd(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(ToFd(socket));
}

void SocketPause(uint32_t waitMs) { poll(nullptr, 0, PollTimeout(waitMs)); }

}  // namespace bravik
