// SPDX-License-Identifier: MIT
// Binding of the library named in bravik.ini.
#include "bound_api.h"

#include <cstring>

#include "settings.h"

namespace dravinoscope {

const char* const kBoundNames[kBoundEntryCount] = {
#define DRAVINOSCOPE_ENTRY_NAME(name) #name,
    DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_ENTRY_NAME)
#undef DRAVINOSCOPE_ENTRY_NAME
};

int LoadConfiguredLibrary(BoundApi* bound) {
  bravik::SettingsReadString("Libs", "BRAVIK", kDefaultLibraryName, bound->name,
                             sizeof bound->name);
  bound->library = LoadLibraryByName(bound->name, bound->file, bound->reason, kLoaderTextSize);
  if (!bound->library) return 1;
  bound->getVersion =
      reinterpret_cast<GetVersionFunction>(FindEntryPoint(bound->library, "BV_GetVersion"));
  return 0;
}

int BindLibrary(BoundApi* bound) {
  std::memset(bound->entries, 0, sizeof bound->entries);
  if (LoadConfiguredLibrary(bound) != 0) return 1;
  for (int i = 0; i < kBoundEntryCount; ++i)
    bound->entries[i] = FindEntryPoint(bound->library, kBoundNames[i]);
  return 0;
}

const char* LibraryVersion(const BoundApi& bound) {
  return bound.getVersion ? bound.getVersion() : nullptr;
}

const char* LibraryFile(const BoundApi& bound) { return bound.file[0] ? bound.file : bound.name; }

}  // namespace dravinoscope
