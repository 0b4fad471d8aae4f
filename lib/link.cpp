// SPDX-License-Identifier: MIT
// ABECS packet link over the port layer. A frame is SYN, the payload with 0x13, 0x16 and
// 0x17 escaped by DC3, ETB, and the CRC-16 of payload and ETB, high byte first.
#include "link.h"

#include <cstring>

#include "secure_payload.h"
#include "session.h"

namespace bravik {
namespace {

struct Link {
  uint8_t frame[kFrameBufferSize];
  int frameLength;
  uint8_t enciphered[kEncipheredPayloadMaxSize];  // the command's payload in a secure session
  uint8_t received[kReceiveBufferSize];
  int receivedLength;
};

Link link;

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
bool BuildFrame(const uint8_t* payload, int length) {
  uint8_t* out = link.frame;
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
  link.frameLength = n;
  return true;
}

// Reads and discards bytes until the line has been quiet for the drain wait.
void DrainLine() {
  uint8_t byte;
  while (PortReadByte(gSession.portHandle, kDrainWaitMs, &byte) == PORT_OK) {
  }
}

enum class Attempt { Accepted, Failed, PortError };

// Reads one byte inside a frame: a silence or a port error ends the attempt.
Attempt ReadFrameByte(uint8_t* byte) {
  int result = PortReadByte(gSession.portHandle, kByteWaitMs, byte);
  if (result == PORT_OK) return Attempt::Accepted;
  return result == PORT_TIMEOUT ? Attempt::Failed : Attempt::PortError;
}

// Reads the rest of a frame after its SYN into the receive buffer.
Attempt ReadFrameBody() {
  link.receivedLength = 0;
  uint16_t crc = 0;
  for (;;) {
    uint8_t byte;
    Attempt step = ReadFrameByte(&byte);
    if (step != Attempt::Accepted) return step;
    if (byte == kEtb) {
      crc = CrcUpdate(crc, kEtb);
      uint8_t high, low;
      if ((step = ReadFrameByte(&high)) != Attempt::Accepted) return step;
      if ((step = ReadFrameByte(&low)) != Attempt::Accepted) return step;
      return ((high << 8) | low) == crc ? Attempt::Accepted : Attempt::Failed;
    }
    if (byte == kDc3) {
      if ((step = ReadFrameByte(&byte)) != Attempt::Accepted) return step;
      byte = static_cast<uint8_t>(byte - 0x20);
    }
    if (link.receivedLength == kReceiveBufferSize) return Attempt::Failed;
    link.received[link.receivedLength++] = byte;
    crc = CrcUpdate(crc, byte);
  }
}

// Moves an accepted frame's payload into the command buffer, deciphered when it is
// enciphered, and reads its code and status. A plain response is taken in a secure session
// too.
int AcceptResponse(int* resolvedIndex) {
  if (gSession.secureMode && link.receivedLength > 0 && link.received[0] == kCipherMarker) {
    int length = 0;
    if (!DecipherPayload(link.received, link.receivedLength, gSession.sessionKey,
                         gSession.commandBuffer, &length)) {
      gSession.commandLength = 0;
      return PP_ERR_RESPONSE;
    }
    gSession.commandLength = length;
  } else {
    // A plain payload longer than the command buffer cannot be a response of this protocol.
    if (link.receivedLength > kCommandBufferSize) return PP_ERR_RESPONSE;
    std::memcpy(gSession.commandBuffer, link.received, link.receivedLength);
    gSession.commandLength = link.receivedLength;
  }
  if (gSession.commandLength < 6) return PP_ERR_RESPONSE;

  int index = -1;
  for (int row = 0; row < kCodeTableRows && index < 0; ++row)
    if (std::memcmp(gSession.commandBuffer, kCommandCodeTable[row], 3) == 0) index = row;
  if (index < 0 && std::memcmp(gSession.commandBuffer, gSession.rawCommandCode, 3) == 0)
    index = kRawCode;
  if (index < 0) return PP_ERR_RESPONSE;

  *resolvedIndex = index;
  WriteTrace("RX", gSession.commandBuffer, gSession.commandLength);
  int status = ParseDecimal(gSession.commandBuffer + 3, 3);
  return index == kErr ? PP_ERR_PINPAD_BASE + status : status;
}

}  // namespace

uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc) {
  for (int i = 0; i < length; ++i) crc = CrcUpdate(crc, bytes[i]);
  return crc;
}

void LinkReset() {
  link.frameLength = 0;
  link.receivedLength = 0;
}

int SendPacket() {
  WriteTrace("TX", gSession.commandBuffer, gSession.commandLength);
  // Enciphered once: a retransmission sends the same bytes.
  const uint8_t* payload = gSession.commandBuffer;
  int length = gSession.commandLength;
  if (gSession.secureMode) {
    length = EncipherPayload(payload, length, gSession.sessionKey, link.enciphered);
    payload = link.enciphered;
  }
  if (!BuildFrame(payload, length)) return PP_ERR_COMM;
  for (int transmission = 0; transmission < kTransmissions; ++transmission) {
    if (PortClear(gSession.portHandle) != PORT_OK) return PP_ERR_COMM;
    if (PortWrite(gSession.portHandle, link.frame, link.frameLength) != PORT_OK) return PP_ERR_COMM;
    uint8_t answer;
    if (PortReadByte(gSession.portHandle, kByteWaitMs, &answer) != PORT_OK) return PP_ERR_COMM;
    if (answer == kAck) return PP_OK;
    if (answer != kNak) return PP_ERR_COMM;
  }
  return PP_ERR_COMM;
}

int ReceivePacket(uint32_t firstByteWaitMs, int* resolvedIndex) {
  link.receivedLength = 0;
  *resolvedIndex = -1;
  for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    if (attempt > 0) {
      DrainLine();
      const uint8_t nak = kNak;
      if (PortWrite(gSession.portHandle, &nak, 1) != PORT_OK) return PP_ERR_COMM;
    }
    for (;;) {
      uint8_t byte;
      int result = PortReadByte(gSession.portHandle, firstByteWaitMs, &byte);
      if (result == PORT_TIMEOUT) return PP_PROCESSING;
      if (result != PORT_OK) return PP_ERR_COMM;
      if (byte == kSyn) break;
      if (gSession.debugCallback) gSession.debugCallback(byte);
    }
    Attempt body = ReadFrameBody();
    if (body == Attempt::PortError) return PP_ERR_COMM;
    if (body == Attempt::Accepted) return AcceptResponse(resolvedIndex);
  }
  return PP_ERR_COMM;
}

int AbortHandshake(int tries, int waitMs) {
  const uint32_t wait = waitMs < 0 ? kByteWaitMs : static_cast<uint32_t>(waitMs);
  for (int attempt = 0; attempt < tries; ++attempt) {
    const uint8_t can = kCan;
    if (PortWrite(gSession.portHandle, &can, 1) != PORT_OK) return PP_ERR_COMM;
    uint8_t byte;
    int result = PortReadByte(gSession.portHandle, wait, &byte);
    if (result == PORT_TIMEOUT) continue;
    if (result != PORT_OK) return PP_ERR_COMM;
    if (byte == kEot) return PP_OK;
    DrainLine();
  }
  return PP_ERR_COMM;
}

}  // namespace bravik
