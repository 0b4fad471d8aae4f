/* SPDX-License-Identifier: MIT */
/* bravik.h alone in a program, as a caller includes it: compiled in each C and C++ standard
 * a caller may use, from an ordinary include folder. */
#include "bravik.h"

static void BRAVIK_CALL OnStrayByte(uint32_t strayByte) { (void)strayByte; }

int main(void) {
  PP_DebugFunc callback = OnStrayByte;
  return PP_SetDebugFunc(callback) == PP_OK && BV_GetVersion() != 0 ? 0 : 1;
}
