// SPDX-License-Identifier: MIT
// Run-time loading on POSIX with dlopen. A bare name is tried beside the program first, so
// that the tool finds the library it was built or installed with.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "library.h"

namespace dravinoscope {

// The library's runtime file name, given by the build.
const char kDefaultLibraryName[] = BRAVIK_LIBRARY_FILE_NAME;

namespace {

// The path of `name` in the program's own folder; false when it cannot be made.
bool BesideProgram(const char* name, char* path, size_t size) {
  ssize_t length = readlink("/proc/self/exe", path, size - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash || static_cast<size_t>(slash + 1 - path) + std::strlen(name) >= size) return false;
  std::strcpy(slash + 1, name);
  return true;
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* name) {
  char path[PATH_MAX];
  if (!std::strchr(name, '/') && BesideProgram(name, path, sizeof path) &&
      access(path, F_OK) == 0) {
    if (LibraryHandle library = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return library;
  }
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

EntryPoint FindEntryPoint(LibraryHandle library, const char* name) {
  return reinterpret_cast<EntryPoint>(dlsym(library, name));
}

}  // namespace dravinoscope
