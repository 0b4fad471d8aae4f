// SPDX-License-Identifier: MIT
// Status texts, causes and names of the codes a test can end with.
#include "results.h"

#include <cstdio>

#include "bravik.h"

namespace dravinoscope {
namespace {

// An inclusive range of codes that share one text; a single code has first == last.
struct CodeRange {
  int first, last;
  const char* text;
};

// StatusMessage searches these entries in order and the first range that holds the code wins. 30
// to 34 share one text. The tool's ST_CANCELLED and ST_TIME_LIMIT reuse the texts of 13 and 12.
// Any code in no range gets StatusMessage's formatted fallback.
const CodeRange kStatusTexts[] = {
    {0, 0, "OK"},
    {1, 1, "TESTE NAO FOI BEM SUCEDIDO"},
    {12, 12, "TIME-OUT NA OPERACAO"},
    {13, 13, "OPERACAO CANCELADA"},
    {ST_CANCELLED, ST_CANCELLED, "OPERACAO CANCELADA"},
    {ST_TIME_LIMIT, ST_TIME_LIMIT, "TIME-OUT NA OPERACAO"},
    {30, 34, "ERRO DE COMUNICACAO SERIAL"},
    {40, 40, "ERRO INTERNO DO PINPAD"},
    {41, 41, "ERRO DE LEITURA DE CARTAO MAGNETICO"},
    {42, 42, "MASTER KEY NAO CARREGADA"},
    {43, 43, "NAO HA CARTAO PRESENTE"},
    {44, 44, "PIN PAD NAO PODE PROCESSAR PIN"},
    {60, 60, "CARTAO NAO RESPONDE (MUDO)"},
    {61, 61, "ERRO DE COMUNICACAO COM ICC OU CTLS"},
    {62, 62, "CARTAO INVALIDO OU DESCONHECIDO"},
    {63, 63, "CARTAO BLOQUEADO"},
    {64, 64, "CARTAO NAO AUTENTICADO"},
    {65, 65, "CARTAO EXPIRADO"},
    {66, 66, "CARTAO COM ERRO DE ESTRUTURA"},
    {67, 67, "CARTAO FOI INVALIDADO"},
    {68, 68, "CARTAO COM PROBLEMAS"},
    {69, 69, "CARTAO COM DADOS INCONSISTENTES"},
    {70, 70, "CARTAO SEM APLICACAO"},
    {71, 71, "APLICACAO NAO PODE SER UTILIZADA"},
    {85, 85, "APLICACAO NAO PODE SER UTILIZADA"},
    {72, 72, "SALDO INSUFICIENTE"},
    {73, 73, "LIMITE MAXIMO EXCEDIDO"},
    {74, 74, "CARTAO AINDA NAO EFETIVO"},
    {75, 75, "MODEDA INVALIDA"},
    {76, 76, "ERRO DE ALTO NIVEL NO CARTAO EMV"},
    {79, 79, "MENU COM PROBLEMA"},
    {80, 80, "MAIS DE UM CTLS ENCONTRADO"},
    {81, 81, "CTLS - ERRO DE COMUNICACAO"},
    {82, 82, "CARTAO CTLS FOI INVALIDADO"},
    {83, 83, "CARTAO CTLS COM PROBLEMAS"},
    {84, 84, "CARTAO CTLS SEM APLICACAO"},
    {32757, 32757, "MASTER KEY (3DES) NAO ENCONTRADO"},
    {32758, 32758, "MASTER KEY (DES) NAO ENCONTRADO"},
    {ST_SPECIAL_KEYS, ST_SPECIAL_KEYS, "TECLAS ESPECIAIS COM PROBLEMAS"},
    {ST_NUMERIC_KEYS, ST_NUMERIC_KEYS, "TECLAS NUMERICAS COM PROBLEMAS"},
    {32762, 32762, "DUKPT (3DES) NAO ENCONTRADO"},
    {32763, 32763, "DUKPT (DES) NAO ENCONTRADO"},
    {32764, 32764, "SAM NAO ENCONTRADO"},
    {32765, 32765, "KSN DUKPT (3DES) NAO CORRESPONDE AO MODELO DE PINPAD"},
    {32766, 32766, "KSN DUKPT (DES) NAO CORRESPONDE AO MODELO DE PINPAD"},
};

// The same inclusive-range form as CodeRange, mapping to a Cause instead of a text.
struct CodeCause {
  int first, last;
  Cause cause;
};

// Codes not listed are failures: the PIN pad answered, but not as a sound one does.
const CodeCause kCodeCauses[] = {
    {PP_OK, PP_OK, Cause::kOk},
    {12, 12, Cause::kTimeout},  // the person did not act in time
    {ST_TIME_LIMIT, ST_TIME_LIMIT, Cause::kTimeout},
    {13, 13, Cause::kCancelled},  // the person pressed CANCEL
    {ST_CANCELLED, ST_CANCELLED, Cause::kCancelled},
    {PP_ERR_PORTOPEN, PP_ERR_TIMEOUT, Cause::kCommunication},
    {42, 42, Cause::kAbsent},  // no key in the slot
};

// CauseName indexes this by the enum's value, so the six names must stay in Cause's order, kOk
// through kAbsent.
const char* const kCauseNames[] = {"ok",        "failed",        "timeout",
                                   "cancelled", "communication", "absent"};

// One code and its fixed name; the tables below are searched with Find.
struct CodeNameEntry {
  int code;
  const char* name;
};

// The library's return codes. CodeSource and CodeName look here only after kToolCodes.
const CodeNameEntry kLibraryCodes[] = {
    {PP_OK, "PP_OK"},
    {PP_PROCESSING, "PP_PROCESSING"},
    {PP_NOTIFY, "PP_NOTIFY"},
    {PP_ERR_INVCALL, "PP_ERR_INVCALL"},
    {PP_ERR_INVPARM, "PP_ERR_INVPARM"},
    {PP_ERR_ALREADYOPEN, "PP_ERR_ALREADYOPEN"},
    {PP_ERR_NOTOPEN, "PP_ERR_NOTOPEN"},
    {PP_ERR_OVERFLOW, "PP_ERR_OVERFLOW"},
    {PP_ERR_BUSY, "PP_ERR_BUSY"},
    {PP_ERR_PORTOPEN, "PP_ERR_PORTOPEN"},
    {PP_ERR_COMM, "PP_ERR_COMM"},
    {PP_ERR_RESPONSE, "PP_ERR_RESPONSE"},
    {PP_ERR_TIMEOUT, "PP_ERR_TIMEOUT"},
    {PP_ERR_NOPARAM, "PP_ERR_NOPARAM"},
    {PP_ERR_SESSION, "PP_ERR_SESSION"},
    {PP_ERR_CLOSED, "PP_ERR_CLOSED"},
};

// Checked before the library's table, so a tool code equal to a library code is named and sourced
// as the tool's.
const CodeNameEntry kToolCodes[] = {
    {kMissingFunction, "MISSING_FUNCTION"},
    {ST_TIME_LIMIT, "ST_TIME_LIMIT"},
    {ST_CANCELLED, "ST_CANCELLED"},
};

// The PIN pad's statuses as the ABECS standard names them.
const CodeNameEntry kPinpadStatuses[] = {
    {3, "NOSEC"},
    {4, "F1"},
    {5, "F2"},
    {6, "F3"},
    {7, "F4"},
    {8, "BACKSP"},
    {9, "ERRPKTSEC"},
    {12, "TIMEOUT"},
    {13, "CANCEL"},
    {19, "MANDAT"},
    {20, "TABVERDIF"},
    {21, "TABERR"},
    {40, "INTERR"},
    {41, "MCDATAERR"},
    {42, "ERRKEY"},
    {43, "NOCARD"},
    {44, "PINBUSY"},
    {45, "RSPOVRFL"},
    {46, "ERRCRYPT"},
    {51, "NOSAM"},
    {60, "DUMBCARD"},
    {61, "ERRCARD"},
    {67, "CARDINVALIDAT"},
    {68, "CARDPROBLEMS"},
    {69, "CARDINVDATA"},
    {70, "CARDAPPNAV"},
    {71, "CARDAPPNAUT"},
    {76, "ERRFALLBACK"},
    {77, "VALUEINV"},
    {78, "ERRMAXAID"},
    {79, "CARDBLOCKED"},
    {80, "CTLSMULTIPLE"},
    {81, "CTLSCOMMERR"},
    {82, "CTLSINVALIDAT"},
    {83, "CTLSPROBLEMS"},
    {84, "CTLSAPPNAV"},
    {85, "CTLSAPPNAUT"},
    {86, "CTLSEXTCVM"},
    {87, "CTLSIFCHG"},
    {100, "MFERRFATAL"},
    {101, "MFNAUTH"},
    {102, "MFERRTYPE"},
};

// Linear search that returns the first entry with the code, or null. n comes from the array's
// declared size.
template <size_t n>
const char* Find(const CodeNameEntry (&table)[n], int code) {
  for (const CodeNameEntry& entry : table)
    if (entry.code == code) return entry.name;
  return nullptr;
}

// Copies at most kResultTextSize - 1 characters and always terminates; out must hold
// kResultTextSize bytes.
void CopyText(const char* text, char* out) { std::snprintf(out, kResultTextSize, "%s", text); }

}  // namespace

// The result is either a static table text or buffer itself, so buffer must outlive its use. For
// example, 999 matches no range and gives "*** Status 999 ***".
const char* StatusMessage(int status, char* buffer) {
  for (const CodeRange& entry : kStatusTexts) {
    if (status >= entry.first && status <= entry.last) return entry.text;
  }
  std::snprintf(buffer, kResultTextSize, "*** Status %d ***", status);
  return buffer;
}

// Every code outside kCodeCauses is kFailed. For example, 43 ("NAO HA CARTAO PRESENTE") has a text
// but no cause entry, so it is a failure. The communication entry covers every code from
// PP_ERR_PORTOPEN to PP_ERR_TIMEOUT inclusive.
Cause CauseOf(int code) {
  for (const CodeCause& entry : kCodeCauses) {
    if (code >= entry.first && code <= entry.last) return entry.cause;
  }
  return Cause::kFailed;
}

// The text is copied out of the local buffer before that buffer goes out of scope, so the Result
// owns its text. retries starts at 0.
Result ResultOf(int code) {
  Result result = {code, CauseOf(code), "", 0};
  char other[kResultTextSize];
  CopyText(StatusMessage(code, other), result.text);
  return result;
}

// The cause is taken as given rather than derived from the code. The text is cut to 63 characters.
Result Judged(int code, Cause cause, const char* text) {
  Result result = {code, cause, "", 0};
  CopyText(text, result.text);
  return result;
}

// Indexes the array directly, so cause must be one of the six enumerators.
const char* CauseName(Cause cause) { return kCauseNames[static_cast<int>(cause)]; }

// Tool codes first, then library codes. Anything else, including a code with no name, is reported
// as "pinpad".
const char* CodeSource(int code) {
  if (Find(kToolCodes, code)) return "tool";
  if (Find(kLibraryCodes, code)) return "library";
  return "pinpad";
}

// Lookup order is the tool's, the library's, the ERR range, then the ABECS statuses. Null when
// none match.
const char* CodeName(int code, char* buffer) {
  if (const char* name = Find(kToolCodes, code)) return name;
  if (const char* name = Find(kLibraryCodes, code)) return name;
  // Both ends are exclusive, so the offset is 1 to 999 and fits three digits. For example,
  // PP_ERR_PINPAD_BASE + 5 gives "ERR005".
  if (code > PP_ERR_PINPAD_BASE && code < PP_ERR_PINPAD_BASE + 1000) {
    std::snprintf(buffer, kCodeNameSize, "ERR%03d", code - PP_ERR_PINPAD_BASE);
    return buffer;
  }
  return Find(kPinpadStatuses, code);
}

}  // namespace dravinoscope
