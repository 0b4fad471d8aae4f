// SPDX-License-Identifier: MIT
// Where the simulated PIN pad is reached: a new pseudo-terminal (the host opens its slave side)
// or a TCP listener on a 127.0.0.1 port serving one connection at a time.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct TransportSetup {
  bool tcp = false;
  int tcpPort = 0;      // 0: any free port
  std::string ptyLink;  // symlink to create to the pty's slave, or empty
};

enum class TransportEvent { kNothing, kBytes, kHostArrived, kHostLeft };

// Creates the pty or the listener. Sets *address to the slave's path or to "127.0.0.1:PORT".
// False with *error set when it cannot.
bool TransportStart(const TransportSetup& setup, std::string* address, std::string* error);

// The descriptor to wait on for input: the pty's master, the listener while no host is
// connected, or the host's connection.
int TransportWaitFd();

// Serves a readable TransportWaitFd: accepts a host (kHostArrived), reads up to size bytes
// (kBytes, *count set), or notices that the host went away (kHostLeft).
TransportEvent TransportService(uint8_t* buffer, int size, int* count);

// True when bytes written now can reach a host (always for a pty).
bool TransportHasHost();

// Writes all bytes, waiting at most about two seconds for room; false when they were not sent.
bool TransportWrite(const uint8_t* bytes, int length);

// Closes the connection of the current TCP host (nothing for a pty).
void TransportDropHost();

// Closes everything and removes the symlink made by TransportStart.
void TransportStop();

}  // namespace sim
