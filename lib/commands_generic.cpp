// SPDX-License-Identifier: MIT
// Generic commands: the host names a command code, adds parameters as (identifier, length,
// value) records, runs the command at once or starts and polls it, and then reads the
// response's records by identifier or by position until the next command begins.
#include <cstring>

#include "commands.h"

namespace bravik {
namespace {

constexpr int kAbecsParamBufferSize = 1000;
constexpr int kRecordHeaderSize = 4;
constexpr int kMaxIdentifier = 0xFFFF;

// Records collected for the next field of the command.
uint8_t abecsParamBuffer[kAbecsParamBufferSize];

enum GenericState { kNoGeneric = 0, kGenericStarted = 1, kGenericAnswered = 2 };

// PP_ERR_NOTOPEN, or PP_ERR_INVCALL while a command is pending or the generic sequence is
// not in `wanted`.
int CheckGenericState(int wanted) {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (gSession.pendingCommand != kNoCommand || gSession.abecsCmdState != wanted)
    return PP_ERR_INVCALL;
  return PP_OK;
}

// Adds the collected records to the command as one field.
int FlushParams() {
  if (gSession.abecsParamLength == 0) return PP_OK;
  int result = AddField(abecsParamBuffer, gSession.abecsParamLength);
  if (result == PP_OK) gSession.abecsParamLength = 0;
  return result;
}

struct Record {
  int identifier;
  int length;
  const uint8_t* value;
};

enum class Walk { Found, Absent, Malformed };

// Visits the records of one response field in order until visit() returns true. A header
// cut short or a length running past the field's end makes the field malformed.
template <typename Visit>
Walk WalkRecords(const uint8_t* data, int size, Visit visit) {
  while (size != 0) {
    if (size < kRecordHeaderSize) return Walk::Malformed;
    Record record = {(data[0] << 8) | data[1], (data[2] << 8) | data[3], data + kRecordHeaderSize};
    data += kRecordHeaderSize;
    size -= kRecordHeaderSize;
    if (record.length > size) return Walk::Malformed;
    if (visit(record)) return Walk::Found;
    data += record.length;
    size -= record.length;
  }
  return Walk::Absent;
}

// Walks the records of every response field in order: PP_OK with *found when visit()
// chose one, PP_ERR_RESPONSE when a malformed field comes first, PP_ERR_NOPARAM otherwise.
template <typename Visit>
int FindRecord(Record* found, Visit visit) {
  for (int field = 0;; ++field) {
    const uint8_t* data = nullptr;
    int size = GetResponseField(field, &data);
    if (size < 0) return PP_ERR_NOPARAM;
    Walk walk = WalkRecords(data, size, [&](const Record& record) {
      if (!visit(record)) return false;
      *found = record;
      return true;
    });
    if (walk == Walk::Malformed) return PP_ERR_RESPONSE;
    if (walk == Walk::Found) return PP_OK;
  }
}

// Hands a found record's value to the caller, when it fits maxLength.
int CopyValue(const Record& record, int maxLength, void* value) {
  if (record.length > maxLength) return PP_ERR_OVERFLOW;
  if (record.length > 0) std::memcpy(value, record.value, static_cast<size_t>(record.length));
  return PP_OK;
}

}  // namespace
}  // namespace bravik

using namespace bravik;

extern "C" {

BRAVIK_API int BRAVIK_CALL PP_AbecsStartCmd(const char* code) {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (gSession.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  if (!code) return PP_ERR_INVPARM;
  gSession.abecsParamLength = 0;
  gSession.abecsCmdState = kGenericStarted;
  StartRawCommand(code);
  return PP_OK;
}

BRAVIK_API int BRAVIK_CALL PP_AbecsSetParam(int identifier, unsigned int length,
                                            const void* value) {
  int result = CheckGenericState(kGenericStarted);
  if (result != PP_OK) return result;
  // Two bytes carry the identifier: another value would be sent as some other parameter.
  if (identifier < 0 || identifier > kMaxIdentifier) return PP_ERR_INVPARM;
  // A record must fit one field alone; a negative length counts as huge.
  if (length > static_cast<unsigned>(kMaxFieldLength - kRecordHeaderSize)) return PP_ERR_INVPARM;
  if (length > 0 && !value) return PP_ERR_INVPARM;
  const int recordSize = kRecordHeaderSize + static_cast<int>(length);
  if (gSession.abecsParamLength + recordSize > kMaxFieldLength) {
    result = FlushParams();
    if (result != PP_OK) return result;
  }
  uint8_t* record = abecsParamBuffer + gSession.abecsParamLength;
  record[0] = static_cast<uint8_t>(identifier >> 8);
  record[1] = static_cast<uint8_t>(identifier);
  record[2] = static_cast<uint8_t>(length >> 8);
  record[3] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(record + kRecordHeaderSize, value, length);
  gSession.abecsParamLength += recordSize;
  return PP_OK;
}

BRAVIK_API int BRAVIK_CALL PP_AbecsExecNBlk(void) {
  int result = CheckGenericState(kGenericStarted);
  if (result == PP_OK) result = FlushParams();
  if (result == PP_OK) result = SendAndReceive(kBlockingWaitMs);
  if (result == PP_OK) gSession.abecsCmdState = kGenericAnswered;
  return result;
}

BRAVIK_API int BRAVIK_CALL PP_AbecsStartExec(void) {
  int result = CheckGenericState(kGenericStarted);
  if (result == PP_OK) result = FlushParams();
  if (result == PP_OK) result = StartPending(kRawCode);
  return result;
}

BRAVIK_API int BRAVIK_CALL PP_AbecsFinishExec(char* message) {
  if (!message) return PP_ERR_INVPARM;
  return PollNotifying(kRawCode, message, [](const ResponseData&) {
    gSession.abecsCmdState = kGenericAnswered;
    return PP_OK;
  });
}

BRAVIK_API int BRAVIK_CALL PP_AbecsGetResp(int identifier, int maxLength, int* length,
                                           void* value) {
  int result = CheckGenericState(kGenericAnswered);
  if (result != PP_OK) return result;
  if (!length || !value) return PP_ERR_INVPARM;
  Record record;
  result = FindRecord(&record, [&](const Record& r) { return r.identifier == identifier; });
  if (result != PP_OK) return result;
  *length = record.length;
  return CopyValue(record, maxLength, value);
}

BRAVIK_API int BRAVIK_CALL PP_AbecsLookResp(int position, int maxLength, int* identifier,
                                            int* length, void* value) {
  int result = CheckGenericState(kGenericAnswered);
  if (result != PP_OK) return result;
  if (!identifier || !length || !value) return PP_ERR_INVPARM;
  // Positions count from 0: a loop that walks down ends on the first record, as one that
  // walks up ends past the last.
  if (position < 0) return PP_ERR_NOPARAM;
  Record record;
  int toSkip = position;
  result = FindRecord(&record, [&](const Record&) {
    if (toSkip == 0) return true;
    --toSkip;
    return false;
  });
  if (result != PP_OK) return result;
  *identifier = record.identifier;
  *length = record.length;
  return CopyValue(record, maxLength, value);
}

}  // extern "C"
