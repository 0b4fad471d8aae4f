// SPDX-License-Identifier: MIT
// The library as the tool sees it: the 43 PP_ entry points and their BV_ forms found by name
// at start-up, read only once bound. Each PIN pad calls them through its own PinpadLibrary
// (pinpad.h).
#pragma once

#include "bravik.h"
#include "platform/library.h"

namespace dravinoscope {

// The entry points, in the order they are bound: PP_<name>, and BV_<name>, the same on a
// session of the caller's.
// clang-format off
#define DRAVINOSCOPE_BOUND_API(X)                                                              \
  X(Open) X(OpenFast) X(Close) X(Abort) X(GetInfo) X(DefineWKPAN) X(Display) X(DisplayEx)      \
  X(StartGetKey) X(GetKey) X(StartGetPIN) X(GetPIN) X(StartCheckEvent) X(CheckEvent)           \
  X(EncryptBuffer) X(GetDUKPT) X(StartChipDirect) X(ChipDirect) X(StartRemoveCard)             \
  X(RemoveCard) X(StartGenericCmd) X(GenericCmd) X(StartGetCard) X(GetCard) X(ResumeGetCard)   \
  X(ChangeParameter) X(StartGoOnChip) X(GoOnChip) X(FinishChip) X(TableLoadInit)               \
  X(TableLoadRec) X(TableLoadEnd) X(GetTimeStamp) X(SetDebugFunc) X(SendPropCmd) X(OpenSec)    \
  X(AbecsStartCmd) X(AbecsSetParam) X(AbecsExecNBlk) X(AbecsStartExec) X(AbecsFinishExec)      \
  X(AbecsLookResp) X(AbecsGetResp)
// clang-format on

enum BoundEntry {
#define DRAVINOSCOPE_ENTRY_INDEX(name) kEntry##name,
  DRAVINOSCOPE_BOUND_API(DRAVINOSCOPE_ENTRY_INDEX)
#undef DRAVINOSCOPE_ENTRY_INDEX
      kBoundEntryCount
};

constexpr int kLibraryNameSize = 260;
constexpr int kLoaderTextSize = 300;

// The library's own version text, a function that older libraries do not export.
using GetVersionFunction = decltype(&::BV_GetVersion);
// Making and freeing sessions of the tool's own (libraries from 1.2.0).
using CreateSessionFunction = decltype(&::BV_Create);
using FreeSessionFunction = decltype(&::BV_Free);

struct BoundApi {
  LibraryHandle library;                        // never released
  char name[kLibraryNameSize];                  // as the settings give it
  char file[kLoaderTextSize];                   // the file loaded ("" when unknown)
  char reason[kLoaderTextSize];                 // why it could not be loaded
  GetVersionFunction getVersion;                // null when the library lacks BV_GetVersion
  EntryPoint entries[kBoundEntryCount];         // PP_<name>
  EntryPoint sessionEntries[kBoundEntryCount];  // BV_<name>
  CreateSessionFunction createSession;          // null when the library has no sessions
  FreeSessionFunction freeSession;
};

extern const char* const kBoundNames[kBoundEntryCount];
extern const char* const kBoundSessionNames[kBoundEntryCount];

// Reads [Libs] BRAVIK of bravik.ini (default: the platform's library name) and loads that
// library, as a start does, without binding its PP_ functions: 0 when it was loaded (name,
// file and getVersion set), 1 when not (name and reason set).
int LoadConfiguredLibrary(BoundApi* bound);
// LoadConfiguredLibrary, then looks up every PP_ and BV_ name. 0 when the library was loaded
// (a name it lacks leaves its entry empty), 1 when it could not be loaded (every entry
// empty).
int BindLibrary(BoundApi* bound);
// True when the loaded library makes sessions of the caller's own (BV_Create and BV_Free),
// through which several PIN pads are driven at once.
bool HasSessions(const BoundApi& bound);
// The version the loaded library reports, or null when it does not tell.
const char* LibraryVersion(const BoundApi& bound);
// The loaded library's file, else its name as the settings give it.
const char* LibraryFile(const BoundApi& bound);

}  // namespace dravinoscope
