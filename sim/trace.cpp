// SPDX-License-Identifier: MIT
// Decoded trace lines.
#include "trace.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "abecs_codes.h"
#include "payload.h"
#include "text.h"

namespace sim {
namespace {

// Shared trace state: an optional file, whether TraceClose must close it, and an optional callback
// to the page. Each output works without the other.
struct Trace {
  FILE* file = nullptr;
  bool ownsFile = false;
  TraceSink sink = nullptr;
};

Trace trace;

// Codes whose fields Decoded shows as records rather than as plain fields.
const char* const kRecordCommands[] = {"GIX", "GCD", "MNU", "CEX", "EBX", "CLX"};

// Local time of day with milliseconds, such as "14:03:07.250", with no date.
std::string Stamp() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return text;
}

// Printable characters as they are, others as \xNN.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, so a literal "\x41" in the data cannot pass for an escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

std::string DecodeRecords(const Command& command) {
  std::vector<Record> records;
  // An empty return tells Decoded that the fields did not split into whole records.
  if (!ParseRecords(command, &records)) return std::string();
  std::string text;
  for (const Record& record : records) {
    char head[40];
    std::snprintf(head, sizeof head, " {0x%04X len %zu \"", record.id, record.value.size());
    text += head + Shown(record.value) + "\"}";
  }
  // Fields that parse but hold no records yield a marker, because an empty string means malformed.
  return text.empty() ? " (no records)" : text;
}

// The decoded form of a payload: code, status and fields, or an ABECS 2 command's records.
std::string Decoded(const char* direction, const uint8_t* payload, int length, bool enciphered) {
  // Only "TX" counts as a response; any other direction decodes as a command.
  bool response = std::strcmp(direction, "TX") == 0;
  std::string line = std::string(direction) + (enciphered ? " [enciphered] " : " ");
  Command parsed;
  // A response under 6 bytes is decoded as if it had no status.
  int skip = response && length >= 6 ? 3 : 0;  // a response's status sits before its fields
  std::string raw(reinterpret_cast<const char*>(payload), length);
  if (length < 3) {
    line += "short payload \"" + Shown(raw) + "\"";
  } else {
    line += raw.substr(0, 3);
    if (skip) {
      line += " status " + raw.substr(3, 3);
      const char* name = StandardStatusName(ParseDigits(raw.data() + 3, 3));
      if (name) line += std::string(" (") + name + ")";
    }
    std::string rest = raw.substr(3 + skip);
    // Cutting out the status lets ParseCommand, which expects a code and then fields, split a
    // response too.
    std::string forParse = raw.substr(0, 3) + rest;
    ParseCommand(reinterpret_cast<const uint8_t*>(forParse.data()),
                 static_cast<int>(forParse.size()), &parsed);
    if (!parsed.wellFormed) {
      line += " malformed fields \"" + Shown(rest) + "\"";
    } else if (IsRecordCommand(parsed.code) && parsed.fieldCount > 0) {
      std::string records = DecodeRecords(parsed);
      line += records.empty() ? " malformed records" : records;
    } else {
      for (int i = 0; i < parsed.fieldCount; ++i)
        line += " [" + std::to_string(parsed.fields[i].length) + "]\"" +
                Shown(FieldText(parsed, i)) + "\"";
    }
  }
  return line;
}

// A GPN answer's first field begins with the enciphered PIN block: code (3), status (3), the
// field's length (3), then the block's 16 hexadecimal digits.
constexpr int kPinBlockOffset = 9, kPinBlockLength = 16;

// Checks only the code and the length, so bytes 9 to 24 of any long enough GPN response are
// masked.
bool HoldsPinBlock(const uint8_t* payload, int length) {
  return length >= kPinBlockOffset + kPinBlockLength && std::memcmp(payload, "GPN", 3) == 0;
}

// One line to the file (fileText) and to the page (pageText).
void Write(TraceKind kind, const std::string& fileText, const std::string& pageText) {
  // Nothing is formatted when neither output is set.
  if (!trace.file && !trace.sink) return;
  std::string stamp = Stamp();
  if (trace.file) {
    std::fprintf(trace.file, "%s %s\n", stamp.c_str(), fileText.c_str());
    // Flushing each line keeps the file complete up to the last line written.
    std::fflush(trace.file);
  }
  if (trace.sink) trace.sink(kind, stamp, pageText);
}

}  // namespace

// Closes any earlier trace first. "-" selects standard error, which is never owned and so never
// closed.
bool TraceOpen(const std::string& path) {
  TraceClose();
  if (path == "-") {
    trace.file = stderr;
    return true;
  }
  trace.file = std::fopen(path.c_str(), "a");
  // After a failed open the file stays null and nothing is owned.
  trace.ownsFile = trace.file != nullptr;
  return trace.file != nullptr;
}

void TraceClose() {
  if (trace.ownsFile) std::fclose(trace.file);
  trace.file = nullptr;
  trace.ownsFile = false;
}

void TraceSetSink(TraceSink sink) { trace.sink = sink; }

// Reports the file only; a sink alone still receives lines.
bool TraceEnabled() { return trace.file != nullptr; }

bool IsRecordCommand(const char* code) {
  for (const char* c : kRecordCommands)
    if (std::strncmp(code, c, 3) == 0) return true;
  return false;
}

void TraceNote(const std::string& text) { Write(TraceKind::kNote, text, text); }

void TracePayload(const char* direction, const uint8_t* payload, int length, bool enciphered) {
  if (!trace.file && !trace.sink) return;
  std::string line = Decoded(direction, payload, length, enciphered);
  bool response = std::strcmp(direction, "TX") == 0;
  // Masking applies only to the page. Without a sink, for commands, or for payloads without a PIN
  // block, one line goes to both outputs.
  if (!trace.sink || !response || !HoldsPinBlock(payload, length))
    return Write(response ? TraceKind::kSent : TraceKind::kReceived, line, line);
  std::string masked(reinterpret_cast<const char*>(payload), length);
  // The file keeps the full line, while the page gets the 16 digits replaced by asterisks.
  masked.replace(kPinBlockOffset, kPinBlockLength, kPinBlockLength, '*');
  Write(TraceKind::kSent, line,
        Decoded(direction, reinterpret_cast<const uint8_t*>(masked.data()), length, enciphered));
}

}  // namespace sim
