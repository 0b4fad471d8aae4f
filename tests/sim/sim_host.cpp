// SPDX-License-Identifier: MIT
// The tests' own ABECS host and simulator launcher.
#include "sim_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace simtest {
namespace {

// Reads the monotonic clock in milliseconds, so the deadlines in Start, Stop and Read do not jump
// when the wall clock is changed.
long long Millis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// A file that does not exist yet reads as an empty string; Start relies on this while it polls for
// the ready file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Bitwise CRC-16 with polynomial 0x1021, initial value 0 and no final XOR, taking each byte's most
// significant bit first. Each incoming bit is compared with the register's top bit before the
// shift, and the polynomial is XORed in when they differ. Frame and Read run it over the payload
// plus ETB; Seal and Unseal run it over the payload alone.
uint16_t Crc16(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      bool in = (byte >> bit) & 1;
      bool top = crc & 0x8000;
      crc = static_cast<uint16_t>(crc << 1);
      if (in != top) crc ^= 0x1021;
    }
  }
  return crc;
}

// Builds SYN, the payload with every DC3, SYN or ETB byte escaped as DC3 followed by the byte plus
// 0x20, then ETB and the CRC, high byte first. The CRC covers the unescaped payload, so a receiver
// must undo the escapes before checking it, as Read does.
std::string Frame(const std::string& payload) {
  std::string frame(1, static_cast<char>(kSyn));
  for (unsigned char byte : payload) {
    if (byte == kDc3 || byte == kSyn || byte == kEtb) {
      frame += static_cast<char>(kDc3);
      frame += static_cast<char>(byte + 0x20);
    } else {
      frame += static_cast<char>(byte);
    }
  }
  frame += static_cast<char>(kEtb);
  uint16_t crc = Crc16(payload + static_cast<char>(kEtb));
  frame += static_cast<char>(crc >> 8);
  frame += static_cast<char>(crc & 0xFF);
  return frame;
}

std::string Field(const std::string& data) {
  char digits[16];
  // The length is written as three decimal digits, so "01" becomes "00201". A 1005-byte value gets
  // the prefix "005".
  std::snprintf(digits, sizeof digits, "%03zu", data.size() % 1000);
  return digits + data;
}

// Record layout: a 2-byte big-endian id, a 2-byte big-endian value length, then the value. Records
// decodes this layout.
std::string Record(uint16_t id, const std::string& value) {
  std::string r;
  r += static_cast<char>(id >> 8);
  r += static_cast<char>(id & 0xFF);
  r += static_cast<char>(value.size() >> 8);
  r += static_cast<char>(value.size() & 0xFF);
  return r + value;
}

// Parses a 3-character code, a 3-digit status, then fields that each have a 3-digit length prefix.
// For example, "GIN000002AB" gives code GIN, status 0 and fields {"AB"}. Any malformed part
// returns at once with ok false, keeping whatever was filled in so far.
Response ParseResponse(const std::string& payload) {
  Response r;
  if (payload.size() < 6) return r;
  r.code = payload.substr(0, 3);
  for (int i = 3; i < 6; ++i)
    if (payload[i] < '0' || payload[i] > '9') return r;
  r.status = std::stoi(payload.substr(3, 3));
  size_t at = 6;
  while (at < payload.size()) {
    // Three length digits must exist before they are checked.
    if (at + 3 > payload.size()) return r;
    for (size_t i = at; i < at + 3; ++i)
      if (payload[i] < '0' || payload[i] > '9') return r;
    size_t n = std::stoul(payload.substr(at, 3));
    // A field whose declared length runs past the payload ends the parse without ok.
    if (at + 3 + n > payload.size()) return r;
    r.fields.push_back(payload.substr(at + 3, n));
    at += 3 + n;
  }
  r.ok = true;
  return r;
}

