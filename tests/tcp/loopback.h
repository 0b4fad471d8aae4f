// SPDX-License-Identifier: MIT
// The PIN pad's end of a TCP connection for tests, on the loopback interface only: a
// listening socket on 127.0.0.1, a port that refuses connections, one that never answers,
// and the connections the test accepts.
#pragma once

#include <cstdint>
#include <string>

namespace bravik_test {

// A listening socket on 127.0.0.1 with a port of the system's choice.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 4);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as the IP setting writes it.
  std::string address() const;
  // The next connection within timeoutMs (the caller owns it), or -1.
  int Accept(int timeoutMs = 3000);
  // True when a connection arrives within waitMs (it stays waiting to be accepted).
  bool ConnectionArrives(int waitMs);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that is bound but not listening: connections to it are refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string address() const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that never answers a connection: a listener whose queue is already
// full, so that the system drops every further connection request unanswered.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  std::string address() const { return listener_.address(); }

 private:
  LoopbackListener listener_{0};
  int filler_ = -1;
};

// A connection descriptor that is closed when the object goes.
class Connection {
 public:
  explicit Connection(int fd = -1) : fd_(fd) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // An orderly close (FIN).
  void Close();
  // An abortive close (RST).
  void Reset();
  // Hands the descriptor over to the caller.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Sockets this process has open, from /proc/self/fd.
int OpenSocketCount();

// Replaces "{port}" in a template with the port, and "{port+65536}" with what a 16-bit
// cut would turn into the same port.
std::string WithPort(std::string text, uint16_t port);

}  // namespace bravik_test
