// SPDX-License-Identifier: MIT
// Card reader tests: any card will do; each test judges only whether the reader delivered
// data of the right kind, and asks the operator to try again when a read fails.
#include "cardtests.h"

#include <cstring>

#include "frame.h"

namespace dravinoscope {
namespace {

// The library copies a field of up to 999 bytes into an event output; a card output gets
// the 1341 bytes its layout's length digits allow.
constexpr int kEventSize = 999;
constexpr int kCardSize = 1341;
constexpr int kGetCardInputSize = 41;
constexpr int kTableVersionOffset = 28;

constexpr int kTablesOutOfDate = 20;
constexpr int kMagneticReadError = 41;
constexpr int kNoCard = 43;
constexpr int kMuteCard = 60;
constexpr int kHighestPinpadStatus = 999;
constexpr int kCancelKey = 13;  // the cancel key's code, also the PIN pad's cancel status

// CEX events of the contactless reader, and the cancel key's.
const char kCtlsCardEvent[] = "94";
const char kNoCtlsCardEvent[] = "93";  // no card within the PIN pad's time
const char kCancelKeyEvent[] = "13";

// The three test AID records: length "284", table kind "1", acquirer network, record index,
// AID, application type, label and the terminal parameters.
constexpr int kTestRecordSize = 284;
const char kTestRecords[3][kTestRecordSize + 1] = {
    "2841010106A00000002501FFFFFFFFFFFFFFFFFFFF01################0300010001000107698629910422"
    "666     000077777771FFFFFF6900B0B00122000000000000000000000000000000000001F40119999999900000"
    "01F400000000000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF93370400FFFFFFFFFFFFFFFFFFFFFFFFFFFF"
    "FFFFZ1Y1Y3Z3",
    "2841020207A000000004101000000000000000000001RDC EMV-CREDITO 03000100020001076986202050300"
    "0000004000000000000FFFFFF7000F0F00122205004A000D800E80000205004F80000000000011999999990000"
    "000000000000000009F02065F2A029A039C0195059F370400000000009F370400000000000000000000000000000"
    "00000Y1Z1Y3Z3",
    "2841020307A000000004306000000000000000000002RDC EMV-DEBITO  03000100020001076986202050300"
    "0000004000000000000FFFFFF7000F0F00122205004A000D800E80000205004F80000000000011999999990000"
    "000000000000000009F02065F2A029A039C0195059F370400000000009F370400000000000000000000000000000"
    "00000Y1Z1Y3Z3",
};

// One load per acquirer network, with all of that network's records: a PIN pad drops the
// records of another network than the load's, and each load's end replaces every table of
// its network, so a load per record would keep only the last record of each network.
struct TestTableLoad {
  const char* init;  // acquirer network and table version
  int firstRecord, recordCount;
};
const TestTableLoad kTestTableLoads[] = {{"011234567891", 0, 1}, {"021234567891", 1, 2}};
constexpr int kMaxRecordsPerLoad = 2;

// The event output: kind, then key code or track lengths at fixed offsets.
void PrintTracks(Pinpad& pinpad, const char* event) {
  static const struct {
    const char* label;
    int offset, digits;
  } kTracks[] = {{"TRILHA 1", 1, 2}, {"TRILHA 2", 79, 2}, {"TRILHA 3", 118, 3}};
  for (const auto& track : kTracks) {
    const bool present = ParseDecimal(event + track.offset, track.digits) != 0;
    PrintField(pinpad, track.label, present ? "PRESENTE" : "TRILHA NAO ENCONTRADA", -1, true, true);
  }
}

void BuildGetCardInput(Pinpad& pinpad, int mode, char* input) {
  FillSpaces(input, kGetCardInputSize);
  std::memcpy(input, "00", 2);                 // every acquirer
  std::memcpy(input + 2, "99", 2);             // every application type
  std::memcpy(input + 4, "000000000010", 12);  // amount
  std::memcpy(input + 16, "160413", 6);        // date
  std::memcpy(input + 22, "010101", 6);        // time
  pinpad.library.PP_GetTimeStamp("00", input + kTableVersionOffset);
  std::memcpy(input + 38, "00", 2);  // no candidate list
  input[40] = mode == kContactlessMode && pinpad.ctls == 1 ? '1' : '0';
  input[kGetCardInputSize] = '\0';
}

Result WithRetries(Result result, int retries) {
  result.retries = retries;
  return result;
}

}  // namespace

Result TestMagneticTracks(Pinpad& pinpad) {
  pinpad.library.PP_Display("     PASSE          O CARTAO    ");
  for (int retries = 0;; ++retries) {
    char event[kEventSize];
    FillSpaces(event, sizeof event);
    int result = pinpad.library.PP_StartCheckEvent("110");
    if (result == PP_OK) {
      do {
        result = pinpad.library.PP_CheckEvent(event);
        if (const int stopped = CheckEscape(pinpad, ST_CANCELLED))
          return WithRetries(ResultOf(stopped), retries);
      } while (result == PP_PROCESSING);
    }
    if (result == kMagneticReadError) {
      PrintField(pinpad, "TRILHAS", "ERRO NA LEITURA, TENTE NOVAMENTE", -1, true, true);
      continue;
    }
    if (result != PP_OK) return WithRetries(ResultOf(result), retries);
    // The cancel key: the key's code is the PIN pad's cancel status.
    if (event[0] == '0' && std::memcmp(event + 1, "13", 2) == 0)
      return WithRetries(ResultOf(kCancelKey), retries);
    if (event[0] == '1') {
      PrintTracks(pinpad, event);
      EchoText(pinpad, "\n", true);
      return WithRetries(ResultOf(PP_OK), retries);
    }
    // Another key, or an event of another reader: wait for the card again.
  }
}

Result TestCardReader(Pinpad& pinpad, int mode) {
  const bool contactless = mode == kContactlessMode;
  const char* label = contactless ? "CTLS" : "CHIP";
  char input[kGetCardInputSize + 1];
  BuildGetCardInput(pinpad, mode, input);
  for (int retries = 0;; ++retries) {
    int result = pinpad.library.PP_StartGetCard(input);
    if (result != PP_OK) return WithRetries(ResultOf(result), retries);
    char card[kCardSize];
    FillSpaces(card, sizeof card);
    char message[kDisplaySize];
    for (;;) {
      result = pinpad.library.PP_GetCard(card, message);
      if (result == kTablesOutOfDate) {
        LoadTestTables(pinpad);
      } else if (result == PP_PROCESSING || result == PP_NOTIFY) {
        if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) {
          if (stopped == ST_CANCELLED && !Interrupted(pinpad)) ShowTestFinished(pinpad);
          return WithRetries(ResultOf(stopped), retries);
        }
      } else {
        break;
      }
    }
    if (result == kMuteCard || result == kNoCard) {
      PrintField(pinpad, "CHIP", "CARTAO MUDO, REMOVA E INSIRA NOVAMENTE", -1, true, true);
    } else {
      const bool chipAnswered = result > kMuteCard && result <= kHighestPinpadStatus;
      if (result != PP_OK && !chipAnswered) {
        PrintField(pinpad, label, "COM PROBLEMA", -1, true, true);
        ShowTestFinished(pinpad);
        return WithRetries(ResultOf(result), retries);
      }
      // A chip that answered passes, whatever its application said.
      const int cardType = ParseDecimal(card, 2);
      if (contactless ? cardType == 5 || cardType == 6 : chipAnswered || cardType == kChipMode) {
        PrintField(pinpad, label, "OK", -1, true, true);
        if (!contactless) ShowTestFinished(pinpad);
        return WithRetries(Judged(result, Cause::kOk, "OK"), retries);
      }
      PrintField(pinpad, label,
                 contactless ? "AFASTE E APROXIME O CARTAO NOVAMENTE"
                             : "REMOVA E INSIRA O CARTAO NOVAMENTE",
                 -1, true, true);
    }
    // The next attempt starts once the card is out: a card left in would be read again at
    // once, without end. A wait that fails or is stopped ends the test.
    const int removed = ShowTestFinished(pinpad);
    if (removed != PP_OK) return WithRetries(ResultOf(removed), retries);
  }
}

