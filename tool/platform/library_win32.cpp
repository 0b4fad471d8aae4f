// SPDX-License-Identifier: MIT
// Run-time loading on Windows: LoadLibraryA, whose search starts in the program's folder,
// with the working folder taken out of it.
#include <windows.h>

#include "library.h"
#include "windows_error.h"

namespace dravinoscope {

const char kDefaultLibraryName[] = "BRAVIK.DLL";

LibraryHandle LoadLibraryByName(const char* name, char* file, char* reason, int size) {
  // An empty DLL directory takes the working folder out of the search order.
  SetDllDirectoryA("");
  file[0] = '\0';
  HMODULE library = LoadLibraryA(name);
  if (!library) {
    WindowsErrorText(GetLastError(), reason, size);
    return nullptr;
  }
  const DWORD length = GetModuleFileNameA(library, file, static_cast<DWORD>(size));
  if (length == 0 || length >= static_cast<DWORD>(size)) file[0] = '\0';
  return library;
}

EntryPoint FindEntryPoint(LibraryHandle library, const char* name) {
  return reinterpret_cast<EntryPoint>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace dravinoscope
