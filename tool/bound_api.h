// SPDX-License-Identifier: MIT
// The library as the tool sees it: the 43 PP_ entry points found by name at start-up,
// read only once bound. Each PIN pad calls them through its own PinpadLibrary (pinpad.h).
#pragma once

#include "bravik.h"
#include "platform/library.h"

namespace dravinoscope {

// The entry points, in the order they are bound.
// clang-format off
#define DRAVINOSCOPE_BOUND_API(X)                                                              \
  X(PP_Open) X(PP_OpenFast) X(PP_Close) X(PP_Abort) X(PP_GetInfo) X(PP_DefineWKPAN)            \
  X(PP_Display) X(PP_DisplayEx) X(PP_StartGetKey) X(PP_GetKey) X(PP_StartGetPIN) X(PP_GetPIN)  \
  X(PP_StartCheckEvent) X(PP_CheckEvent) X(PP_EncryptBuffer) X(PP_GetDUKPT)                    \
  X(PP_StartChipDirect) X(PP_ChipDirect) X(PP_StartRemoveCard) X(PP_RemoveCard)                \
  X(PP_StartGenericCmd) X(PP_GenericCmd) X(PP_StartGetCard) X(PP_GetCard) X(PP_ResumeGetCard)  \
  X(PP_ChangeParameter) X(PP_StartGoOnChip) X(PP_GoOnChip) X(PP_FinishChip)                    \
  X(PP_TableLoadInit) X(PP_TableLoadRec) X(PP_TableLoadEnd) X(PP_GetTimeStamp)                 \
  X(PP_SetDebugFunc) X(PP_SendPropCmd) X(PP_OpenSec) X(PP_AbecsStartCmd) X(PP_AbecsSetParam)   \
  X(PP_AbecsExecNBlk) X(PP_AbecsStartExec) X(PP_AbecsFinishExec) X(PP_AbecsLookResp)          \
  X(PP_AbecsGetResp)
// clang-format on

enum BoundEntry {
#define DRAVINOSCOPE_ENTRY_INDEX(name) k##name,
  DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_ENTRY_INDEX)
#undef DRAVINOSCOPE_ENTRY_INDEX
      kBoundEntryCount
};

constexpr int kLibraryNameSize = 260;
constexpr int kLoaderTextSize = 300;

// The library's own version text, a function that older libraries do not export.
using GetVersionFunction = decltype(&::BV_GetVersion);

struct BoundApi {
  LibraryHandle library;          // never released
  char name[kLibraryNameSize];    // as the settings give it
  char file[kLoaderTextSize];     // the file loaded ("" when unknown)
  char reason[kLoaderTextSize];   // why it could not be loaded
  GetVersionFunction getVersion;  // null when the library lacks BV_GetVersion
  EntryPoint entries[kBoundEntryCount];
};

extern const char* const kBoundNames[kBoundEntryCount];

// Reads [Libs] BRAVIK of bravik.ini (default: the platform's library name) and loads that
// library, as a start does, without binding its PP_ functions: 0 when it was loaded (name,
// file and getVersion set), 1 when not (name and reason set).
int LoadConfiguredLibrary(BoundApi* bound);
// LoadConfiguredLibrary, then looks up every PP_ name. 0 when the library was loaded (a
// name it lacks leaves its entry empty), 1 when it could not be loaded (every entry empty).
int BindLibrary(BoundApi* bound);
// The version the loaded library reports, or null when it does not tell.
const char* LibraryVersion(const BoundApi& bound);
// The loaded library's file, else its name as the settings give it.
const char* LibraryFile(const BoundApi& bound);

}  // namespace dravinoscope
