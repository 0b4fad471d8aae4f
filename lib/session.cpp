// SPDX-License-Identifier: MIT
// The session: the command buffer, settings and trace log, the exchange of one command,
// and the open, close and abort of a session.
#include "session.h"

#include <cstdio>
#include <cstring>

#include "crypto/wipe.h"
#include "link.h"
#include "operations.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/trace_file.h"

namespace bravik {

// The row order must match CommandIndex, because ResolveCode returns the row as the command's
// index. Each entry is three letters and a NUL.
const char kCommandCodeTable[kCodeTableRows][4] = {
    "ERR", "NTM", "OPN", "CLO", "DSP", "DEX", "GKY", "GPN", "ENB", "CKE", "TLI", "TLR", "TLE",
    "GIN", "RMC", "GCR", "GOC", "FNC", "GTS", "GDU", "GEN", "CHP", "CNG", "DWK", "KLD",
};

void StartCommand(Session& session, int index) {
  // Only the three letters are copied. expectedIndex is what SendAndReceive compares against the
  // response's code.
  std::memcpy(session.commandBuffer, kCommandCodeTable[index], 3);
  session.commandLength = 3;
  session.expectedIndex = index;
}

void StartRawCommand(Session& session, const char* code) {
  std::memcpy(session.commandBuffer, code, 3);
  // The code is kept so that ResolveCode can recognise a response that carries it.
  std::memcpy(session.rawCommandCode, code, 3);
  session.commandLength = 3;
  session.expectedIndex = kRawCode;
}

int AddField(Session& session, const void* data, int length) {
  if (length < 0) length = static_cast<int>(std::strlen(static_cast<const char*>(data)));
  if (length > kMaxFieldLength) return PP_ERR_OVERFLOW;
  // This is checked before the digits are written, so they never pass the buffer; the data after
  // them may be cut. For example, at length 2040 a 10-byte field gets its digits, 1 data byte and
  // PP_ERR_OVERFLOW.
  if (session.commandLength + 3 > kCommandBufferSize) return PP_ERR_OVERFLOW;
  FormatDecimal(static_cast<unsigned>(length), 3,
                reinterpret_cast<char*>(session.commandBuffer + session.commandLength));
  session.commandLength += 3;
  int room = kCommandBufferSize - session.commandLength;
  int copied = length < room ? length : room;
  std::memcpy(session.commandBuffer + session.commandLength, data, copied);
  session.commandLength += copied;
  return copied == length ? PP_OK : PP_ERR_OVERFLOW;
}

int GetResponseField(const Session& session, int n, const uint8_t** data) {
  const uint8_t* response = session.link.response;
  const int length = session.link.responseLength;
  // A response is a three-letter code, a three-digit status, then fields of three length digits
  // and their data from offset 6. Fewer than 9 bytes hold no field.
  if (length < 9) return -1;
  int offset = 6;
  for (;;) {
    int fieldLength = ParseDecimal(response + offset, 3);
    // A field whose announced length runs past the response counts as missing.
    if (offset + 3 + fieldLength > length) return -1;
    *data = response + offset + 3;
    if (n <= 0) return fieldLength;
    --n;
    offset += 3 + fieldLength;
    // When no room is left for another length, the field asked for does not exist.
    if (offset + 3 > length) return -1;
  }
}

namespace {

bool AreDigits(const uint8_t* text, int count) {
  for (int i = 0; i < count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// True when the status and every field length that GetResponseField would read are
// digits. The decimal conversion reads anything else as 0, which would turn a malformed
// response into a success or an empty field.
bool HasDecimalHeaders(const uint8_t* response, int length) {
  if (!AreDigits(response + 3, 3)) return false;
  // The fields are walked as GetResponseField walks them, stopping once fewer than three bytes
  // remain.
  for (int offset = 6; offset + 3 <= length;) {
    if (!AreDigits(response + offset, 3)) return false;
    offset += 3 + ParseDecimal(response + offset, 3);
  }
  return true;
}

int ResolveCode(const Session& session, const uint8_t* response) {
  for (int row = 0; row < kCodeTableRows; ++row)
    if (std::memcmp(response, kCommandCodeTable[row], 3) == 0) return row;
  // Table rows are tried first, so a raw code equal to a table code resolves to its row.
  if (std::memcmp(response, session.rawCommandCode, 3) == 0) return kRawCode;
  return -1;
}

}  // namespace

int SendCommand(Session& session) {
  // The command is traced before sending, so the trace shows it even when the send fails.
  WriteTrace(session, "TX", session.commandBuffer, session.commandLength);
  return SendPacket(&session.link, session.commandBuffer, session.commandLength);
}

int ReceiveResponse(Session& session, uint32_t firstByteWaitMs, int* resolvedIndex) {
  *resolvedIndex = -1;
  int result = ReceivePacket(&session.link, firstByteWaitMs);
  if (result != PP_OK) return result;
  const uint8_t* response = session.link.response;
  const int length = session.link.responseLength;
  if (length < 6) return PP_ERR_RESPONSE;
  int index = ResolveCode(session, response);
  if (index < 0) return PP_ERR_RESPONSE;
  *resolvedIndex = index;
  // Responses are traced before their headers are checked, so a malformed one with a known code is
  // still logged.
  WriteTrace(session, "RX", response, length);
  if (!HasDecimalHeaders(response, length)) return PP_ERR_RESPONSE;
  int status = ParseDecimal(response + 3, 3);
  // An ERR status is offset by PP_ERR_PINPAD_BASE, which keeps it apart from the statuses of other
  // codes.
  return index == kErr ? PP_ERR_PINPAD_BASE + status : status;
}

int SendAndReceive(Session& session, uint32_t firstByteWaitMs) {
  int result = SendCommand(session);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(session, firstByteWaitMs, &index);
  // A zero status under a code other than the command's is treated as a response error.
  if (result == PP_OK) return index == session.expectedIndex ? PP_OK : PP_ERR_RESPONSE;
  // PP_PROCESSING means no frame began within the wait; to a caller waiting for an answer, that is
  // a time-out.
  if (result == PP_PROCESSING) return PP_ERR_TIMEOUT;
  return result;
}

void ResetCommandState(Session& session) {
  session.pendingCommand = kNoCommand;
  session.abecsParamLength = 0;
  session.abecsCmdState = 0;
}

namespace {

// Forgets what the last session built and received.
void ResetExchange(Session& session) {
  LinkReset(&session.link);
  session.commandLength = 0;
  session.expectedIndex = kNoCommand;
  std::memset(session.rawCommandCode, 0, sizeof session.rawCommandCode);
}

// Every setting an open uses, read in this one place.
void ReadOpenSettings(Session& session, int portNumber, PortSettings* port) {
  const char* file = session.settingsFile;
  // With traceFromSettings set, each open takes the trace name from the settings, and an empty
  // LogFile turns tracing off.
  if (session.traceFromSettings)
    SettingsReadString("Debug", "LogFile", "", session.traceFileName, kTraceFileNameSize, file);
  port->bitRate = static_cast<uint32_t>(SettingsReadInt("Config", "Baudrate", 19200, file));
  port->lineFlags = kLineFlags8N1;
  SettingsReadString("COM_ETH", "IP", "", port->tcpAddress, sizeof port->tcpAddress, file);
  char key[16];
  // The device path is looked up under a key such as "COM3" for port 3; a target session reads
  // "COM0".
  std::snprintf(key, sizeof key, "COM%d", portNumber);
  SettingsReadString("Ports", key, "", port->devicePath, sizeof port->devicePath, file);
}

}  // namespace

void PrepareWaker(Session& session) {
  // A close from another thread can only end the waits of a session that has a waker, and
  // one that came before the waker was ready has only set cutShort: it is signalled here.
  if (WakerOpen(&session.waker) && session.cutShort.load()) WakerSignal(&session.waker);
}

int OpenPortFromSettings(Session& session, const char* port) {
  ResetExchange(session);
  PrepareWaker(session);
  // Only sessions that take targets accept paths and addresses. Otherwise the first two characters
  // are read as the port number, so "03" is port 3.
  const bool target = session.takesTargets && IsPortTarget(port);
  const int portNumber = target ? 0 : ParseDecimal(port, 2);
  PortSettings settings;
  ReadOpenSettings(session, portNumber, &settings);
  session.link.bitRate = settings.bitRate;
  const int result = target ? PortOpenTarget(&session.link.port, port, settings)
                            : PortOpen(&session.link.port, portNumber, settings);
  // Every port error is reported as PP_ERR_PORTOPEN.
  return result == PORT_OK ? PP_OK : PP_ERR_PORTOPEN;
}

void ClosePort(Session& session) {
  // Secure mode ends and the key is wiped before the port closes, so the next open starts plain.
  session.link.secureMode = false;
  WipeSecret(session.link.sessionKey, sizeof session.link.sessionKey);
  PortClose(&session.link.port);
}

void WriteTrace(Session& session, const char* tag, const uint8_t* bytes, int length) {
  if (session.traceFileName[0] == '\0') return;
  constexpr int kStampSize = 32;
  // The line holds the stamp, at most kReceiveBufferSize traced bytes and the newline.
  char line[kStampSize + kReceiveBufferSize + 1];
  LocalTime now;
  LocalTimeNow(&now);
  int n = std::snprintf(line, kStampSize, "%02u/%02u-%02u:%02u:%02u:%03u[%.2s]", now.day,
                        now.month, now.hour, now.minute, now.second, now.millisecond, tag);
  // A stamp that failed or was cut is dropped: snprintf returns the length it wanted, so n >=
  // kStampSize means it was cut.
  if (n < 0 || n >= kStampSize) n = 0;
  if (length > kReceiveBufferSize) length = kReceiveBufferSize;
  for (int i = 0; i < length; ++i)
    line[n++] = (bytes[i] < 0x20 || bytes[i] > 0x7F) ? '~' : static_cast<char>(bytes[i]);
  line[n++] = '\n';
  // The file is opened and closed for each line, so no handle is held between calls.
  FILE* file = OpenTraceFile(session.traceFileName);
  if (!file) return;
  std::fwrite(line, 1, static_cast<size_t>(n), file);
  std::fclose(file);
}

namespace {

// Open by port text (handleVariable null) or by the caller's handle.
int OpenSession(Session& session, const char* portText, const void* handleVariable, int tries,
                int waitMs) {
  if (session.state != SessionState::Closed) return PP_ERR_ALREADYOPEN;
  ResetCommandState(session);
  const bool byName = portText != nullptr;
  if (byName) {
    int result = OpenPortFromSettings(session, portText);
    if (result != PP_OK) return result;
  } else {
    ResetExchange(session);
    PortHandle handle = 0;
    // The handle's bytes are copied from the caller's variable. With no variable, the handle stays
    // 0, which port.h calls none.
    if (handleVariable) std::memcpy(&handle, handleVariable, sizeof handle);
    session.link.bitRate = 0;
    if (PortAttach(&session.link.port, handle) != PORT_OK) return PP_ERR_PORTOPEN;
    // Only now: the waker's own descriptors must not take the number of a closed handle
    // before it is checked.
    PrepareWaker(session);
  }
  // The handshake comes first, then OPN. Any failure closes the port, so the session stays Closed.
  int result = AbortHandshake(&session.link, tries, waitMs);
  if (result == PP_OK) {
    StartCommand(session, kOpn);
    result = SendAndReceive(session, kBlockingWaitMs);
  }
  if (result != PP_OK) {
    ClosePort(session);
    return result;
  }
  session.state = byName ? SessionState::OpenByName : SessionState::OpenByHandle;
  return PP_OK;
}

}  // namespace

int Open(Session& session, const char* port) {
  return OpenSession(session, port, nullptr, kAbortTries, kAbortWaitMs);
}

int OpenFast(Session& session, const char* port) {
  return OpenSession(session, port, nullptr, kFastAbortTries, kFastAbortWaitMs);
}

int OpenHandle(Session& session, const void* handleVariable) {
  return OpenSession(session, nullptr, handleVariable, kAbortTries, kAbortWaitMs);
}

int Close(Session& session, const char* message) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  // A close is refused while a started command still awaits its response.
  if (session.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  if (!message) return PP_ERR_INVPARM;
  StartCommand(session, kClo);
  // Exactly 32 bytes are read from message, so it must hold at least that many.
  AddField(session, message, 32);
  int result = SendAndReceive(session, kBlockingWaitMs);
  // The port closes and the session becomes Closed whatever the exchange returned.
  ClosePort(session);
  session.state = SessionState::Closed;
  return result;
}

int Abort(Session& session) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  // The pending and generic command states are forgotten before the handshake, even when the
  // handshake then fails.
  session.pendingCommand = kNoCommand;
  session.abecsCmdState = 0;
  return AbortHandshake(&session.link, kAbortTries, kAbortWaitMs);
}

int SetDebugFunc(Session& session, PP_DebugFunc callback) {
  // The two kinds of callback exclude each other: setting one clears the other.
  session.link.debugCallback = callback;
  session.link.contextDebugCallback = nullptr;
  session.link.debugContext = nullptr;
  return PP_OK;
}

int SetDebugFunc(Session& session, BV_DebugFunc callback, void* context) {
  session.link.debugCallback = nullptr;
  session.link.contextDebugCallback = callback;
  session.link.debugContext = context;
  return PP_OK;
}

}  // namespace bravik
