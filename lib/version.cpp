// SPDX-License-Identifier: MIT
// The library's version at run time, so that a program can tell which build it loaded.
#include "bravik.h"

extern "C" BRAVIK_API const char* BRAVIK_CALL BV_GetVersion(void) {
  return BRAVIK_VERSION_STRING;
}
