// SPDX-License-Identifier: MIT
// The input reader, the scripted PIN pad and the session on an in-memory port.
#include "fuzz_script.h"

#include <cstdio>
#include <cstring>

#include "secure_payload.h"
#include "session.h"

namespace bravik_fuzz {

void Fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
  std::abort();
}

// Once the input is used up, reads return 0 instead of failing, so a script cut short still runs;
// loops stop on Empty(), not on this value.
uint8_t FuzzInput::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

uint16_t FuzzInput::Word() {
  // The high byte is read in its own statement because the order of two Byte() calls inside one
  // expression is unspecified.
  const uint8_t high = Byte();
  return static_cast<uint16_t>(high << 8 | Byte());
}

Bytes FuzzInput::Take(size_t n) {
  // The count is clamped to what is left: Take(10) with 3 bytes left returns those 3 and empties
  // the input.
  if (n > size_) n = size_;
  Bytes bytes(data_, data_ + n);
  data_ += n;
  size_ -= n;
  return bytes;
}

const uint8_t* DataOf(const Bytes& bytes) {
  static const uint8_t kNone = 0;
  // An empty vector's data() may be null, so a static byte stands in as the address.
  return bytes.empty() ? &kNone : bytes.data();
}

const uint8_t kFuzzKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                              0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

Bytes ResponseFrame(const Bytes& payload, bool secure) {
  // A payload longer than kResponseBufferSize is framed plain even in a secure run, so
  // `enciphered` is only filled from payloads up to that size.
  if (!secure || payload.size() > static_cast<size_t>(bravik::kResponseBufferSize))
    return bravik_test::EncodeFrame(payload);
  uint8_t enciphered[bravik::kEncipheredPayloadMaxSize];
  const int length = bravik::EncipherPayload(DataOf(payload), static_cast<int>(payload.size()),
                                             kFuzzKey, enciphered);
  return bravik_test::EncodeFrame(Bytes(enciphered, enciphered + length));
}

void ScriptPeer(FuzzInput* input, bool secure, MemoryPort* memory) {
  Bytes& wire = memory->input;
  while (!input->Empty()) {
    const uint8_t tag = input->Byte();
    // Bit 3: a plain frame even in a secure session.
    const bool encipher = secure && (tag & 8) == 0;
    switch (tag % 8) {
      case 0: {
        const Bytes raw = input->Take(input->Byte());
        wire.insert(wire.end(), raw.begin(), raw.end());
        break;
      }
      case 1:
        memory->silences.push_back(wire.size());
        break;
      case 2:
      case 3:
      case 4: {
        Bytes frame = ResponseFrame(input->Take(input->Word()), encipher);
        if (tag % 8 == 3) frame.back() ^= 0x01;
        // The byte modulo the frame size sends 0 to size-1 bytes: a 10-byte frame and a byte of 23
        // send 3.
        if (tag % 8 == 4) frame.resize(input->Byte() % frame.size());
        wire.insert(wire.end(), frame.begin(), frame.end());
        break;
      }
      case 5:
        wire.push_back(bravik_test::kAck);
        break;
      case 6:
        wire.push_back(bravik_test::kNak);
        break;
      case 7:
        wire.push_back(bravik_test::kEot);
        break;
    }
  }
}

MemorySession::MemorySession(bool secure) {
  using namespace bravik;
  // The session is marked open by handle directly, with no open exchange, and takes kFuzzKey so
  // frames from ResponseFrame decipher.
  InstallMemoryPort(&session_.link.port, &memory_);
  session_.state = SessionState::OpenByHandle;
  session_.link.secureMode = secure;
  std::memcpy(session_.link.sessionKey, kFuzzKey, sizeof kFuzzKey);
}

MemorySession::~MemorySession() { bravik::ClosePort(session_); }

}  // namespace bravik_fuzz
