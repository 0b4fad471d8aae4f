// SPDX-License-Identifier: MIT
// Key validation: one row per acquirer key slot in a box-drawn table, telling which keys the
// PIN pad holds and whether its master keys are the expected test keys.
#pragma once

namespace dravinoscope {

// The table, one row per owned slot, each row also a test result. Esc during a PIN entry
// (or waiting before another slot's operation) ends the table at that row, which shows the
// cancellation.
void RunKeyValidation();

// The owner of slot (its first two characters) in a key category: 1 with the name written
// to owner (at most 254 characters and a terminator), 0 when the slot has no owner.
int LookupKeySlotOwner(const char* slot, char category, char* owner);

// The STATUS column text (at most 49 characters) for a slot's result, in status (50 bytes);
// ST_CANCELLED for a slot whose operation the operator cancelled.
const char* CheckKeyResult(int result, const char* output, const char* slot, char category,
                           char* status);

// The ABECS 2 command EBX with the slot's data DUKPT key: 0, with the key serial number in
// response (260 bytes), or the failing code.
int RunEbx(const char* slot, char* response);

}  // namespace dravinoscope
