// SPDX-License-Identifier: MIT
// Binding of the library named in bravik.ini.
#include "bound_api.h"

#include <cstring>

#include "settings.h"

namespace dravinoscope {

// Built from the same list as BoundEntry, so index kEntryOpen holds "PP_Open". Both tables and the
// enum follow the list's order.
const char* const kBoundNames[kBoundEntryCount] = {
#define DRAVINOSCOPE_ENTRY_NAME(name) "PP_" #name,
    DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_ENTRY_NAME)
#undef DRAVINOSCOPE_ENTRY_NAME
};

// The same index gives the BV_ form: kEntryOpen holds "BV_Open".
const char* const kBoundSessionNames[kBoundEntryCount] = {
#define DRAVINOSCOPE_SESSION_ENTRY_NAME(name) "BV_" #name,
    DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_SESSION_ENTRY_NAME)
#undef DRAVINOSCOPE_SESSION_ENTRY_NAME
};

int LoadConfiguredLibrary(BoundApi* bound) {
  // The name is cut to fit the buffer. When bravik.ini has no [Libs] BRAVIK, kDefaultLibraryName
  // is used.
  bravik::SettingsReadString("Libs", "BRAVIK", kDefaultLibraryName, bound->name,
                             sizeof bound->name);
  bound->library = LoadLibraryByName(bound->name, bound->file, bound->reason, kLoaderTextSize);
  if (!bound->library) return 1;
  // Stays null for a library without BV_GetVersion; LibraryVersion checks for that.
  bound->getVersion =
      reinterpret_cast<GetVersionFunction>(FindEntryPoint(bound->library, "BV_GetVersion"));
  return 0;
}

int BindLibrary(BoundApi* bound) {
  // Cleared first, so a library that cannot be loaded leaves every entry null.
  std::memset(bound->entries, 0, sizeof bound->entries);
  std::memset(bound->sessionEntries, 0, sizeof bound->sessionEntries);
  if (LoadConfiguredLibrary(bound) != 0) return 1;
  for (int i = 0; i < kBoundEntryCount; ++i) {
    // A name the library lacks leaves its slot null; binding still succeeds.
    bound->entries[i] = FindEntryPoint(bound->library, kBoundNames[i]);
    bound->sessionEntries[i] = FindEntryPoint(bound->library, kBoundSessionNames[i]);
  }
  bound->createSession =
      reinterpret_cast<CreateSessionFunction>(FindEntryPoint(bound->library, "BV_Create"));
  bound->freeSession =
      reinterpret_cast<FreeSessionFunction>(FindEntryPoint(bound->library, "BV_Free"));
  return 0;
}

// Sessions need both functions; a library with only one of them has none.
bool HasSessions(const BoundApi& bound) { return bound.createSession && bound.freeSession; }

const char* LibraryVersion(const BoundApi& bound) {
  return bound.getVersion ? bound.getVersion() : nullptr;
}

// file is empty when the loader could not tell which file it loaded.
const char* LibraryFile(const BoundApi& bound) { return bound.file[0] ? bound.file : bound.name; }

}  // namespace dravinoscope
