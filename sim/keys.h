// SPDX-License-Identifier: MIT
// Operations with the key table: the working key a command carries is deciphered under the
// master key of its slot (DES for method '0', two-key triple DES for method '1') and then
// enciphers a PIN block (ISO 9564 format 0) or a data block in ECB mode. DUKPT slots (methods
// '2' and '3', and EBX) encipher under the key of their transaction counter instead, and move
// the counter on after every use.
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

// The key serial number of the key each DUKPT slot uses next, as the PIN pad keeps it while it
// runs; "" when the slot has no key or has used up its keys.
struct DukptSlots {
  std::string next[kKsnTableCount][kSlotCount];
};

// The slots as the settings load them: a slot's configured serial number is where its counter
// stands, and an initial key serial number (counter 0, a key never used) starts at counter 1.
void LoadDukptSlots(const Config& config, DukptSlots* slots);

// The PIN block of pin and pan enciphered under the DUKPT key of ksn (20 hexadecimal digits)
// in the slot's table (kKsnPinDes: single-length DES DUKPT, kKsnPin3Des: triple DES), as 16
// upper-case hexadecimal characters. Statuses: 11 for a bad PIN, PAN, serial number or a
// counter of 0, 42 when the slot has no key.
int DukptPinBlockFor(const Config& config, int table, int slot, const std::string& ksn,
                     const std::string& pan, const std::string& pin, std::string* out);

// Data (raw bytes, a multiple of 8) enciphered in ECB mode under the triple-DES DUKPT data key
// of ksn for the kKsnData3Des slot, as raw bytes; statuses as above.
int DukptDataFor(const Config& config, int slot, const std::string& ksn, const std::string& data,
                 std::string* out);

// The same with the slot's next key: *ksn receives its serial number, and the slot moves on
// (to nothing once the counter is used up). 42 when the slot has no key left.
int DukptPinBlock(const Config& config, DukptSlots* slots, int table, int slot,
                  const std::string& pan, const std::string& pin, std::string* out,
                  std::string* ksn);
int DukptData(const Config& config, DukptSlots* slots, int slot, const std::string& data,
              std::string* out, std::string* ksn);

// The clear ISO 9564 format-0 PIN block of pin and pan (8 bytes); false for a PIN that is not 4
// to 12 digits or a PAN that is not digits.
bool ClearPinBlock(const std::string& pan, const std::string& pin, uint8_t block[8]);

}  // namespace sim
