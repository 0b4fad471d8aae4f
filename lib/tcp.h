// SPDX-License-Identifier: MIT
// TCP transport: the PIN pad reached over one TCP connection, as the open port of port
// number 0 (the address in [COM_ETH] IP of the settings) or of an address a session is
// given. The link's frames travel as a plain byte stream. Each port keeps its own
// connection (Port::tcp), so sessions never share one. Results are TCP results, except
// TcpOpen's, which are port results (0 -> PORT_OK, TCP_WOULDBLOCK -> PORT_TIMEOUT, others ->
// PORT_TCPERR).
#pragma once

#include <cstdint>

#include "port.h"

namespace bravik {

constexpr int TCP_LINKERR = -213;     // no socket, connection closed by the peer, recv/send failed
constexpr int TCP_WOULDBLOCK = -209;  // nothing received within the wait
constexpr int TCP_SOCKERR = -205;     // socket creation, set-up or connect failed
constexpr int TCP_BADADDRESS = -8;    // no address a.b.c.d:port or host:port in the text
constexpr int TCP_INTERRUPTED = -214;  // the port's waker ended the wait

constexpr int kTcpConnectTimeoutSeconds = 5;
constexpr uint32_t kTcpClearWaitMs = 100;    // quiet time that ends a clear
constexpr uint32_t kTcpClearLimitMs = 2000;  // a peer that never goes quiet ends it too

// Opens the connection to `address` as `port`: closes any earlier connection of the port and
// waits up to 5 s for the new one. The address is "a.b.c.d:port" (read as TcpParseAddress
// reads it) or, with hostNames, also "host:port" with a letter in the host, which is then
// looked up as an IPv4 address. Returns PORT_OK
// once connected, the port then open; otherwise PORT_TCPERR with the port closed: the text
// is empty or holds no address (no socket is created then), the socket failed, or the
// attempt failed or timed out, which is reported only once the 5 s have passed; or
// PORT_INTERRUPTED when the port's waker ended the wait. The socket of a failed attempt
// stays until the next open or TcpClose.
int TcpOpen(Port* port, const char* address, bool hostNames);

// Receives up to size bytes within waitMs: 0 with *count set; TCP_WOULDBLOCK when nothing
// came within the wait (never sooner; a wait of 0 tries once); TCP_LINKERR when there is
// no socket, the peer closed the connection or recv failed; TCP_INTERRUPTED.
int TcpRead(Port* port, uint32_t waitMs, uint8_t* buffer, int size, int* count);

// Sends the block in one send: 0, or TCP_LINKERR when there is no socket or the send
// failed or took fewer bytes than the length. Nothing is sent again.
int TcpWrite(Port* port, const uint8_t* bytes, int length);

// Reads and discards bytes until none has come for 100 ms, a read fails, or 2 s have
// passed. Returns 0 (TCP_INTERRUPTED when the waker ended it).
int TcpClear(Port* port);

// Resets and closes the port's connection, if any, and returns to Idle. Returns 0.
int TcpClose(Port* port);

// Parses the [COM_ETH] IP text "a.b.c.d:port": four numbers 0-255, each read as a plain
// decimal conversion reads it (blanks before it skipped, anything after its digits passed
// over up to its separator, '.' after the first three and ':' after the fourth), then a
// port 1-65535, after which nothing is read. False, with the outputs partly written, for a
// missing number, a value out of range or a missing separator. Starts no connection.
bool TcpParseAddress(const char* text, uint8_t address[4], uint16_t* port);

// The steps of TcpOpen, for tests. TcpStartConnection closes any earlier connection of the
// port, resolves the address text and starts a non-blocking connect with the given
// time-out: 0, TCP_BADADDRESS (also for a time-out below 1 s) or TCP_SOCKERR.
// TcpPollConnection waits in the OS, at most until the attempt's deadline, and returns the
// state it reached.
int TcpStartConnection(Port* port, const char* addressText, int timeoutSeconds,
                       bool hostNames = false);
TcpState TcpPollConnection(Port* port);
TcpState TcpCurrentState(const Port* port);

// Diagnostic messages ("Connected!", "Connection lost!", ...) go to this hook, one
// formatted line without line end at a time, from whichever thread drives the port. None
// is set by default, and nothing is printed unless the library is compiled with
// BRAVIK_TCP_DIAG_STDERR, which prints them on stderr. They never reach the trace log.
using TcpDiagHook = void (*)(const char* message);
void TcpSetDiagHook(TcpDiagHook hook);

}  // namespace bravik
