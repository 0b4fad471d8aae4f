// SPDX-License-Identifier: MIT
// The ABECS 2 parameters this PIN pad knows: which commands take or answer each one, and the
// form and length of its value. The commands check their parameters against it, and a test
// reads include/bravik.h's table of ABECS 2 parameters against it.
#pragma once

#include <cstdint>

namespace sim {

enum class ParamForm {
  kIdentifiers,  // 2-byte identifiers, most significant byte first
  kText,         // characters
  kDisplayText,  // characters for the display: 0Dh breaks a line, a line feed is refused
  kBinary,       // a number, most significant byte first
  kBytes,        // raw bytes, as they are
};

struct Abecs2Param {
  uint16_t id;
  const char* commands;  // the commands that take it (requests) or answer it (from 0x8000)
  ParamForm form;
  int minLength, maxLength;  // in bytes; maxLength 0: no limit of the parameter's own
  int multiple;              // the length is a multiple of it
};

constexpr uint16_t kFirstAnswerParam = 0x8000;

inline constexpr Abecs2Param kAbecs2Params[] = {
    {0x0001, "GIX", ParamForm::kIdentifiers, 2, 0, 2},
    {0x0003, "EBX", ParamForm::kText, 2, 2, 1},
    {0x0006, "CEX", ParamForm::kText, 6, 6, 1},
    {0x0009, "EBX", ParamForm::kText, 2, 2, 1},
    {0x000B, "GCD", ParamForm::kBinary, 2, 2, 1},
    {0x000C, "GCD, MNU, CEX", ParamForm::kBinary, 1, 1, 1},
    {0x000D, "GCD", ParamForm::kBinary, 1, 1, 1},
    {0x000E, "GCD", ParamForm::kBinary, 1, 1, 1},
    {0x000F, "EBX", ParamForm::kBytes, 8, 256, 8},
    {0x001B, "MNU, CLX", ParamForm::kDisplayText, 0, 0, 1},
    {0x0020, "MNU", ParamForm::kDisplayText, 0, 24, 1},
    {0x8001, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8002, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8003, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8004, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8005, "GIX", ParamForm::kText, 10, 10, 1},
    {0x8006, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8007, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8008, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8009, "GIX", ParamForm::kText, 0, 0, 1},
    {0x800A, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8010, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8011, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8012, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8013, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8014, "GIX", ParamForm::kText, 0, 0, 1},
    {0x8020, "GIX", ParamForm::kText, 4, 4, 1},
    {0x8021, "GIX", ParamForm::kText, 8, 8, 1},
    {0x8022, "GIX", ParamForm::kText, 2, 2, 1},
    {0x8040, "CEX", ParamForm::kText, 2, 2, 1},
    {0x804C, "EBX", ParamForm::kBytes, 10, 10, 1},
    {0x804D, "GCD, MNU", ParamForm::kText, 0, 0, 1},
    {0x804E, "EBX", ParamForm::kBytes, 8, 256, 8},
};

// The row of an identifier, or nullptr.
inline const Abecs2Param* FindAbecs2Param(uint16_t id) {
  for (const Abecs2Param& p : kAbecs2Params)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace sim
