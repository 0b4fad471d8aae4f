// SPDX-License-Identifier: MIT
// The response checks of every command family: each blocking command, and each start
// function followed by its poll until the command ends, against arbitrary responses. Every
// output is a heap block of exactly the size bravik.h gives for the function (its table of
// outputs), so a copy past it is caught; an output is written only on PP_OK and a message
// only on PP_NOTIFY.
//
// Input: the command (a byte, modulo the table), a flags byte (bit 0 secure, bit 1 the
// second input variant: a network for PP_GetInfo, mode '2' for PP_DefineWKPAN), then the
// PIN pad's responses, each a length word and the payload; each goes in one good frame
// after the ACK of the command.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bravik.h"
#include "fuzz_script.h"
#include "operations.h"
#include "session.h"

namespace {

using namespace bravik_fuzz;
using bravik::Session;

constexpr int kMessageSize = 32;
constexpr int kLargestField = 999;  // three length digits

// The caller's text: long enough for every layout, its lengths and counts read as small
// numbers. It begins "1" (PP_DefineWKPAN mode '1') or, as the variant, "22" (mode '2').
std::string CallerText(bool variant) {
  std::string text(2100, '0');
  text[56] = '1';  // PP_StartGetPIN: one PIN block
  text[0] = variant ? '2' : '1';
  if (variant) text[1] = '2';
  return text;
}

using Call = int (*)(Session& session, const char* input, char* output, char* message);

struct Command {
  const char* name;
  Call call;          // the blocking command, or the start function
  Call poll;          // null for a blocking command
  int outputSize[2];  // by variant; -1: the function has no output
  bool terminated;    // the output ends with a NUL
};

int GetInfoOfVariant(Session& session, const char* input, char* output, char*) {
  return bravik::GetInfo(session, input[0] == '2' ? "01" : "00", output);
}

const Command kCommands[] = {
    {"GetInfo", GetInfoOfVariant, nullptr, {100, 240}, false},
    {"DefineWKPAN",
     [](Session& s, const char* in, char* out, char*) { return bravik::DefineWKPAN(s, in, out); },
     nullptr,
     {0, 256},
     false},
    {"Display",
     [](Session& s, const char* in, char*, char*) { return bravik::Display(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"DisplayEx",
     [](Session& s, const char* in, char*, char*) { return bravik::DisplayEx(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"EncryptBuffer",
     [](Session& s, const char* in, char* out, char*) { return bravik::EncryptBuffer(s, in, out); },
     nullptr,
     {16, 16},
     false},
    {"GetDUKPT",
     [](Session& s, const char* in, char* out, char*) { return bravik::GetDUKPT(s, in, out); },
     nullptr,
     {20, 20},
     false},
    {"ChangeParameter",
     [](Session& s, const char* in, char*, char*) { return bravik::ChangeParameter(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"FinishChip",
     [](Session& s, const char* in, char* out, char*) { return bravik::FinishChip(s, in, in, out); },
     nullptr,
     {kLargestField, kLargestField},
     false},
    {"TableLoadInit",
     [](Session& s, const char* in, char*, char*) { return bravik::TableLoadInit(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"TableLoadRec",
     [](Session& s, const char* in, char*, char*) { return bravik::TableLoadRec(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"TableLoadEnd",
     [](Session& s, const char*, char*, char*) { return bravik::TableLoadEnd(s); },
     nullptr,
     {-1, -1},
     false},
    {"GetTimeStamp",
     [](Session& s, const char* in, char* out, char*) { return bravik::GetTimeStamp(s, in, out); },
     nullptr,
     {10, 10},
     false},
    {"SendPropCmd",
     [](Session& s, const char* in, char* out, char*) {
       return bravik::SendPropCmd(s, "XYZ", in[0] == '2' ? "" : "ab", out);
     },
     nullptr,
     {kLargestField + 1, kLargestField + 1},
     true},
    {"KeyLoad",
     [](Session& s, const char* in, char*, char*) { return bravik::KeyLoad(s, in); },
     nullptr,
     {-1, -1},
     false},
    {"Close",
     [](Session& s, const char*, char*, char*) { return bravik::Close(s, "                                "); },
     nullptr,
     {-1, -1},
     false},
    {"GetKey",
     [](Session& s, const char*, char*, char*) { return bravik::StartGetKey(s); },
     [](Session& s, const char*, char*, char*) { return bravik::GetKey(s); },
     {-1, -1},
     false},
    {"GetPIN",
     [](Session& s, const char* in, char*, char*) { return bravik::StartGetPIN(s, in); },
     [](Session& s, const char*, char* out, char* message) { return bravik::GetPIN(s, out, message); },
     {36, 36},
     false},
    {"CheckEvent",
     [](Session& s, const char* in, char*, char*) { return bravik::StartCheckEvent(s, in); },
     [](Session& s, const char*, char* out, char*) { return bravik::CheckEvent(s, out); },
     {kLargestField, kLargestField},
     false},
    {"CheckEventV108",
     [](Session& s, const char* in, char*, char*) { return bravik::StartCheckEventV108(s, in); },
     [](Session& s, const char*, char* out, char*) { return bravik::CheckEvent(s, out); },
     {kLargestField, kLargestField},
     false},
    {"RemoveCard",
     [](Session& s, const char* in, char*, char*) { return bravik::StartRemoveCard(s, in); },
     [](Session& s, const char*, char*, char* message) { return bravik::RemoveCard(s, message); },
     {-1, -1},
     false},
    {"GetCard",
     [](Session& s, const char* in, char*, char*) { return bravik::StartGetCard(s, in); },
     [](Session& s, const char*, char* out, char* message) { return bravik::GetCard(s, out, message); },
     {kLargestField, kLargestField},
     false},
    {"ResumeGetCard",
     [](Session& s, const char*, char*, char*) { return bravik::ResumeGetCard(s); },
     [](Session& s, const char*, char* out, char* message) { return bravik::GetCard(s, out, message); },
     {kLargestField, kLargestField},
     false},
    {"GoOnChip",
     [](Session& s, const char* in, char*, char*) { return bravik::StartGoOnChip(s, in, in, in); },
     [](Session& s, const char*, char* out, char* message) { return bravik::GoOnChip(s, out, message); },
     {kLargestField, kLargestField},
     false},
    {"GenericCmd",
     [](Session& s, const char* in, char*, char*) { return bravik::StartGenericCmd(s, in); },
     [](Session& s, const char*, char* out, char* message) { return bravik::GenericCmd(s, out, message); },
     {kLargestField, kLargestField},
     false},
    {"ChipDirect",
     [](Session& s, const char* in, char*, char*) { return bravik::StartChipDirect(s, in); },
     [](Session& s, const char*, char* out, char*) { return bravik::ChipDirect(s, out); },
     {kLargestField, kLargestField},
     false},
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// A caller's buffer of exactly `size` bytes (a valid pointer to none for 0), filled with a
// pattern so that a write is seen.
class CallerBuffer {
 public:
  explicit CallerBuffer(int size) : size_(size > 0 ? size : 0), bytes_(new char[size_]) {
    for (size_t i = 0; i < size_; ++i) bytes_[i] = Pattern(i);
  }
  char* data() { return bytes_.get(); }
  size_t size() const { return size_; }
  std::vector<char> Contents() const { return {bytes_.get(), bytes_.get() + size_}; }
  bool Untouched() const {
    for (size_t i = 0; i < size_; ++i)
      if (bytes_[i] != Pattern(i)) return false;
    return true;
  }

 private:
  static char Pattern(size_t i) { return static_cast<char>(0xA5 ^ i); }
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const Command& command = kCommands[input.Byte() % kCommandCount];
  const uint8_t flags = input.Byte();
  const bool secure = flags & 1;
  const bool variant = flags & 2;
  const std::string text = CallerText(variant);
  const int outputSize = command.outputSize[variant];

  MemorySession memorySession(secure);
  MemoryPort& memory = memorySession.memory();
  Session& session = memorySession.session();
  memory.input.push_back(bravik_test::kAck);
  while (!input.Empty()) {
    const Bytes frame = ResponseFrame(input.Take(input.Word()), secure);
    memory.input.insert(memory.input.end(), frame.begin(), frame.end());
  }

  CallerBuffer output(outputSize), message(kMessageSize);
  // A null pointer stands for an output the function does not have.
  char* out = outputSize >= 0 ? output.data() : nullptr;

  int result = command.call(session, text.c_str(), out, message.data());
  if (command.poll == nullptr) {
    if (result != PP_OK) FUZZ_CHECK(output.Untouched());
    if (result == PP_OK && command.terminated)
      FUZZ_CHECK(std::memchr(out, '\0', output.size()) != nullptr);
  } else if (result == PP_OK) {
    for (int polls = 0; polls < 16; ++polls) {
      const std::vector<char> outputBefore = output.Contents();
      const std::vector<char> messageBefore = message.Contents();
      result = command.poll(session, nullptr, out, message.data());
      if (result != PP_OK) FUZZ_CHECK(output.Contents() == outputBefore);
      if (result != PP_NOTIFY) FUZZ_CHECK(message.Contents() == messageBefore);
      if (result != PP_PROCESSING && result != PP_NOTIFY) break;
      // Nothing more will come: the command would stay pending.
      if (result == PP_PROCESSING && memory.readPosition == memory.input.size()) break;
    }
  }
  return 0;
}
