// SPDX-License-Identifier: MIT
// The blocking commands: each sends one command built from the caller's text and returns
// once the response has arrived, with the response data checked and copied.
#include "commands.h"

namespace bravik {
namespace {

// The common sequence: state checks, `build` (validation of the caller's arguments and the
// command), the exchange, and `onResponse` for a response with status 0.
template <typename Build, typename OnResponse>
int RunBlocking(uint32_t waitMs, Build build, OnResponse onResponse) {
  int result = CheckReadyForCommand();
  if (result == PP_OK) result = build();
  if (result == PP_OK) result = SendAndReceive(waitMs);
  if (result == PP_OK) result = onResponse(FirstResponseField());
  return result;
}

int NotExamined(const ResponseData&) { return PP_OK; }

// Response data of exactly `length` bytes, copied to output.
auto ExactLength(void* output, int length) {
  return [output, length](const ResponseData& response) {
    if (response.length != length) return PP_ERR_RESPONSE;
    CopyOut(output, response, length);
    return PP_OK;
  };
}

// Two digits of record count, then records that each begin with their own 3-digit length.
// Stops reading once the field is too long to be sent anyway.
int TableRecordsLength(const char* input) {
  int count = ParseDecimal(input, 2);
  int position = 2;
  for (int i = 0; i < count && position <= kMaxFieldLength; ++i)
    position += ParseDecimal(input + position, 3);
  return position;
}

// 4 characters, a 3-digit length a, 2a characters, a 3-digit length b, b characters.
int FinishChipInputLength(const char* input) {
  int a = ParseDecimal(input + 4, 3);
  int length = 10 + 2 * a;
  if (length > kMaxFieldLength) return length;
  return length + ParseDecimal(input + 7 + 2 * a, 3);
}

// 1 character, a 3-digit length a, 2a characters, a 2-digit count k, 2k characters, a
// 3-digit length d, d characters, and nothing more.
bool IsFinishChipResponse(const ResponseData& response) {
  const uint8_t* data = response.data;
  const int length = response.length;
  if (length < 4) return false;
  int p = 4 + 2 * ParseDecimal(data + 1, 3);
  if (p + 2 > length) return false;
  p += 2 + 2 * ParseDecimal(data + p, 2);
  if (p + 3 > length) return false;
  return p + 3 + ParseDecimal(data + p, 3) == length;
}

}  // namespace
}  // namespace bravik

using namespace bravik;

extern "C" {

BRAVIK_API int BRAVIK_CALL PP_GetInfo(const char* input, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(kGin, {{input, 2}}) : PP_ERR_INVPARM;
      },
      [&](const ResponseData& response) {
        const int length = response.length;
        if (length < 42) return PP_ERR_RESPONSE;
        const bool general = input[0] == '0' && input[1] == '0';
        const int expected = general ? 100 : 42 + 2 * ParseDecimal(response.data + 40, 2);
        if (length != expected) return PP_ERR_RESPONSE;
        CopyOut(output, response, length);
        return PP_OK;
      });
}

BRAVIK_API int BRAVIK_CALL PP_DefineWKPAN(const char* input, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        if (!Present({input, output}) || (input[0] != '1' && input[0] != '2'))
          return PP_ERR_INVPARM;
        return BuildCommand(kDwk, {{input, input[0] == '1' ? 36 : 263}});
      },
      [&](const ResponseData& response) {
        return input[0] == '1' ? PP_OK : ExactLength(output, 256)(response);
      });
}

BRAVIK_API int BRAVIK_CALL PP_Display(const char* text) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({text}) ? BuildCommand(kDsp, {{text, 32}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_DisplayEx(const char* input) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(kDex, {{input, ParseDecimal(input, 3) + 3}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_EncryptBuffer(const char* input, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(kEnb, {{input, 51}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 16));
}

BRAVIK_API int BRAVIK_CALL PP_GetDUKPT(const char* input, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(kGdu, {{input, 3}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 20));
}

BRAVIK_API int BRAVIK_CALL PP_ChangeParameter(const char* input) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(kCng, {{input, 2 + 2 * ParseDecimal(input, 2)}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_FinishChip(const char* input1, const char* input2, char* output) {
  return RunBlocking(
      kFinishChipWaitMs,
      [&] {
        if (!Present({input1, input2, output})) return PP_ERR_INVPARM;
        return BuildCommand(kFnc, {{input1, FinishChipInputLength(input1)},
                                   {input2, 3 + 2 * ParseDecimal(input2, 3)}});
      },
      [&](const ResponseData& response) {
        if (!IsFinishChipResponse(response)) return PP_ERR_RESPONSE;
        CopyOut(output, response, response.length);
        return PP_OK;
      });
}

BRAVIK_API int BRAVIK_CALL PP_TableLoadInit(const char* input) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(kTli, {{input, 12}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_TableLoadRec(const char* input) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(kTlr, {{input, TableRecordsLength(input)}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_TableLoadEnd(void) {
  return RunBlocking(
      kBlockingWaitMs, [] { return BuildCommand(kTle, {}); }, NotExamined);
}

BRAVIK_API int BRAVIK_CALL PP_GetTimeStamp(const char* input, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(kGts, {{input, 2}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 10));
}

BRAVIK_API int BRAVIK_CALL PP_SendPropCmd(const char* code, const char* data, char* output) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        if (!Present({code, output})) return PP_ERR_INVPARM;
        StartRawCommand(code);
        return (data && data[0]) ? AddField(data, -1) : PP_OK;
      },
      [&](const ResponseData& response) {
        const int length = response.length < 0 ? 0 : response.length;
        CopyOut(output, response, length);
        output[length] = '\0';
        return PP_OK;
      });
}

BRAVIK_API int BRAVIK_CALL PP_KeyLoad(const char* input) {
  return RunBlocking(
      kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(kKld, {{input, 56}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

}  // extern "C"
