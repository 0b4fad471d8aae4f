// SPDX-License-Identifier: MIT
// Master key / working key operations of the simulated PIN pad.
#include "keys.h"

#include <cstring>

#include "crypto.h"
#include "dukpt.h"
#include "text.h"

namespace sim {
namespace {

// The statuses the header promises: 0 for success, 11 for bad input, 42 for a slot without a key;
// every function below returns one of these three.
constexpr int kOk = 0, kBad = 11, kMissing = 42;

// Deciphers the working key of method '0' (8 bytes) or '1' (16 bytes) under the master key of
// the slot in the given table pair. Returns a status; *keyLength set on success.
int WorkingKey(const Config& config, char method, int slot, const std::string& workingKey,
               int desTable, int tripleTable, uint8_t key[16], int* keyLength) {
  // The slot is checked before it indexes the master key table.
  if ((method != '0' && method != '1') || slot < 0 || slot >= kSlotCount) return kBad;
  int length = method == '0' ? 8 : 16;
  // Method '0' reads the DES table and '1' the triple-DES table of the pair the caller passes, PIN
  // or data.
  const std::string& master = config.masterKeys[method == '0' ? desTable : tripleTable][slot];
  if (master.empty()) return kMissing;
  uint8_t masterKey[16], enciphered[16];
  // The working key needs at least 2 * length hex digits (16 for method '0', 32 for '1'); digits
  // past that are ignored, and a short or non-hex key gives 11.
  if (static_cast<int>(workingKey.size()) < 2 * length ||
      !HexToBytes(workingKey.data(), length, enciphered))
    return kBad;
  // A master key that does not decode counts as missing (42), not as bad input.
  if (!HexToBytes(master.data(), length, masterKey)) return kMissing;
  // Deciphers the whole working key with the master key of the same length; key holds the clear
  // working key only when ok is true.
  bool ok = DesEcb(false, masterKey, length, enciphered, length, key);
  Wipe(masterKey, sizeof masterKey);
  *keyLength = length;
  return ok ? kOk : kBad;
}

// The slot's base derivation key and a key serial number, checked; a status.
int DukptInputs(const Config& config, int table, int slot, const std::string& ksn,
                uint8_t bdk[kDukptKeySize], uint8_t serial[kKsnSize]) {
  if (slot < 0 || slot >= kSlotCount) return kBad;
  // Whether a slot has a DUKPT key is judged by its configured serial number, checked before the
  // ksn argument, so an empty slot gives 42 even for a malformed ksn.
  if (config.ksns[table][slot].empty()) return kMissing;
  if (ksn.size() != 2 * kKsnSize || !HexToBytes(ksn.data(), kKsnSize, serial)) return kBad;
  if (!HexToBytes(config.bdks[table][slot].data(), kDukptKeySize, bdk)) return kMissing;
  return kOk;
}

// Moves a slot past the key of *ksn: the serial number of its next key, or "" when the
// counter has no value left.
void AdvanceSlot(std::string* next) {
  uint8_t serial[kKsnSize];
  uint32_t counter;
  // An undecodable serial number or a used-up counter empties the string, and the slot answers 42
  // from then on. Example: counter 0x1FF800 has ten one-bits, so the step is its lowest one-bit
  // 0x800, and 0x200000 passes the 21-bit range.
  if (!HexToBytes(next->data(), kKsnSize, serial) ||
      !NextDukptCounter(KsnCounter(serial), &counter)) {
    next->clear();
    return;
  }
  // Only the counter bits change: 0x0003FF (ten one-bits) moves to 0x000400, and 0x000001 to
  // 0x000002.
  SetKsnCounter(serial, counter);
  *next = BytesToHex(serial, kKsnSize);
}

}  // namespace

void LoadDukptSlots(const Config& config, DukptSlots* slots) {
  for (int table = 0; table < kKsnTableCount; ++table)
    for (int slot = 0; slot < kSlotCount; ++slot) {
      std::string& next = slots->next[table][slot];
      next = config.ksns[table][slot];
      uint8_t serial[kKsnSize];
      // DukptKey refuses counter 0, so a configured initial serial number moves to its first
      // usable counter here; one that does not decode is kept and fails later in DukptInputs.
      if (!next.empty() && HexToBytes(next.data(), kKsnSize, serial) && KsnCounter(serial) == 0)
        AdvanceSlot(&next);
    }
}

int DukptPinBlockFor(const Config& config, int table, int slot, const std::string& ksn,
                     const std::string& pan, const std::string& pin, std::string* out) {
  uint8_t bdk[kDukptKeySize], serial[kKsnSize], key[kDukptKeySize], block[8];
  int status = DukptInputs(config, table, slot, ksn, bdk, serial);
  // Every table but kKsnPinDes uses double-length keys.
  bool tripleDes = table != kKsnPinDes;
  // Each step runs only while status is still kOk, so the wipes below run on every path.
  if (status == kOk && !ClearPinBlock(pan, pin, block)) status = kBad;
  // DukptKey fails for a counter of 0, which becomes 11.
  if (status == kOk && !DukptKey(bdk, serial, tripleDes, DukptUse::kPin, key)) status = kBad;
  if (status == kOk && DesEcb(true, key, tripleDes ? 16 : 8, block, 8, block))
    *out = BytesToHex(block, 8);
  else if (status == kOk)
    status = kBad;
  Wipe(bdk, sizeof bdk);
  Wipe(key, sizeof key);
  Wipe(block, sizeof block);
  return status;
}

int DukptDataFor(const Config& config, int slot, const std::string& ksn, const std::string& data,
                 std::string* out) {
  uint8_t bdk[kDukptKeySize], serial[kKsnSize], key[kDukptKeySize];
  int status = DukptInputs(config, kKsnData3Des, slot, ksn, bdk, serial);
  int length = static_cast<int>(data.size());
  std::string enciphered(data.size(), '\0');
  if (status == kOk && !DukptKey(bdk, serial, true, DukptUse::kData, key)) status = kBad;
  if (status == kOk &&
      DesEcb(true, key, kDukptKeySize, reinterpret_cast<const uint8_t*>(data.data()), length,
             reinterpret_cast<uint8_t*>(&enciphered[0])))
    *out = enciphered;
  else if (status == kOk)
    status = kBad;
  Wipe(bdk, sizeof bdk);
  Wipe(key, sizeof key);
  return status;
}

int DukptPinBlock(const Config& config, DukptSlots* slots, int table, int slot,
                  const std::string& pan, const std::string& pin, std::string* out,
                  std::string* ksn) {
  if (slot < 0 || slot >= kSlotCount) return kBad;
  std::string& next = slots->next[table][slot];
  if (next.empty()) return kMissing;
  int status = DukptPinBlockFor(config, table, slot, next, pan, pin, out);
  // On failure the slot is not moved on, so the next call retries the same serial number.
  if (status != kOk) return status;
  *ksn = next;
  AdvanceSlot(&next);
  return kOk;
}

int DukptData(const Config& config, DukptSlots* slots, int slot, const std::string& data,
              std::string* out, std::string* ksn) {
  if (slot < 0 || slot >= kSlotCount) return kBad;
  std::string& next = slots->next[kKsnData3Des][slot];
  if (next.empty()) return kMissing;
  int status = DukptDataFor(config, slot, next, data, out);
  if (status != kOk) return status;
  *ksn = next;
  AdvanceSlot(&next);
  return kOk;
}

bool ClearPinBlock(const std::string& pan, const std::string& pin, uint8_t block[8]) {
  int pinLength = static_cast<int>(pin.size());
  int panLength = static_cast<int>(pan.size());
  if (pinLength < 4 || pinLength > 12 || !IsDigits(pin.data(), pinLength)) return false;
  if (panLength < 1 || !IsDigits(pan.data(), panLength)) return false;
  // panField starts zeroed so its first two bytes stay the four leading zero nibbles.
  uint8_t pinField[8], panField[8] = {};
  char nibbles[16];
  // Control nibble 0 for format 0, then the PIN length, which fits one nibble for 4 to 12.
  nibbles[0] = 0;
  nibbles[1] = static_cast<char>(pinLength);
  // PIN digits fill the next 14 nibbles and F pads the rest: PIN 1234 gives 04 12 34 FF FF FF FF
  // FF.
  for (int i = 0; i < 14; ++i)
    nibbles[2 + i] = i < pinLength ? static_cast<char>(pin[i] - '0') : 15;
  for (int i = 0; i < 8; ++i)
    pinField[i] = static_cast<uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  // The 12 rightmost digits of the PAN without its check digit, after four zero nibbles.
  char panDigits[12];
  for (int i = 0; i < 12; ++i) {
    // Counting back from the digit before the last drops the check digit and zero-fills short
    // PANs: for PAN 12345, index runs -8 to 3 and panDigits becomes eight zeros then 1 2 3 4.
    int index = panLength - 13 + i;
    panDigits[i] = index >= 0 ? static_cast<char>(pan[index] - '0') : 0;
  }
  for (int i = 0; i < 6; ++i)
    panField[2 + i] = static_cast<uint8_t>(panDigits[2 * i] << 4 | panDigits[2 * i + 1]);
  for (int i = 0; i < 8; ++i) block[i] = pinField[i] ^ panField[i];
  Wipe(pinField, sizeof pinField);
  Wipe(nibbles, sizeof nibbles);
  return true;
}

int EncipherPinBlock(const Config& config, char method, int slot, const std::string& workingKey,
                     const std::string& pan, const std::string& pin, std::string* out) {
  uint8_t key[16], block[8], enciphered[8];
  int keyLength = 0;
  int status = WorkingKey(config, method, slot, workingKey, kPinDes, kPin3Des, key, &keyLength);
  if (status != kOk) return status;
  if (!ClearPinBlock(pan, pin, block))
    status = kBad;
  else if (!DesEcb(true, key, keyLength, block, 8, enciphered))
    status = kBad;
  else
    *out = BytesToHex(enciphered, 8);
  Wipe(key, sizeof key);
  Wipe(block, sizeof block);
  return status;
}

int EncipherDataBlock(const Config& config, char method, int slot, const std::string& workingKey,
                      const std::string& dataHex, std::string* out) {
  uint8_t key[16], data[8], enciphered[8];
  int keyLength = 0;
  int status = WorkingKey(config, method, slot, workingKey, kDataDes, kData3Des, key, &keyLength);
  if (status != kOk) return status;
  // Exactly 16 hex digits, one 8-byte ECB block.
  if (dataHex.size() != 16 || !HexToBytes(dataHex.data(), 8, data))
    status = kBad;
  else if (!DesEcb(true, key, keyLength, data, 8, enciphered))
    status = kBad;
  else
    *out = BytesToHex(enciphered, 8);
  Wipe(key, sizeof key);
  return status;
}

}  // namespace sim
