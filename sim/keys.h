// SPDX-License-Identifier: MIT
// Operations with the key table: the working key a command carries is deciphered under the
// master key of its slot (DES for method '0', two-key triple DES for method '1') and then
// enciphers a PIN block (ISO 9564 format 0) or a data block in ECB mode.
#pragma once

#include <cstdint>
#include <string>

#include "config.h"

namespace sim {

// The 16 upper-case hexadecimal characters of the enciphered PIN block, or a status: 11 for a
// bad method, working key, PAN or PIN, 42 when the slot has no master key.
int EncipherPinBlock(const Config& config, char method, int slot, const std::string& workingKey,
                     const std::string& pan, const std::string& pin, std::string* out);

// The 16 hexadecimal characters of the 8 data bytes (16 hexadecimal digits) enciphered under
// the data working key; statuses as above.
int EncipherDataBlock(const Config& config, char method, int slot, const std::string& workingKey,
                      const std::string& dataHex, std::string* out);

// The clear ISO 9564 format-0 PIN block of pin and pan (8 bytes); false for a PIN that is not 4
// to 12 digits or a PAN that is not digits.
bool ClearPinBlock(const std::string& pan, const std::string& pin, uint8_t block[8]);

}  // namespace sim
