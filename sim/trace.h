// SPDX-License-Identifier: MIT
// The simulator's trace: one time-stamped line per event of the link (ACK, NAK, CAN, EOT, stray
// bytes, bad frames, faults applied) and per payload received or sent, decoded into code,
// status, fields and, for ABECS 2 commands, records.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Opens the trace: "-" is standard error, anything else a file (appended). False when the file
// cannot be opened. Without a call nothing is traced.
bool TraceOpen(const std::string& path);
void TraceClose();
bool TraceEnabled();

// What a trace line is about.
enum class TraceKind { kNote, kReceived, kSent };

// A second reader of the trace, the page of --ui: it gets every line (time stamp apart) on the
// simulator's thread, with the PIN block of a GPN answer shown as asterisks. nullptr: none.
using TraceSink = void (*)(TraceKind kind, const std::string& stamp, const std::string& text);
void TraceSetSink(TraceSink sink);

// A free-form line.
void TraceNote(const std::string& text);

// A payload received ("RX") or sent ("TX"); enciphered tells whether it travelled enciphered.
void TracePayload(const char* direction, const uint8_t* payload, int length, bool enciphered);

// True for the codes whose fields are runs of ABECS 2 records.
bool IsRecordCommand(const char* code);

}  // namespace sim
