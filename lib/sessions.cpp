// SPDX-License-Identifier: MIT
// The sessions of a process: the default one, and those of BV_Create in a table of slots
// whose handles carry a generation, so that a freed handle is recognised rather than
// trusted. The table's lock is held only to look a handle up, never while a session does
// I/O; each session's own lock is held by the call in progress. A session is freed once no
// call holds it or waits for it.
#include "sessions.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "operations.h"
#include "platform/settings.h"

namespace bravik {
namespace {

constexpr int kSlotBits = 13;  // slot + 1, up to kMaxSessions
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0xFFFFFFFFu >> kSlotBits;
static_assert(kMaxSessions < (1 << kSlotBits), "slot numbers must fit their bits");

struct Slot {
  Session* session;     // null: a free slot
  uint32_t generation;  // of the handle that names the session
  int pins;             // calls that hold the session or wait for it
  bool freeing;         // BV_Free has begun: the handle names no session any more
};

Session defaultSession;

struct SessionTable {
  Mutex lock;
  Slot slots[kMaxSessions] = {};
  int nextSlot = 0;  // slots are taken in turn, so that a freed handle's comes back last
};
SessionTable table;

BV_Session* Encode(int slot, uint32_t generation) {
  const uintptr_t value = (static_cast<uintptr_t>(generation & kGenerationMask) << kSlotBits) |
                          static_cast<uintptr_t>(slot + 1);
  return reinterpret_cast<BV_Session*>(value);
}

// The slot a handle names, or -1; called with the table locked.
int FindSlot(BV_Session* handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  const int slot = static_cast<int>(value & kSlotMask) - 1;
  const uint32_t generation = static_cast<uint32_t>(value >> kSlotBits);
  if (slot < 0 || slot >= kMaxSessions || value >> kSlotBits > kGenerationMask) return -1;
  const Slot& entry = table.slots[slot];
  if (!entry.session || entry.freeing || entry.generation != generation) return -1;
  return slot;
}

// Drops a call's pin; the last one of a session being freed frees it.
void Unpin(int slot) {
  Session* freed = nullptr;
  {
    MutexHold hold(table.lock);
    Slot& entry = table.slots[slot];
    if (--entry.pins == 0 && entry.freeing) {
      freed = entry.session;
      entry.session = nullptr;
      entry.freeing = false;
      entry.generation = (entry.generation + 1) & kGenerationMask;
    }
  }
  if (freed) {
    WakerClose(&freed->waker);
    delete freed;
  }
}

// Takes the session's lock for a close: a call in progress has its waits ended and is
// waited for. True when one was cut short.
bool InterruptAndLock(Session& session) {
  if (session.callLock.TryLock()) return false;
  session.cutShort.store(true);
  WakerSignal(&session.waker);
  session.callLock.Lock();
  session.cutShort.store(false);
  WakerClear(&session.waker);
  return true;
}

// After a call was cut short in the middle of an exchange, the line may still hold what
// the PIN pad sent for it (an ACK, part of an answer), and the PIN pad may still be at that
// command: the line is cleared, and CAN until EOT makes it drop the command before the close
// speaks to it.
void AbortWhatWasCut(Session& session) {
  if (session.state == SessionState::Closed) return;
  PortClear(&session.link.port);
  Abort(session);
}

// Ends an open session whatever state it is in: what is pending is aborted, then CLO.
void EndSession(Session& session) {
  static const char kBlankMessage[] = "                                ";
  if (session.state == SessionState::Closed) return;
  if (session.pendingCommand != kNoCommand) Abort(session);
  Close(session, kBlankMessage);
}

// Characters of a caller's text, at most `limit`: a longer text is not read further.
int BoundedLength(const char* text, int limit) {
  int length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

}  // namespace

Session& DefaultSession() { return defaultSession; }

int ClaimSession(Session& session, Claim claim) {
  if (claim == Claim::kAlone) return session.callLock.TryLock() ? PP_OK : PP_ERR_BUSY;
  if (InterruptAndLock(session)) AbortWhatWasCut(session);
  return PP_OK;
}

int ClaimSession(BV_Session* handle, Claim claim, Session** session) {
  int slot;
  {
    MutexHold hold(table.lock);
    slot = FindSlot(handle);
    if (slot < 0) return PP_ERR_SESSION;
    *session = table.slots[slot].session;
    if (claim == Claim::kAlone && !(*session)->callLock.TryLock()) return PP_ERR_BUSY;
    ++table.slots[slot].pins;
  }
  if (claim == Claim::kAlone) return PP_OK;
  const bool cut = InterruptAndLock(**session);
  bool named;
  {
    MutexHold hold(table.lock);
    named = FindSlot(handle) == slot;
  }
  // Freed while this close waited: the session was ended already.
  if (!named) {
    (*session)->callLock.Unlock();
    Unpin(slot);
    return PP_ERR_SESSION;
  }
  if (cut) AbortWhatWasCut(**session);
  return PP_OK;
}

int ReleaseSession(Session& session, int result) {
  if (session.cutShort.load()) result = PP_ERR_CLOSED;
  session.callLock.Unlock();
  return result;
}

int ReleaseSession(BV_Session* handle, Session& session, int result) {
  const int slot = static_cast<int>(reinterpret_cast<uintptr_t>(handle) & kSlotMask) - 1;
  result = ReleaseSession(session, result);
  Unpin(slot);
  return result;
}

int Create(BV_Session** handle, const char* settingsFile) {
  if (!handle) return PP_ERR_INVPARM;
  *handle = nullptr;
  char path[kSettingsPathSize] = "";
  if (settingsFile && settingsFile[0] != '\0') {
    if (BoundedLength(settingsFile, kSettingsPathSize) == kSettingsPathSize) return PP_ERR_INVPARM;
    if (!SettingsLocate(settingsFile, path, kSettingsPathSize)) return PP_ERR_INVPARM;
  }
  Session* session = new (std::nothrow) Session;
  if (!session) return PP_ERR_OVERFLOW;
  std::memcpy(session->settingsFile, path, sizeof path);
  session->takesTargets = true;
  MutexHold hold(table.lock);
  for (int tried = 0; tried < kMaxSessions; ++tried) {
    const int slot = (table.nextSlot + tried) % kMaxSessions;
    Slot& entry = table.slots[slot];
    if (entry.session) continue;
    entry.session = session;
    entry.pins = 0;
    entry.freeing = false;
    table.nextSlot = (slot + 1) % kMaxSessions;
    *handle = Encode(slot, entry.generation);
    return PP_OK;
  }
  delete session;
  return PP_ERR_OVERFLOW;
}

int Free(BV_Session* handle) {
  int slot;
  Session* session;
  {
    MutexHold hold(table.lock);
    slot = FindSlot(handle);
    if (slot < 0) return PP_ERR_SESSION;
    Slot& entry = table.slots[slot];
    entry.freeing = true;
    ++entry.pins;
    session = entry.session;
  }
  if (InterruptAndLock(*session)) AbortWhatWasCut(*session);
  EndSession(*session);
  session->callLock.Unlock();
  Unpin(slot);
  return PP_OK;
}

int SetTraceFile(BV_Session* handle, const char* fileName) {
  if (fileName && BoundedLength(fileName, kTraceFileNameSize) == kTraceFileNameSize)
    return PP_ERR_INVPARM;
  return OnSession(handle, Claim::kAlone, [&](Session& session) {
    session.traceFromSettings = fileName == nullptr;
    if (fileName)
      std::memcpy(session.traceFileName, fileName, std::strlen(fileName) + 1);
    else
      SettingsReadString("Debug", "LogFile", "", session.traceFileName, kTraceFileNameSize,
                         session.settingsFile);
    return PP_OK;
  });
}

}  // namespace bravik