// Decodes every field of the response as a run of Record entries. A truncated header or value
// returns an empty list with *ok false. A response with no fields gives an empty list with *ok
// true.
std::vector<std::pair<uint16_t, std::string>> Records(const Response& response, bool* ok) {
  std::vector<std::pair<uint16_t, std::string>> records;
  *ok = false;
  for (const std::string& field : response.fields) {
    size_t at = 0;
    while (at < field.size()) {
      // Fewer than four bytes cannot hold an id and a length.
      if (field.size() - at < 4) return {};
      uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(field[at]) << 8 |
                                          static_cast<uint8_t>(field[at + 1]));
      size_t n = static_cast<uint8_t>(field[at + 2]) << 8 | static_cast<uint8_t>(field[at + 3]);
      at += 4;
      // The length is compared with the bytes left, not added to at, so a large n cannot wrap the
      // sum.
      if (n > field.size() - at) return {};
      records.emplace_back(id, field.substr(at, n));
      at += n;
    }
  }
  *ok = true;
  return records;
}

// Returns the first value carrying the id. "<absent>" stands both for a missing id and for fields
// that do not decode, because ok is not consulted.
std::string RecordValue(const Response& response, uint16_t id) {
  bool ok;
  for (const auto& record : Records(response, &ok))
    if (record.first == id) return record.second;
  return "<absent>";
}

// --- The simulator process ---

SimProcess::~SimProcess() {
  // A positive pid_ means the child has not been reaped. waitpid after SIGKILL keeps it from
  // staying a zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The folder holds the ready file, the trace and every file from WriteFile. All of them go with
  // it.
  if (!folder_.empty()) {
    std::string command = "rm -rf '" + folder_ + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "cannot remove %s\n", folder_.c_str());
  }
}

// Makes the temporary folder once; WriteFile shares it, so scenario files written before Start
// remain. Launches the simulator with its ready file and trace in that folder, followed by the
// caller's arguments. Returns true only when the ready file ends in a newline, keeping the text
// before the newline as address_. Fails on a fork error, an early exit of the child, or after 10
// s.
bool SimProcess::Start(const std::vector<std::string>& args) {
  if (folder_.empty()) {
    char pattern[] = "/tmp/pinpad-sim-test-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder_ = pattern;
  }
  std::string ready = folder_ + "/ready", trace = folder_ + "/trace.log";
  std::vector<std::string> all = {PINPAD_SIM_PATH, "--ready-file", ready, "--trace", trace};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) return false;
  // In the child, stdout goes to /dev/null while stderr stays. _exit(127) after a failed execv
  // keeps the child from running the parent's exit handlers.
  if (pid_ == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  long long deadline = Millis() + 10000;
  while (Millis() < deadline) {
    std::string text = ReadWholeFile(ready);
    // Waiting for the newline avoids taking a half-written address.
    if (!text.empty() && text.back() == '\n') {
      address_ = text.substr(0, text.size() - 1);
      return true;
    }
    // Stops waiting as soon as the simulator has exited, as it does when it refuses its arguments.
    if (!Running()) return false;
    usleep(10000);
  }
  return false;
}

