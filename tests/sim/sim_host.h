// SPDX-License-Identifier: MIT
// A minimal ABECS host for testing pinpad-sim from outside: it starts the simulator, opens its
// pseudo-terminal or TCP port, frames payloads, checks CRCs, enciphers secure packets, and
// parses responses. None of it comes from the library: it is the tests' own independent peer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simtest {

constexpr uint8_t kSyn = 0x16, kEtb = 0x17, kDc3 = 0x13, kAck = 0x06, kNak = 0x15, kCan = 0x18,
                  kEot = 0x04;

// The AID of the simulator's default card.
const std::string kCardAid = "A0000000041010";

// CRC-16/XMODEM, written out bit by bit.
uint16_t Crc16(const std::string& bytes);

// SYN, stuffed payload, ETB, CRC high, CRC low.
std::string Frame(const std::string& payload);

// Three digits of length, then the data.
std::string Field(const std::string& data);

// One ABECS 2 record: identifier and length big-endian, then the value.
std::string Record(uint16_t id, const std::string& value);

struct Response {
  bool ok = false;  // code, status and fields parsed exactly
  std::string code;
  int status = -1;
  std::vector<std::string> fields;
};

Response ParseResponse(const std::string& payload);

// The records of every field of a response, in order; empty with *ok false when malformed.
std::vector<std::pair<uint16_t, std::string>> Records(const Response& response, bool* ok);

// The value of the first record with this identifier, or "<absent>".
std::string RecordValue(const Response& response, uint16_t id);

// pinpad-sim as a child process with its own temporary folder.
class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();
  // Starts it with these arguments (plus --ready-file and --trace in its folder) and waits
  // until it listens. False when it does not start within 10 s.
  bool Start(const std::vector<std::string>& args);
  // SIGTERM, then the exit status (or -1 when it had to be killed or did not exit normally).
  int Stop();
  bool Running();
  // A file in the simulator's folder with the given content; returns its path.
  std::string WriteFile(const std::string& name, const std::string& content);
  std::string Trace() const;
  const std::string& address() const { return address_; }
  const std::string& folder() const { return folder_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
};

enum class ReadResult { kFrame, kTimeout, kBadCrc, kClosed };

// The host side of one connection.
class Host {
 public:
  ~Host();
  bool OpenPty(const std::string& path);
  bool ConnectTcp(const std::string& address);  // "127.0.0.1:PORT"
  void Close();
  bool Write(const std::string& bytes);
  // One byte within the wait: 0..255, -1 on time-out, -2 when the connection closed.
  int ReadByte(int waitMs);
  // Everything that arrives until the line has been quiet for quietMs.
  std::string Drain(int quietMs);
  // Sends the frame of payload (enciphered in a secure session) and returns the byte that
  // answers it (ACK, NAK...), or -1.
  int Send(const std::string& payload);
  // Reads one frame: bytes before SYN go to *stray; a good frame's payload (deciphered in a
  // secure session) goes to *payload; *raw receives the frame's bytes as they came.
  ReadResult Read(int firstByteMs, std::string* payload, std::string* stray = nullptr,
                  std::string* raw = nullptr);
  // Send, expect ACK, read one response.
  Response Exchange(const std::string& payload, int waitMs = 5000);
  // Send, expect ACK, then read responses until one is not "NTM"; the notifications' first
  // fields are collected in *notifications.
  Response Await(const std::string& payload, std::vector<std::string>* notifications = nullptr,
                 int waitMs = 10000);
  // CAN, then the answer byte (-1 when none within 2 s).
  int Abort();
  // OPN with the public key of a fresh RSA key pair; on success the session key is installed.
  // Returns the response; *keyInstalled tells whether the answer carried a key.
  Response SecureOpen(bool* keyInstalled, int modulusBits = 2048);

  bool secure = false;
  uint8_t sessionKey[16] = {};
  int fd = -1;
};

// AES-128-CBC (zero IV) packet of the secure session, and its inverse (false when the length,
// the inner length or the CRC is wrong).
std::string Seal(const uint8_t key[16], const std::string& payload);
bool Unseal(const uint8_t key[16], const std::string& packet, std::string* payload);

// DES (8-byte key) or two-key triple DES (16-byte key), ECB, on 8-byte blocks.
std::string TripleDes(bool encrypt, const std::string& key, const std::string& data);

std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);

// An AID record of the tables as TLR carries it: 284 characters, table kind 1, the acquirer
// and record index (2 digits each), the AID and the application type ("01" credit).
std::string AidRecord(const std::string& acquirer, const std::string& index,
                      const std::string& aid = kCardAid, const std::string& type = "01");

// The clear ISO 9564 format-0 PIN block (8 bytes), computed here from its definition.
std::string Iso0Block(const std::string& pin, const std::string& pan);

// The master keys of the simulator's default key table, and the key serial numbers its DUKPT
// slots answer before their first use, as documented in sim/README.md.
std::string DefaultMasterKey(const std::string& table, int slot);
std::string DefaultKsn(const std::string& table, int slot);

// Standard arguments for a quick operator.
std::vector<std::string> QuickOperator();

}  // namespace simtest
