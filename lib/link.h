// SPDX-License-Identifier: MIT
// ABECS packet link: frames with byte stuffing and CRC-16, ACK/NAK with retries, and the
// CAN/EOT abort handshake, over the open port of a Link. Carries a command's payload to
// the PIN pad and an accepted response's payload back into the link's response buffer.
#pragma once

#include <cstdint>

#include "bravik.h"
#include "port.h"
#include "secure_payload.h"

namespace bravik {

constexpr int kFrameBufferSize = 3000;
constexpr int kReceiveBufferSize = 2049;  // marker byte + 128 enciphered blocks
constexpr int kResponseBufferSize = 2044;
constexpr int kSessionKeySize = 16;

// Control bytes of the link.
constexpr uint8_t kSyn = 0x16, kEtb = 0x17, kDc3 = 0x13, kAck = 0x06, kNak = 0x15, kCan = 0x18,
                  kEot = 0x04;

constexpr uint32_t kByteWaitMs = 2000;    // each byte inside a frame, and ACK/NAK
constexpr uint32_t kDrainWaitMs = 500;    // quiet time that ends a drain of the line
constexpr uint32_t kDrainLimitMs = 2000;  // a line that never goes quiet ends a drain too
// Room a frame gets beyond its wire time: USB and Bluetooth bridges pause inside a frame
// (the protocol itself only bounds each byte, at 2 s), yet a line that trickles bytes must
// not hold a call for ever.
constexpr uint32_t kFrameSlackMs = 10000;
constexpr int kTransmissions = 3;
constexpr int kReceiveAttempts = 3;
// Longest frame on the wire: SYN, every payload byte stuffed, ETB, CRC.
constexpr int kLongestFrameBytes = 1 + 2 * kReceiveBufferSize + 3;

// The state the link works on: the open port, the session's packet settings and the
// buffers of one exchange. One lives in the session; tests and fuzzers make their own
// (`Link link = {};` is closed, plain, with no callback).
struct Link {
  Port port;
  uint32_t bitRate;  // of the line, for the time a whole frame may take
  bool secureMode;   // packets are enciphered under sessionKey
  uint8_t sessionKey[kSessionKeySize];
  PP_DebugFunc debugCallback;  // gets each byte that arrives outside a frame,
  BV_DebugFunc contextDebugCallback;  // or this one does, after debugContext
  void* debugContext;
  uint8_t frame[kFrameBufferSize];
  int frameLength;
  uint8_t enciphered[kEncipheredPayloadMaxSize];  // the command's payload in a secure session
  uint8_t received[kReceiveBufferSize];
  int receivedLength;
  uint8_t response[kResponseBufferSize];  // the last accepted payload, deciphered
  int responseLength;
};

// CRC-16/XMODEM (polynomial 0x1021, initial 0), continued from crc.
uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc = 0);

// Forgets the last frame sent and the last payload received.
void LinkReset(Link* link);

// Sends the payload: PP_OK once the PIN pad acknowledged it, else PP_ERR_COMM.
int SendPacket(Link* link, const uint8_t* payload, int length);

// Receives one payload into link->response. The first byte of a frame is awaited for
// firstByteWaitMs from the call, whatever arrives meanwhile. Returns PP_OK, PP_PROCESSING
// when no frame began within the wait, PP_ERR_COMM (port error, or no good frame in three
// attempts), or PP_ERR_RESPONSE (a payload that cannot be deciphered or does not fit).
int ReceivePacket(Link* link, uint32_t firstByteWaitMs);

// CAN until EOT: PP_OK, or PP_ERR_COMM after `tries` tries. A negative wait means 2000 ms.
int AbortHandshake(Link* link, int tries, int waitMs);

// Upper bound of one frame's reception at the link's bit rate: the wire time of the longest
// frame plus kFrameSlackMs.
uint32_t FrameTimeLimitMs(const Link* link);

}  // namespace bravik
