// SPDX-License-Identifier: MIT
// Key validation: for each key category the slots that belong to an acquirer are tried with
// one operation each (a PIN entry, a data encipherment, a DUKPT serial number), one table
// row per slot, each row a test of its own.
#include "keyvalidation.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frame.h"
#include "test_values.h"

namespace dravinoscope {
namespace {

constexpr int kSlotCount = 24;  // slots 00 to 23
// Every status buffer handed to CheckKeyResult must be this size, as it writes up to 49 characters
// and a terminator.
constexpr int kStatusSize = 50;
constexpr int kOwnerSize = 255;
// PP_AbecsGetResp may fill up to this many bytes, but only the first kKsnBytes are shown.
constexpr int kEbxResponseSize = 260;
constexpr int kKsnBytes = 10;
constexpr int kRuleWidth = 80;
// Passed with kRuleColumnCount to every BuildRule call, so the count must stay equal to the number
// of entries.
const int kRuleColumns[] = {7, 12, 19, 22, 40};
constexpr int kRuleColumnCount = 5;

// A walk through the table for one PIN pad.
struct KeyTable {
  Pinpad& pinpad;
  // Once true, ForEachOwnedSlot visits no more slots in any category and the separators between
  // groups are skipped.
  bool cancelled;  // the operator ended the table with Esc, or the run was interrupted
};

// The columns PADR., ALG and TIPO of each key category.
struct KeyCategory {
  char code;
  const char* kind;
  const char* algorithm;
  const char* type;
};

// CategoryOf searches this table by code; an unknown code falls back to the first entry.
const KeyCategory kKeyCategories[] = {
    {'0', "MK", "DES", "PIN"},       {'1', "MK", "3DES", "PIN"},  {'2', "DUKPT", "DES", "PIN"},
    {'3', "DUKPT", "3DES", "PIN"},   {'4', "MK", "DES", "DADOS"}, {'5', "MK", "3DES", "DADOS"},
    {'6', "DUKPT", "3DES", "DADOS"},
};

struct KeySlotOwner {
  char category;
  int slot;
  const char* owner;
};

// These pairs decide which slots each category tries, and also which key ids KeyIdOf accepts; for
// a repeated category and slot only the first entry is ever found.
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

// The PIN pad's statuses that have their own text in the STATUS column; a time-out reads
// as in the other tests.
const struct {
  int result;
  const char* text;
} kKeyResultTexts[] = {
    {12, "TIME-OUT NA OPERACAO"},
    {ST_TIME_LIMIT, "TIME-OUT NA OPERACAO"},
    {ST_CANCELLED, "OPERACAO CANCELADA"},
    {13, "ERRO-13 (Senha nao informada)"},
    {40, "ERRO-40 (Erro Interno do PIN-Pad)"},
    {42, "ERRO-42 (chave ausente)"},
    {44, "ERRO-44 (Limite de capturas atingido)"},
};

// A working key of 32 hex digits: the pattern `repeats` times, then "0".
void BuildWorkingKey(const char* pattern, int repeats, char* key) {
  // The '0' fill keeps the digits after the repeats at '0': 8 repeats write 16 digits followed by
  // 16 zeros, and 16 repeats cover all 32. Only the pattern's first two characters are copied, and
  // no terminator is written.
  std::memset(key, '0', 32);
  for (int i = 0; i < repeats; ++i) std::memcpy(key + 2 * i, pattern, 2);
}

const KeyCategory& CategoryOf(char code) {
  for (const KeyCategory& category : kKeyCategories)
    if (category.code == code) return category;
  return kKeyCategories[0];
}

// For example, category '1' and slot 12 give "MK-3DES-PIN-12"; a longer result is cut to
// kKeyIdSize - 1 characters.
void KeyIdFor(const KeyCategory& category, int slot, char* id) {
  std::snprintf(id, kKeyIdSize, "%s-%s-%s-%02d", category.kind, category.algorithm, category.type,
                slot);
}

// Calls visit(slot text, owner) for every slot from `first` to 23 that has an owner, until
// the table is cancelled.
template <typename Visit>
void ForEachOwnedSlot(KeyTable& table, char category, int first, Visit visit) {
  for (int slot = first; slot < kSlotCount && !table.cancelled; ++slot) {
    char slotText[3];
    // The terminator is set here after the two digits are formatted, so "05" for slot 5.
    FormatDecimal(static_cast<unsigned>(slot), 2, slotText);
    slotText[2] = '\0';
    char owner[kOwnerSize];
    if (LookupKeySlotOwner(slotText, category, owner)) visit(slotText, owner);
  }
}

// A row's test begins: its name is the row's first five cells.
void BeginRow(KeyTable& table, char code, const char* slot, const char* owner) {
  // For example "MK 3DES PIN 12" followed by the slot's owner.
  const KeyCategory& category = CategoryOf(code);
  char name[kTestNameSize];
  std::snprintf(name, sizeof name, "%s %s %s %s %s", category.kind, category.algorithm,
                category.type, slot, owner);
  BeginTest(table.pinpad, name);
}

// One row of the table, also recorded as the row's result. Nothing once the run is
// interrupted: the table ends where it stands.
void WriteSlotRow(KeyTable& table, char code, const char* slot, const char* owner, int result,
                  Cause cause, const char* status) {
  // Once interrupted, no further row is written or recorded, and the cancelled flag keeps the
  // remaining slots from being visited.
  if (Interrupted(table.pinpad)) {
    table.cancelled = true;
    return;
  }
  const KeyCategory& category = CategoryOf(code);
  WriteKeyRow(table.pinpad, category.kind, category.algorithm, category.type, slot, owner, status);
  char name[kTestNameSize];
  std::snprintf(name, sizeof name, "%s %s %s %s %s", category.kind, category.algorithm,
                category.type, slot, owner);
  char key[kKeyIdSize];
  // The slot text goes back to a number so that the id matches what KeyIdOf builds from the owner
  // table.
  KeyIdFor(category, ParseDecimal(slot, 2), key);
  RecordResult(table.pinpad, name, key, Judged(result, cause, status));
}

// Esc waiting before a slot's operation ends the table there, with that slot's row saying
// so: true.
bool CancelledBefore(KeyTable& table, char code, const char* slot, const char* owner) {
  // EscapeWaiting leaves the key it saw for the next read, as the Keyboard struct records.
  if (!EscapeWaiting(table.pinpad)) return false;
  // Set before the row is written, so this row ends the table even when WriteSlotRow writes
  // nothing.
  table.cancelled = true;
  char status[kStatusSize];
  // With ST_CANCELLED, CheckKeyResult returns before reading the output, so "" is never read; the
  // status becomes "OPERACAO CANCELADA".
  WriteSlotRow(table, code, slot, owner, ST_CANCELLED,
               CheckKeyResult(ST_CANCELLED, "", slot, code, status), status);
  return true;
}

// No CancelledBefore check here: Esc is caught while the PIN entry is polled. Category '0' uses an
// 8-repeat working key and '1' a 16-repeat key.
void TestMkPin(KeyTable& table, char code) {
  Pinpad& pinpad = table.pinpad;
  char workingKey[32];
  BuildWorkingKey(kPinWorkingKeyPattern, code == '0' ? 8 : 16, workingKey);
  char input[kPinEntryInputSize + 1];
  BuildPinEntryInput(code, "00", workingKey, "DIGITE A SENHA: (604917)        ", input);
  ForEachOwnedSlot(table, code, 0, [&](const char* slot, const char* owner) {
    BeginRow(table, code, slot, owner);
    // Each slot's two digits overwrite bytes 1 and 2 of the single input built above, where "00"
    // stood.
    std::memcpy(input + 1, slot, 2);
    EchoText(pinpad, "\n(digite 604917 e tecla ENTRA no PIN-pad)", false);
    char output[36];
    FillSpaces(output, sizeof output);
    char message[kDisplaySize];
    int result = pinpad.library.PP_StartGetPIN(input);
    if (result == PP_OK) {
      // Both PP_PROCESSING and PP_NOTIFY keep polling, with an Esc check on each pass.
      while ((result = pinpad.library.PP_GetPIN(output, message)) == PP_PROCESSING ||
             result == PP_NOTIFY) {
        const int stopped = CheckEscape(pinpad, ST_CANCELLED);
        if (stopped != 0) {
          result = stopped;
          // Esc ends the table; a test past its time limit is one row's result.
          table.cancelled = stopped != ST_TIME_LIMIT;
          break;
        }
      }
    }
    char status[kStatusSize];
    const Cause cause = CheckKeyResult(result, output, slot, code, status);
    WriteSlotRow(table, code, slot, owner, result, cause, status);
  });
}

void TestDukptPin(KeyTable& table) {
  for (char code : {'3', '2'}) {
    ForEachOwnedSlot(table, code, 0, [&](const char* slot, const char* owner) {
      if (CancelledBefore(table, code, slot, owner)) return;
      BeginRow(table, code, slot, owner);
      // The category code followed by the slot's two digits, terminated.
      const char input[4] = {code, slot[0], slot[1], '\0'};
      char output[20];
      const int result = table.pinpad.library.PP_GetDUKPT(input, output);
      char status[kStatusSize] = "Ausente";
      Cause cause = Cause::kAbsent;
      if (result == PP_OK) {
        const bool knownBad =
            std::strcmp(slot, "08") == 0 && std::memcmp(output, "FFFF000001", 10) == 0;
        // %.20s bounds the serial, which need not be terminated within 20 bytes; "Presente -  ["
        // plus 20 characters plus "]" makes 34, within kStatusSize.
        std::snprintf(status, sizeof status,
                      knownBad ? "Invalida - [%.20s]" : "Presente -  [%.20s]", output);
        cause = knownBad ? Cause::kFailed : Cause::kOk;
      } else if (IsCommunicationFailure(result)) {
        cause = CheckKeyResult(result, output, slot, code, status);
      }
      WriteSlotRow(table, code, slot, owner, result, cause, status);
    });
  }
}

void TestMkData(KeyTable& table, char code) {
  char input[52];
  // Layout: byte 0 is '0' for category '4' and '1' for '5'; bytes 1-2 hold the slot; bytes 3-34
  // the 32-digit key; bytes 35-50 the data; byte 51 the terminator.
  input[0] = code == '4' ? '0' : '1';
  BuildWorkingKey(kDataWorkingKeyPattern, code == '4' ? 8 : 16, input + 3);
  std::memcpy(input + 35, "3030303030303030", 16);
  input[51] = '\0';
  ForEachOwnedSlot(table, code, 0, [&](const char* slot, const char* owner) {
    if (CancelledBefore(table, code, slot, owner)) return;
    BeginRow(table, code, slot, owner);
    std::memcpy(input + 1, slot, 2);
    char output[16];
    FillSpaces(output, sizeof output);
    const int result = table.pinpad.library.PP_EncryptBuffer(input, output);
    char status[kStatusSize];
    const Cause cause = CheckKeyResult(result, output, slot, code, status);
    WriteSlotRow(table, code, slot, owner, result, cause, status);
  });
}

// Only category '6' is tried, starting at slot 1, so an owner of slot 00 would never be tried. It
// runs only when the PIN pad speaks ABECS 2.
void TestDukptData(KeyTable& table) {
  ForEachOwnedSlot(table, '6', 1, [&](const char* slot, const char* owner) {
    if (CancelledBefore(table, '6', slot, owner)) return;
    BeginRow(table, '6', slot, owner);
    char response[kEbxResponseSize];
    FillSpaces(response, sizeof response);
    const int result = RunEbx(table.pinpad, slot, response);
    char status[kStatusSize];
    Cause cause = Cause::kOk;
    if (result == PP_OK) {
      // 13 characters of prefix, 20 hex digits and "]" make 34, within kStatusSize. The unsigned
      // cast keeps a byte such as 0xAB printing as "AB".
      int length = std::snprintf(status, sizeof status, "Presente -  [");
      for (int i = 0; i < kKsnBytes; ++i)
        length += std::snprintf(status + length, sizeof status - length, "%02X",
                                static_cast<unsigned char>(response[i]));
      std::snprintf(status + length, sizeof status - length, "]");
    } else {
      // Unlike TestDukptPin, every failing code here gets CheckKeyResult's error text and cause.
      cause = CheckKeyResult(result, response, slot, '6', status);
    }
    WriteSlotRow(table, '6', slot, owner, result, cause, status);
  });
}

}  // namespace

int LookupKeySlotOwner(const char* slot, char category, char* owner) {
  // Only the slot text's first two characters are parsed; the first entry with the same category
  // and number wins.
  const int number = ParseDecimal(slot, 2);
  for (const KeySlotOwner& entry : kKeySlotOwners) {
    if (entry.category == category && entry.slot == number) {
      std::snprintf(owner, kOwnerSize, "%s", entry.owner);
      return 1;
    }
  }
  return 0;
}

bool KeyIdOf(const char* text, char* id) {
  char upper[kKeyIdSize];
  int length = 0;
  for (; text[length] != '\0'; ++length) {
    // Text of kKeyIdSize - 1 or more characters cannot match any id and is refused before any
    // comparison; only ASCII letters are uppercased.
    if (length == kKeyIdSize - 1) return false;
    const char ch = text[length];
    upper[length] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  upper[length] = '\0';
  for (const KeySlotOwner& entry : kKeySlotOwners) {
    // id is overwritten on every try, so after a false result it holds the last id built, not the
    // input.
    KeyIdFor(CategoryOf(entry.category), entry.slot, id);
    if (std::strcmp(id, upper) == 0) return true;
  }
  return false;
}

Cause CheckKeyResult(int result, const char* output, const char* slot, char category,
                     char* status) {
  if (result != PP_OK) {
    // The default is the code itself, such as "ERRO-05" for 5. There is no break, so every
    // matching entry rewrites the status and the last match stands.
    std::snprintf(status, kStatusSize, "ERRO-%02d", result);
    for (const auto& entry : kKeyResultTexts) {
      if (entry.result == result) std::snprintf(status, kStatusSize, "%s", entry.text);
    }
    return CauseOf(result);
  }
  const int number = ParseDecimal(slot, 2);
  // The loop below still overrides this when kExpectedKeyResults has an entry for category '5',
  // slot 17.
  bool expected = category == '5' && number == 17;  // accepted whatever its key
  for (const ExpectedKeyResult& entry : kExpectedKeyResults) {
    // A slot with no entry, other than category '5' slot 17, stays unexpected and fails; when
    // several entries match, the last one decides.
    if (entry.category == category && entry.slot == number)
      expected = std::memcmp(output, entry.value, 16) == 0;
  }
  if (expected) {
    std::snprintf(status, kStatusSize, "OK");
    return Cause::kOk;
  }
  // "VALOR INVALIDO [" plus 16 output characters plus "]" makes 33, within kStatusSize; %.16s
  // stops at 16 even without a terminator.
  std::snprintf(status, kStatusSize, "VALOR INVALIDO [%.16s]", output);
  return Cause::kFailed;
}

int RunEbx(Pinpad& pinpad, const char* slot, char* response) {
  int result = pinpad.library.PP_AbecsStartCmd("EBX");
  // Each failing step before the execution returns whatever ReportError returns for that step's
  // code.
  if (result != PP_OK) return ReportError(pinpad, result, "Error ao iniciar comando EBX");
  result = pinpad.library.PP_AbecsSetParam(0x000F, 16u, "3030303030303030");
  if (result != PP_OK)
    return ReportError(pinpad, result, "Error ao setar parametro (Dado) comando EBX");
  result = pinpad.library.PP_AbecsSetParam(0x0003, 2u, "51");
  if (result != PP_OK)
    return ReportError(pinpad, result, "Error ao setar parametro (modo) comando EBX");
  // The slot's two characters are sent with length 2, so no terminator is needed.
  result = pinpad.library.PP_AbecsSetParam(0x0009, 2u, slot);
  if (result != PP_OK)
    return ReportError(pinpad, result, "Error ao setar parametro (indice) comando EBX");
  result = pinpad.library.PP_AbecsExecNBlk();
  // A failing execution is returned as it is, without a report.
  if (result != PP_OK) return result;
  int length = 0;
  result = pinpad.library.PP_AbecsGetResp(0x804C, kEbxResponseSize, &length, response);
  if (result != PP_OK) return ReportError(pinpad, result, "Error ao capturar resposta (KSN) EBX");
  return PP_OK;
}

// Group order: DUKPT PIN, DUKPT data (ABECS only), MK data for '4' then '5', MK PIN for '0' then
// '1', with a thin rule between groups.
void RunKeyValidation(Pinpad& pinpad) {
  KeyTable table = {pinpad, false};
  char rule[kRuleWidth];
  BuildRule(kBoxTopLeft, kBoxHorizontal, kBoxTopJunction, kRuleColumns, kRuleColumnCount,
            kBoxTopRight, rule, kRuleWidth);
  EchoText(pinpad, rule, true);
  WriteKeyRow(pinpad, "PADR.", "ALG", "TIPO", "#", "PROPRIETARIO", "STATUS");
  BuildRule(kBoxLeftJunction, kBoxHorizontal, kBoxCross, kRuleColumns, kRuleColumnCount,
            kBoxRightJunction, rule, kRuleWidth);
  EchoText(pinpad, "\n", true);
  EchoText(pinpad, rule, true);
  char thinRule[kRuleWidth];
  BuildRule(kBoxLeftJunction, kBoxThin, kBoxVertical, kRuleColumns, kRuleColumnCount,
            kBoxRightJunction, thinRule, kRuleWidth);
  auto separator = [&] {
    if (table.cancelled) return;  // the table ends at the cancelled row
    EchoText(pinpad, "\n", true);
    EchoText(pinpad, thinRule, true);
  };
  TestDukptPin(table);
  separator();
  // DUKPT data goes through EBX, so without ABECS both that group and its separator are skipped.
  if (pinpad.abecs) {
    TestDukptData(table);
    separator();
  }
  TestMkData(table, '4');
  TestMkData(table, '5');
  separator();
  TestMkPin(table, '0');
  TestMkPin(table, '1');
  // An interrupted run stops where it stands; its end follows.
  if (Interrupted(pinpad)) return;
  // Reached after an Esc cancellation too, so a cancelled table still gets its bottom rule; only
  // an interruption skips it.
  BuildRule(kBoxBottomLeft, kBoxHorizontal, kBoxBottomJunction, kRuleColumns, kRuleColumnCount,
            kBoxBottomRight, rule, kRuleWidth);
  EchoText(pinpad, "\n", true);
  EchoText(pinpad, rule, true);
  EchoText(pinpad, "\n\n", true);
}

}  // namespace dravinoscope