void LoadTestTables(Pinpad& pinpad) {
  EchoText(pinpad, "\n", true);
  PrintBanner(pinpad, " * Atualizando Tabelas... *");
  for (const TestTableLoad& load : kTestTableLoads) {
    EchoFormat(pinpad, false, "Carregando Tabela [%d]\n", ParseDecimal(load.init, 2));
    // 20 from the load's start says that the version differs: the load goes on.
    int result = pinpad.library.PP_TableLoadInit(load.init);
    if (result != PP_OK && result != kTablesOutOfDate) {
      PrintBanner(pinpad, "Erro no **TableLoadInit**");
      return;
    }
    char records[2 + kMaxRecordsPerLoad * kTestRecordSize + 1];
    FormatDecimal(static_cast<unsigned>(load.recordCount), 2, records);
    for (int i = 0; i < load.recordCount; ++i)
      std::memcpy(records + 2 + i * kTestRecordSize, kTestRecords[load.firstRecord + i],
                  kTestRecordSize);
    records[2 + load.recordCount * kTestRecordSize] = '\0';
    result = pinpad.library.PP_TableLoadRec(records);
    if (result != PP_OK) {
      EchoFormat(pinpad, false, "\n** %d **\n", result);
      if (result != kTablesOutOfDate) {
        PrintBanner(pinpad, "Erro no **TableLoadRec**");
        return;
      }
    }
    result = pinpad.library.PP_TableLoadEnd();
    if (result != PP_OK && result != kTablesOutOfDate) {
      PrintBanner(pinpad, "Erro no **TableLoadEnd**");
      return;
    }
  }
  const int result = pinpad.library.PP_ResumeGetCard();
  PrintBanner(pinpad, result != PP_OK && result != kTablesOutOfDate
                          ? "Erro no **ResumeCard**"
                          : "Tabela Atualizada com Sucesso!");
}

