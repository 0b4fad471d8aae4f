// SPDX-License-Identifier: MIT
// What the fuzz targets share: a reader that takes the fuzz input from its front (so seed
// files can be written by hand), the PIN pad's side of the in-memory port scripted from
// that input, and the session opened on an in-memory port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_port.h"
#include "peer.h"
#include "session.h"

namespace bravik_fuzz {

using bravik_test::Bytes;
using bravik_test::MemoryPort;

// Stops the run with a report (and a crash file) when a property of the library fails.
#define FUZZ_CHECK(condition)                                            \
  do {                                                                   \
    if (!(condition)) bravik_fuzz::Fail(__FILE__, __LINE__, #condition); \
  } while (0)
[[noreturn]] void Fail(const char* file, int line, const char* condition);

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return size_ == 0; }
  size_t Remaining() const { return size_; }
  uint8_t Byte();        // 0 once the input is used up
  uint16_t Word();       // two bytes, high first
  Bytes Take(size_t n);  // n bytes, fewer at the end of the input
  Bytes Rest() { return Take(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The bytes' address, never null: the library's own callers always pass a buffer, also
// for no bytes.
const uint8_t* DataOf(const Bytes& bytes);

// The session key of the secure runs.
extern const uint8_t kFuzzKey[16];

// The wire form of a response payload: enciphered under kFuzzKey first when secure.
Bytes ResponseFrame(const Bytes& payload, bool secure);

// Appends what the PIN pad sends, read from the input as chunks until it is used up. A
// chunk is a tag byte, then by tag % 8: 0 raw bytes (a count byte, the bytes); 1 a silence;
// 2 a frame of a payload (a length word, the payload); 3 the same with a wrong CRC; 4 the
// same cut short (then a byte: how many of its bytes are sent); 5 ACK; 6 NAK; 7 EOT.
void ScriptPeer(FuzzInput* input, bool secure, MemoryPort* memory);

// A session of the run's own, open (by handle) on an in-memory port, plain or secure under
// kFuzzKey, and closed again when the run ends.
class MemorySession {
 public:
  explicit MemorySession(bool secure);
  ~MemorySession();
  MemorySession(const MemorySession&) = delete;
  MemorySession& operator=(const MemorySession&) = delete;
  MemoryPort& memory() { return memory_; }
  bravik::Session& session() { return session_; }

 private:
  MemoryPort memory_;
  bravik::Session session_;
};

}  // namespace bravik_fuzz
