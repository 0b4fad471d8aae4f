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
int RunStart(Session& session, int row, Build build) {
  int result = CheckReadyForCommand(session);
  if (result == PP_OK) result = build();
  if (result == PP_OK) result = StartPending(session, row);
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
int PollSilent(Session& session, int row, OnFinal onFinal) {
  int result = BeginPoll(session, row);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(session, 0, &index);
  if (result == PP_PROCESSING || (result == PP_OK && index == kNtm)) {
    session.pendingCommand = row;
    return PP_PROCESSING;
  }
  if (result != PP_OK) return result;
  return index == row ? onFinal(FirstResponseField(session)) : PP_ERR_RESPONSE;
}

// 86 + a characters, where a = 3 digits at offset 83.
int GoOnChipFirstLength(const char* input) { return 86 + ParseDecimal(input + 83, 3); }

// 40 + 4n characters, n = 2 digits at offset 38, and the flag after them when it is '0'.
int GetCardLength(const char* input) {
  int length = 40 + 4 * ParseDecimal(input + 38, 2);
  return input[length] == '0' ? length + 1 : length;
}

}  // namespace

int StartGetKey(Session& session) {
  return RunStart(session, kGky, [&] { return BuildCommand(session, kGky, {}); });
}

int GetKey(Session& session) {
  // The status of the final response is the code of the key that ended the command.
  return PollSilent(session, kGky, [](const ResponseData&) { return PP_OK; });
}

int StartGetPIN(Session& session, const char* input) {
  return RunStart(session, kGpn, [&] {
    if (!Present({input}) || input[56] < '1' || input[56] > '9') return PP_ERR_INVPARM;
    return BuildCommand(session, kGpn, {{input, 57 + 36 * (input[56] - '0')}});
  });
}

int GetPIN(Session& session, char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(session, kGpn, message,
                       CopyWhen(output, [](const uint8_t*, int length) { return length == 36; }));
}

int StartCheckEvent(Session& session, const char* input) {
  return RunStart(session, kCke, [&] {
    return Present({input}) ? BuildCommand(session, kCke, {{input, 3}}) : PP_ERR_INVPARM;
  });
}

int StartCheckEventV108(Session& session, const char* input) {
  return RunStart(session, kCke, [&] {
    return Present({input}) ? BuildCommand(session, kCke, {{input, 4}}) : PP_ERR_INVPARM;
  });
}

int CheckEvent(Session& session, char* output) {
  if (!Present({output})) return PP_ERR_INVPARM;
  return PollSilent(session, kCke, CopyWhen(output, [](const uint8_t*, int) { return true; }));
}

int StartRemoveCard(Session& session, const char* message) {
  return RunStart(session, kRmc, [&] {
    return Present({message}) ? BuildCommand(session, kRmc, {{message, 32}}) : PP_ERR_INVPARM;
  });
}

int RemoveCard(Session& session, char* message) {
  if (!Present({message})) return PP_ERR_INVPARM;
  return PollNotifying(session, kRmc, message, [](const ResponseData&) { return PP_OK; });
}

int StartGetCard(Session& session, const char* input) {
  return RunStart(session, kGcr, [&] {
    return Present({input}) ? BuildCommand(session, kGcr, {{input, GetCardLength(input)}}) : PP_ERR_INVPARM;
  });
}

int ResumeGetCard(Session& session) {
  return RunStart(session, kGcr, [&] { return BuildCommand(session, kGcr, {}); });
}

int GetCard(Session& session, char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(session, kGcr, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         return length >= 342 && length == 342 + ParseDecimal(data + 339, 3);
                       }));
}

int StartGoOnChip(Session& session, const char* input1, const char* input2,
                                            const char* input3) {
  return RunStart(session, kGoc, [&] {
    if (!Present({input1, input2, input3})) return PP_ERR_INVPARM;
    return BuildCommand(session, kGoc, {{input1, GoOnChipFirstLength(input1)},
                               {input2, 3 + 2 * ParseDecimal(input2, 3)},
                               {input3, 3 + 2 * ParseDecimal(input3, 3)}});
  });
}

int GoOnChip(Session& session, char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(session, kGoc, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         // 48 + 2c + d bytes: c = 3 digits at 42, d = 3 digits at 45 + 2c.
                         if (length < 48) return false;
                         int c = ParseDecimal(data + 42, 3);
                         if (48 + 2 * c > length) return false;
                         return length == 48 + 2 * c + ParseDecimal(data + 45 + 2 * c, 3);
                       }));
}

int StartGenericCmd(Session& session, const char* input) {
  return RunStart(session, kGen, [&] {
    return Present({input}) ? BuildCommand(session, kGen, {{input, 5 + ParseDecimal(input + 2, 3)}})
                            : PP_ERR_INVPARM;
  });
}

int GenericCmd(Session& session, char* output, char* message) {
  if (!Present({output, message})) return PP_ERR_INVPARM;
  return PollNotifying(session, kGen, message, CopyWhen(output, [](const uint8_t* data, int length) {
                         return length >= 3 && length == 3 + ParseDecimal(data, 3);
                       }));
}

int StartChipDirect(Session& session, const char* input) {
  return RunStart(session, kChp, [&] {
    if (!Present({input})) return PP_ERR_INVPARM;
    int n = ParseDecimal(input + 2, 3);
    if (input[1] == '3') return n == 4 ? BuildCommand(session, kChp, {{input, 46}}) : PP_ERR_INVPARM;
    return BuildCommand(session, kChp, {{input, 5 + 2 * n}});
  });
}

int ChipDirect(Session& session, char* output) {
  if (!Present({output})) return PP_ERR_INVPARM;
  // A notification is not expected here: it ends the command as a bad response.
  int result = BeginPoll(session, kChp);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(session, 0, &index);
  if (result == PP_PROCESSING) session.pendingCommand = kChp;
  if (result != PP_OK) return result;
  if (index != kChp) return PP_ERR_RESPONSE;
  return CopyWhen(output, [](const uint8_t* data, int length) {
    return length >= 3 && length == 3 + 2 * ParseDecimal(data, 3);
  })(FirstResponseField(session));
}

}  // namespace bravik