// Reaps without blocking. After a reap pid_ becomes -1, so neither Stop nor the destructor signals
// that pid again.
bool SimProcess::Running() {
  if (pid_ <= 0) return false;
  int status;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Sends SIGTERM and waits up to 5 s, returning the exit code. Death by a signal, a time-out that
// ends in SIGKILL, or no running child all give -1.
int SimProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  long long deadline = Millis() + 5000;
  int status = 0;
  while (Millis() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

// Creates the folder when Start has not run yet. The temporary stream is flushed and closed at the
// end of the statement, so the file is complete when its path is returned.
std::string SimProcess::WriteFile(const std::string& name, const std::string& content) {
  if (folder_.empty()) {
    char pattern[] = "/tmp/pinpad-sim-test-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
  }
  std::string path = folder_ + "/" + name;
  std::ofstream(path) << content;
  return path;
}

std::string SimProcess::Trace() const { return ReadWholeFile(folder_ + "/trace.log"); }

// --- The host ---

Host::~Host() { Close(); }

// Raw mode keeps the line discipline from changing or acting on control bytes such as CAN, SYN or
// ETB. The flush discards bytes left from before, and O_NOCTTY keeps the pty from becoming the
// test's controlling terminal.
bool Host::OpenPty(const std::string& path) {
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios tio;
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  tcflush(fd, TCIOFLUSH);
  return true;
}

// Expects "address:port" as written in the ready file, IPv4 only. A missing colon or a failed
// connect returns false, and a failed connect also closes the socket.
bool Host::ConnectTcp(const std::string& address) {
  size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

// Clearing secure means a reopened link starts in the clear.
void Host::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
  secure = false;
}

// Loops over partial writes; a write that returns zero or an error fails the whole call.
bool Host::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Returns a byte as 0 to 255, -1 when nothing arrives in waitMs or poll fails, and -2 when read
// yields no byte, as on a closed link.
int Host::ReadByte(int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return -1;
  uint8_t byte;
  ssize_t n = read(fd, &byte, 1);
  if (n == 1) return byte;
  return -2;
}

// Collects bytes until quietMs pass with nothing new.
std::string Host::Drain(int quietMs) {
  std::string bytes;
  int b;
  while ((b = ReadByte(quietMs)) >= 0) bytes += static_cast<char>(b);
  return bytes;
}

// Seals the payload when the session is secure, frames it, and returns the single byte that
// answers it within 2 s. It returns -1 on a time-out or a failed write.
int Host::Send(const std::string& payload) {
  std::string wire = secure ? Seal(sessionKey, payload) : payload;
  if (!Write(Frame(wire))) return -1;
  return ReadByte(2000);
}

// Discards bytes before SYN, keeping them in *stray, until firstByteMs runs out. Later bytes each
// get 2 s. Every byte received goes into *raw. In a secure session a payload starting with 0x12 is
// unsealed, and a failed unseal is reported as kBadCrc. Plain payloads pass unchanged, so answers
// sent in the clear are still read.
ReadResult Host::Read(int firstByteMs, std::string* payload, std::string* stray, std::string* raw) {
  int b;
  long long deadline = Millis() + firstByteMs;
  while (true) {
    // Recomputing the time left keeps stray bytes from stretching the wait past firstByteMs.
    b = ReadByte(static_cast<int>(std::max<long long>(0, deadline - Millis())));
    if (b == -1) return ReadResult::kTimeout;
    if (b == -2) return ReadResult::kClosed;
    if (raw) *raw += static_cast<char>(b);
    if (b == kSyn) break;
    if (stray) *stray += static_cast<char>(b);
  }
  std::string data;
  while (true) {
    b = ReadByte(2000);
    if (b < 0) return b == -1 ? ReadResult::kTimeout : ReadResult::kClosed;
    if (raw) *raw += static_cast<char>(b);
    if (b == kEtb) break;
    // Undoes Frame's escaping: DC3 followed by SYN+0x20 yields SYN.
    if (b == kDc3) {
      b = ReadByte(2000);
      if (b < 0) return ReadResult::kTimeout;
      if (raw) *raw += static_cast<char>(b);
      b -= 0x20;
    }
    data += static_cast<char>(b);
  }
  int high = ReadByte(2000), low = ReadByte(2000);
  if (high < 0 || low < 0) return ReadResult::kTimeout;
  if (raw) *raw += std::string{static_cast<char>(high), static_cast<char>(low)};
  // The CRC arrives high byte first and is checked over the unescaped data plus ETB.
  if ((high << 8 | low) != Crc16(data + static_cast<char>(kEtb))) return ReadResult::kBadCrc;
  if (secure && !data.empty() && data[0] == 0x12) {
    std::string plain;
    if (!Unseal(sessionKey, data, &plain)) return ReadResult::kBadCrc;
    data = plain;
  }
  *payload = data;
  return ReadResult::kFrame;
}

// Sends one command and reads one answer. A reply other than ACK, a time-out or a bad frame
// returns a default Response with ok false.
Response Host::Exchange(const std::string& payload, int waitMs) {
  if (Send(payload) != kAck) return Response();
  std::string answer;
  if (Read(waitMs, &answer) != ReadResult::kFrame) return Response();
  return ParseResponse(answer);
}

// For commands that may send NTM notifications before their answer. The first field of each NTM is
// collected, and reading loops until another code arrives. waitMs starts again for each frame.
Response Host::Await(const std::string& payload, std::vector<std::string>* notifications,
                     int waitMs) {
  if (Send(payload) != kAck) return Response();
  while (true) {
    std::string answer;
    if (Read(waitMs, &answer) != ReadResult::kFrame) return Response();
    Response r = ParseResponse(answer);
    if (r.code != "NTM") return r;
    if (notifications) notifications->push_back(r.fields.empty() ? "<no field>" : r.fields[0]);
  }
}

// Sends a lone CAN outside any frame and returns the byte that answers it; Open expects EOT.
int Host::Abort() {
  if (!Write(std::string(1, static_cast<char>(kCan)))) return -1;
  return ReadByte(2000);
}

// Generates a fresh RSA pair and sends OPN with "0", the modulus length in bytes as three digits,
// the modulus in hex, "3" and the exponent 010001. The key is installed and secure set only when
// the answer deciphers to the checked type-2 layout.
Response Host::SecureOpen(bool* keyInstalled, int modulusBits) {
  *keyInstalled = false;
  EVP_PKEY* pair = EVP_RSA_gen(static_cast<unsigned>(modulusBits));
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_N, &n);
  int length = BN_num_bytes(n);
  std::string modulus(length, '\0');
  BN_bn2binpad(n, reinterpret_cast<uint8_t*>(&modulus[0]), length);
  BN_free(n);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", length);
  // For 2048 bits, length is 256, giving "0256", 512 hex digits, then "3010001".
  std::string text = "0" + std::string(digits) + ToHex(modulus) + "3" + "010001";
  Response r = Exchange("OPN" + Field(text), 10000);
  if (r.ok && r.status == 0 && r.fields.size() == 1) {
    const std::string& field = r.fields[0];
    std::string enciphered = FromHex(field.substr(3));
    std::string block(length, '\0');
    size_t blockLength = block.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pair, nullptr);
    // The answer's length digits must repeat the request's, and the block must read 00 02 with a
    // zero at length-17. find must locate that zero as the first one after the header, so no
    // padding byte is zero.
    if (field.substr(0, 3) == digits && enciphered.size() == static_cast<size_t>(length) &&
        EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, reinterpret_cast<uint8_t*>(&block[0]), &blockLength,
                         reinterpret_cast<const uint8_t*>(enciphered.data()),
                         enciphered.size()) == 1 &&
        blockLength == static_cast<size_t>(length) && block[0] == 0 && block[1] == 2 &&
        block[length - 17] == 0 && block.find('\0', 2) == static_cast<size_t>(length - 17)) {
      // The session key is the last 16 bytes of the block.
      std::memcpy(sessionKey, block.data() + length - 16, 16);
      secure = true;
      *keyInstalled = true;
    }
    EVP_PKEY_CTX_free(ctx);
  }
  EVP_PKEY_free(pair);
  return r;
}

