// SPDX-License-Identifier: MIT
// Commands that the PIN pad completes after a person acts: a start function sends the
// command and returns once it is acknowledged; its poll function looks, without waiting,
// for notifications and for the final response.
#include "commands.h"

namespace bravik {
namespace {

// The start sequence: state checks, `build` (validation and the command), then the
// command is sent and, once acknowledged, becomes the pending one.
template <typename Build>
int RunStart(int row, Build build) {
  int result = CheckReadyForCommand();
  if (result == PP_OK) result = build();
  if (result == PP_OK) result = StartPending(row);
  return result;
}

// Copies the response data when check(data, length) accepts it.
template <typename Check>
auto CopyWhen(void* output, Check check) {
  return [output, check](const ResponseData& response) {
    if (response.length < 0 || !check(response.data, response.length)) return PP_ERR_RESPONSE;
    CopyOut(output, response, response.length);
    return PP_OK;
  };
}

// The poll of a command without a message buffer: a notification is absorbed and the
// command stays pending, as while nothing has arrived.
template <typename OnFinal>
int PollSilent(int row, OnFinal onFinal) {
  int result = BeginPoll(row);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(0, &index);
  if (result == PP_PROCESSING || (result == PP_OK && index == kNtm)) {
    gSession.pendingCommand = row;
    return PP_PROCESSING;
  }
  if (result != PP_OK) return result;
  return index == row ? onFinal(FirstResponseField()) : PP_ERR_RESPONSE;
}

// 86 + a characters, where a = 3 digits at offset 83.
int GoOnChipFirstLength(const char* input) { return 86 + ParseDecimal(input + 83, 3); }

// 40 + 4n characters, n = 2 digits at offset 38, and the flag after them when it is '0'.
int GetCardLength(const char* input) {
  int length = 40 + 4 * ParseDecimal(input + 38, 2);
  return input[length] == '0' ? length + 1 : length;
}

}  // namespace
}  // namespace bravik

using namespace bravik;

extern "C" {

BRAVIK_API int BRAVIK_CALL PP_StartGetKey(void) {
  return RunStart(kGky, [] { return BuildCommand(kGky, {}); });
}

BRAVIK_API int BRAVIK_CALL PP_GetKey(void) {
  // The status of the final response is the code of the key that ended the command.
  return PollSilent(kGky, [](const ResponseData&) { return PP_OK; });
}

BRAVIK_API int BRAVIK_CALL PP_StartGetPIN(const char* input) {
  return RunStart(kGpn, [&] {
    if (!Present({input}) || input[56] < '1' || input[56] > '9') return PP_ERR_INVPARM;
    return BuildCommand(kGpn, {{input, 57 + 36 * (input[56] - '0')}});
  });
}

BRAVIK_API int BRAVIK_CALL PP_GetPIN(char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(kGpn, message,
                       CopyWhen(output, [](const uint8_t*, int length) { return length == 36; }));
}

BRAVIK_API int BRAVIK_CALL PP_StartCheckEvent(const char* input) {
  return RunStart(kCke, [&] {
    return Present({input}) ? BuildCommand(kCke, {{input, 3}}) : PP_ERR_INVPARM;
  });
}

BRAVIK_API int BRAVIK_CALL PP_StartCheckEventV108(const char* input) {
  return RunStart(kCke, [&] {
    return Present({input}) ? BuildCommand(kCke, {{input, 4}}) : PP_ERR_INVPARM;
  });
}

BRAVIK_API int BRAVIK_CALL PP_CheckEvent(char* output) {
  if (!Present({output})) return PP_ERR_INVPARM;
  return PollSilent(kCke, CopyWhen(output, [](const uint8_t*, int) { return true; }));
}

BRAVIK_API int BRAVIK_CALL PP_StartRemoveCard(const char* message) {
  return RunStart(kRmc, [&] {
    return Present({message}) ? BuildCommand(kRmc, {{message, 32}}) : PP_ERR_INVPARM;
  });
}

BRAVIK_API int BRAVIK_CALL PP_RemoveCard(char* message) {
  if (!Present({message})) return PP_ERR_INVPARM;
  return PollNotifying(kRmc, message, [](const ResponseData&) { return PP_OK; });
}

BRAVIK_API int BRAVIK_CALL PP_StartGetCard(const char* input) {
  return RunStart(kGcr, [&] {
    return Present({input}) ? BuildCommand(kGcr, {{input, GetCardLength(input)}}) : PP_ERR_INVPARM;
  });
}

BRAVIK_API int BRAVIK_CALL PP_ResumeGetCard(void) {
  return RunStart(kGcr, [] { return BuildCommand(kGcr, {}); });
}

BRAVIK_API int BRAVIK_CALL PP_GetCard(char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(kGcr, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         return length >= 342 && length == 342 + ParseDecimal(data + 339, 3);
                       }));
}

BRAVIK_API int BRAVIK_CALL PP_StartGoOnChip(const char* input1, const char* input2,
                                            const char* input3) {
  return RunStart(kGoc, [&] {
    if (!Present({input1, input2, input3})) return PP_ERR_INVPARM;
    return BuildCommand(kGoc, {{input1, GoOnChipFirstLength(input1)},
                               {input2, 3 + 2 * ParseDecimal(input2, 3)},
                               {input3, 3 + 2 * ParseDecimal(input3, 3)}});
  });
}

BRAVIK_API int BRAVIK_CALL PP_GoOnChip(char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(kGoc, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         // 48 + 2c + d bytes: c = 3 digits at 42, d = 3 digits at 45 + 2c.
                         if (length < 48) return false;
                         int c = ParseDecimal(data + 42, 3);
                         if (48 + 2 * c > length) return false;
                         return length == 48 + 2 * c + ParseDecimal(data + 45 + 2 * c, 3);
                       }));
}

BRAVIK_API int BRAVIK_CALL PP_StartGenericCmd(const char* input) {
  return RunStart(kGen, [&] {
    return Present({input}) ? BuildCommand(kGen, {{input, 5 + ParseDecimal(input + 2, 3)}})
                            : PP_ERR_INVPARM;
  });
}

BRAVIK_API int BRAVIK_CALL PP_GenericCmd(char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(kGen, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         return length >= 3 && length == 3 + ParseDecimal(data, 3);
                       }));
}

BRAVIK_API int BRAVIK_CALL PP_StartChipDirect(const char* input) {
  return RunStart(kChp, [&] {
    if (!Present({input})) return PP_ERR_INVPARM;
    int n = ParseDecimal(input + 2, 3);
    if (input[1] == '3') return n == 4 ? BuildCommand(kChp, {{input, 46}}) : PP_ERR_INVPARM;
    return BuildCommand(kChp, {{input, 5 + 2 * n}});
  });
}

BRAVIK_API int BRAVIK_CALL PP_ChipDirect(char* output) {
  if (!Present({output})) return PP_ERR_INVPARM;
  // A notification is not expected here: it ends the command as a bad response.
  int result = BeginPoll(kChp);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(0, &index);
  if (result == PP_PROCESSING) gSession.pendingCommand = kChp;
  if (result != PP_OK) return result;
  if (index != kChp) return PP_ERR_RESPONSE;
  return CopyWhen(output, [](const uint8_t* data, int length) {
    return length >= 3 && length == 3 + 2 * ParseDecimal(data, 3);
  })(FirstResponseField());
}

}  // extern "C"
