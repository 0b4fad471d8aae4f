// SPDX-License-Identifier: MIT
// PP_OpenSec: opens the session like PP_Open and, in the same OPN exchange, receives the
// session key enciphered under the caller's public key (a PKCS#1 v1.5 block of type 2),
// deciphers it with the caller's private exponent and turns on enciphered packets.
#include "secure_open.h"

#include <cstring>

#include "crypto/rsa.h"
#include "crypto/wipe.h"
#include "link.h"
#include "operations.h"
#include "session.h"

namespace bravik {
namespace {

constexpr int kMinimumModulusBytes = 256;  // 2048 bits
constexpr int kMaximumExponentBytes = 3;  // a public exponent of 1 to 3 bytes, such as 03 or 010001
constexpr int kKeyLengthDigits = 3;

unsigned Nibble(char c) {
  unsigned value = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
  if (value > 9) value -= 7;
  if (value > 15) value -= 32;
  return value;
}

// Key material that lives on the stack for one call and is wiped on every way out.
struct SecretWork {
  uint8_t modulus[kRsaMaxBytes];
  uint8_t exponent[kRsaMaxBytes];
  uint8_t enciphered[kRsaMaxBytes];
  uint8_t block[kRsaMaxBytes];
  ~SecretWork() { WipeSecret(this, sizeof *this); }
};

// Recovers the session key from the OPN response's field into the link's session key.
// L is the modulus length the caller's key text announced.
int InstallSessionKey(Link* link, const char* keyText, const char* privateExponent, int L,
                      const uint8_t* field, int fieldLength) {
  if (fieldLength - kKeyLengthDigits < 2 * L || ParseDecimal(field, kKeyLengthDigits) != L)
    return PP_ERR_RESPONSE;
  if (L > kRsaMaxBytes) return PP_ERR_RESPONSE;  // beyond what the RSA step takes
  SecretWork work;
  HexToBytes(work.modulus, keyText + 4, L);
  HexToBytes(work.exponent, privateExponent, L);
  HexToBytes(work.enciphered, reinterpret_cast<const char*>(field) + kKeyLengthDigits, L);
  if (RsaTransform(work.enciphered, work.modulus, L, work.exponent, L, work.block) != 0)
    return PP_ERR_RESPONSE;
  // 0x00 0x02, padding, 0x00 and a 16-byte key at the very end.
  const int separator = L - kSessionKeySize - 1;
  if (work.block[0] != 0x00 || work.block[1] != 0x02 || work.block[separator] != 0x00)
    return PP_ERR_RESPONSE;
  std::memcpy(link->sessionKey, work.block + separator + 1, kSessionKeySize);
  link->secureMode = true;
  return PP_OK;
}

}  // namespace

void HexToBytes(uint8_t* out, const char* text, int n) {
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(Nibble(text[2 * i]) * 16 + Nibble(text[2 * i + 1]));
}

int OpenSec(Session& session, const char* port, const char* keyText, const char* privateExponent,
            char* output) {
  if (session.state != SessionState::Closed) return PP_ERR_ALREADYOPEN;
  ResetCommandState(session);
  if (!port) return PP_ERR_PORTOPEN;
  if (!keyText || !privateExponent || !output) return PP_ERR_INVPARM;
  int result = OpenPortFromSettings(session, port);
  if (result != PP_OK) return result;

  // The key text: mode, L (3 digits), 2L hex digits of modulus, E (1 digit), 2E hex digits.
  // A key shorter than 2048 bits, or an exponent length outside 1 to 3, is refused before
  // anything is sent: 519 to 523 characters for a 2048-bit key.
  const int L = ParseDecimal(keyText + 1, 3);
  const int E = L >= kMinimumModulusBytes ? ParseDecimal(keyText + 4 + 2 * L, 1) : 0;
  const int keyTextLength = 2 * (L + E) + 5;
  if (E < 1 || E > kMaximumExponentBytes) result = PP_ERR_INVPARM;
  if (result == PP_OK) result = AbortHandshake(&session.link, kAbortTries, kAbortWaitMs);
  if (result == PP_OK) {
    StartCommand(session, kOpn);
    result = AddField(session, keyText, keyTextLength);
  }
  if (result == PP_OK) result = SendAndReceive(session, kBlockingWaitMs);
  const uint8_t* field = nullptr;
  const int fieldLength = result == PP_OK ? GetResponseField(session, 0, &field) : -1;
  if (result == PP_OK && fieldLength >= 0)
    result = InstallSessionKey(&session.link, keyText, privateExponent, L, field, fieldLength);
  if (result != PP_OK) {
    ClosePort(session);
    return result;
  }
  // Without a key field the PIN pad keeps the session plain.
  *output = session.link.secureMode ? '1' : '0';
  session.state = SessionState::OpenByName;
  return PP_OK;
}

}  // namespace bravik
