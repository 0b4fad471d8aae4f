// SPDX-License-Identifier: MIT
// ABECS packet link over a port. A frame is SYN, the payload with 0x13, 0x16 and 0x17
// escaped by DC3, ETB, and the CRC-16 of payload and ETB, high byte first. Every wait has
// a deadline fixed when it begins, so a line that chatters or trickles cannot hold a call.
#include "link.h"

#include <cstring>

#include "platform/clock.h"

namespace bravik {
namespace {

constexpr uint32_t kDefaultBitRate = 19200;
constexpr uint32_t kBitsPerByte = 10;  // start, 8 data bits, stop

struct CrcTable {
  uint16_t entry[256];
  constexpr CrcTable() : entry() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      entry[i] = crc;
    }
  }
};
constexpr CrcTable kCrcTable;

inline uint16_t CrcUpdate(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ kCrcTable.entry[(crc >> 8) ^ byte]);
}

bool NeedsEscape(uint8_t byte) { return byte == kDc3 || byte == kSyn || byte == kEtb; }

// Builds the frame of `payload` in the frame buffer; false when it would not fit.
bool BuildFrame(Link* link, const uint8_t* payload, int length) {
  uint8_t* out = link->frame;
  int n = 0;
  uint16_t crc = 0;
  out[n++] = kSyn;
  for (int i = 0; i < length; ++i) {
    uint8_t byte = payload[i];
    crc = CrcUpdate(crc, byte);
    if (NeedsEscape(byte)) {
      if (n + 2 > kFrameBufferSize) return false;
      out[n++] = kDc3;
      out[n++] = static_cast<uint8_t>(byte + 0x20);
    } else {
      if (n + 1 > kFrameBufferSize) return false;
      out[n++] = byte;
    }
  }
  if (n + 3 > kFrameBufferSize) return false;
  crc = CrcUpdate(crc, kEtb);
  out[n++] = kEtb;
  out[n++] = static_cast<uint8_t>(crc >> 8);
  out[n++] = static_cast<uint8_t>(crc);
  // Some PIN pads lose a frame whose length is a whole multiple of 64; pad it by one byte.
  if (n % 64 == 0 && n < kFrameBufferSize) out[n++] = 0x00;
  link->frameLength = n;
  return true;
}

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Reads and discards bytes until the line has been quiet for the drain wait, or for at
// most the drain limit in all.
void DrainLine(Link* link) {
  const uint32_t limit = DeadlineAfter(TickMs(), kDrainLimitMs);
  uint32_t remaining;
  uint8_t byte;
  while ((remaining = TickRemaining(TickMs(), limit)) != 0 &&
         PortReadByte(&link->port, Smaller(remaining, kDrainWaitMs), &byte) == PORT_OK) {
  }
}

enum class Attempt { Accepted, Failed, PortError };

// Reads one byte inside a frame: a silence, the end of the frame's time or a port error
// ends the attempt.
Attempt ReadFrameByte(Link* link, uint32_t frameDeadline, uint8_t* byte) {
  uint32_t remaining = TickRemaining(TickMs(), frameDeadline);
  if (remaining == 0) return Attempt::Failed;
  int result = PortReadByte(&link->port, Smaller(remaining, kByteWaitMs), byte);
  if (result == PORT_OK) return Attempt::Accepted;
  return result == PORT_TIMEOUT ? Attempt::Failed : Attempt::PortError;
}

// Reads the rest of a frame after its SYN into the receive buffer.
Attempt ReadFrameBody(Link* link) {
  const uint32_t frameDeadline = DeadlineAfter(TickMs(), FrameTimeLimitMs(link));
  link->receivedLength = 0;
  uint16_t crc = 0;
  for (;;) {
    uint8_t byte;
    Attempt step = ReadFrameByte(link, frameDeadline, &byte);
    if (step != Attempt::Accepted) return step;
    if (byte == kEtb) {
      crc = CrcUpdate(crc, kEtb);
      uint8_t high, low;
      if ((step = ReadFrameByte(link, frameDeadline, &high)) != Attempt::Accepted) return step;
      if ((step = ReadFrameByte(link, frameDeadline, &low)) != Attempt::Accepted) return step;
      return ((high << 8) | low) == crc ? Attempt::Accepted : Attempt::Failed;
    }
    if (byte == kDc3) {
      if ((step = ReadFrameByte(link, frameDeadline, &byte)) != Attempt::Accepted) return step;
      byte = static_cast<uint8_t>(byte - 0x20);
    }
    if (link->receivedLength == kReceiveBufferSize) return Attempt::Failed;
    link->received[link->receivedLength++] = byte;
    crc = CrcUpdate(crc, byte);
  }
}

