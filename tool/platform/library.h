// SPDX-License-Identifier: MIT
// Loading a shared library at run time and finding its exported functions by name.
#pragma once

namespace dravinoscope {

// Any exported function; each caller converts it to the function's own type.
using EntryPoint = void (*)();
using LibraryHandle = void*;

// The file loaded when the settings name none.
extern const char kDefaultLibraryName[];

// Loads the library, with the path of the file loaded written to file ("" when it cannot
// be told); null when it cannot be loaded, with the loader's reason written to reason. Both
// texts are terminated and cut to size - 1 characters. A name without a directory is the
// file beside the program when there is one, else the one the platform's loader finds by
// its own rules; it is never looked up in the working directory.
LibraryHandle LoadLibraryByName(const char* name, char* file, char* reason, int size);

// The exported function of that name, or null.
EntryPoint FindEntryPoint(LibraryHandle library, const char* name);

}  // namespace dravinoscope
