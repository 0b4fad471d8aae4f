// SPDX-License-Identifier: MIT
// Helpers shared by the cryptography tests: hex strings, and a seeded generator whose
// sequence is the same on every platform (the C++ standard fixes std::mt19937's outputs
// but not those of its distributions, so only raw outputs are used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bravik_test {

using Bytes = std::vector<uint8_t>;

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of a hex text; characters that are not hex digits (spaces) are skipped.
inline Bytes FromHex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t Word() { return static_cast<uint32_t>(engine_()); }
  // Uniform enough for test data: 0 .. bound - 1.
  uint32_t Below(uint32_t bound) { return Word() % bound; }
  uint8_t Byte() { return static_cast<uint8_t>(Word() >> 24); }
  Bytes ByteString(size_t length) {
    Bytes out(length);
    for (auto& b : out) b = Byte();
    return out;
  }
  void Fill(uint32_t* words, int n) {
    for (int i = 0; i < n; ++i) words[i] = Word();
  }

 private:
  std::mt19937 engine_;
};

}  // namespace bravik_test