Result TestCtlsAbecs(Pinpad& pinpad) {
  pinpad.library.PP_Display("    APROXIME         O CTLS     ");
  for (int retries = 0;; ++retries) {
    int result = pinpad.library.PP_AbecsStartCmd("CEX");
    if (result == PP_OK) result = pinpad.library.PP_AbecsSetParam(6, 6u, "100100");
    if (result == PP_OK) result = pinpad.library.PP_AbecsStartExec();
    if (result != PP_OK) return WithRetries(ResultOf(result), retries);
    char message[kDisplaySize];
    do {
      if (const int stopped = CheckEscape(pinpad, ST_CANCELLED))
        return WithRetries(ResultOf(stopped), retries);
      result = pinpad.library.PP_AbecsFinishExec(message);
    } while (result == PP_PROCESSING || result == PP_NOTIFY);
    if (result == kCancelKey) {
      pinpad.library.PP_Abort();
      return WithRetries(ResultOf(kCancelKey), retries);
    }
    if (result != PP_OK) return WithRetries(ResultOf(result), retries);
    char event[2];
    int length = 0;
    if (pinpad.library.PP_AbecsGetResp(0x8040, 2, &length, event) != PP_OK || length != 2) continue;
    if (std::memcmp(event, kCtlsCardEvent, 2) == 0) return WithRetries(ResultOf(PP_OK), retries);
    if (std::memcmp(event, kCancelKeyEvent, 2) == 0)
      return WithRetries(ResultOf(kCancelKey), retries);
    // No card within the PIN pad's own time: the answer was complete, the person absent.
    if (std::memcmp(event, kNoCtlsCardEvent, 2) == 0) {
      char text[kResultTextSize];
      return WithRetries(Judged(PP_OK, Cause::kTimeout, StatusMessage(12, text)), retries);
    }
  }
}

}  // namespace dravinoscope