// Moves an accepted frame's payload into the response buffer, deciphered when it is
// enciphered. A plain response is taken in a secure session too.
int AcceptPayload(Link* link) {
  link->responseLength = 0;
  if (link->secureMode && link->receivedLength > 0 && link->received[0] == kCipherMarker) {
    int length = 0;
    if (!DecipherPayload(link->received, link->receivedLength, link->sessionKey, link->response,
                         &length))
      return PP_ERR_RESPONSE;
    link->responseLength = length;
    return PP_OK;
  }
  // A plain payload longer than the response buffer cannot be a response of this protocol.
  if (link->receivedLength > kResponseBufferSize) return PP_ERR_RESPONSE;
  std::memcpy(link->response, link->received, static_cast<size_t>(link->receivedLength));
  link->responseLength = link->receivedLength;
  return PP_OK;
}

// Waits for a frame's SYN until the deadline; each byte before it goes to the debug
// callback. PORT_OK once the SYN came, else the port's result.
int AwaitFrameStart(Link* link, uint32_t deadline) {
  for (;;) {
    uint8_t byte;
    int result = PortReadByte(&link->port, TickRemaining(TickMs(), deadline), &byte);
    if (result != PORT_OK) return result;
    if (byte == kSyn) return PORT_OK;
    if (link->debugCallback) link->debugCallback(byte);
    if (link->contextDebugCallback) link->contextDebugCallback(link->debugContext, byte);
  }
}

}  // namespace

uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc) {
  for (int i = 0; i < length; ++i) crc = CrcUpdate(crc, bytes[i]);
  return crc;
}

uint32_t FrameTimeLimitMs(const Link* link) {
  const uint32_t bitRate = link->bitRate != 0 ? link->bitRate : kDefaultBitRate;
  const uint32_t wireMs = (kLongestFrameBytes * kBitsPerByte * 1000u + bitRate - 1) / bitRate;
  return wireMs + kFrameSlackMs;
}

void LinkReset(Link* link) {
  link->frameLength = 0;
  link->receivedLength = 0;
  link->responseLength = 0;
}

int SendPacket(Link* link, const uint8_t* payload, int length) {
  // Enciphered once: a retransmission sends the same bytes.
  if (link->secureMode) {
    length = EncipherPayload(payload, length, link->sessionKey, link->enciphered);
    payload = link->enciphered;
  }
  if (!BuildFrame(link, payload, length)) return PP_ERR_COMM;
  for (int transmission = 0; transmission < kTransmissions; ++transmission) {
    if (PortClear(&link->port) != PORT_OK) return PP_ERR_COMM;
    if (PortWrite(&link->port, link->frame, link->frameLength) != PORT_OK) return PP_ERR_COMM;
    uint8_t answer;
    if (PortReadByte(&link->port, kByteWaitMs, &answer) != PORT_OK) return PP_ERR_COMM;
    if (answer == kAck) return PP_OK;
    if (answer != kNak) return PP_ERR_COMM;
  }
  return PP_ERR_COMM;
}

int ReceivePacket(Link* link, uint32_t firstByteWaitMs) {
  link->receivedLength = 0;
  link->responseLength = 0;
  for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    if (attempt > 0) {
      DrainLine(link);
      const uint8_t nak = kNak;
      if (PortWrite(&link->port, &nak, 1) != PORT_OK) return PP_ERR_COMM;
    }
    int start = AwaitFrameStart(link, DeadlineAfter(TickMs(), firstByteWaitMs));
    if (start == PORT_TIMEOUT) return PP_PROCESSING;
    if (start != PORT_OK) return PP_ERR_COMM;
    Attempt body = ReadFrameBody(link);
    if (body == Attempt::PortError) return PP_ERR_COMM;
    if (body == Attempt::Accepted) return AcceptPayload(link);
  }
  return PP_ERR_COMM;
}

int AbortHandshake(Link* link, int tries, int waitMs) {
  const uint32_t wait = waitMs < 0 ? kByteWaitMs : static_cast<uint32_t>(waitMs);
  for (int attempt = 0; attempt < tries; ++attempt) {
    const uint8_t can = kCan;
    if (PortWrite(&link->port, &can, 1) != PORT_OK) return PP_ERR_COMM;
    uint8_t byte;
    int result = PortReadByte(&link->port, wait, &byte);
    if (result == PORT_TIMEOUT) continue;
    if (result != PORT_OK) return PP_ERR_COMM;
    if (byte == kEot) return PP_OK;
    DrainLine(link);
  }
  return PP_ERR_COMM;
}

}  // namespace bravik
