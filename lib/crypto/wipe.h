// SPDX-License-Identifier: MIT
// Overwrites secret material through a volatile pointer, so the stores are never elided.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bravik {

inline void WipeSecret(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size--) *p++ = 0;
}

}  // namespace bravik
