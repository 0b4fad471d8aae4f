// SPDX-License-Identifier: MIT
// IPv4 stream sockets under the TCP transport, one back end per platform (BSD sockets,
// Winsock 2). Sockets are non-blocking once set so; the waits block in the OS. Every call
// that fails leaves its error number for SocketLastError().
#pragma once

#include <cstdint>

namespace bravik {

struct Waker;

// A POSIX descriptor or a Winsock SOCKET; kNoSocket is none.
using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Results of the calls below that can find nothing to do yet, fail, or be woken.
constexpr int kSocketWouldBlock = -1;
constexpr int kSocketFailed = -2;
constexpr int kSocketWoken = -3;

// Starts the platform's socket library (Winsock 2.2); true when sockets can be used.
// The library is never stopped again. Nothing to start on POSIX.
bool SocketStartup();

// Error number of the last call that failed (errno, WSAGetLastError()).
int SocketLastError();

// A new IPv4 stream socket that child processes do not inherit, or kNoSocket.
SocketHandle SocketCreate();

// Makes every later call on the socket return at once; false on failure.
bool SocketSetNonBlocking(SocketHandle socket);

// The IPv4 address of `host`, a name or a dotted address, by the system's resolver (which
// blocks under its own time-outs): true with address set, false when it has none.
bool SocketResolve(const char* host, uint8_t address[4]);

// Starts a connection to address (four bytes, most significant first) and port: 0 when
// already connected, kSocketWouldBlock while it goes on, kSocketFailed.
int SocketConnect(SocketHandle socket, const uint8_t address[4], uint16_t port);

// The waits below also end when `waker` (may be null) is signalled: kSocketWoken.

// Waits up to waitMs for a connection attempt to end, one way or the other: 1 when it has,
// 0 when not within the wait (or the wait was interrupted by a signal), kSocketFailed when
// the wait itself fails, kSocketWoken.
int SocketWaitConnect(SocketHandle socket, uint32_t waitMs, const Waker* waker);

// The socket's pending error (SO_ERROR), 0 once connected; false when it cannot be read.
// Reading the error clears it on some platforms.
bool SocketPendingError(SocketHandle socket, int* error);

// Waits up to waitMs for input or for the end of the stream: 0, or kSocketWoken. Returns
// early on a signal; never returns early on a failure of its own (it then sleeps out the
// wait).
int SocketWaitReadable(SocketHandle socket, uint32_t waitMs, const Waker* waker);

// One recv of up to size bytes: the count (> 0), 0 when the peer has closed the
// connection, kSocketWouldBlock when nothing is waiting, kSocketFailed.
int SocketReceive(SocketHandle socket, uint8_t* buffer, int size);

// One send of the block: the count accepted (possibly short), or kSocketFailed, which
// includes a send that would block. Never raises SIGPIPE.
int SocketSend(SocketHandle socket, const uint8_t* bytes, int length);

// Closes the socket.
void SocketClose(SocketHandle socket);

// Closes the socket with SO_LINGER on and a linger time of 0: the connection is reset at
// once instead of lingering to deliver what is still queued.
void SocketCloseReset(SocketHandle socket);

// Blocks the caller for waitMs (a signal may end it early): 0, or kSocketWoken.
int SocketPause(uint32_t waitMs, const Waker* waker);

}  // namespace bravik
