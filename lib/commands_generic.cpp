// SPDX-License-Identifier: MIT
// Generic commands: the host names a command code, adds parameters as (identifier, length,
// value) records, runs the command at once or starts and polls it, and then reads the
// response's records by identifier or by position until the next command begins.
#include <cstring>

#include "commands.h"

namespace bravik {
namespace {

constexpr int kRecordHeaderSize = 4;
constexpr int kMaxIdentifier = 0xFFFF;

enum GenericState { kNoGeneric = 0, kGenericStarted = 1, kGenericAnswered = 2 };

// PP_ERR_NOTOPEN, or PP_ERR_INVCALL while a command is pending or the generic sequence is
// not in `wanted`.
int CheckGenericState(const Session& session, int wanted) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (session.pendingCommand != kNoCommand || session.abecsCmdState != wanted)
    return PP_ERR_INVCALL;
  return PP_OK;
}

// Adds the collected records to the command as one field.
int FlushParams(Session& session) {
  if (session.abecsParamLength == 0) return PP_OK;
  int result = AddField(session, session.abecsParamBuffer, session.abecsParamLength);
  if (result == PP_OK) session.abecsParamLength = 0;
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
int FindRecord(const Session& session, Record* found, Visit visit) {
  for (int field = 0;; ++field) {
    const uint8_t* data = nullptr;
    int size = GetResponseField(session, field, &data);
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

int AbecsStartCmd(Session& session, const char* code) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (session.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  if (!code) return PP_ERR_INVPARM;
  session.abecsParamLength = 0;
  session.abecsCmdState = kGenericStarted;
  StartRawCommand(session, code);
  return PP_OK;
}

int AbecsSetParam(Session& session, int identifier, unsigned int length,
                                            const void* value) {
  int result = CheckGenericState(session, kGenericStarted);
  if (result != PP_OK) return result;
  // Two bytes carry the identifier: another value would be sent as some other parameter.
  if (identifier < 0 || identifier > kMaxIdentifier) return PP_ERR_INVPARM;
  // A record must fit one field alone; a negative length counts as huge.
  if (length > static_cast<unsigned>(kMaxFieldLength - kRecordHeaderSize)) return PP_ERR_INVPARM;
  if (length > 0 && !value) return PP_ERR_INVPARM;
  const int recordSize = kRecordHeaderSize + static_cast<int>(length);
  if (session.abecsParamLength + recordSize > kMaxFieldLength) {
    result = FlushParams(session);
    if (result != PP_OK) return result;
  }
  uint8_t* record = session.abecsParamBuffer + session.abecsParamLength;
  record[0] = static_cast<uint8_t>(identifier >> 8);
  record[1] = static_cast<uint8_t>(identifier);
  record[2] = static_cast<uint8_t>(length >> 8);
  record[3] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(record + kRecordHeaderSize, value, length);
  session.abecsParamLength += recordSize;
  return PP_OK;
}

int AbecsExecNBlk(Session& session) {
  int result = CheckGenericState(session, kGenericStarted);
  if (result == PP_OK) result = FlushParams(session);
  if (result == PP_OK) result = SendAndReceive(session, kBlockingWaitMs);
  if (result == PP_OK) session.abecsCmdState = kGenericAnswered;
  return result;
}

int AbecsStartExec(Session& session) {
  int result = CheckGenericState(session, kGenericStarted);
  if (result == PP_OK) result = FlushParams(session);
  if (result == PP_OK) result = StartPending(session, kRawCode);
  return result;
}

int AbecsFinishExec(Session& session, char* message) {
  if (!message) return PP_ERR_INVPARM;
  return PollNotifying(session, kRawCode, message, [&](const ResponseData&) {
    session.abecsCmdState = kGenericAnswered;
    return PP_OK;
  });
}

int AbecsGetResp(Session& session, int identifier, int maxLength, int* length,
                                           void* value) {
  int result = CheckGenericState(session, kGenericAnswered);
  if (result != PP_OK) return result;
  if (!length || !value) return PP_ERR_INVPARM;
  Record record;
  result = FindRecord(session, &record, [&](const Record& r) { return r.identifier == identifier; });
  if (result != PP_OK) return result;
  *length = record.length;
  return CopyValue(record, maxLength, value);
}

int AbecsLookResp(Session& session, int position, int maxLength, int* identifier,
                                            int* length, void* value) {
  int result = CheckGenericState(session, kGenericAnswered);
  if (result != PP_OK) return result;
  if (!identifier || !length || !value) return PP_ERR_INVPARM;
  // Positions count from 0: a loop that walks down ends on the first record, as one that
  // walks up ends past the last.
  if (position < 0) return PP_ERR_NOPARAM;
  Record record;
  int toSkip = position;
  result = FindRecord(session, &record, [&](const Record&) {
    if (toSkip == 0) return true;
    --toSkip;
    return false;
  });
  if (result != PP_OK) return result;
  *identifier = record.identifier;
  *length = record.length;
  return CopyValue(record, maxLength, value);
}

}  // namespace bravik
