// SPDX-License-Identifier: MIT
// Loading a shared library at run time and finding its exported functions by name.
#pragma once

namespace dravinoscope {

// Any exported function; each caller converts it to the function's own type.
using EntryPoint = void (*)();
using LibraryHandle = void*;

// The file loaded when the settings name none.
extern const char kDefaultLibraryName[];

// Loads the library: null when it cannot be loaded. A name without a directory is looked up
// beside the program first, then where the platform's loader looks.
LibraryHandle LoadLibraryByName(const char* name);

// The exported function of that name, or null.
EntryPoint FindEntryPoint(LibraryHandle library, const char* name);

}  // namespace dravinoscope
