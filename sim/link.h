// SPDX-License-Identifier: MIT
// The device side of the ABECS packet link: it takes frames (SYN, payload with DC3 stuffing,
// ETB, CRC-16/XMODEM of payload and ETB), reports CAN, NAK and stray bytes, and sends response
// frames, remembering the last one so that a NAK from the host gets it again unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "chaos.h"

namespace sim {

constexpr uint8_t kSyn = 0x16, kEtb = 0x17, kDc3 = 0x13, kAck = 0x06, kNak = 0x15, kCan = 0x18,
                  kEot = 0x04;

constexpr int kMaxPayload = 2049;       // marker byte + 128 enciphered blocks
constexpr int kOverlongPayload = 2100;  // what the over-long frame fault sends
constexpr uint64_t kByteWaitMs = 2000;  // silence inside a frame that abandons it

enum class LinkEvent {
  kNone,      // byte taken, nothing to report yet
  kFrame,     // a whole frame with a good CRC: LinkPayload()
  kBadFrame,  // a frame with a bad CRC, or too long
  kCan,       // CAN outside a frame
  kNak,       // NAK outside a frame
  kAck,       // ACK outside a frame
  kStray,     // any other byte outside a frame (0x00 padding included)
};

// CRC-16/XMODEM: polynomial 0x1021, initial value crc, no reflection, no final XOR.
uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc = 0);

// Back to hunting for SYN; forgets the last frame sent and the pieces still to write.
void LinkReset();

// Takes one received byte.
LinkEvent LinkFeed(uint8_t byte, uint64_t nowMs);

// When a frame has begun and nothing arrived for kByteWaitMs, abandons it and returns true.
bool LinkAbandonSilentFrame(uint64_t nowMs);

// The time at which a begun frame will be abandoned, or 0 while hunting.
uint64_t LinkFrameDeadline();

// The payload of the last kFrame event.
const uint8_t* LinkPayload();
int LinkPayloadLength();

// Faults applied to a response frame: a bad CRC or an over-long payload on the first
// transmissions, and bytes written before the frame on its first transmission.
struct FrameFaults {
  int corruptTransmissions = 0;
  int overlongTransmissions = 0;
  std::string strayBytes;
};

// What a transmission did (a bit set), or kSendFailed.
constexpr int kSentCorrupt = 1, kSentOverlong = 2, kSentStray = 4, kSendFailed = -1,
              kNothingToSend = -2;

// Sends payload as a response frame and remembers it for retransmission. chaosFault shapes this
// transmission only; what it did is described in *chaosNote (left empty for kNone).
int LinkSend(const uint8_t* payload, int length, const FrameFaults& faults, ChaosFault chaosFault,
             std::string* chaosNote);

// Sends the remembered frame again; kNothingToSend when there is none.
int LinkRetransmit(ChaosFault chaosFault, std::string* chaosNote);

// Writes one control byte (ACK, NAK, EOT), after any pieces still waiting to be written.
bool LinkSendControl(uint8_t byte);

// Writes the pieces of split frames that are due; false when one could not be written.
bool LinkFlush(uint64_t nowMs);

// When the next waiting piece is due, or 0 when none waits.
uint64_t LinkNextWrite();

}  // namespace sim
