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

namespace {
constexpr int kLibraryNameSize = 260;
}

int BindLibrary() {
  char name[kLibraryNameSize];
  bravik::SettingsReadString("Libs", "BRAVIK", kDefaultLibraryName, name, sizeof name);
  std::memset(gBoundApi.entries, 0, sizeof gBoundApi.entries);
  gBoundApi.library = LoadLibraryByName(name);
  if (!gBoundApi.library) return 1;
  for (int i = 0; i < kBoundEntryCount; ++i)
    gBoundApi.entries[i] = FindEntryPoint(gBoundApi.library, kBoundNames[i]);
  return 0;
}

}  // namespace dravinoscope
