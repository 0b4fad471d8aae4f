// SPDX-License-Identifier: MIT
// The PIN-pad side of the wire for tests: a pseudo-terminal whose slave the library opens
// through the [Ports] mapping of a real settings file, and a scripted peer that reads and
// writes raw bytes on the master (or on any other descriptor, such as a socket).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bravik_test {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);
std::string ToText(const Bytes& bytes);
std::string Hex(const Bytes& bytes);

constexpr uint8_t kSyn = 0x16, kEtb = 0x17, kDc3 = 0x13, kAck = 0x06, kNak = 0x15, kCan = 0x18,
                  kEot = 0x04;

// A field of a payload: three length digits, then the data.
std::string Field(const std::string& data);
// A record of a generic command: identifier and value length as two bytes each, most
// significant first, then the value.
std::string Record(int identifier, const std::string& value);

// CRC-16/XMODEM, written independently of the library's.
uint16_t Crc16(const Bytes& bytes);

// The wire form of a payload: SYN, stuffed payload, ETB, CRC. With padTo64, a frame whose
// length is a multiple of 64 gets the 0x00 byte that the host adds.
Bytes EncodeFrame(const Bytes& payload, bool padTo64 = false);

// A pseudo-terminal pair. The peer owns the master; a spare slave descriptor stays open so
// that the master keeps working while the library closes and reopens the slave.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Hangs the terminal up, as a device that is unplugged: the slave side reads EIO.
  void CloseMaster();

 private:
  int master_ = -1;
  int spareSlave_ = -1;
  std::string slavePath_;
};

// A settings file in a private temporary folder, named by BRAVIK_INI while it lives.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& contents);
  ~SettingsFile();
  void Rewrite(const std::string& contents);
  const std::string& folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// A private temporary folder, removed with everything in it when it goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // The path of `name` in the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes the file `name` with `contents`; returns its path.
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// Raw byte access to the PIN-pad end of a descriptor, with time-outs.
class PeerLink {
 public:
  explicit PeerLink(int fd) : fd_(fd) {}

  // One byte within timeoutMs; false on time-out or end of stream.
  bool ReadByte(uint8_t* byte, int timeoutMs = 3000);
  // Exactly n bytes (fewer on time-out).
  Bytes Read(size_t n, int timeoutMs = 3000);
  // Everything that arrives until the line has been quiet for quietMs.
  Bytes ReadUntilQuiet(int quietMs);
  void Write(const Bytes& bytes);
  void Write(uint8_t byte) { Write(Bytes{byte}); }

  struct Frame {
    Bytes wire;     // every byte from SYN to the second CRC byte
    Bytes payload;  // unstuffed
    bool crcOk = false;
  };
  // Skips bytes until SYN, then reads one frame. Empty wire on time-out.
  Frame ReadFrame(int timeoutMs = 3000);
  // Reads the rest of a frame whose SYN has just been read.
  Frame ReadFrameAfterSyn(int timeoutMs = 3000);

  // Reads one frame and answers ACK; returns its payload as text.
  std::string ReceiveCommand(int timeoutMs = 3000);
  // Sends a response frame (the PIN pad adds no padding byte).
  void SendResponse(const std::string& payload) { Write(EncodeFrame(ToBytes(payload))); }
  void SendResponse(const Bytes& payload) { Write(EncodeFrame(payload)); }

  // The PIN-pad side of an open: EOT for the CAN, ACK and "OPN000" for the OPN.
  void ServeOpen();
  // ACK for the command, which must equal `expected`, then the response.
  void ServeCommand(const std::string& expected, const std::string& response);

 private:
  int fd_;
};

// Runs a peer script on its own thread; joins when destroyed.
class PeerThread {
 public:
  PeerThread(int fd, std::function<void(PeerLink&)> script);
  ~PeerThread();
  void Join();

 private:
  PeerLink link_;
  std::thread thread_;
};

// Settings that map serial port 7 to the pseudo-terminal and write a trace.
std::string SettingsForPort7(const PseudoTerminal& pty, const std::string& tracePath);

// One line of the library's trace: "DD/MM-hh:mm:ss:mmm[TAG]payload".
struct TraceLine {
  int day = 0, month = 0;
  std::string tag;
  std::string payload;
};
// Splits a trace file into its lines; false when a line is not in the trace format.
bool ParseTrace(const std::string& text, std::vector<TraceLine>* lines, std::string lineEnd = "\n");

// Milliseconds elapsed since `start` (steady clock).
int64_t MillisecondsSince(const std::chrono::steady_clock::time_point& start);

}  // namespace bravik_test
