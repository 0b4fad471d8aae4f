// SPDX-License-Identifier: MIT
// Device-side framing. Payload bytes 0x13, 0x16 and 0x17 travel as DC3 and the byte plus 0x20;
// the two CRC bytes after ETB are never stuffed.
#include "link.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "text.h"
#include "transport.h"

namespace sim {
namespace {

// Receiver states: kHunt until SYN, kData through the payload, kEscape for the byte after a DC3,
// then the two CRC bytes, high first.
enum class RxState { kHunt, kData, kEscape, kCrcHigh, kCrcLow };

// dueMs is an absolute NowMs time.
struct Piece {
  uint64_t dueMs;
  std::vector<uint8_t> bytes;
};

// All receive and transmit state of the link; the single instance below is shared by every
// function in this file.
struct Link {
  RxState state = RxState::kHunt;
  uint8_t payload[kMaxPayload];
  int length = 0;
  // Bytes past kMaxPayload are dropped but the frame is still read to its CRC, so the receiver
  // stays in step and reports kBadFrame.
  bool overflow = false;
  // Running CRC over the unstuffed payload, then ETB.
  uint16_t crc = 0;
  uint8_t crcHigh = 0;
  // Updated by every byte, in a frame or not; the abandon deadline counts from it.
  uint64_t lastByteMs = 0;
  // The last response sent, unframed, and the faults still to apply to its retransmissions.
  std::vector<uint8_t> lastPayload;
  // Kept apart from lastPayload.empty(), since an empty payload can also have been sent.
  bool haveLast = false;
  // Counted down once per transmission.
  int corruptLeft = 0;
  int overlongLeft = 0;
  // Bytes held back by a pause (a split frame), written in order when due; everything written
  // meanwhile goes behind them, as on a serial line.
  std::deque<Piece> pieces;
};

Link link;

// One byte of CRC-16/XMODEM, most significant bit first.
uint16_t CrcByte(uint16_t crc, uint8_t byte) {
  crc = static_cast<uint16_t>(crc ^ (byte << 8));
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  return crc;
}

// Overflowing bytes stay out of the CRC; the overflow flag alone makes the frame bad.
void Store(uint8_t byte) {
  if (link.length >= kMaxPayload) {
    link.overflow = true;
    return;
  }
  link.payload[link.length++] = byte;
  link.crc = CrcByte(link.crc, byte);
}

// 0x16 travels as 13 36, 0x13 as 13 33 and 0x17 as 13 37; LinkFeed subtracts 0x20 after a DC3.
void AppendStuffed(std::vector<uint8_t>* frame, uint8_t byte) {
  if (byte == kDc3 || byte == kSyn || byte == kEtb) {
    frame->push_back(kDc3);
    frame->push_back(static_cast<uint8_t>(byte + 0x20));
  } else {
    frame->push_back(byte);
  }
}

// The CRC continues from the payload's value over ETB, as LinkFeed folds ETB into its running CRC.
uint16_t FrameCrc(const uint8_t* payload, int length) {
  uint8_t etb = kEtb;
  return Crc16(&etb, 1, Crc16(payload, length));
}

// The CRC is a parameter so the faults can pass a wrong one.
std::vector<uint8_t> BuildFrame(const uint8_t* payload, int length, uint16_t crc) {
  std::vector<uint8_t> frame;
  frame.push_back(kSyn);
  for (int i = 0; i < length; ++i) AppendStuffed(&frame, payload[i]);
  frame.push_back(kEtb);
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  return frame;
}

// Writes bytes pauseMs after the previous piece (or now); false when a direct write failed.
bool WriteAfter(const uint8_t* bytes, int length, uint64_t pauseMs) {
  uint64_t now = NowMs();
  // Nothing waiting and no pause: written now. Otherwise the piece is queued and true returned; a
  // write failure then only shows in LinkFlush.
  if (link.pieces.empty() && pauseMs == 0) return TransportWrite(bytes, length);
  // Counting from the last piece's due time keeps the queue in order: last piece due at 1000, now
  // 900 and a 50 ms pause make this piece due at 1050.
  uint64_t after = link.pieces.empty() ? now : std::max(now, link.pieces.back().dueMs);
  link.pieces.push_back(Piece{after + pauseMs, std::vector<uint8_t>(bytes, bytes + length)});
  return true;
}

// The frame of the last payload with one byte changed after its CRC was computed: CRC-16 sees
// every change of a single byte, so the host always finds the CRC wrong.
std::vector<uint8_t> CorruptedFrame(std::string* note) {
  std::vector<uint8_t> changed = link.lastPayload;
  uint32_t index = ChaosBelow(static_cast<uint32_t>(changed.size()));
  // Adding 1 keeps the mask non-zero for any draw under 255, so the chosen byte really changes.
  uint8_t mask = static_cast<uint8_t>(1 + ChaosBelow(255));
  changed[index] ^= mask;
  *note = "payload byte " + std::to_string(index) + " changed (XOR " + BytesToHex(&mask, 1) +
          ") after the CRC";
  // The CRC is taken from the unchanged payload.
  return BuildFrame(changed.data(), static_cast<int>(changed.size()),
                    FrameCrc(link.lastPayload.data(), static_cast<int>(link.lastPayload.size())));
}

std::vector<uint8_t> StrayPrefix(std::string* note) {
  std::vector<uint8_t> stray(1 + ChaosBelow(4));
  for (uint8_t& byte : stray) {
    uint32_t value = ChaosBelow(255);
    // Only 0x16 is skipped: draws below it stay, 0x16 and above move up by one.
    byte = static_cast<uint8_t>(value >= kSyn ? value + 1 : value);  // a SYN would start a frame
  }
  *note = "stray " + BytesToHex(stray.data(), static_cast<int>(stray.size())) +
          " before the frame";
  return stray;
}

// Cut points (offsets into bytes, ascending) and the pause before each following piece.
struct Cuts {
  std::vector<size_t> at;
  std::vector<uint64_t> pauseMs;
};

Cuts SplitCuts(size_t size, std::string* note) {
  Cuts cuts;
  int pieces = 2 + static_cast<int>(ChaosBelow(3));
  // Cuts fall between 1 and size - 1, so no piece is empty; duplicates are removed below, so fewer
  // pieces than drawn may result. The cuts span the whole byte run, stray prefix included.
  for (int i = 1; i < pieces; ++i) cuts.at.push_back(1 + ChaosBelow(static_cast<uint32_t>(size - 1)));
  std::sort(cuts.at.begin(), cuts.at.end());
  cuts.at.erase(std::unique(cuts.at.begin(), cuts.at.end()), cuts.at.end());
  *note = "frame of " + std::to_string(size) + " bytes sent in " +
          std::to_string(cuts.at.size() + 1) + " pieces:";
  for (size_t at : cuts.at) {
    cuts.pauseMs.push_back(1 + ChaosBelow(kChaosSplitPauseMaxMs));
    *note += (cuts.pauseMs.size() > 1 ? ", " : " ") + std::to_string(cuts.pauseMs.back()) +
             " ms before byte " + std::to_string(at);
  }
  return cuts;
}

// One silence past the host's byte wait, after SYN and before the last byte.
Cuts GapCut(size_t frameStart, size_t size, std::string* note) {
  Cuts cuts;
  size_t frameLength = size - frameStart;
  // The cut lies between the byte after SYN and the frame's last byte, so the silence falls inside
  // the frame, where the host's byte wait applies.
  cuts.at.push_back(frameStart + 1 + ChaosBelow(static_cast<uint32_t>(frameLength - 1)));
  cuts.pauseMs.push_back(kChaosPastWaitMs);
  *note = std::to_string(kChaosPastWaitMs) + " ms of silence before byte " +
          std::to_string(cuts.at[0] - frameStart) + " of a " + std::to_string(frameLength) +
          "-byte frame";
  return cuts;
}

int Transmit(bool firstTransmission, const std::string& stray, ChaosFault chaosFault,
             std::string* chaosNote) {
  chaosNote->clear();
  int done = 0;
  std::vector<uint8_t> bytes;
  // Configured stray bytes go out only on the first transmission; the chaos stray below can
  // precede any.
  if (firstTransmission && !stray.empty()) {
    bytes.assign(stray.begin(), stray.end());
    done |= kSentStray;
  }
  if (chaosFault == ChaosFault::kStray) {
    std::vector<uint8_t> prefix = StrayPrefix(chaosNote);
    bytes.insert(bytes.end(), prefix.begin(), prefix.end());
  }
  // Offset of SYN, after any stray bytes, for GapCut.
  size_t frameStart = bytes.size();
  std::vector<uint8_t> frame;
  const uint8_t* last = link.lastPayload.data();
  int lastLength = static_cast<int>(link.lastPayload.size());
  // One frame fault per transmission: over-long first, then the scripted bad CRC, then the chaos
  // corruption.
  if (link.overlongLeft > 0) {
    --link.overlongLeft;
    std::vector<uint8_t> filler(kOverlongPayload, 'X');
    // The last payload is padded with 'X' to kOverlongPayload, past kMaxPayload; its CRC is right,
    // so only the length is wrong.
    std::memcpy(filler.data(), last, std::min<size_t>(lastLength, filler.size()));
    frame = BuildFrame(filler.data(), kOverlongPayload, FrameCrc(filler.data(), kOverlongPayload));
    done |= kSentOverlong;
  } else if (link.corruptLeft > 0) {
    --link.corruptLeft;
    done |= kSentCorrupt;
    // XOR with 0x5A5A always changes the CRC; the payload stays intact.
    frame = BuildFrame(last, lastLength, FrameCrc(last, lastLength) ^ 0x5A5A);
  } else if (chaosFault == ChaosFault::kCorrupt && lastLength > 0) {
    frame = CorruptedFrame(chaosNote);
  } else {
    frame = BuildFrame(last, lastLength, FrameCrc(last, lastLength));
  }
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  Cuts cuts;
  if (chaosFault == ChaosFault::kSplit) cuts = SplitCuts(bytes.size(), chaosNote);
  if (chaosFault == ChaosFault::kGap) cuts = GapCut(frameStart, bytes.size(), chaosNote);
  size_t from = 0;
  bool written = true;
  // Piece i runs from the previous cut to cut i, the last to the end; the first has no pause, so
  // it goes out at once unless older pieces wait.
  for (size_t i = 0; i <= cuts.at.size(); ++i) {
    size_t to = i < cuts.at.size() ? cuts.at[i] : bytes.size();
    // The write comes before && so every piece is still written or queued after a failed one.
    written = WriteAfter(bytes.data() + from, static_cast<int>(to - from),
                         i == 0 ? 0 : cuts.pauseMs[i - 1]) &&
              written;
    from = to;
  }
  return written ? done : kSendFailed;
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
  link.pieces.clear();
}

LinkEvent LinkFeed(uint8_t byte, uint64_t nowMs) {
  link.lastByteMs = nowMs;
  switch (link.state) {
    case RxState::kHunt:
      // SYN in hunt starts a new frame and resets length, CRC and overflow, which also ends the
      // payload of the previous kFrame.
      if (byte == kSyn) {
        link.state = RxState::kData;
        link.length = 0;
        link.crc = 0;
        link.overflow = false;
        return LinkEvent::kNone;
      }
      // Control bytes count only in hunt; inside a frame CAN, NAK, ACK and even a raw SYN are
      // payload, so only ETB or silence ends a frame.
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
      // Any byte after DC3 is taken by subtracting 0x20, not only the three escaped values.
      Store(static_cast<uint8_t>(byte - 0x20));
      link.state = RxState::kData;
      return LinkEvent::kNone;
    case RxState::kCrcHigh:
      link.crcHigh = byte;
      link.state = RxState::kCrcLow;
      return LinkEvent::kNone;
    case RxState::kCrcLow: {
      // Back to hunting before either result, good or bad.
      link.state = RxState::kHunt;
      uint16_t received = static_cast<uint16_t>(link.crcHigh << 8 | byte);
      return received == link.crc && !link.overflow ? LinkEvent::kFrame : LinkEvent::kBadFrame;
    }
  }
  return LinkEvent::kNone;
}

bool LinkAbandonSilentFrame(uint64_t nowMs) {
  // Example: last byte at 5000 ms and kByteWaitMs 2000, so abandoned from 7000 on. Length is left
  // as is; the next SYN clears it.
  if (link.state == RxState::kHunt || nowMs < link.lastByteMs + kByteWaitMs) return false;
  link.state = RxState::kHunt;
  return true;
}

uint64_t LinkFrameDeadline() {
  return link.state == RxState::kHunt ? 0 : link.lastByteMs + kByteWaitMs;
}

const uint8_t* LinkPayload() { return link.payload; }
int LinkPayloadLength() { return link.length; }

int LinkSend(const uint8_t* payload, int length, const FrameFaults& faults, ChaosFault chaosFault,
             std::string* chaosNote) {
  // Fault counts are set anew per response, so counts left from the previous response do not carry
  // over.
  link.lastPayload.assign(payload, payload + length);
  link.haveLast = true;
  link.corruptLeft = faults.corruptTransmissions;
  link.overlongLeft = faults.overlongTransmissions;
  return Transmit(true, faults.strayBytes, chaosFault, chaosNote);
}

int LinkRetransmit(ChaosFault chaosFault, std::string* chaosNote) {
  chaosNote->clear();
  if (!link.haveLast) return kNothingToSend;
  // Retransmissions never carry the configured stray bytes.
  return Transmit(false, std::string(), chaosFault, chaosNote);
}

// Pause 0: written now when nothing waits, else queued behind the waiting pieces to keep the
// line's order.
bool LinkSendControl(uint8_t byte) { return WriteAfter(&byte, 1, 0); }

bool LinkFlush(uint64_t nowMs) {
  bool written = true;
  // Due times never decrease along the queue, so stopping at the first piece not yet due leaves no
  // due piece behind.
  while (!link.pieces.empty() && link.pieces.front().dueMs <= nowMs) {
    const std::vector<uint8_t>& bytes = link.pieces.front().bytes;
    // A failed write still drops its piece and goes on with the next.
    written = TransportWrite(bytes.data(), static_cast<int>(bytes.size())) && written;
    link.pieces.pop_front();
  }
  return written;
}

uint64_t LinkNextWrite() { return link.pieces.empty() ? 0 : link.pieces.front().dueMs; }

}  // namespace sim
