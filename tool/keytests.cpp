// SPDX-License-Identifier: MIT
// Keypad tests: the ten digits 4831907265 in one entry (a PIN entry judged by its PIN block,
// or an ABECS 2 clear entry judged by the digits), then the clear and cancel keys.
#include "keytests.h"

#include <cstdio>
#include <cstring>

#include "frame.h"
#include "test_values.h"

namespace dravinoscope {
namespace {

// The digits an ABECS entry must return, in order; sizeof counts the terminator, so the expected
// length computed below is 10.
const char kTestDigits[] = "4831907265";
constexpr int kPinOutputSize = 36;
// The most bytes PP_AbecsGetResp may write for the typed digits; the digits come back
// unterminated, so they are compared by length.
constexpr int kDigitsSize = 32;

// The codes PP_GetKey returns for keys: ENTER, F1-F4, CLEAR and CANCEL.
bool IsKeyCode(int code) { return code == 0 || (code >= 4 && code <= 8) || code == 13; }

}  // namespace

Result TestNumericKeys(Pinpad& pinpad) {
  // Triple DES master key slot 12 under the keypad working key.
  char input[kPinEntryInputSize + 1];
  // The message fills kDisplaySize characters, two display lines of 16: "DIGITE AS TECLAS", then
  // the digits padded with spaces.
  BuildPinEntryInput('1', "12", kKeypadWorkingKey, "DIGITE AS TECLAS4831907265      ", input);
  int result = pinpad.library.PP_StartGetPIN(input);
  if (result != PP_OK) return ResultOf(result);
  char output[kPinOutputSize];
  char message[kDisplaySize];
  // Polling ends on the first status that is neither PP_PROCESSING nor PP_NOTIFY; Esc is looked
  // for only while the status is PP_PROCESSING.
  for (;;) {
    result = pinpad.library.PP_GetPIN(output, message);
    if (result == PP_PROCESSING) {
      if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) return ResultOf(stopped);
    } else if (result != PP_NOTIFY) {
      break;
    }
  }
  // A final status other than PP_OK (a time-out, an error) becomes the test's result unchanged.
  if (result != PP_OK) return ResultOf(result);
  // Only the first 16 bytes of the output are compared; the rest of the 36-byte buffer plays no
  // part.
  if (std::memcmp(output, kKeypadPinBlock, 16) == 0) return ResultOf(PP_OK);
  char text[kResultTextSize];
  return Judged(PP_OK, Cause::kFailed, StatusMessage(ST_NUMERIC_KEYS, text));
}

// The key's name is centred on the display's second line under the 16-character prompt; the
// console shows the same instruction, then key reads are polled until one is not PP_PROCESSING.
Result TestSpecialKey(Pinpad& pinpad, const char* name, int expectedKey) {
  char display[kDisplaySize + 20];
  std::snprintf(display, sizeof display, "  DIGITE TECLA  %s", CenterText16(pinpad, name));
  pinpad.library.PP_Display(display);
  char label[30];
  std::snprintf(label, sizeof label, "TECLA %s", name);
  char instruction[80];
  std::snprintf(instruction, sizeof instruction, "(favor apertar a tecla %s no PIN-pad)", name);
  PrintField(pinpad, label, instruction, -1, true, false);
  int result = pinpad.library.PP_StartGetKey();
  if (result != PP_OK) return ResultOf(result);
  while ((result = pinpad.library.PP_GetKey()) == PP_PROCESSING) {
    if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) return ResultOf(stopped);
  }
  // Only 0, 4 to 8 and 13 count as keys; any other code, such as 3 or 9, is returned as the result
  // without judging which key was pressed.
  if (!IsKeyCode(result)) return ResultOf(result);
  if (result == expectedKey) return Judged(result, Cause::kOk, "OK");
  char text[kResultTextSize];
  // A wrong key is recorded with the code of the key actually pressed.
  return Judged(result, Cause::kFailed, StatusMessage(ST_SPECIAL_KEYS, text));
}

// Each GCD step runs in order (start, message index, timeout, execution, polling, response), and
// the first failing step ends the test with its code; the steps before polling also report it.
Result TestNumericKeysAbecs(Pinpad& pinpad) {
  int result = pinpad.library.PP_AbecsStartCmd("GCD");
  if (result != PP_OK)
    return ResultOf(ReportError(pinpad, result, "Erro ao iniciar comando GCD\n"));
  // Parameter values here are raw binary bytes, not the ASCII digits that EBX's parameters take.
  const unsigned char messageIndex[2] = {0x00, 0x0C};
  result = pinpad.library.PP_AbecsSetParam(11, 2u, messageIndex);
  if (result != PP_OK)
    return ResultOf(
        ReportError(pinpad, result, "Erro ao setar parametro(MSG IDX) no comando GCD\n"));
  const unsigned char timeoutS = 0x0A;
  result = pinpad.library.PP_AbecsSetParam(12, 1u, &timeoutS);
  if (result != PP_OK)
    return ResultOf(
        ReportError(pinpad, result, "Erro ao setar parametro(TIMEOUT) no comando GCD\n"));
  result = pinpad.library.PP_AbecsStartExec();
  if (result != PP_OK)
    return ResultOf(ReportError(pinpad, result, "Erro ao executar comado blocante GCD\n"));
  char message[kDisplaySize];
  for (;;) {
    // Esc is checked before every PP_AbecsFinishExec call, the first included.
    if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) return ResultOf(stopped);
    result = pinpad.library.PP_AbecsFinishExec(message);
    if (result == PP_OK) break;
    // PP_PROCESSING and PP_NOTIFY poll again; any other status ends the test with that code.
    if (result != PP_PROCESSING && result != PP_NOTIFY) return ResultOf(result);
  }
  char digits[kDigitsSize];
  int length = 0;
  result = pinpad.library.PP_AbecsGetResp(0x804D, kDigitsSize, &length, digits);
  if (result != PP_OK) return ResultOf(result);
  const int expectedLength = static_cast<int>(sizeof kTestDigits) - 1;
  // Both the length and the bytes must match: eleven digits whose first ten are right still fail.
  if (length == expectedLength && std::memcmp(digits, kTestDigits, expectedLength) == 0)
    return ResultOf(PP_OK);
  char text[kResultTextSize];
  return Judged(PP_OK, Cause::kFailed, StatusMessage(1, text));  // TESTE NAO FOI BEM SUCEDIDO
}

}  // namespace dravinoscope
