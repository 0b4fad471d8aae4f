// SPDX-License-Identifier: MIT
// Key validation: one row per acquirer key slot in a box-drawn table, telling which keys the
// PIN pad holds and whether its master keys are the expected test keys.
#pragma once

#include "pinpad.h"

namespace dravinoscope {

// The table, one row per owned slot, each row also a test result named by its key
// ("MK-3DES-PIN-12"). Esc during a PIN entry (or waiting before another slot's operation)
// ends the table at that row, which shows the cancellation; an interruption ends it where
// it stands.
void RunKeyValidation(Pinpad& pinpad);

// The owner of slot (its first two characters) in a key category: 1 with the name written
// to owner (at most 254 characters and a terminator), 0 when the slot has no owner.
int LookupKeySlotOwner(const char* slot, char category, char* owner);

// The key a text names, in any case ("mk-3des-pin-12"), as the table's rows name theirs:
// true with it in id (kKeyIdSize bytes) when the table has that row.
bool KeyIdOf(const char* text, char* id);

// The STATUS column text (at most 49 characters) for a slot's result, in status (50 bytes),
// and the cause it stands for.
Cause CheckKeyResult(int result, const char* output, const char* slot, char category, char* status);

// The ABECS 2 command EBX with the slot's data DUKPT key: 0, with the key serial number in
// response (260 bytes), or the failing code.
int RunEbx(Pinpad& pinpad, const char* slot, char* response);

}  // namespace dravinoscope
