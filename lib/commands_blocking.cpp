// SPDX-License-Identifier: MIT
// The blocking commands: each sends one command built from the caller's text and returns
// once the response has arrived, with the response data checked and copied.
#include "commands.h"

namespace bravik {
namespace {

// The common sequence: state checks, `build` (validation of the caller's arguments and the
// command), the exchange, and `onResponse` for a response with status 0.
template <typename Build, typename OnResponse>
int RunBlocking(Session& session, uint32_t waitMs, Build build, OnResponse onResponse) {
  // Each step runs only after the one before returned PP_OK. A failure in build means nothing is
  // sent.
  int result = CheckReadyForCommand(session);
  if (result == PP_OK) result = build();
  if (result == PP_OK) result = SendAndReceive(session, waitMs);
  if (result == PP_OK) result = onResponse(FirstResponseField(session));
  return result;
}

// Used when the response carries nothing for the caller: any status-0 response is accepted.
int NotExamined(const ResponseData&) { return PP_OK; }

// Response data of exactly `length` bytes, copied to output.
auto ExactLength(void* output, int length) {
  // The lambda captures output and length by value, so it outlives this call. For example, with
  // length 16, a 15- or 17-byte response gives PP_ERR_RESPONSE and output is left untouched.
  return [output, length](const ResponseData& response) {
    if (response.length != length) return PP_ERR_RESPONSE;
    CopyOut(output, response, length);
    return PP_OK;
  };
}

// Two digits of record count, then records that each begin with their own 3-digit length.
// Stops reading once the field is too long to be sent anyway.
int TableRecordsLength(const char* input) {
  // The count of each record includes its own 3 digits. For "02005AB004C", the count is 2, the
  // first record moves position from 2 to 7, and the second moves it to 11, the full length.
  int count = ParseDecimal(input, 2);
  int position = 2;
  for (int i = 0; i < count && position <= kMaxFieldLength; ++i)
    position += ParseDecimal(input + position, 3);
  return position;
}

// 4 characters, a 3-digit length a, 2a characters, a 3-digit length b, b characters.
int FinishChipInputLength(const char* input) {
  int a = ParseDecimal(input + 4, 3);
  // For a = 2: 4 characters, 3 digits and 4 characters give 11, plus the 3 digits of b makes 14.
  // With b = 5, the total is 19.
  int length = 10 + 2 * a;
  // The early return keeps b from being read beyond text that is already too long to send.
  if (length > kMaxFieldLength) return length;
  return length + ParseDecimal(input + 7 + 2 * a, 3);
}

// 1 character, a 3-digit length a, 2a characters, a 2-digit count k, 2k characters, a
// 3-digit length d, d characters, and nothing more.
bool IsFinishChipResponse(const ResponseData& response) {
  const uint8_t* data = response.data;
  const int length = response.length;
  if (length < 4) return false;
  // Each bound is checked before the digits it guards are read. "1002ABCD01XY003PQR" gives p = 8,
  // then 12, and 12 + 3 + 3 = 18 matches.
  int p = 4 + 2 * ParseDecimal(data + 1, 3);
  if (p + 2 > length) return false;
  p += 2 + 2 * ParseDecimal(data + p, 2);
  if (p + 3 > length) return false;
  return p + 3 + ParseDecimal(data + p, 3) == length;
}

}  // namespace

int GetInfo(Session& session, const char* input, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(session, kGin, {{input, 2}}) : PP_ERR_INVPARM;
      },
      [&](const ResponseData& response) {
        const int length = response.length;
        // The 42 bytes must be there before the 2 digits at offset 40 are read.
        if (length < 42) return PP_ERR_RESPONSE;
        const bool general = input[0] == '0' && input[1] == '0';
        // Input "00" expects exactly 100 bytes; any other input expects 42 + 2n, so n = 3 gives
        // 48.
        const int expected = general ? 100 : 42 + 2 * ParseDecimal(response.data + 40, 2);
        if (length != expected) return PP_ERR_RESPONSE;
        CopyOut(output, response, length);
        return PP_OK;
      });
}

