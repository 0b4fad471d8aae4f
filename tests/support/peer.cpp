// SPDX-License-Identifier: MIT
#include "peer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bravik_test {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each byte becomes two hex digits and a space, and the last space is dropped: {0x16, 0x41} gives
// "16 41", an empty input "".
std::string Hex(const Bytes& bytes) {
  std::string out;
  char digits[4];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    out += digits;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Field(const std::string& data) {
  char digits[8];
  // The length is taken modulo 1000 to fit three digits: 5 bytes give "005", 1234 bytes give
  // "234".
  std::snprintf(digits, sizeof digits, "%03zu", data.size() % 1000);
  return digits + data;
}

std::string Record(int identifier, const std::string& value) {
  std::string record;
  // Identifier and length go out high byte first, and only their low 16 bits count: identifier
  // 0x1234 with a 3-byte value gives 12 34 00 03 and then the value.
  record += static_cast<char>(identifier >> 8);
  record += static_cast<char>(identifier);
  record += static_cast<char>(value.size() >> 8);
  record += static_cast<char>(value.size());
  return record + value;
}

uint16_t Crc16(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    // Each byte is XORed into the high half, then each of eight left shifts XORs in 0x1021 when
    // the bit shifted out was set; the start value is 0.
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

Bytes EncodeFrame(const Bytes& payload, bool padTo64) {
  Bytes frame{kSyn};
  for (uint8_t byte : payload) {
    // SYN, ETB and DC3 in the payload go out as DC3 and the byte plus 0x20, so SYN 0x16 becomes 13
    // 36; ReadFrameAfterSyn undoes this by subtracting 0x20.
    if (byte == kDc3 || byte == kSyn || byte == kEtb) {
      frame.push_back(kDc3);
      frame.push_back(static_cast<uint8_t>(byte + 0x20));
    } else {
      frame.push_back(byte);
    }
  }
  frame.push_back(kEtb);
  // The CRC covers the unstuffed payload plus ETB, not SYN and not the stuffed bytes.
  Bytes covered = payload;
  covered.push_back(kEtb);
  uint16_t crc = Crc16(covered);
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  // A frame of 64 or 128 bytes gets one trailing zero, so its length is no longer a multiple of
  // 64.
  if (padTo64 && frame.size() % 64 == 0) frame.push_back(0x00);
  return frame;
}

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("cannot create a pseudo-terminal");
  slavePath_ = ptsname(master_);
  // Keeping this descriptor open lets the library close and reopen its own slave without the
  // master seeing a hang-up.
  spareSlave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (spareSlave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
  // The library configures the slave itself; until then nothing may be translated.
  termios tio;
  tcgetattr(spareSlave_, &tio);
  cfmakeraw(&tio);
  tcsetattr(spareSlave_, TCSANOW, &tio);
}

PseudoTerminal::~PseudoTerminal() {
  if (spareSlave_ >= 0) close(spareSlave_);
  if (master_ >= 0) close(master_);
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) close(master_);
  // The -1 keeps the destructor from closing the descriptor a second time.
  master_ = -1;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/bravik-test-XXXXXX";
  // mkdtemp rewrites the X's inside pattern, so path_ is copied from the buffer only once it
  // succeeded.
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::string command = "rm -rf '" + path_ + "'";
  // A failed removal is only reported, since a destructor must not throw.
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
}

std::string TempFolder::Write(const std::string& name, const std::string& contents) const {
  const std::string path = File(name);
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before its path is returned.
  std::ofstream(path) << contents;
  return path;
}

SettingsFile::SettingsFile(const std::string& contents) {
  char pattern[] = "/tmp/bravik-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  path_ = folder_ + "/bravik.ini";
  Rewrite(contents);
  // The variable is set for the whole process with overwrite; the destructor unsets it rather than
  // restoring any earlier value.
  setenv("BRAVIK_INI", path_.c_str(), 1);
}

SettingsFile::~SettingsFile() {
  unsetenv("BRAVIK_INI");
  std::string command = "rm -rf '" + folder_ + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "cannot remove %s\n", folder_.c_str());
}

void SettingsFile::Rewrite(const std::string& contents) {
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << contents;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool PeerLink::ReadByte(uint8_t* byte, int timeoutMs) {
  pollfd entry = {fd_, POLLIN, 0};
  // A time-out, a poll error, or readiness without POLLIN, such as a hang-up, all count as no
  // byte.
  if (poll(&entry, 1, timeoutMs) <= 0 || !(entry.revents & POLLIN)) return false;
  return read(fd_, byte, 1) == 1;
}

Bytes PeerLink::Read(size_t n, int timeoutMs) {
  Bytes out;
  uint8_t byte;
  while (out.size() < n && ReadByte(&byte, timeoutMs)) out.push_back(byte);
  return out;
}

Bytes PeerLink::ReadUntilQuiet(int quietMs) {
  Bytes out;
  uint8_t byte;
  while (ReadByte(&byte, quietMs)) out.push_back(byte);
  return out;
}

void PeerLink::Write(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the buffer, so the loop resumes at done; a zero or negative
    // result throws.
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("peer cannot write");
    done += static_cast<size_t>(n);
  }
}

