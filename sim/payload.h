// SPDX-License-Identifier: MIT
// Command and response payloads: a 3-letter code, a 3-digit status in responses, then fields of
// a 3-digit length and data. ABECS 2 commands carry records (2-byte identifier, 2-byte length,
// value, big-endian) packed in fields of at most 999 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr int kMaxResponse = 2044;  // what a host's command buffer takes
constexpr int kMaxFieldData = 999;
constexpr int kMaxFields = 16;

struct Field {
  const char* data;
  int length;
};

struct Command {
  char code[4];  // NUL-terminated
  Field fields[kMaxFields];
  int fieldCount = 0;
  bool wellFormed = false;  // the fields exactly fill the payload
};

// Splits a payload into its code and fields. False when it is shorter than 3 bytes; a payload
// whose fields do not parse is returned with wellFormed false.
bool ParseCommand(const uint8_t* payload, int length, Command* command);

// The field's data as a string, or an empty string when there is no such field.
std::string FieldText(const Command& command, int index);

struct Record {
  uint16_t id;
  std::string value;
};

// The records of every field in order; false when a field is not a run of whole records.
bool ParseRecords(const Command& command, std::vector<Record>* records);

// Finds a record by identifier; nullptr when absent.
const Record* FindRecord(const std::vector<Record>& records, uint16_t id);

// The --long-field fault: pads the first field of a response payload with spaces to
// kMaxFieldData bytes, or adds a field of spaces when it has none, as far as the payload stays
// within kMaxResponse. Returns the first field's new length, or -1 (payload untouched) when the
// payload is not a code, a status and fields.
int PadFirstField(std::vector<uint8_t>* payload);

// A response under construction.
class Response {
 public:
  Response(const char* code, int status);
  // Appends one field; false (and nothing appended) when it would pass kMaxResponse or 999.
  bool AddField(const std::string& data);
  // Appends one record, opening a new field when the current run would pass 999 bytes.
  bool AddRecord(uint16_t id, const std::string& value);
  const uint8_t* bytes() const { return bytes_.data(); }
  int length() const { return static_cast<int>(bytes_.size()); }
  std::string code() const { return std::string(bytes_.begin(), bytes_.begin() + 3); }

 private:
  std::vector<uint8_t> bytes_;
  int runStart_ = -1;  // offset of the length digits of the open record field
};

}  // namespace sim
