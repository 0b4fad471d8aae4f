// SPDX-License-Identifier: MIT
// A PIN-pad session: its state, the command buffer in which every command is built, the
// link that carries it and holds the response, its settings and trace, and the exchange of
// one command. Every function takes the session it works on; sessions share nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "bravik.h"
#include "decimal.h"
#include "link.h"
#include "platform/sync.h"

namespace bravik {

constexpr int kCommandBufferSize = 2044;
constexpr int kTraceFileNameSize = 260;
constexpr int kSettingsPathSize = 260;
constexpr int kAbecsParamBufferSize = 1000;
constexpr int kMaxFieldLength = 999;  // what three length digits can announce

constexpr uint32_t kBlockingWaitMs = 10000;    // first-byte wait of blocking commands
constexpr uint32_t kFinishChipWaitMs = 20000;  // first-byte wait of FNC
constexpr int kAbortTries = 3;
constexpr int kAbortWaitMs = 2000;
constexpr int kFastAbortTries = 1;
constexpr int kFastAbortWaitMs = 800;

// Rows of the command code table; kRawCode stands for the caller's own code.
enum CommandIndex {
  kErr = 0,
  kNtm,
  kOpn,
  kClo,
  kDsp,
  kDex,
  kGky,
  kGpn,
  kEnb,
  kCke,
  kTli,
  kTlr,
  kTle,
  kGin,
  kRmc,
  kGcr,
  kGoc,
  kFnc,
  kGts,
  kGdu,
  kGen,
  kChp,
  kCng,
  kDwk,
  kKld,
  kCodeTableRows,
  kRawCode = kCodeTableRows,
};
constexpr int kNoCommand = -1;

extern const char kCommandCodeTable[kCodeTableRows][4];

enum class SessionState { Closed = 0, OpenByName = 1, OpenByHandle = 2 };

struct Session {
  Session() { link.port.waker = &waker; }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SessionState state = SessionState::Closed;
  int pendingCommand = kNoCommand;  // row of the started command whose response is due
  int abecsCmdState = 0;     // generic command sequence: 0 none, 1 started, 2 response readable
  int abecsParamLength = 0;  // bytes collected for the generic command's next field
  uint8_t abecsParamBuffer[kAbecsParamBufferSize] = {};  // records of that field
  char settingsFile[kSettingsPathSize] = {};  // empty: the process's usual settings
  bool takesTargets = false;  // its opens take device paths and TCP addresses as well
  char traceFileName[kTraceFileNameSize] = {};  // empty: no trace
  bool traceFromSettings = true;  // [Debug] LogFile names the trace at each open
  // The command as built; a response never overwrites it, so a command sent again after a
  // failed exchange is the same command.
  uint8_t commandBuffer[kCommandBufferSize] = {};
  int commandLength = 0;
  int expectedIndex = kNoCommand;  // row of the command last begun, kRawCode, or -1
  uint8_t rawCommandCode[3] = {};
  Link link = {};  // the open port, the packet settings and the last response

  // Calls from several threads: the call in progress holds callLock; a close from another
  // thread sets cutShort and signals the waker, which ends the call's waits.
  Mutex callLock;
  Waker waker;
  std::atomic<bool> cutShort{false};
};

// Begins a command with a row of the code table / with the caller's three-letter code.
void StartCommand(Session& session, int index);
void StartRawCommand(Session& session, const char* code);

// Appends one field: three length digits, then the data. A negative length means the data
// up to its NUL. Returns PP_ERR_OVERFLOW, appending nothing, for a length above 999 (three
// digits cannot announce it); PP_ERR_OVERFLOW when the field does not fit the buffer (what
// was appended stays until the next command begins); else PP_OK.
int AddField(Session& session, const void* data, int length);

// Length of response field n (0 = first after the status) with *data at its first byte,
// or -1 when there is no such field.
int GetResponseField(const Session& session, int n, const uint8_t** data);

// Sends the command in the buffer: PP_OK once the PIN pad acknowledged it, else
// PP_ERR_COMM.
int SendCommand(Session& session);

// Receives one response and reads its code and status. Returns PP_PROCESSING when no
// frame began within the wait, PP_ERR_COMM, PP_ERR_RESPONSE (also for a code that is
// neither in the table nor the caller's, or a status or field length that is not three
// digits), or the response's status (plus 1000 for ERR); *resolvedIndex is set to the
// code's row when a response was accepted.
int ReceiveResponse(Session& session, uint32_t firstByteWaitMs, int* resolvedIndex);

// Sends the command in the buffer and collects its response: PP_OK when the status is 0
// and the code is the command's; PP_ERR_TIMEOUT when nothing began within the wait;
// otherwise PP_ERR_COMM, PP_ERR_RESPONSE, the PIN pad's status or 1000 + an ERR status.
int SendAndReceive(Session& session, uint32_t firstByteWaitMs);

// Sets the command state of a fresh open: nothing pending, no generic command.
void ResetCommandState(Session& session);
// Makes the session's waker when it has none yet: the first open does, on the thread that
// drives the session.
void PrepareWaker(Session& session);
// Reads the session's settings and opens the port that `port` names: two bytes of port
// number, or for a session that takes targets a device path or TCP address. PP_OK, or
// PP_ERR_PORTOPEN (also when a close from another thread ended the wait).
int OpenPortFromSettings(Session& session, const char* port);
// Leaves secure mode, forgets the session key and closes the port (a caller's own device
// is let go, not closed).
void ClosePort(Session& session);

// Appends one time-stamped line to the session's trace file, when it has one. The line is
// written in one piece, so that sessions sharing a file never cut into each other's lines.
void WriteTrace(Session& session, const char* tag, const uint8_t* bytes, int length);

}  // namespace bravik
