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
#include "session.h"

namespace {

using namespace bravik_fuzz;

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

using Call = int (*)(const char* input, char* output, char* message);

struct Command {
  const char* name;
  Call call;          // the blocking command, or the start function
  Call poll;          // null for a blocking command
  int outputSize[2];  // by variant; -1: the function has no output
  bool terminated;    // the output ends with a NUL
};

int GetInfo(const char* input, char* output, char*) {
  return PP_GetInfo(input[0] == '2' ? "01" : "00", output);
}

const Command kCommands[] = {
    {"GetInfo", GetInfo, nullptr, {100, 240}, false},
    {"DefineWKPAN",
     [](const char* in, char* out, char*) { return PP_DefineWKPAN(in, out); },
     nullptr,
     {0, 256},
     false},
    {"Display",
     [](const char* in, char*, char*) { return PP_Display(in); },
     nullptr,
     {-1, -1},
     false},
    {"DisplayEx",
     [](const char* in, char*, char*) { return PP_DisplayEx(in); },
     nullptr,
     {-1, -1},
     false},
    {"EncryptBuffer",
     [](const char* in, char* out, char*) { return PP_EncryptBuffer(in, out); },
     nullptr,
     {16, 16},
     false},
    {"GetDUKPT",
     [](const char* in, char* out, char*) { return PP_GetDUKPT(in, out); },
     nullptr,
     {20, 20},
     false},
    {"ChangeParameter",
     [](const char* in, char*, char*) { return PP_ChangeParameter(in); },
     nullptr,
     {-1, -1},
     false},
    {"FinishChip",
     [](const char* in, char* out, char*) { return PP_FinishChip(in, in, out); },
     nullptr,
     {kLargestField, kLargestField},
     false},
    {"TableLoadInit",
     [](const char* in, char*, char*) { return PP_TableLoadInit(in); },
     nullptr,
     {-1, -1},
     false},
    {"TableLoadRec",
     [](const char* in, char*, char*) { return PP_TableLoadRec(in); },
     nullptr,
     {-1, -1},
     false},
    {"TableLoadEnd",
     [](const char*, char*, char*) { return PP_TableLoadEnd(); },
     nullptr,
     {-1, -1},
     false},
    {"GetTimeStamp",
     [](const char* in, char* out, char*) { return PP_GetTimeStamp(in, out); },
     nullptr,
     {10, 10},
     false},
    {"SendPropCmd",
     [](const char* in, char* out, char*) {
       return PP_SendPropCmd("XYZ", in[0] == '2' ? "" : "ab", out);
     },
     nullptr,
     {kLargestField + 1, kLargestField + 1},
     true},
    {"KeyLoad",
     [](const char* in, char*, char*) { return PP_KeyLoad(in); },
     nullptr,
     {-1, -1},
     false},
    {"Close",
     [](const char*, char*, char*) { return PP_Close("                                "); },
     nullptr,
     {-1, -1},
     false},
    {"GetKey",
     [](const char*, char*, char*) { return PP_StartGetKey(); },
     [](const char*, char*, char*) { return PP_GetKey(); },
     {-1, -1},
     false},
    {"GetPIN",
     [](const char* in, char*, char*) { return PP_StartGetPIN(in); },
     [](const char*, char* out, char* message) { return PP_GetPIN(out, message); },
     {36, 36},
     false},
    {"CheckEvent",
     [](const char* in, char*, char*) { return PP_StartCheckEvent(in); },
     [](const char*, char* out, char*) { return PP_CheckEvent(out); },
     {kLargestField, kLargestField},
     false},
    {"CheckEventV108",
     [](const char* in, char*, char*) { return PP_StartCheckEventV108(in); },
     [](const char*, char* out, char*) { return PP_CheckEvent(out); },
     {kLargestField, kLargestField},
     false},
    {"RemoveCard",
     [](const char* in, char*, char*) { return PP_StartRemoveCard(in); },
     [](const char*, char*, char* message) { return PP_RemoveCard(message); },
     {-1, -1},
     false},
    {"GetCard",
     [](const char* in, char*, char*) { return PP_StartGetCard(in); },
     [](const char*, char* out, char* message) { return PP_GetCard(out, message); },
     {kLargestField, kLargestField},
     false},
    {"ResumeGetCard",
     [](const char*, char*, char*) { return PP_ResumeGetCard(); },
     [](const char*, char* out, char* message) { return PP_GetCard(out, message); },
     {kLargestField, kLargestField},
     false},
    {"GoOnChip",
     [](const char* in, char*, char*) { return PP_StartGoOnChip(in, in, in); },
     [](const char*, char* out, char* message) { return PP_GoOnChip(out, message); },
     {kLargestField, kLargestField},
     false},
    {"GenericCmd",
     [](const char* in, char*, char*) { return PP_StartGenericCmd(in); },
     [](const char*, char* out, char* message) { return PP_GenericCmd(out, message); },
     {kLargestField, kLargestField},
     false},
    {"ChipDirect",
     [](const char* in, char*, char*) { return PP_StartChipDirect(in); },
     [](const char*, char* out, char*) { return PP_ChipDirect(out); },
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

  MemorySession session(secure);
  MemoryPort& memory = session.memory();
  memory.input.push_back(bravik_test::kAck);
  while (!input.Empty()) {
    const Bytes frame = ResponseFrame(input.Take(input.Word()), secure);
    memory.input.insert(memory.input.end(), frame.begin(), frame.end());
  }

  CallerBuffer output(outputSize), message(kMessageSize);
  // A null pointer stands for an output the function does not have.
  char* out = outputSize >= 0 ? output.data() : nullptr;

  int result = command.call(text.c_str(), out, message.data());
  if (command.poll == nullptr) {
    if (result != PP_OK) FUZZ_CHECK(output.Untouched());
    if (result == PP_OK && command.terminated)
      FUZZ_CHECK(std::memchr(out, '\0', output.size()) != nullptr);
  } else if (result == PP_OK) {
    for (int polls = 0; polls < 16; ++polls) {
      const std::vector<char> outputBefore = output.Contents();
      const std::vector<char> messageBefore = message.Contents();
      result = command.poll(nullptr, out, message.data());
      if (result != PP_OK) FUZZ_CHECK(output.Contents() == outputBefore);
      if (result != PP_NOTIFY) FUZZ_CHECK(message.Contents() == messageBefore);
      if (result != PP_PROCESSING && result != PP_NOTIFY) break;
      // Nothing more will come: the command would stay pending.
      if (result == PP_PROCESSING && memory.readPosition == memory.input.size()) break;
    }
  }
  return 0;
}
