// SPDX-License-Identifier: MIT
// AES with four 32-bit round tables per direction: each column of a full round is four
// lookups and four XORs. The tables are derived from GF(2^8) arithmetic by the compiler, so
// they are read-only data that every context and thread shares without any set-up.
#include "crypto/aes.h"

namespace bravik {
namespace {

constexpr uint8_t XTime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr uint8_t RotateByteLeft(uint8_t x, int s) {
  return static_cast<uint8_t>((x << s) | (x >> (8 - s)));
}

constexpr uint32_t RotateRight(uint32_t x, int s) { return (x >> s) | (x << (32 - s)); }

constexpr uint32_t PackBytes(uint32_t b3, uint32_t b2, uint32_t b1, uint32_t b0) {
  return (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
}

struct AesTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  uint32_t forward[4][256];  // (2S, S, S, 3S) of each byte, then rotated right by 8, 16, 24
  uint32_t reverse[4][256];  // (0E, 09, 0D, 0B) times the inverse S-box, then rotated
  uint32_t roundConstant[10];

  constexpr AesTables();
};

constexpr AesTables::AesTables()
    : sbox(), inverseSbox(), forward(), reverse(), roundConstant() {
  // Powers and logarithms of the generator 3 make multiplication and inversion lookups.
  uint8_t power[256] = {};
  uint8_t logarithm[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 256; ++i) {
    power[i] = x;
    logarithm[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ XTime(x));
  }
  auto multiply = [&](uint8_t a, uint8_t b) -> uint32_t {
    if (a == 0 || b == 0) return 0;
    return power[(logarithm[a] + logarithm[b]) % 255];
  };

  uint8_t constant = 1;
  for (int i = 0; i < 10; ++i) {
    roundConstant[i] = static_cast<uint32_t>(constant) << 24;
    constant = XTime(constant);
  }

  for (int i = 0; i < 256; ++i) {
    uint8_t inverse = i == 0 ? 0 : power[255 - logarithm[i]];
    uint8_t s =
        static_cast<uint8_t>(inverse ^ RotateByteLeft(inverse, 1) ^ RotateByteLeft(inverse, 2) ^
                             RotateByteLeft(inverse, 3) ^ RotateByteLeft(inverse, 4) ^ 0x63);
    sbox[i] = s;
    inverseSbox[s] = static_cast<uint8_t>(i);
  }

  for (int i = 0; i < 256; ++i) {
    uint8_t s = sbox[i];
    uint8_t s2 = XTime(s);
    uint32_t column = PackBytes(s2, s, s, static_cast<uint8_t>(s2 ^ s));
    uint8_t y = inverseSbox[i];
    uint32_t inverseColumn =
        PackBytes(multiply(0x0E, y), multiply(0x09, y), multiply(0x0D, y), multiply(0x0B, y));
    forward[0][i] = column;
    reverse[0][i] = inverseColumn;
    for (int k = 1; k < 4; ++k) {
      forward[k][i] = RotateRight(column, 8 * k);
      reverse[k][i] = RotateRight(inverseColumn, 8 * k);
    }
  }
}

constexpr AesTables kTables;

const AesTables& Tables() { return kTables; }

inline uint32_t LoadWord(const uint8_t* p) { return PackBytes(p[0], p[1], p[2], p[3]); }

inline void StoreWord(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w >> 24);
  p[1] = static_cast<uint8_t>(w >> 16);
  p[2] = static_cast<uint8_t>(w >> 8);
  p[3] = static_cast<uint8_t>(w);
}

inline uint32_t SubWord(const AesTables& t, uint32_t w) {
  return PackBytes(t.sbox[w >> 24], t.sbox[(w >> 16) & 0xFF], t.sbox[(w >> 8) & 0xFF],
                   t.sbox[w & 0xFF]);
}

// One column of a full round: output column j takes row r from input column j + r
// (ShiftRows), or j - r for the inverse cipher, through the table of row r.
inline uint32_t Column(const uint32_t (&table)[4][256], uint32_t a, uint32_t b, uint32_t c,
                       uint32_t d, uint32_t k) {
  return table[0][a >> 24] ^ table[1][(b >> 16) & 0xFF] ^ table[2][(c >> 8) & 0xFF] ^
         table[3][d & 0xFF] ^ k;
}

inline uint32_t LastColumn(const uint8_t* box, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                           uint32_t k) {
  return PackBytes(box[a >> 24], box[(b >> 16) & 0xFF], box[(c >> 8) & 0xFF], box[d & 0xFF]) ^ k;
}

// Enciphers the state s[0..3] (FIPS-197 column words) in place.
inline void EncryptWords(const AesTables& t, const uint32_t* rk, int rounds, uint32_t s[4]) {
  uint32_t s0 = s[0] ^ rk[0], s1 = s[1] ^ rk[1], s2 = s[2] ^ rk[2], s3 = s[3] ^ rk[3];
  for (int round = 1; round < rounds; ++round) {
    rk += 4;
    uint32_t t0 = Column(t.forward, s0, s1, s2, s3, rk[0]);
    uint32_t t1 = Column(t.forward, s1, s2, s3, s0, rk[1]);
    uint32_t t2 = Column(t.forward, s2, s3, s0, s1, rk[2]);
    uint32_t t3 = Column(t.forward, s3, s0, s1, s2, rk[3]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  s[0] = LastColumn(t.sbox, s0, s1, s2, s3, rk[0]);
  s[1] = LastColumn(t.sbox, s1, s2, s3, s0, rk[1]);
  s[2] = LastColumn(t.sbox, s2, s3, s0, s1, rk[2]);
  s[3] = LastColumn(t.sbox, s3, s0, s1, s2, rk[3]);
}

// Deciphers the state s[0..3] in place with the equivalent inverse cipher.
inline void DecryptWords(const AesTables& t, const uint32_t* rk, int rounds, uint32_t s[4]) {
  uint32_t s0 = s[0] ^ rk[0], s1 = s[1] ^ rk[1], s2 = s[2] ^ rk[2], s3 = s[3] ^ rk[3];
  for (int round = 1; round < rounds; ++round) {
    rk += 4;
    uint32_t t0 = Column(t.reverse, s0, s3, s2, s1, rk[0]);
    uint32_t t1 = Column(t.reverse, s1, s0, s3, s2, rk[1]);
    uint32_t t2 = Column(t.reverse, s2, s1, s0, s3, rk[2]);
    uint32_t t3 = Column(t.reverse, s3, s2, s1, s0, rk[3]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  s[0] = LastColumn(t.inverseSbox, s0, s3, s2, s1, rk[0]);
  s[1] = LastColumn(t.inverseSbox, s1, s0, s3, s2, rk[1]);
  s[2] = LastColumn(t.inverseSbox, s2, s1, s0, s3, rk[2]);
  s[3] = LastColumn(t.inverseSbox, s3, s2, s1, s0, rk[3]);
}

inline void LoadBlock(uint32_t s[4], const uint8_t* p) {
  for (int i = 0; i < 4; ++i) s[i] = LoadWord(p + 4 * i);
}

inline void StoreBlock(uint8_t* p, const uint32_t s[4]) {
  for (int i = 0; i < 4; ++i) StoreWord(p + 4 * i, s[i]);
}

inline int BlockCount(int length) { return length <= 0 ? 0 : (length - 1) / kAesBlockSize + 1; }

}  // namespace

int AesSetKey(AesContext* context, const uint8_t* key, int bits) {
  int keyWords;
  switch (bits) {
    case 128:
      keyWords = 4;
      break;
    case 192:
      keyWords = 6;
      break;
    case 256:
      keyWords = 8;
      break;
    default:
      return -1;
  }
  const AesTables& t = Tables();
  const int rounds = keyWords + 6;
  const int total = 4 * (rounds + 1);
  uint32_t* ek = context->encryptKeys;
  context->rounds = rounds;

  for (int i = 0; i < keyWords; ++i) ek[i] = LoadWord(key + 4 * i);
  for (int i = keyWords; i < total; ++i) {
    uint32_t w = ek[i - 1];
    if (i % keyWords == 0)
      w = SubWord(t, (w << 8) | (w >> 24)) ^ t.roundConstant[i / keyWords - 1];
    else if (keyWords == 8 && i % keyWords == 4)
      w = SubWord(t, w);
    ek[i] = ek[i - keyWords] ^ w;
  }

  // Equivalent inverse cipher: the encryption keys in reverse round order, with
  // InvMixColumns applied to the inner rounds. The reverse tables include the inverse
  // S-box, so each byte goes through the S-box first to cancel it.
  uint32_t* dk = context->decryptKeys;
  for (int i = 0; i < 4; ++i) {
    dk[i] = ek[4 * rounds + i];
    dk[4 * rounds + i] = ek[i];
  }
  for (int round = 1; round < rounds; ++round) {
    for (int i = 0; i < 4; ++i) {
      uint32_t w = ek[4 * (rounds - round) + i];
      dk[4 * round + i] = t.reverse[0][t.sbox[w >> 24]] ^ t.reverse[1][t.sbox[(w >> 16) & 0xFF]] ^
                          t.reverse[2][t.sbox[(w >> 8) & 0xFF]] ^ t.reverse[3][t.sbox[w & 0xFF]];
    }
  }
  return 0;
}

void AesEncryptBlock(const AesContext* context, const uint8_t in[kAesBlockSize],
                     uint8_t out[kAesBlockSize]) {
  uint32_t s[4];
  LoadBlock(s, in);
  EncryptWords(Tables(), context->encryptKeys, context->rounds, s);
  StoreBlock(out, s);
}

void AesDecryptBlock(const AesContext* context, const uint8_t in[kAesBlockSize],
                     uint8_t out[kAesBlockSize]) {
  uint32_t s[4];
  LoadBlock(s, in);
  DecryptWords(Tables(), context->decryptKeys, context->rounds, s);
  StoreBlock(out, s);
}

void AesCbcEncrypt(const AesContext* context, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                   int length) {
  const int blocks = BlockCount(length);
  if (blocks == 0) return;
  const AesTables& t = Tables();
  uint32_t chain[4] = {0, 0, 0, 0};
  if (iv) LoadBlock(chain, iv);
  for (int block = 0; block < blocks; ++block) {
    uint32_t s[4];
    LoadBlock(s, in);
    for (int i = 0; i < 4; ++i) chain[i] ^= s[i];
    EncryptWords(t, context->encryptKeys, context->rounds, chain);
    StoreBlock(out, chain);
    in += kAesBlockSize;
    out += kAesBlockSize;
  }
}

void AesCbcDecrypt(const AesContext* context, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                   int length) {
  const int blocks = BlockCount(length);
  if (blocks == 0) return;
  const AesTables& t = Tables();
  uint32_t chain[4] = {0, 0, 0, 0};
  if (iv) LoadBlock(chain, iv);
  for (int block = 0; block < blocks; ++block) {
    uint32_t cipher[4], s[4];
    LoadBlock(cipher, in);
    for (int i = 0; i < 4; ++i) s[i] = cipher[i];
    DecryptWords(t, context->decryptKeys, context->rounds, s);
    for (int i = 0; i < 4; ++i) {
      s[i] ^= chain[i];
      chain[i] = cipher[i];
    }
    StoreBlock(out, s);
    in += kAesBlockSize;
    out += kAesBlockSize;
  }
}

}  // namespace bravik
