// SPDX-License-Identifier: MIT
// ABECS packet link: frames with byte stuffing and CRC-16, ACK/NAK with retries, and the
// CAN/EOT abort handshake. Carries the command in the session's buffer to the PIN pad and
// its response back into the same buffer.
#pragma once

#include <cstdint>

namespace bravik {

constexpr int kFrameBufferSize = 3000;
constexpr int kReceiveBufferSize = 2049;  // marker byte + 128 enciphered blocks

// Control bytes of the link.
constexpr uint8_t kSyn = 0x16, kEtb = 0x17, kDc3 = 0x13, kAck = 0x06, kNak = 0x15, kCan = 0x18,
                  kEot = 0x04;

constexpr uint32_t kByteWaitMs = 2000;  // each byte inside a frame, and ACK/NAK
constexpr uint32_t kDrainWaitMs = 500;  // each byte while draining the line
constexpr int kTransmissions = 3;
constexpr int kReceiveAttempts = 3;

// CRC-16/XMODEM (polynomial 0x1021, initial 0), continued from crc.
uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc = 0);

// Forgets the lengths of the last frame sent and received.
void LinkReset();

// Sends the command: PP_OK once the PIN pad acknowledged it, else PP_ERR_COMM.
int SendPacket();

// Receives one response into the command buffer. Returns PP_PROCESSING when no frame began
// within the first-byte wait, PP_ERR_COMM, PP_ERR_RESPONSE, or the response's status (plus
// 1000 for ERR); *resolvedIndex is set to the code's row when a response was accepted.
int ReceivePacket(uint32_t firstByteWaitMs, int* resolvedIndex);

// CAN until EOT: PP_OK, or PP_ERR_COMM after `tries` tries. A negative wait means 2000 ms.
int AbortHandshake(int tries, int waitMs);

}  // namespace bravik
