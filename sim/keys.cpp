// SPDX-License-Identifier: MIT
// Master key / working key operations of the simulated PIN pad.
#include "keys.h"

#include <cstring>

#include "crypto.h"
#include "text.h"

namespace sim {
namespace {

constexpr int kOk = 0, kBad = 11, kMissing = 42;

// Deciphers the working key of method '0' (8 bytes) or '1' (16 bytes) under the master key of
// the slot in the given table pair. Returns a status; *keyLength set on success.
int WorkingKey(const Config& config, char method, int slot, const std::string& workingKey,
               int desTable, int tripleTable, uint8_t key[16], int* keyLength) {
  if ((method != '0' && method != '1') || slot < 0 || slot >= kSlotCount) return kBad;
  int length = method == '0' ? 8 : 16;
  const std::string& master = config.masterKeys[method == '0' ? desTable : tripleTable][slot];
  if (master.empty()) return kMissing;
  uint8_t masterKey[16], enciphered[16];
  if (static_cast<int>(workingKey.size()) < 2 * length ||
      !HexToBytes(workingKey.data(), length, enciphered))
    return kBad;
  if (!HexToBytes(master.data(), length, masterKey)) return kMissing;
  bool ok = DesEcb(false, masterKey, length, enciphered, length, key);
  Wipe(masterKey, sizeof masterKey);
  *keyLength = length;
  return ok ? kOk : kBad;
}

}  // namespace

bool ClearPinBlock(const std::string& pan, const std::string& pin, uint8_t block[8]) {
  int pinLength = static_cast<int>(pin.size());
  int panLength = static_cast<int>(pan.size());
  if (pinLength < 4 || pinLength > 12 || !IsDigits(pin.data(), pinLength)) return false;
  if (panLength < 1 || !IsDigits(pan.data(), panLength)) return false;
  uint8_t pinField[8], panField[8] = {};
  char nibbles[16];
  nibbles[0] = 0;
  nibbles[1] = static_cast<char>(pinLength);
  for (int i = 0; i < 14; ++i)
    nibbles[2 + i] = i < pinLength ? static_cast<char>(pin[i] - '0') : 15;
  for (int i = 0; i < 8; ++i)
    pinField[i] = static_cast<uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  // The 12 rightmost digits of the PAN without its check digit, after four zero nibbles.
  char panDigits[12];
  for (int i = 0; i < 12; ++i) {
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
