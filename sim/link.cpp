// SPDX-License-Identifier: MIT
// Device-side framing. Payload bytes 0x13, 0x16 and 0x17 travel as DC3 and the byte plus 0x20;
// the two CRC bytes after ETB are never stuffed.
#include "link.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "transport.h"

namespace sim {
namespace {

enum class RxState { kHunt, kData, kEscape, kCrcHigh, kCrcLow };

struct Link {
  RxState state = RxState::kHunt;
  uint8_t payload[kMaxPayload];
  int length = 0;
  bool overflow = false;
  uint16_t crc = 0;
  uint8_t crcHigh = 0;
  uint64_t lastByteMs = 0;
  // The last response sent, unframed, and the faults still to apply to its retransmissions.
  std::vector<uint8_t> lastPayload;
  bool haveLast = false;
  int corruptLeft = 0;
  int overlongLeft = 0;
};

Link link;

uint16_t CrcByte(uint16_t crc, uint8_t byte) {
  crc = static_cast<uint16_t>(crc ^ (byte << 8));
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  return crc;
}

void Store(uint8_t byte) {
  if (link.length >= kMaxPayload) {
    link.overflow = true;
    return;
  }
  link.payload[link.length++] = byte;
  link.crc = CrcByte(link.crc, byte);
}

void AppendStuffed(std::vector<uint8_t>* frame, uint8_t byte) {
  if (byte == kDc3 || byte == kSyn || byte == kEtb) {
    frame->push_back(kDc3);
    frame->push_back(static_cast<uint8_t>(byte + 0x20));
  } else {
    frame->push_back(byte);
  }
}

std::vector<uint8_t> BuildFrame(const uint8_t* payload, int length, bool corrupt) {
  std::vector<uint8_t> frame;
  frame.push_back(kSyn);
  for (int i = 0; i < length; ++i) AppendStuffed(&frame, payload[i]);
  frame.push_back(kEtb);
  uint8_t etb = kEtb;
  uint16_t crc = Crc16(&etb, 1, Crc16(payload, length));
  if (corrupt) crc ^= 0x5A5A;
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  return frame;
}

int Transmit(bool firstTransmission, const std::string& stray) {
  int done = 0;
  std::vector<uint8_t> bytes;
  if (firstTransmission && !stray.empty()) {
    bytes.assign(stray.begin(), stray.end());
    done |= kSentStray;
  }
  std::vector<uint8_t> frame;
  if (link.overlongLeft > 0) {
    --link.overlongLeft;
    std::vector<uint8_t> filler(kOverlongPayload, 'X');
    std::memcpy(filler.data(), link.lastPayload.data(),
                std::min<size_t>(link.lastPayload.size(), filler.size()));
    frame = BuildFrame(filler.data(), kOverlongPayload, false);
    done |= kSentOverlong;
  } else {
    bool corrupt = link.corruptLeft > 0;
    if (corrupt) {
      --link.corruptLeft;
      done |= kSentCorrupt;
    }
    frame = BuildFrame(link.lastPayload.data(), static_cast<int>(link.lastPayload.size()), corrupt);
  }
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  if (!TransportWrite(bytes.data(), static_cast<int>(bytes.size()))) return kSendFailed;
  return done;
}

}  // namespace

uint16_t Crc16(const uint8_t* bytes, int length, uint16_t crc) {
  for (int i = 0; i < length; ++i) crc = CrcByte(crc, bytes[i]);
  return crc;
}

void LinkReset() {
  link.state = RxState::kHunt;
  link.length = 0;
  link.overflow = false;
  link.haveLast = false;
  link.lastPayload.clear();
  link.corruptLeft = link.overlongLeft = 0;
}

LinkEvent LinkFeed(uint8_t byte, uint64_t nowMs) {
  link.lastByteMs = nowMs;
  switch (link.state) {
    case RxState::kHunt:
      if (byte == kSyn) {
        link.state = RxState::kData;
        link.length = 0;
        link.crc = 0;
        link.overflow = false;
        return LinkEvent::kNone;
      }
      if (byte == kCan) return LinkEvent::kCan;
      if (byte == kNak) return LinkEvent::kNak;
      if (byte == kAck) return LinkEvent::kAck;
      return LinkEvent::kStray;
    case RxState::kData:
      if (byte == kEtb) {
        link.crc = CrcByte(link.crc, byte);
        link.state = RxState::kCrcHigh;
      } else if (byte == kDc3) {
        link.state = RxState::kEscape;
      } else {
        Store(byte);
      }
      return LinkEvent::kNone;
    case RxState::kEscape:
      Store(static_cast<uint8_t>(byte - 0x20));
      link.state = RxState::kData;
      return LinkEvent::kNone;
    case RxState::kCrcHigh:
      link.crcHigh = byte;
      link.state = RxState::kCrcLow;
      return LinkEvent::kNone;
    case RxState::kCrcLow: {
      link.state = RxState::kHunt;
      uint16_t received = static_cast<uint16_t>(link.crcHigh << 8 | byte);
      return received == link.crc && !link.overflow ? LinkEvent::kFrame : LinkEvent::kBadFrame;
    }
  }
  return LinkEvent::kNone;
}

bool LinkAbandonSilentFrame(uint64_t nowMs) {
  if (link.state == RxState::kHunt || nowMs < link.lastByteMs + kByteWaitMs) return false;
  link.state = RxState::kHunt;
  return true;
}

uint64_t LinkFrameDeadline() {
  return link.state == RxState::kHunt ? 0 : link.lastByteMs + kByteWaitMs;
}

const uint8_t* LinkPayload() { return link.payload; }
int LinkPayloadLength() { return link.length; }

int LinkSend(const uint8_t* payload, int length, const FrameFaults& faults) {
  link.lastPayload.assign(payload, payload + length);
  link.haveLast = true;
  link.corruptLeft = faults.corruptTransmissions;
  link.overlongLeft = faults.overlongTransmissions;
  return Transmit(true, faults.strayBytes);
}

int LinkRetransmit() {
  if (!link.haveLast) return kNothingToSend;
  return Transmit(false, std::string());
}

bool LinkSendControl(uint8_t byte) { return TransportWrite(&byte, 1); }

}  // namespace sim
