// SPDX-License-Identifier: MIT
// Key validation: for each key category the slots that belong to an acquirer are tried with
// one operation each (a PIN entry, a data encipherment, a DUKPT serial number), one table
// row per slot.
#include "keyvalidation.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frame.h"
#include "runner.h"
#include "test_values.h"

namespace dravinoscope {
namespace {

constexpr int kSlotCount = 24;  // slots 00 to 23
constexpr int kStatusSize = 50;
constexpr int kOwnerSize = 255;
constexpr int kEbxResponseSize = 260;
constexpr int kKsnBytes = 10;
constexpr int kRuleWidth = 80;
const int kRuleColumns[] = {7, 12, 19, 22, 40};
constexpr int kRuleColumnCount = 5;

struct KeyValidation {
  bool cancelled;  // the operator ended the table with Esc
};

KeyValidation validation;

struct KeySlotOwner {
  char category;
  int slot;
  const char* owner;
};

const KeySlotOwner kKeySlotOwners[] = {
    {'0', 3, "SOFTWARE EXPRESS"},
    {'0', 8, "REDE"},
    {'0', 9, "CIELO"},
    {'1', 2, "REDE"},
    {'1', 3, "GETNET"},
    {'1', 10, "SOFTWARE EXPRESS"},
    {'1', 12, "Orven/Qax"},
    {'1', 14, "BANRISUL"},
    {'2', 1, "CIELO"},
    {'3', 1, "CIELO"},
    {'3', 2, "REDE"},
    {'3', 3, "GETNET"},
    {'3', 5, "ELAVON"},
    {'3', 8, "FIRSTDATA"},
    {'3', 12, "Orven/Qax"},
    {'3', 14, "BANRISUL"},
    {'3', 16, "STONE"},
    {'3', 17, "GLOBAL PAYMENTS"},
    {'3', 19, "PAGSEGURO"},
    {'3', 20, "SAFRA"},
    {'3', 22, "TRICARD"},
    {'4', 8, "REDE"},
    {'5', 2, "REDE"},
    {'5', 10, "SOFTWARE EXPRESS"},
    {'5', 12, "Orven/Qax"},
    {'5', 14, "BANRISUL"},
    {'5', 17, "GLOBAL PAYMENTS"},
    {'6', 1, "CIELO"},
    {'6', 2, "REDE"},
    {'6', 3, "GETNET"},
    {'6', 5, "ELAVON"},
    {'6', 8, "FIRSTDATA"},
    {'6', 12, "Orven/Qax"},
    {'6', 14, "BANRISUL"},
    {'6', 16, "STONE"},
    {'6', 17, "GLOBAL PAYMENTS"},
    {'6', 19, "PAGSEGURO"},
    {'6', 20, "SAFRA"},
};

// The PIN pad's statuses that have their own text in the STATUS column.
const struct {
  int result;
  const char* text;
} kKeyResultTexts[] = {
    {13, "ERRO-13 (Senha nao informada)"},
    {40, "ERRO-40 (Erro Interno do PIN-Pad)"},
    {42, "ERRO-42 (chave ausente)"},
    {44, "ERRO-44 (Limite de capturas atingido)"},
};

// A working key of 32 hex digits: the pattern `repeats` times, then "0".
void BuildWorkingKey(const char* pattern, int repeats, char* key) {
  std::memset(key, '0', 32);
  for (int i = 0; i < repeats; ++i) std::memcpy(key + 2 * i, pattern, 2);
}

const char* Algorithm(char category) {
  return category == '0' || category == '2' || category == '4' ? "DES" : "3DES";
}

// Calls visit(slot text, owner) for every slot from `first` to 23 that has an owner, until
// the table is cancelled.
template <typename Visit>
void ForEachOwnedSlot(char category, int first, Visit visit) {
  for (int slot = first; slot < kSlotCount && !validation.cancelled; ++slot) {
    char slotText[3];
    FormatDecimal(static_cast<unsigned>(slot), 2, slotText);
    slotText[2] = '\0';
    char owner[kOwnerSize];
    if (LookupKeySlotOwner(slotText, category, owner)) visit(slotText, owner);
  }
}

// One row of the table, also recorded as a test result, which is OK when the slot holds the
// expected key (or, for DUKPT keys, a key).
void WriteSlotRow(const char* name, const char* algorithm, const char* type, const char* slot,
                  const char* owner, int result, const char* status) {
  WriteKeyRow(name, algorithm, type, slot, owner, status);
  char test[kOwnerSize + 32];
  std::snprintf(test, sizeof test, "%s %s %s %s %s", name, algorithm, type, slot, owner);
  const bool ok = result == PP_OK &&
                  (std::strcmp(status, "OK") == 0 || std::strncmp(status, "Presente", 8) == 0);
  RecordResult(test, status, result, ok);
}

// Esc waiting before a slot's operation ends the table there, with that slot's row saying
// so: true.
bool CancelledBefore(const char* name, const char* algorithm, const char* type, const char* slot,
                     const char* owner) {
  if (!EscapeWaiting()) return false;
  validation.cancelled = true;
  WriteSlotRow(name, algorithm, type, slot, owner, ST_CANCELLED, StatusMessage(ST_CANCELLED));
  return true;
}

void TestMkPin(char category) {
  char workingKey[32];
  BuildWorkingKey(kPinWorkingKeyPattern, category == '0' ? 8 : 16, workingKey);
  char input[kPinEntryInputSize + 1];
  BuildPinEntryInput(category, "00", workingKey, "DIGITE A SENHA: (604917)        ", input);
  ForEachOwnedSlot(category, 0, [&](const char* slot, const char* owner) {
    std::memcpy(input + 1, slot, 2);
    EchoText("\n(digite 604917 e tecla ENTRA no PIN-pad)", false);
    char output[36];
    FillSpaces(output, sizeof output);
    char message[kDisplaySize];
    int result = api::PP_StartGetPIN(input);
    if (result == PP_OK) {
      while ((result = api::PP_GetPIN(output, message)) == PP_PROCESSING || result == PP_NOTIFY) {
        const int stopped = CheckEscape(ST_CANCELLED);
        if (stopped != 0) {
          result = stopped;
          validation.cancelled = true;
          break;
        }
      }
    }
    char status[kStatusSize];
    WriteSlotRow("MK", Algorithm(category), "PIN", slot, owner, result,
                 CheckKeyResult(result, output, slot, category, status));
  });
}

void TestDukptPin() {
  for (char category : {'3', '2'}) {
    ForEachOwnedSlot(category, 0, [&](const char* slot, const char* owner) {
      if (CancelledBefore("DUKPT", Algorithm(category), "PIN", slot, owner)) return;
      const char input[4] = {category, slot[0], slot[1], '\0'};
      char output[20];
      const int result = api::PP_GetDUKPT(input, output);
      char status[kStatusSize] = "Ausente";
      if (result == PP_OK) {
        const bool knownBad =
            std::strcmp(slot, "08") == 0 && std::memcmp(output, "FFFF000001", 10) == 0;
        std::snprintf(status, sizeof status,
                      knownBad ? "Invalida - [%.20s]" : "Presente -  [%.20s]", output);
      } else if (IsCommunicationFailure(result)) {
        CheckKeyResult(result, output, slot, category, status);
      }
      WriteSlotRow("DUKPT", Algorithm(category), "PIN", slot, owner, result, status);
    });
  }
}

void TestMkData(char category) {
  char input[52];
  input[0] = category == '4' ? '0' : '1';
  BuildWorkingKey(kDataWorkingKeyPattern, category == '4' ? 8 : 16, input + 3);
  std::memcpy(input + 35, "3030303030303030", 16);
  input[51] = '\0';
  ForEachOwnedSlot(category, 0, [&](const char* slot, const char* owner) {
    if (CancelledBefore("MK", Algorithm(category), "DADOS", slot, owner)) return;
    std::memcpy(input + 1, slot, 2);
    char output[16];
    FillSpaces(output, sizeof output);
    const int result = api::PP_EncryptBuffer(input, output);
    char status[kStatusSize];
    WriteSlotRow("MK", Algorithm(category), "DADOS", slot, owner, result,
                 CheckKeyResult(result, output, slot, category, status));
  });
}

void TestDukptData() {
  ForEachOwnedSlot('6', 1, [&](const char* slot, const char* owner) {
    if (CancelledBefore("DUKPT", "3DES", "DADOS", slot, owner)) return;
    char response[kEbxResponseSize];
    FillSpaces(response, sizeof response);
    const int result = RunEbx(slot, response);
    char status[kStatusSize];
    if (result == PP_OK) {
      int length = std::snprintf(status, sizeof status, "Presente -  [");
      for (int i = 0; i < kKsnBytes; ++i)
        length += std::snprintf(status + length, sizeof status - length, "%02X",
                                static_cast<unsigned char>(response[i]));
      std::snprintf(status + length, sizeof status - length, "]");
    } else {
      CheckKeyResult(result, response, slot, '6', status);
    }
    WriteSlotRow("DUKPT", "3DES", "DADOS", slot, owner, result, status);
  });
}

}  // namespace

int LookupKeySlotOwner(const char* slot, char category, char* owner) {
  const int number = ParseDecimal(slot, 2);
  for (const KeySlotOwner& entry : kKeySlotOwners) {
    if (entry.category == category && entry.slot == number) {
      std::snprintf(owner, kOwnerSize, "%s", entry.owner);
      return 1;
    }
  }
  return 0;
}

const char* CheckKeyResult(int result, const char* output, const char* slot, char category,
                           char* status) {
  if (result == ST_CANCELLED) {
    std::snprintf(status, kStatusSize, "%s", StatusMessage(result));
    return status;
  }
  if (result != PP_OK) {
    for (const auto& entry : kKeyResultTexts) {
      if (entry.result == result) {
        std::snprintf(status, kStatusSize, "%s", entry.text);
        return status;
      }
    }
    std::snprintf(status, kStatusSize, "ERRO-%02d", result);
    return status;
  }
  const int number = ParseDecimal(slot, 2);
  bool expected = category == '5' && number == 17;  // accepted whatever its key
  for (const ExpectedKeyResult& entry : kExpectedKeyResults) {
    if (entry.category == category && entry.slot == number)
      expected = std::memcmp(output, entry.value, 16) == 0;
  }
  if (expected)
    std::snprintf(status, kStatusSize, "OK");
  else
    std::snprintf(status, kStatusSize, "VALOR INVALIDO [%.16s]", output);
  return status;
}

int RunEbx(const char* slot, char* response) {
  int result = api::PP_AbecsStartCmd("EBX");
  if (result != PP_OK) return ReportError(result, "Error ao iniciar comando EBX");
  result = api::PP_AbecsSetParam(0x000F, 16u, "3030303030303030");
  if (result != PP_OK) return ReportError(result, "Error ao setar parametro (Dado) comando EBX");
  result = api::PP_AbecsSetParam(0x0003, 2u, "51");
  if (result != PP_OK) return ReportError(result, "Error ao setar parametro (modo) comando EBX");
  result = api::PP_AbecsSetParam(0x0009, 2u, slot);
  if (result != PP_OK) return ReportError(result, "Error ao setar parametro (indice) comando EBX");
  result = api::PP_AbecsExecNBlk();
  if (result != PP_OK) return result;
  int length = 0;
  result = api::PP_AbecsGetResp(0x804C, kEbxResponseSize, &length, response);
  if (result != PP_OK) return ReportError(result, "Error ao capturar resposta (KSN) EBX");
  return PP_OK;
}

void RunKeyValidation() {
  validation.cancelled = false;
  char rule[kRuleWidth];
  BuildRule(kBoxTopLeft, kBoxHorizontal, kBoxTopJunction, kRuleColumns, kRuleColumnCount,
            kBoxTopRight, rule, kRuleWidth);
  EchoText(rule, true);
  WriteKeyRow("PADR.", "ALG", "TIPO", "#", "PROPRIETARIO", "STATUS");
  BuildRule(kBoxLeftJunction, kBoxHorizontal, kBoxCross, kRuleColumns, kRuleColumnCount,
            kBoxRightJunction, rule, kRuleWidth);
  EchoText("\n", true);
  EchoText(rule, true);
  char thinRule[kRuleWidth];
  BuildRule(kBoxLeftJunction, kBoxThin, kBoxVertical, kRuleColumns, kRuleColumnCount,
            kBoxRightJunction, thinRule, kRuleWidth);
  auto separator = [&thinRule] {
    if (validation.cancelled) return;  // the table ends at the cancelled row
    EchoText("\n", true);
    EchoText(thinRule, true);
  };
  TestDukptPin();
  separator();
  if (gTool.abecsPinpad) {
    TestDukptData();
    separator();
  }
  TestMkData('4');
  TestMkData('5');
  separator();
  TestMkPin('0');
  TestMkPin('1');
  BuildRule(kBoxBottomLeft, kBoxHorizontal, kBoxBottomJunction, kRuleColumns, kRuleColumnCount,
            kBoxBottomRight, rule, kRuleWidth);
  EchoText("\n", true);
  EchoText(rule, true);
  EchoText("\n\n", true);
}

}  // namespace dravinoscope
