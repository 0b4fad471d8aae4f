// SPDX-License-Identifier: MIT
// Run-time loading on POSIX with dlopen. A bare name is the file beside the program when
// there is one, so that the tool finds the library it was built or installed with.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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

LibraryHandle LoadLibraryByName(const char* name, char* file, char* reason, int size) {
  char path[PATH_MAX];
  const bool beside =
      !std::strchr(name, '/') && BesideProgram(name, path, sizeof path) && access(path, F_OK) == 0;
  const char* tried = beside ? path : name;
  file[0] = '\0';
  if (LibraryHandle library = dlopen(tried, RTLD_NOW | RTLD_LOCAL)) {
    // A bare name is a file of that name in the folder the loader found it in, which a
    // search path such as $ORIGIN/../lib gives unresolved.
    char origin[PATH_MAX] = "", folder[PATH_MAX];
    if (std::strchr(tried, '/'))
      std::snprintf(file, static_cast<size_t>(size), "%s", tried);
    else if (dlinfo(library, RTLD_DI_ORIGIN, origin) == 0 && realpath(origin, folder))
      std::snprintf(file, static_cast<size_t>(size), "%s/%s", folder, tried);
    return library;
  }
  // dlerror names the file first; the caller names it already.
  const char* text = dlerror();
  if (!text) text = "";
  const size_t triedLength = std::strlen(tried);
  if (std::strncmp(text, tried, triedLength) == 0 && std::strncmp(text + triedLength, ": ", 2) == 0)
    text += triedLength + 2;
  std::snprintf(reason, static_cast<size_t>(size), "%s", text);
  return nullptr;
}

EntryPoint FindEntryPoint(LibraryHandle library, const char* name) {
  return reinterpret_cast<EntryPoint>(dlsym(library, name));
}

}  // namespace dravinoscope
