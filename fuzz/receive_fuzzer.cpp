// SPDX-License-Identifier: MIT
// The link alone over the in-memory port: the reception of one frame, the transmission of
// a payload and the abort handshake, against whatever the PIN pad sends (frames good, bad,
// cut short or overlong, stray and control bytes, silences) and a port that fails on cue.
//
// Input: a flags byte (bit 0 secure, bits 1-2 the operation: 1 send, 2 abort, else
// receive; bit 3 a debug callback), the operation that fails (0: none), a failure byte
// (bit 7: for good; the rest picks the port result), for send a length word and the
// payload, for abort the tries and a wait byte; then the PIN pad's side (ScriptPeer).
#include <cstring>
#include <memory>

#include "fuzz_script.h"
#include "link.h"

namespace {

using namespace bravik;
using namespace bravik_fuzz;

int strayBytes;
void BRAVIK_CALL CountStrayByte(uint32_t) { ++strayBytes; }

const int kPortFailures[] = {PORT_IOERR, PORT_TIMEOUT, PORT_TCPERR, PORT_WRITEERR, PORT_CLOSEERR};

// The payload of one frame on the wire, checked independently of the link's reader.
bool DecodeFrame(const Bytes& wire, Bytes* payload) {
  if (wire.size() < 4 || wire[0] != kSyn) return false;
  size_t i = 1;
  for (; i < wire.size() && wire[i] != kEtb; ++i)
    payload->push_back(wire[i] == kDc3 ? static_cast<uint8_t>(wire[++i] - 0x20) : wire[i]);
  if (i + 2 >= wire.size()) return false;
  Bytes covered = *payload;
  covered.push_back(kEtb);
  return bravik_test::Crc16(covered) == (wire[i + 1] << 8 | wire[i + 2]);
}

void CheckSent(const Link& link, const Bytes& sent, const Bytes& payload, int result) {
  FUZZ_CHECK(result == PP_OK || result == PP_ERR_COMM);
  const Bytes frame(link.frame, link.frame + link.frameLength);
  if (sent.empty()) return;
  // Every transmission is the same frame.
  FUZZ_CHECK(!frame.empty() && sent.size() % frame.size() == 0);
  FUZZ_CHECK(sent.size() / frame.size() <= static_cast<size_t>(kTransmissions));
  for (size_t at = 0; at < sent.size(); at += frame.size())
    FUZZ_CHECK(std::memcmp(sent.data() + at, frame.data(), frame.size()) == 0);
  Bytes carried;
  FUZZ_CHECK(DecodeFrame(frame, &carried));
  if (!link.secureMode) {
    FUZZ_CHECK(carried == payload);
    return;
  }
  uint8_t plain[kResponseBufferSize];
  int length = -1;
  FUZZ_CHECK(
      DecipherPayload(carried.data(), static_cast<int>(carried.size()), kFuzzKey, plain, &length));
  FUZZ_CHECK(Bytes(plain, plain + length) == payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const bool secure = flags & 1;
  const int operation = (flags >> 1) & 3;
  auto link = std::make_unique<Link>();
  link->secureMode = secure;
  std::memcpy(link->sessionKey, kFuzzKey, sizeof kFuzzKey);
  strayBytes = 0;
  if (flags & 8) link->debugCallback = CountStrayByte;

  MemoryPort memory;
  memory.failAtCall = input.Byte();
  const uint8_t failure = input.Byte();
  memory.failForGood = failure & 0x80;
  memory.failure = kPortFailures[(failure & 0x7F) % (sizeof kPortFailures / sizeof *kPortFailures)];

  Bytes payload;
  int tries = 0, waitMs = 0;
  if (operation == 1) {
    payload = input.Take(input.Word() % (kResponseBufferSize + 1));
  } else if (operation == 2) {
    tries = input.Byte() % 4;
    waitMs = (input.Byte() & 1) ? -1 : 0;
  }
  ScriptPeer(&input, secure, &memory);
  InstallMemoryPort(&link->port, &memory);

  if (operation == 1) {
    const int result = SendPacket(link.get(), DataOf(payload), static_cast<int>(payload.size()));
    CheckSent(*link, memory.output, payload, result);
  } else if (operation == 2) {
    const int result = AbortHandshake(link.get(), tries, waitMs);
    FUZZ_CHECK(result == PP_OK || result == PP_ERR_COMM);
    FUZZ_CHECK(memory.output.size() <= static_cast<size_t>(tries));
    for (uint8_t byte : memory.output) FUZZ_CHECK(byte == kCan);
  } else {
    const int result = ReceivePacket(link.get(), 0);
    FUZZ_CHECK(result == PP_OK || result == PP_PROCESSING || result == PP_ERR_COMM ||
               result == PP_ERR_RESPONSE);
    // Only NAKs are sent, one before each attempt after the first.
    FUZZ_CHECK(memory.output.size() <= static_cast<size_t>(kReceiveAttempts - 1));
    for (uint8_t byte : memory.output) FUZZ_CHECK(byte == kNak);
    FUZZ_CHECK(link->receivedLength >= 0 && link->receivedLength <= kReceiveBufferSize);
    FUZZ_CHECK(link->responseLength >= 0 && link->responseLength <= kResponseBufferSize);
    if (result != PP_OK) FUZZ_CHECK(link->responseLength == 0);
    if (result == PP_OK &&
        !(secure && link->receivedLength > 0 && link->received[0] == kCipherMarker)) {
      // A plain payload is taken as it came.
      FUZZ_CHECK(link->responseLength == link->receivedLength);
      FUZZ_CHECK(std::memcmp(link->response, link->received, link->receivedLength) == 0);
    }
    FUZZ_CHECK(static_cast<size_t>(strayBytes) <= memory.readPosition);
  }
  return 0;
}