PeerLink::Frame PeerLink::ReadFrame(int timeoutMs) {
  uint8_t byte;
  do {
    if (!ReadByte(&byte, timeoutMs)) return Frame{};
  } while (byte != kSyn);
  return ReadFrameAfterSyn(timeoutMs);
}

PeerLink::Frame PeerLink::ReadFrameAfterSyn(int timeoutMs) {
  Frame frame;
  uint8_t byte;
  frame.wire.push_back(kSyn);
  Bytes covered;
  for (;;) {
    // A time-out inside a frame drops what was read: the caller gets an empty wire, just as for no
    // frame at all.
    if (!ReadByte(&byte, timeoutMs)) return Frame{};
    frame.wire.push_back(byte);
    // ETB is always stuffed when sent, so a bare ETB can only end the payload.
    if (byte == kEtb) break;
    if (byte == kDc3) {
      if (!ReadByte(&byte, timeoutMs)) return Frame{};
      frame.wire.push_back(byte);
      byte = static_cast<uint8_t>(byte - 0x20);
    }
    frame.payload.push_back(byte);
  }
  Bytes crc = Read(2, timeoutMs);
  if (crc.size() != 2) return Frame{};
  frame.wire.insert(frame.wire.end(), crc.begin(), crc.end());
  covered = frame.payload;
  covered.push_back(kEtb);
  // The CRC arrives high byte first; on a mismatch the wire and payload are still returned so
  // tests can inspect the bad frame.
  frame.crcOk = Crc16(covered) == ((crc[0] << 8) | crc[1]);
  return frame;
}

std::string PeerLink::ReceiveCommand(int timeoutMs) {
  Frame frame = ReadFrame(timeoutMs);
  // EXPECT failures do not stop the script: ACK is sent even for a missing frame or a bad CRC.
  EXPECT_FALSE(frame.wire.empty()) << "no command arrived";
  EXPECT_TRUE(frame.crcOk) << Hex(frame.wire);
  Write(kAck);
  return ToText(frame.payload);
}

void PeerLink::ServeOpen() {
  uint8_t byte = 0;
  EXPECT_TRUE(ReadByte(&byte));
  // The host opens with CAN, answered by EOT, before the OPN command is acknowledged and answered.
  EXPECT_EQ(byte, kCan);
  Write(kEot);
  ServeCommand("OPN", "OPN000");
}

void PeerLink::ServeCommand(const std::string& expected, const std::string& response) {
  EXPECT_EQ(ReceiveCommand(), expected);
  SendResponse(response);
}

PeerThread::PeerThread(int fd, std::function<void(PeerLink&)> script)
    : link_(fd), thread_([this, script] { script(link_); }) {}

PeerThread::~PeerThread() { Join(); }

void PeerThread::Join() {
  // The joinable check lets Join run both from the test and again from the destructor.
  if (thread_.joinable()) thread_.join();
}

std::string SettingsForPort7(const PseudoTerminal& pty, const std::string& tracePath) {
  // For slave path /dev/pts/3 and trace /tmp/t.log this gives
  // "[Ports]\nCOM7=/dev/pts/3\n[Debug]\nLogFile=/tmp/t.log\n".
  return "[Ports]\nCOM7=" + pty.slavePath() + "\n[Debug]\nLogFile=" + tracePath + "\n";
}

bool ParseTrace(const std::string& text, std::vector<TraceLine>* lines, std::string lineEnd) {
  size_t start = 0, end;
  while ((end = text.find(lineEnd, start)) != std::string::npos) {
    std::string line = text.substr(start, end - start);
    start = end + lineEnd.size();
    TraceLine parsed;
    int hour, minute, second, millisecond, consumed = 0;
    char tag[3] = {};
    // %n must reach 22, the exact length of the prefix, so a one-digit field or a one-letter tag
    // fails: "05/03-14:07:09:123[TX]OPN000" gives day 5, month 3, tag "TX", payload "OPN000".
    if (std::sscanf(line.c_str(), "%2d/%2d-%2d:%2d:%2d:%3d[%2[A-Z]]%n", &parsed.day, &parsed.month,
                    &hour, &minute, &second, &millisecond, tag, &consumed) != 7 ||
        consumed != 22 || hour > 23 || minute > 59 || second > 59)
      return false;
    parsed.tag = tag;
    parsed.payload = line.substr(22);
    lines->push_back(parsed);
  }
  // Text after the last line end makes the result false; empty text gives true with no lines.
  return start == text.size();
}

int64_t MillisecondsSince(const std::chrono::steady_clock::time_point& start) {
  // The steady clock is unaffected by changes to the wall clock, so elapsed times never go
  // negative.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace bravik_test
