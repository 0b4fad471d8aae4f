// SPDX-License-Identifier: MIT
// Pseudo-terminal and loopback TCP transports. The simulator keeps its own descriptor of the
// pty's slave open, so the master never reports a hang-up while hosts open and close the slave.
#include "transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

// Bound on one poll in TransportWrite while the descriptor has no room. Each time the write finds
// no room a new wait starts, so a write that keeps getting a little room can take longer than this
// in total.
constexpr int kWriteWaitMs = 2000;

// tcp picks which fields are in use: master and slave for a pty, listener and host for TCP. A
// descriptor of -1 means not open.
struct Transport {
  bool tcp = false;
  int master = -1;    // pty master
  int slave = -1;     // our own descriptor of the slave, kept open
  int listener = -1;  // TCP listener
  int host = -1;      // TCP connection of the current host
  std::string link;   // symlink we created
};

// The one instance that every function below reads and changes; no lock guards it. TransportStart
// and TransportStop reset it as a whole.
Transport transport;

// The steps run in order: open the master, grant and unlock it, name the slave, open the slave,
// make it raw, make the master non-blocking, then make the optional symlink. Each failure closes
// what this call opened so far and leaves transport's descriptors unset.
bool StartPty(const TransportSetup& setup, std::string* address, std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    *error = "cannot name the pseudo-terminal";
    close(master);
    return false;
  }
  // Keeping this descriptor of the slave open means the slave never has zero openers. So the
  // master does not report a hang-up between hosts, which TransportService relies on.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio;
  if (slave < 0 || tcgetattr(slave, &tio) != 0) {
    *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    if (slave >= 0) close(slave);
    close(master);
    return false;
  }
  // Raw mode turns off echo, line editing and CR/LF translation, so framing bytes pass through
  // unchanged. CLOCAL makes the line ignore modem-control signals.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tcsetattr(slave, TCSANOW, &tio);
  // With a non-blocking master, a read that finds nothing returns EAGAIN (kNothing) instead of
  // stalling the loop, and a full master makes TransportWrite wait in its poll.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!setup.ptyLink.empty()) {
    // Whatever is left at that path, such as a link from an earlier run, would make symlink fail
    // with EEXIST, so it is removed first.
    unlink(setup.ptyLink.c_str());
    if (symlink(name, setup.ptyLink.c_str()) != 0) {
      *error = "cannot create the link " + setup.ptyLink + ": " + std::strerror(errno);
      close(slave);
      close(master);
      return false;
    }
    // Recorded only after the link exists, so TransportStop removes only a link that this call
    // made.
    transport.link = setup.ptyLink;
  }
  transport.master = master;
  transport.slave = slave;
  *address = name;
  return true;
}

// The listener takes only loopback connections. With port 0 the kernel picks a port, and
// getsockname reads it back so that *address names the real port.
bool StartTcp(const TransportSetup& setup, std::string* address, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int on = 1;
  // Lets a restart bind the same port while connections from an earlier run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(setup.tcpPort));
  socklen_t length = sizeof addr;
  // A backlog of 4: while a host is connected, accept is not called, so later hosts wait in this
  // queue until it leaves.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    *error =
        "cannot listen on 127.0.0.1:" + std::to_string(setup.tcpPort) + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  transport.listener = fd;
  *address = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  return true;
}

// For TCP this is -1 while no host is connected, and TransportWrite then returns false.
int WriteFd() { return transport.tcp ? transport.host : transport.master; }

}  // namespace

// The state is cleared before the pty or TCP path is chosen. If that path fails, only tcp stays
// set.
bool TransportStart(const TransportSetup& setup, std::string* address, std::string* error) {
  transport = Transport();
  transport.tcp = setup.tcp;
  return setup.tcp ? StartTcp(setup, address, error) : StartPty(setup, address, error);
}

int TransportWaitFd() {
  if (!transport.tcp) return transport.master;
  return transport.host >= 0 ? transport.host : transport.listener;
}

bool TransportHasHost() { return !transport.tcp || transport.host >= 0; }

// While no TCP host is connected, the readable descriptor is the listener, so this call only
// accepts and reads nothing. TCP_NODELAY sends short frames, such as a single ACK, at once instead
// of holding them back to merge with later data.
TransportEvent TransportService(uint8_t* buffer, int size, int* count) {
  *count = 0;
  if (transport.tcp && transport.host < 0) {
    int fd = accept4(transport.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return TransportEvent::kNothing;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    transport.host = fd;
    return TransportEvent::kHostArrived;
  }
  ssize_t n = transport.tcp ? recv(transport.host, buffer, size, MSG_DONTWAIT)
                            : read(transport.master, buffer, size);
  if (n > 0) {
    *count = static_cast<int>(n);
    return TransportEvent::kBytes;
  }
  // EAGAIN means poll woke without data, and EINTR means a signal cut the call short. Neither
  // changes any state.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return TransportEvent::kNothing;
  // For TCP, n == 0 (the peer closed) or any other error ends the host. TransportWaitFd then
  // returns the listener again.
  if (transport.tcp) {
    TransportDropHost();
    return TransportEvent::kHostLeft;
  }
  return TransportEvent::kNothing;  // a pty master whose slave we hold open does not hang up
}

bool TransportWrite(const uint8_t* bytes, int length) {
  int fd = WriteFd();
  if (fd < 0) return false;
  int done = 0;
  // Partial writes continue from done, and EINTR retries at once. When there is no room, the loop
  // waits for POLLOUT. A poll timeout or error, a zero return or any other error gives false,
  // possibly after some of the bytes went out. MSG_NOSIGNAL turns a closed socket into EPIPE
  // instead of SIGPIPE.
  while (done < length) {
    ssize_t n = transport.tcp ? send(fd, bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kWriteWaitMs) > 0) continue;
    }
    return false;
  }
  return true;
}

// Setting -1 makes repeated calls do nothing and sends TransportWaitFd back to the listener.
void TransportDropHost() {
  if (transport.host >= 0) close(transport.host);
  transport.host = -1;
}

void TransportStop() {
  TransportDropHost();
  if (transport.listener >= 0) close(transport.listener);
  if (transport.slave >= 0) close(transport.slave);
  if (transport.master >= 0) close(transport.master);
  if (!transport.link.empty()) unlink(transport.link.c_str());
  transport = Transport();
}

}  // namespace sim