// --- Crypto of the test host, straight from OpenSSL ---

namespace {

// Uses a zero IV and no padding, so data must be a whole number of cipher blocks. The 32 spare
// bytes give room for the update and final steps. ECB ciphers ignore the IV.
std::string Cipher(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key,
                   const std::string& data) {
  static const uint8_t kZeroIv[16] = {};
  std::string out(data.size() + 32, '\0');
  int n = 0, last = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, kZeroIv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<uint8_t*>(&out[0]), &n,
                   reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<uint8_t*>(&out[n]), &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + last);
  return out;
}

}  // namespace

// The block is a 2-byte length, a 2-byte CRC of the payload, the payload, then zeros to a multiple
// of 16; it is enciphered and prefixed with 0x12. "GIN00201" is 8 bytes, 12 with its header,
// padded to 16, giving a 17-byte packet.
std::string Seal(const uint8_t key[16], const std::string& payload) {
  uint16_t crc = Crc16(payload);
  std::string block;
  block += static_cast<char>(payload.size() >> 8);
  block += static_cast<char>(payload.size() & 0xFF);
  block += static_cast<char>(crc >> 8);
  block += static_cast<char>(crc & 0xFF);
  block += payload;
  // The outer modulo adds no padding when the block is already a multiple of 16.
  block.append((16 - block.size() % 16) % 16, '\0');
  return "\x12" + Cipher(EVP_aes_128_cbc(), true, key, block);
}

