// SPDX-License-Identifier: MIT
// TCP transport: the PIN pad reached over one TCP connection to the address in
// [COM_ETH] IP of bravik.ini, as the open port of port number 0. The link's frames travel
// as a plain byte stream. Results are TCP results, except TcpOpen's, which are port results
// (0 -> PORT_OK, TCP_WOULDBLOCK -> PORT_TIMEOUT, others -> PORT_TCPERR).
#pragma once

#include <cstdint>

#include "port.h"

namespace bravik {

constexpr int TCP_LINKERR = -213;     // no socket, connection closed by the peer, recv/send failed
constexpr int TCP_WOULDBLOCK = -209;  // nothing received within the wait
constexpr int TCP_SOCKERR = -205;     // socket creation, set-up or connect failed
constexpr int TCP_BADADDRESS = -8;    // no IP setting, or no address a.b.c.d:port in it

constexpr int kTcpConnectTimeoutSeconds = 5;
constexpr uint32_t kTcpClearWaitMs = 100;      // quiet time that ends a clear
constexpr uint32_t kTcpClearLimitMs = 2000;    // a peer that never goes quiet ends it too
constexpr int kTcpAddressTextSize = 24;        // "255.255.255.255:65535" and its terminator

enum class TcpState { Idle = 0, Connecting = 7, Connected = 8, Failed = -13 };

// Opens the connection to `address` ([COM_ETH] IP) as `port`: closes any earlier
// connection and waits up to 5 s for the new one. Returns PORT_OK once connected, the port
// then open; otherwise PORT_TCPERR with the port closed: the setting is missing or not of
// the form a.b.c.d:port (no socket is created then), the socket failed, or the attempt
// failed or timed out, which is reported only once the 5 s have passed. The socket of a
// failed attempt stays until the next open or TcpClose.
int TcpOpen(Port* port, const char* address);

// Receives up to size bytes within waitMs: 0 with *count set; TCP_WOULDBLOCK when nothing
// came within the wait (never sooner; a wait of 0 tries once); TCP_LINKERR when there is
// no socket, the peer closed the connection or recv failed.
int TcpRead(uint32_t waitMs, uint8_t* buffer, int size, int* count);

// Sends the block in one send: 0, or TCP_LINKERR when there is no socket or the send
// failed or took fewer bytes than the length. Nothing is sent again.
int TcpWrite(const uint8_t* bytes, int length);

// Reads and discards bytes until none has come for 100 ms, a read fails, or 2 s have
// passed. Returns 0.
int TcpClear();

// Resets and closes the connection, if any, and returns to Idle. Returns 0.
int TcpClose();

// Parses the [COM_ETH] IP text "a.b.c.d:port": four numbers 0-255, each read as a plain
// decimal conversion reads it (blanks before it skipped, anything after its digits passed
// over up to its separator, '.' after the first three and ':' after the fourth), then a
// port 1-65535, after which nothing is read. False, with the outputs partly written, for a
// missing number, a value out of range or a missing separator. Starts no connection.
bool TcpParseAddress(const char* text, uint8_t address[4], uint16_t* port);

// The steps of TcpOpen, for tests. TcpStartConnection closes any earlier connection,
// parses the address text and starts a non-blocking connect with the given time-out: 0,
// TCP_BADADDRESS (also for a time-out below 1 s) or TCP_SOCKERR. TcpPollConnection waits
// in the OS, at most until the attempt's deadline, and returns the state it reached.
int TcpStartConnection(const char* addressText, int timeoutSeconds);
TcpState TcpPollConnection();
TcpState TcpCurrentState();

// Diagnostic messages ("Connected!", "Connection lost!", ...) go to this hook, one
// formatted line without line end at a time. None is set by default, and nothing is
// printed unless the library is compiled with BRAVIK_TCP_DIAG_STDERR, which prints them
// on stderr. They never reach the trace log.
using TcpDiagHook = void (*)(const char* message);
void TcpSetDiagHook(TcpDiagHook hook);

}  // namespace bravik
