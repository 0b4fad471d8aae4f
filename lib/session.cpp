// SPDX-License-Identifier: MIT
// The session: library-wide state, the command buffer, settings and trace log, the
// exchange of one command, and the exported open, close and abort functions.
#include "session.h"

#include <cstdio>
#include <cstring>

#include "crypto/wipe.h"
#include "link.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/trace_file.h"

namespace bravik {

const char kCommandCodeTable[kCodeTableRows][4] = {
    "ERR", "NTM", "OPN", "CLO", "DSP", "DEX", "GKY", "GPN", "ENB", "CKE", "TLI", "TLR", "TLE",
    "GIN", "RMC", "GCR", "GOC", "FNC", "GTS", "GDU", "GEN", "CHP", "CNG", "DWK", "KLD",
};

Session gSession = {};

void StartCommand(int index) {
  std::memcpy(gSession.commandBuffer, kCommandCodeTable[index], 3);
  gSession.commandLength = 3;
  gSession.expectedIndex = index;
}

void StartRawCommand(const char* code) {
  std::memcpy(gSession.commandBuffer, code, 3);
  std::memcpy(gSession.rawCommandCode, code, 3);
  gSession.commandLength = 3;
  gSession.expectedIndex = kRawCode;
}

int AddField(const void* data, int length) {
  if (length < 0) length = static_cast<int>(std::strlen(static_cast<const char*>(data)));
  if (length > kMaxFieldLength) return PP_ERR_OVERFLOW;
  if (gSession.commandLength + 3 > kCommandBufferSize) return PP_ERR_OVERFLOW;
  FormatDecimal(static_cast<unsigned>(length), 3,
                reinterpret_cast<char*>(gSession.commandBuffer + gSession.commandLength));
  gSession.commandLength += 3;
  int room = kCommandBufferSize - gSession.commandLength;
  int copied = length < room ? length : room;
  std::memcpy(gSession.commandBuffer + gSession.commandLength, data, copied);
  gSession.commandLength += copied;
  return copied == length ? PP_OK : PP_ERR_OVERFLOW;
}

int GetResponseField(int n, const uint8_t** data) {
  const uint8_t* response = gSession.link.response;
  const int length = gSession.link.responseLength;
  if (length < 9) return -1;
  int offset = 6;
  for (;;) {
    int fieldLength = ParseDecimal(response + offset, 3);
    if (offset + 3 + fieldLength > length) return -1;
    *data = response + offset + 3;
    if (n <= 0) return fieldLength;
    --n;
    offset += 3 + fieldLength;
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
  for (int offset = 6; offset + 3 <= length;) {
    if (!AreDigits(response + offset, 3)) return false;
    offset += 3 + ParseDecimal(response + offset, 3);
  }
  return true;
}

int ResolveCode(const uint8_t* response) {
  for (int row = 0; row < kCodeTableRows; ++row)
    if (std::memcmp(response, kCommandCodeTable[row], 3) == 0) return row;
  if (std::memcmp(response, gSession.rawCommandCode, 3) == 0) return kRawCode;
  return -1;
}

}  // namespace

int SendCommand() {
  WriteTrace("TX", gSession.commandBuffer, gSession.commandLength);
  return SendPacket(&gSession.link, gSession.commandBuffer, gSession.commandLength);
}

int ReceiveResponse(uint32_t firstByteWaitMs, int* resolvedIndex) {
  *resolvedIndex = -1;
  int result = ReceivePacket(&gSession.link, firstByteWaitMs);
  if (result != PP_OK) return result;
  const uint8_t* response = gSession.link.response;
  const int length = gSession.link.responseLength;
  if (length < 6) return PP_ERR_RESPONSE;
  int index = ResolveCode(response);
  if (index < 0) return PP_ERR_RESPONSE;
  *resolvedIndex = index;
  WriteTrace("RX", response, length);
  if (!HasDecimalHeaders(response, length)) return PP_ERR_RESPONSE;
  int status = ParseDecimal(response + 3, 3);
  return index == kErr ? PP_ERR_PINPAD_BASE + status : status;
}

int SendAndReceive(uint32_t firstByteWaitMs) {
  int result = SendCommand();
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(firstByteWaitMs, &index);
  if (result == PP_OK) return index == gSession.expectedIndex ? PP_OK : PP_ERR_RESPONSE;
  if (result == PP_PROCESSING) return PP_ERR_TIMEOUT;
  return result;
}

void ResetCommandState() {
  gSession.pendingCommand = kNoCommand;
  gSession.abecsParamLength = 0;
  gSession.abecsCmdState = 0;
}

namespace {

// Forgets what the last session built and received.
void ResetExchange() {
  LinkReset(&gSession.link);
  gSession.commandLength = 0;
  gSession.expectedIndex = kNoCommand;
  std::memset(gSession.rawCommandCode, 0, sizeof gSession.rawCommandCode);
}

// Every setting an open uses, read in this one place.
void ReadOpenSettings(int portNumber, PortSettings* port) {
  SettingsReadString("Debug", "LogFile", "", gSession.traceFileName, kTraceFileNameSize);
  port->bitRate = static_cast<uint32_t>(SettingsReadInt("Config", "Baudrate", 19200));
  port->lineFlags = kLineFlags8N1;
  SettingsReadString("COM_ETH", "IP", "", port->tcpAddress, sizeof port->tcpAddress);
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", portNumber);
  SettingsReadString("Ports", key, "", port->devicePath, sizeof port->devicePath);
}

}  // namespace

int OpenPortFromSettings(int portNumber) {
  ResetExchange();
  PortSettings settings;
  ReadOpenSettings(portNumber, &settings);
  gSession.link.bitRate = settings.bitRate;
  if (PortOpen(&gSession.link.port, portNumber, settings) != PORT_OK) return PP_ERR_PORTOPEN;
  return PP_OK;
}

void ClosePort() {
  gSession.link.secureMode = false;
  WipeSecret(gSession.link.sessionKey, sizeof gSession.link.sessionKey);
  PortClose(&gSession.link.port);
}

void WriteTrace(const char* tag, const uint8_t* bytes, int length) {
  if (gSession.traceFileName[0] == '\0') return;
  FILE* file = OpenTraceFile(gSession.traceFileName);
  if (!file) return;
  LocalTime now;
  LocalTimeNow(&now);
  std::fprintf(file, "%02u/%02u-%02u:%02u:%02u:%03u[%s]", now.day, now.month, now.hour, now.minute,
               now.second, now.millisecond, tag);
  char line[kReceiveBufferSize + 1];
  if (length > kReceiveBufferSize) length = kReceiveBufferSize;
  for (int i = 0; i < length; ++i) line[i] = (bytes[i] < 0x20 || bytes[i] > 0x7F) ? '~' : bytes[i];
  line[length] = '\n';
  std::fwrite(line, 1, length + 1, file);
  std::fclose(file);
}

namespace {

// Open by port text (handleVariable null) or by the caller's handle.
int Open(const char* portText, const void* handleVariable, int tries, int waitMs) {
  if (gSession.state != SessionState::Closed) return PP_ERR_ALREADYOPEN;
  ResetCommandState();
  const bool byName = portText != nullptr;
  if (byName) {
    int result = OpenPortFromSettings(ParseDecimal(portText, 2));
    if (result != PP_OK) return result;
  } else {
    ResetExchange();
    PortHandle handle = 0;
    if (handleVariable) std::memcpy(&handle, handleVariable, sizeof handle);
    gSession.link.bitRate = 0;
    if (PortAttach(&gSession.link.port, handle) != PORT_OK) return PP_ERR_PORTOPEN;
  }
  int result = AbortHandshake(&gSession.link, tries, waitMs);
  if (result == PP_OK) {
    StartCommand(kOpn);
    result = SendAndReceive(kBlockingWaitMs);
  }
  if (result != PP_OK) {
    ClosePort();
    return result;
  }
  gSession.state = byName ? SessionState::OpenByName : SessionState::OpenByHandle;
  return PP_OK;
}

}  // namespace
}  // namespace bravik