int DefineWKPAN(Session& session, const char* input, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        // The || short-circuits, so input[0] is read only once input is known to be non-null.
        if (!Present({input, output}) || (input[0] != '1' && input[0] != '2'))
          return PP_ERR_INVPARM;
        return BuildCommand(session, kDwk, {{input, input[0] == '1' ? 36 : 263}});
      },
      [&](const ResponseData& response) {
        // Mode '1' (36 bytes sent) ignores the response data; mode '2' (263 bytes sent) needs
        // exactly 256 bytes back.
        return input[0] == '1' ? PP_OK : ExactLength(output, 256)(response);
      });
}

int Display(Session& session, const char* text) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({text}) ? BuildCommand(session, kDsp, {{text, 32}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

int DisplayEx(Session& session, const char* input) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        // The 3 digits count the bytes that follow them: "005HELLO" sends 8 bytes.
        return Present({input}) ? BuildCommand(session, kDex, {{input, ParseDecimal(input, 3) + 3}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

int EncryptBuffer(Session& session, const char* input, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(session, kEnb, {{input, 51}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 16));
}

int GetDUKPT(Session& session, const char* input, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(session, kGdu, {{input, 3}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 20));
}

int ChangeParameter(Session& session, const char* input) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        // The 2 digits count pairs of characters: "02ABCD" sends 6 bytes.
        return Present({input}) ? BuildCommand(session, kCng, {{input, 2 + 2 * ParseDecimal(input, 2)}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

int FinishChip(Session& session, const char* input1, const char* input2, char* output) {
  return RunBlocking(
      session, kFinishChipWaitMs,
      [&] {
        if (!Present({input1, input2, output})) return PP_ERR_INVPARM;
        // The second field has the same form as the tail of the first: "002ABCD" sends 7 bytes.
        return BuildCommand(session, kFnc, {{input1, FinishChipInputLength(input1)},
                                   {input2, 3 + 2 * ParseDecimal(input2, 3)}});
      },
      [&](const ResponseData& response) {
        if (!IsFinishChipResponse(response)) return PP_ERR_RESPONSE;
        // The whole checked response is copied, so output must hold as many bytes as the response
        // carries.
        CopyOut(output, response, response.length);
        return PP_OK;
      });
}

int TableLoadInit(Session& session, const char* input) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(session, kTli, {{input, 12}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

int TableLoadRec(Session& session, const char* input) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(session, kTlr, {{input, TableRecordsLength(input)}})
                                : PP_ERR_INVPARM;
      },
      NotExamined);
}

int TableLoadEnd(Session& session) {
  return RunBlocking(
      session, kBlockingWaitMs, [&] { return BuildCommand(session, kTle, {}); }, NotExamined);
}

int GetTimeStamp(Session& session, const char* input, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input, output}) ? BuildCommand(session, kGts, {{input, 2}}) : PP_ERR_INVPARM;
      },
      ExactLength(output, 10));
}

int SendPropCmd(Session& session, const char* code, const char* data, char* output) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        if (!Present({code, output})) return PP_ERR_INVPARM;
        StartRawCommand(session, code);
        // Data that is null or empty adds no field, and the command is sent with its code alone.
        return (data && data[0]) ? AddField(session, data, -1) : PP_OK;
      },
      [&](const ResponseData& response) {
        // With no response field, nothing is copied and output becomes an empty string. Output
        // always receives length + 1 bytes.
        const int length = response.length < 0 ? 0 : response.length;
        CopyOut(output, response, length);
        output[length] = '\0';
        return PP_OK;
      });
}

int KeyLoad(Session& session, const char* input) {
  return RunBlocking(
      session, kBlockingWaitMs,
      [&] {
        return Present({input}) ? BuildCommand(session, kKld, {{input, 56}}) : PP_ERR_INVPARM;
      },
      NotExamined);
}

}  // namespace bravik
