// SPDX-License-Identifier: MIT
// Run-time loading on Windows: LoadLibraryA, whose search starts in the program's folder.
#include <windows.h>

#include "library.h"

namespace dravinoscope {

const char kDefaultLibraryName[] = "BRAVIK.DLL";

LibraryHandle LoadLibraryByName(const char* name) { return LoadLibraryA(name); }

EntryPoint FindEntryPoint(LibraryHandle library, const char* name) {
  return reinterpret_cast<EntryPoint>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace dravinoscope
