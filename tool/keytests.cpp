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

const char kTestDigits[] = "4831907265";
constexpr int kPinOutputSize = 36;
constexpr int kDigitsSize = 32;

}  // namespace

int TestNumericKeys() {
  // Triple DES master key slot 12 under the keypad working key.
  char input[kPinEntryInputSize + 1];
  BuildPinEntryInput('1', "12", kKeypadWorkingKey, "DIGITE AS TECLAS4831907265      ", input);
  int result = api::PP_StartGetPIN(input);
  if (result != PP_OK) return result;
  char output[kPinOutputSize];
  char message[kDisplaySize];
  for (;;) {
    result = api::PP_GetPIN(output, message);
    if (result == PP_PROCESSING) {
      if (const int stopped = CheckEscape(ST_CANCELLED)) return stopped;
    } else if (result != PP_NOTIFY) {
      break;
    }
  }
  if (result != PP_OK) return result;
  return std::memcmp(output, kKeypadPinBlock, 16) == 0 ? PP_OK : ST_NUMERIC_KEYS;
}

int TestSpecialKey(const char* name, int expectedKey) {
  char display[kDisplaySize + 20];
  std::snprintf(display, sizeof display, "  DIGITE TECLA  %s", CenterText16(name));
  api::PP_Display(display);
  char label[30];
  std::snprintf(label, sizeof label, "TECLA %s", name);
  char instruction[80];
  std::snprintf(instruction, sizeof instruction, "(favor apertar a tecla %s no PIN-pad)", name);
  PrintField(label, instruction, -1, true, false);
  int result = api::PP_StartGetKey();
  if (result != PP_OK) return result;
  while ((result = api::PP_GetKey()) == PP_PROCESSING) {
    if (const int stopped = CheckEscape(ST_CANCELLED)) return stopped;
  }
  if (IsCommunicationFailure(result)) return result;
  return result == expectedKey ? PP_OK : ST_SPECIAL_KEYS;
}

int TestNumericKeysAbecs() {
  int result = api::PP_AbecsStartCmd("GCD");
  if (result != PP_OK) return ReportError(result, "Erro ao iniciar comando GCD\n");
  const unsigned char messageIndex[2] = {0x00, 0x0C};
  result = api::PP_AbecsSetParam(11, 2u, messageIndex);
  if (result != PP_OK)
    return ReportError(result, "Erro ao setar parametro(MSG IDX) no comando GCD\n");
  const unsigned char timeoutS = 0x0A;
  result = api::PP_AbecsSetParam(12, 1u, &timeoutS);
  if (result != PP_OK)
    return ReportError(result, "Erro ao setar parametro(TIMEOUT) no comando GCD\n");
  result = api::PP_AbecsStartExec();
  if (result != PP_OK) return ReportError(result, "Erro ao executar comado blocante GCD\n");
  char message[kDisplaySize];
  for (;;) {
    if (const int stopped = CheckEscape(ST_CANCELLED)) return stopped;
    result = api::PP_AbecsFinishExec(message);
    if (result == PP_OK) break;
    if (result != PP_PROCESSING && result != PP_NOTIFY) return result;
  }
  char digits[kDigitsSize];
  int length = 0;
  result = api::PP_AbecsGetResp(0x804D, kDigitsSize, &length, digits);
  if (result != PP_OK) return result;
  const int expectedLength = static_cast<int>(sizeof kTestDigits) - 1;
  return length == expectedLength && std::memcmp(digits, kTestDigits, expectedLength) == 0 ? PP_OK
                                                                                           : 1;
}

}  // namespace dravinoscope
