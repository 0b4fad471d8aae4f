// SPDX-License-Identifier: MIT
#include "loopback.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace bravik_test {
namespace {

// The struct is zeroed so that the unused fields are zero; the address and port are stored in
// network byte order.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A socket bound to 127.0.0.1 with a free port; the port is stored.
int BoundSocket(uint16_t* port) {
  // Binding to port 0 lets the system choose a free port, and getsockname reads back the one it
  // chose. On failure the descriptor is closed before throwing.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot create a socket");
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind a loopback socket");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

std::string LoopbackAddress(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = BoundSocket(&port_);
  if (listen(fd_, backlog) != 0) throw std::runtime_error("cannot listen");
}

LoopbackListener::~LoopbackListener() { close(fd_); }

std::string LoopbackListener::address() const { return LoopbackAddress(port_); }

// Polling first keeps accept from blocking past the timeout. A time-out gives -1; otherwise
// accept4's own result is returned.
int LoopbackListener::Accept(int timeoutMs) {
  if (!ConnectionArrives(timeoutMs)) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

// Only looks: the connection is not accepted and stays queued, so a later Accept still gets it.
bool LoopbackListener::ConnectionArrives(int waitMs) {
  pollfd entry = {fd_, POLLIN, 0};
  return poll(&entry, 1, waitMs) > 0 && (entry.revents & POLLIN);
}

// Bound but never listening, so the kernel refuses connections to this port.
RefusingPort::RefusingPort() { fd_ = BoundSocket(&port_); }

RefusingPort::~RefusingPort() { close(fd_); }

std::string RefusingPort::address() const { return LoopbackAddress(port_); }

// The filler connects to a listener made with backlog 0 and is never accepted, so it keeps the
// listener's queue occupied for as long as the object lives.
SilentPort::SilentPort() {
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(listener_.port());
  if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot fill the listener's queue");
}

SilentPort::~SilentPort() { close(filler_); }

void Connection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// A linger time of 0 makes the close discard unsent data and send RST instead of FIN.
void Connection::Reset() {
  if (fd_ < 0) return;
  linger reset = {1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  Close();
}

// Counts the entries whose link target begins "socket:". The descriptor opendir uses is listed
// too, but it is not a socket.
int OpenSocketCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) throw std::runtime_error("cannot list /proc/self/fd");
  int count = 0;
  char target[64];
  while (dirent* entry = readdir(folder)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::strncmp(target, "socket:", 7) == 0) ++count;
  }
  closedir(folder);
  return count;
}

// "{port}" with its closing brace is not part of "{port+65536}", so the two replacements never
// touch each other. For port 5000 the second key becomes "70536", which cut to 16 bits is 5000
// again.
std::string WithPort(std::string text, uint16_t port) {
  const std::pair<std::string, int> keys[] = {{"{port}", port}, {"{port+65536}", port + 65536}};
  for (const auto& [key, value] : keys)
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), std::to_string(value));
  return text;
}

}  // namespace bravik_test