// Rejects a packet without the 0x12 marker or whose length is not 1 plus a multiple of 16. Returns
// whether the CRC matches, having already stored the payload either way.
bool Unseal(const uint8_t key[16], const std::string& packet, std::string* payload) {
  if (packet.size() < 17 || (packet.size() - 1) % 16 != 0 || packet[0] != 0x12) return false;
  std::string block = Cipher(EVP_aes_128_cbc(), false, key, packet.substr(1));
  if (block.size() != packet.size() - 1) return false;
  size_t n = static_cast<uint8_t>(block[0]) << 8 | static_cast<uint8_t>(block[1]);
  if (n + 4 > block.size()) return false;
  *payload = block.substr(4, n);
  uint16_t crc =
      static_cast<uint16_t>(static_cast<uint8_t>(block[2]) << 8 | static_cast<uint8_t>(block[3]));
  return Crc16(*payload) == crc;
}

std::string TripleDes(bool encrypt, const std::string& key, const std::string& data) {
  // An 8-byte key is doubled so two-key EDE with equal halves acts as single DES.
  std::string doubleKey = key.size() == 8 ? key + key : key;
  return Cipher(EVP_des_ede_ecb(), encrypt, reinterpret_cast<const uint8_t*>(doubleKey.data()),
                data);
}

// Converts pairs of hex digits. A trailing odd digit is dropped, and a non-hex pair makes
// std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  std::string hex;
  char two[4];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  return hex;
}

// Writes the AID length in bytes as two digits ("A0000000031010" gives "07") and pads the AID with
// '0' to 32 characters. The record is then filled with '0' to 284 characters.
std::string AidRecord(const std::string& acquirer, const std::string& index,
                      const std::string& aid, const std::string& type) {
  std::string aidLength = std::to_string(aid.size() / 2);
  if (aidLength.size() < 2) aidLength = "0" + aidLength;
  std::string padded = aid;
  padded.resize(32, '0');
  std::string record = "2841" + acquirer + index + aidLength + padded + type + "CARTAO DE TESTE ";
  record.resize(284, '0');  // the terminal parameters, which the PIN pad keeps as they come
  return record;
}

// For PIN "2580" the PIN field is "042580FFFFFFFFFF". The PAN field is "0000" followed by the 12
// digits before the last. The two fields are XORed byte by byte.
std::string Iso0Block(const std::string& pin, const std::string& pan) {
  std::string pinField = "0" + std::string(1, "0123456789ABC"[pin.size()]) + pin;
  pinField.resize(16, 'F');
  std::string panField = "0000" + pan.substr(pan.size() - 13, 12);
  std::string a = FromHex(pinField), b = FromHex(panField), block(8, '\0');
  for (int i = 0; i < 8; ++i) block[i] = static_cast<char>(a[i] ^ b[i]);
  return block;
}

std::string DefaultMasterKey(const std::string& table, int slot) {
  char tail[24];
  // Interleaves the slot's digits with zeros: slot 12 gives "1020". Tables not listed below return
  // "".
  std::snprintf(tail, sizeof tail, "%d0%d0", slot / 10, slot % 10);
  if (table == "pin_des") return "0123456789AB" + std::string(tail);
  if (table == "pin_3des") return "0123456789ABCDEFFEDCBA987654" + std::string(tail);
  if (table == "data_des") return "FEDCBA987654" + std::string(tail);
  if (table == "data_3des") return "FEDCBA98765432100123456789AB" + std::string(tail);
  return "";
}

std::string DefaultKsn(const std::string& table, int slot) {
  char ss[4];
  // Writes the slot as two digits (slot 3 gives "03"). Tables not listed below return "".
  std::snprintf(ss, sizeof ss, "%02d", slot);
  if (table == "ksn_pin_des") return "FFFF01110000" + std::string(ss) + "E00001";
  if (table == "ksn_pin_3des") return "FFFF02220000" + std::string(ss) + "E00001";
  if (table == "ksn_data_3des") return "FFFF03330000" + std::string(ss) + "E00001";
  return "";
}

// StartPty and StartTcp place these options before a test's own arguments.
std::vector<std::string> QuickOperator() {
  return {"--operator-delay", "20", "--key-interval", "5"};
}

}  // namespace simtest
