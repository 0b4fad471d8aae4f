// SPDX-License-Identifier: MIT
// BSD sockets for the TCP transport. Waits use poll(), which has no limit on descriptor
// numbers; sends use MSG_NOSIGNAL so that a peer that has gone fails the send instead of
// killing the host process with SIGPIPE.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "socket.h"
#include "sync.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // platforms without it get SO_NOSIGPIPE on the socket instead
#endif

namespace bravik {
namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

int PollTimeout(uint32_t waitMs) {
  return waitMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(waitMs);
}

// poll() on the socket for `events` and on the waker: the count of ready entries, 0 after
// the wait, -1 when poll failed, kSocketWoken.
int PollWithWaker(SocketHandle socket, short events, uint32_t waitMs, const Waker* waker) {
  pollfd entries[2] = {{ToFd(socket), events, 0}, {-1, POLLIN, 0}};
  if (waker && waker->ready.load(std::memory_order_acquire))
    entries[1].fd = static_cast<int>(waker->watched);
  int ready = poll(entries, 2, PollTimeout(waitMs));
  if (ready > 0 && entries[1].revents != 0) return kSocketWoken;
  return ready;
}

}  // namespace

bool SocketStartup() { return true; }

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

int SocketWaitConnect(SocketHandle socket, uint32_t waitMs, const Waker* waker) {
  int ready = PollWithWaker(socket, POLLOUT, waitMs, waker);
  if (ready == kSocketWoken) return ready;
  if (ready < 0) return errno == EINTR ? 0 : kSocketFailed;
  return ready > 0 ? 1 : 0;
}

bool SocketPendingError(SocketHandle socket, int* error) {
  socklen_t size = sizeof *error;
  return getsockopt(ToFd(socket), SOL_SOCKET, SO_ERROR, error, &size) == 0;
}

int SocketWaitReadable(SocketHandle socket, uint32_t waitMs, const Waker* waker) {
  int ready = PollWithWaker(socket, POLLIN, waitMs, waker);
  if (ready == kSocketWoken) return ready;
  if (ready < 0 && errno != EINTR) return SocketPause(waitMs, waker);
  return 0;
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

int SocketPause(uint32_t waitMs, const Waker* waker) {
  pollfd entry = {-1, POLLIN, 0};
  if (waker && waker->ready.load(std::memory_order_acquire))
    entry.fd = static_cast<int>(waker->watched);
  return poll(&entry, 1, PollTimeout(waitMs)) > 0 ? kSocketWoken : 0;
}

}  // namespace bravik