using namespace bravik;

extern "C" {

BRAVIK_API int BRAVIK_CALL PP_Open(const char* port) {
  return Open(port, nullptr, kAbortTries, kAbortWaitMs);
}

BRAVIK_API int BRAVIK_CALL PP_OpenFast(const char* port) {
  return Open(port, nullptr, kFastAbortTries, kFastAbortWaitMs);
}

BRAVIK_API int BRAVIK_CALL PP_OpenHandle(const void* handleVariable) {
  return Open(nullptr, handleVariable, kAbortTries, kAbortWaitMs);
}

BRAVIK_API int BRAVIK_CALL PP_Close(const char* message) {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (gSession.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  if (!message) return PP_ERR_INVPARM;
  StartCommand(kClo);
  AddField(message, 32);
  int result = SendAndReceive(kBlockingWaitMs);
  ClosePort();
  gSession.state = SessionState::Closed;
  return result;
}

BRAVIK_API int BRAVIK_CALL PP_Abort(void) {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  gSession.pendingCommand = kNoCommand;
  gSession.abecsCmdState = 0;
  return AbortHandshake(&gSession.link, kAbortTries, kAbortWaitMs);
}

BRAVIK_API int BRAVIK_CALL PP_SetDebugFunc(PP_DebugFunc callback) {
  gSession.link.debugCallback = callback;
  return PP_OK;
}

}  // extern "C"
