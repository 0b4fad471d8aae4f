// SPDX-License-Identifier: MIT
// Binding of the library named in bravik.ini.
#include "bound_api.h"

#include <cstring>

#include "settings.h"

namespace dravinoscope {

BoundApi gBoundApi;

const char* const kBoundNames[kBoundEntryCount] = {
#define DRAVINOSCOPE_ENTRY_NAME(name) #name,
    DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_ENTRY_NAME)
#undef DRAVINOSCOPE_ENTRY_NAME
};

int LoadConfiguredLibrary() {
  bravik::SettingsReadString("Libs", "BRAVIK", kDefaultLibraryName, gBoundApi.name,
                             sizeof gBoundApi.name);
  gBoundApi.library =
      LoadLibraryByName(gBoundApi.name, gBoundApi.file, gBoundApi.reason, kLoaderTextSize);
  if (!gBoundApi.library) return 1;
  gBoundApi.getVersion =
      reinterpret_cast<GetVersionFunction>(FindEntryPoint(gBoundApi.library, "BV_GetVersion"));
  return 0;
}

int BindLibrary() {
  std::memset(gBoundApi.entries, 0, sizeof gBoundApi.entries);
  if (LoadConfiguredLibrary() != 0) return 1;
  for (int i = 0; i < kBoundEntryCount; ++i)
    gBoundApi.entries[i] = FindEntryPoint(gBoundApi.library, kBoundNames[i]);
  return 0;
}

const char* LibraryVersion() { return gBoundApi.getVersion ? gBoundApi.getVersion() : nullptr; }

}  // namespace dravinoscope
