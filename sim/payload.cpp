// SPDX-License-Identifier: MIT
// Parsing commands and building responses.
#include "payload.h"

#include <algorithm>

#include "text.h"

namespace sim {

// Resets *command first so a rejected or partial parse never keeps fields from an earlier call.
// The fields point into payload, so that buffer must outlive the Command.
bool ParseCommand(const uint8_t* payload, int length, Command* command) {
  *command = Command();
  if (length < 3) return false;
  for (int i = 0; i < 3; ++i) command->code[i] = static_cast<char>(payload[i]);
  command->code[3] = '\0';
  const char* text = reinterpret_cast<const char*>(payload);
  int offset = 3;
  while (offset < length) {
    // Returning here leaves wellFormed false but keeps the fields parsed so far: a trailing
    // fragment under three bytes, or a field beyond kMaxFields, ends the parse.
    if (offset + 3 > length || command->fieldCount == kMaxFields) return true;
    int n = ParseDigits(text + offset, 3);
    // A length that is not digits, or one that runs past the end, also ends the parse with
    // wellFormed false. For example, "ABC005hi" stops because 3 + 3 + 5 > 8.
    if (n < 0 || offset + 3 + n > length) return true;
    command->fields[command->fieldCount++] = Field{text + offset + 3, n};
    offset += 3 + n;
  }
  // Reached only when the last field ends exactly at length, which includes a bare 3-byte code
  // with no fields.
  command->wellFormed = true;
  return true;
}

std::string FieldText(const Command& command, int index) {
  if (index < 0 || index >= command.fieldCount) return std::string();
  return std::string(command.fields[index].data, command.fields[index].length);
}

bool ParseRecords(const Command& command, std::vector<Record>* records) {
  records->clear();
  for (int f = 0; f < command.fieldCount; ++f) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(command.fields[f].data);
    int size = command.fields[f].length;
    int offset = 0;
    while (offset < size) {
      // Each record needs a 4-byte header of big-endian id and length. A leftover of 1 to 3 bytes
      // fails the whole parse, and records pushed before it stay in the vector.
      if (size - offset < 4) return false;
      uint16_t id = static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
      int n = data[offset + 2] << 8 | data[offset + 3];
      offset += 4;
      if (n > size - offset) return false;
      records->push_back(Record{id, std::string(reinterpret_cast<const char*>(data) + offset, n)});
      offset += n;
    }
  }
  return true;
}

const Record* FindRecord(const std::vector<Record>& records, uint16_t id) {
  for (const Record& record : records)
    if (record.id == id) return &record;
  return nullptr;
}

int PadFirstField(std::vector<uint8_t>* payload) {
  std::vector<uint8_t>& p = *payload;
  int size = static_cast<int>(p.size());
  // Accepts code plus status alone (6 bytes) or at least one length header (9 bytes); 7 or 8 bytes
  // cannot hold a field.
  if (size != 6 && size < 9) return -1;  // code and status, then nothing or a length
  bool hasField = size > 6;
  int n = hasField ? ParseDigits(reinterpret_cast<const char*>(&p[6]), 3) : 0;
  if (n < 0 || (hasField && 9 + n > size)) return -1;
  // The first field grows by the room left under kMaxResponse, less three when a length header
  // must be added, capped at 999. For a 100-byte payload whose field holds 10 bytes: 10 + 2044 -
  // 100 = 1954, capped to 999.
  int padded = std::min(kMaxFieldData, n + kMaxResponse - size - (hasField ? 0 : 3));
  // When the field is already at the cap or there is no room, the payload is unchanged and the
  // current length is returned.
  if (padded <= n) return n;
  if (!hasField) p.insert(p.end(), {'0', '0', '0'});
  // Spaces go right after the existing data, so later fields shift back intact.
  p.insert(p.begin() + 9 + n, static_cast<size_t>(padded - n), ' ');
  char digits[3];
  FormatDigits(static_cast<unsigned>(padded), 3, digits);
  for (int i = 0; i < 3; ++i) p[6 + i] = static_cast<uint8_t>(digits[i]);
  return padded;
}

// The status becomes three zero-filled digits, and only its lowest three digits survive.
Response::Response(const char* code, int status) {
  char digits[3];
  FormatDigits(static_cast<unsigned>(status), 3, digits);
  bytes_.assign(code, code + 3);
  bytes_.insert(bytes_.end(), digits, digits + 3);
}

bool Response::AddField(const std::string& data) {
  int n = static_cast<int>(data.size());
  if (n > kMaxFieldData || length() + 3 + n > kMaxResponse) return false;
  char digits[3];
  FormatDigits(static_cast<unsigned>(n), 3, digits);
  bytes_.insert(bytes_.end(), digits, digits + 3);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  // A plain field closes any open record run, so the next AddRecord opens a new field.
  runStart_ = -1;
  return true;
}

bool Response::AddRecord(uint16_t id, const std::string& value) {
  int recordLength = 4 + static_cast<int>(value.size());
  if (recordLength > kMaxFieldData) return false;
  int runLength = runStart_ < 0 ? -1 : length() - runStart_ - 3;
  // A new field opens when no run is open or when the record would push the run past 999 bytes.
  // For example, a 990-byte run plus a 20-byte record starts a fresh field.
  if (runStart_ < 0 || runLength + recordLength > kMaxFieldData) {
    if (length() + 3 + recordLength > kMaxResponse) return false;
    runStart_ = length();
    bytes_.insert(bytes_.end(), {'0', '0', '0'});
    runLength = 0;
  } else if (length() + recordLength > kMaxResponse) {
    return false;
  }
  bytes_.push_back(static_cast<uint8_t>(id >> 8));
  bytes_.push_back(static_cast<uint8_t>(id));
  bytes_.push_back(static_cast<uint8_t>(value.size() >> 8));
  bytes_.push_back(static_cast<uint8_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  char digits[3];
  FormatDigits(static_cast<unsigned>(runLength + recordLength), 3, digits);
  // The run's length digits are rewritten after every record, so the payload is valid between
  // calls.
  for (int i = 0; i < 3; ++i) bytes_[runStart_ + i] = static_cast<uint8_t>(digits[i]);
  return true;
}

}  // namespace sim
