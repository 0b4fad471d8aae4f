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

const char kTestRecords[3][287] = {
    "012841010106A00000002501FFFFFFFFFFFFFFFFFFFF01################0300010001000107698629910422"
    "666     000077777771FFFFFF6900B0B00122000000000000000000000000000000000001F40119999999900000"
    "01F400000000000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF93370400FFFFFFFFFFFFFFFFFFFFFFFFFFFF"
    "FFFFZ1Y1Y3Z3",
    "012841020207A000000004101000000000000000000001RDC EMV-CREDITO 03000100020001076986202050300"
    "0000004000000000000FFFFFF7000F0F00122205004A000D800E80000205004F80000000000011999999990000"
    "000000000000000009F02065F2A029A039C0195059F370400000000009F370400000000000000000000000000000"
    "00000Y1Z1Y3Z3",
    "012841020307A000000004306000000000000000000002RDC EMV-DEBITO  03000100020001076986202050300"
    "0000004000000000000FFFFFF7000F0F00122205004A000D800E80000205004F80000000000011999999990000"
    "000000000000000009F02065F2A029A039C0195059F370400000000009F370400000000000000000000000000000"
    "00000Y1Z1Y3Z3",
};

// The event output: kind, then key code or track lengths at fixed offsets.
void PrintTracks(const char* event) {
  static const struct {
    const char* label;
    int offset, digits;
  } kTracks[] = {{"TRILHA 1", 1, 2}, {"TRILHA 2", 79, 2}, {"TRILHA 3", 118, 3}};
  for (const auto& track : kTracks) {
    const bool present = ParseDecimal(event + track.offset, track.digits) != 0;
    PrintField(track.label, present ? "PRESENTE" : "TRILHA NAO ENCONTRADA", -1, true, true);
  }
}

void BuildGetCardInput(int mode, char* input) {
  FillSpaces(input, kGetCardInputSize);
  std::memcpy(input, "00", 2);                 // every acquirer
  std::memcpy(input + 2, "99", 2);             // every application type
  std::memcpy(input + 4, "000000000010", 12);  // amount
  std::memcpy(input + 16, "160413", 6);        // date
  std::memcpy(input + 22, "010101", 6);        // time
  api::PP_GetTimeStamp("00", input + kTableVersionOffset);
  std::memcpy(input + 38, "00", 2);  // no candidate list
  input[40] = mode == kContactlessMode && gTool.ctlsSupported == 1 ? '1' : '0';
  input[kGetCardInputSize] = '\0';
}

}  // namespace

int TestMagneticTracks() {
  api::PP_Display("     PASSE          O CARTAO    ");
  for (;;) {
    char event[kEventSize];
    FillSpaces(event, sizeof event);
    int result = api::PP_StartCheckEvent("110");
    if (result == PP_OK) {
      do {
        result = api::PP_CheckEvent(event);
        if (const int stopped = CheckEscape(ST_CANCELLED)) return stopped;
      } while (result == PP_PROCESSING);
    }
    if (result == kMagneticReadError) {
      PrintField("TRILHAS", "ERRO NA LEITURA, TENTE NOVAMENTE", -1, true, true);
      continue;
    }
    if (result != PP_OK) return result;
    if (event[0] == '0' && std::memcmp(event + 1, "13", 2) == 0) return ST_CANCELLED;
    if (event[0] == '1') {
      PrintTracks(event);
      EchoText("\n", true);
      return PP_OK;
    }
    // Another key, or an event of another reader: wait for the card again.
  }
}

int TestCardReader(int mode) {
  const bool contactless = mode == kContactlessMode;
  const char* label = contactless ? "CTLS" : "CHIP";
  char input[kGetCardInputSize + 1];
  BuildGetCardInput(mode, input);
  for (;;) {
    int result = api::PP_StartGetCard(input);
    if (result != PP_OK) return result;
    char card[kCardSize];
    FillSpaces(card, sizeof card);
    char message[kDisplaySize];
    for (;;) {
      result = api::PP_GetCard(card, message);
      if (result == kTablesOutOfDate) {
        LoadTestTables();
      } else if (result == PP_PROCESSING || result == PP_NOTIFY) {
        if (const int stopped = CheckEscape(ST_CANCELLED)) {
          if (stopped == ST_CANCELLED) ShowTestFinished();
          return stopped;
        }
      } else {
        break;
      }
    }
    if (result == kMuteCard || result == kNoCard) {
      PrintField("CHIP", "CARTAO MUDO, REMOVA E INSIRA NOVAMENTE", -1, true, true);
    } else {
      const bool chipAnswered = result > kMuteCard && result <= kHighestPinpadStatus;
      if (result != PP_OK && !chipAnswered) {
        PrintField(label, "COM PROBLEMA", -1, true, true);
        ShowTestFinished();
        return result;
      }
      // A chip that answered passes, whatever its application said.
      const int cardType = ParseDecimal(card, 2);
      if (contactless ? cardType == 5 || cardType == 6 : chipAnswered || cardType == kChipMode) {
        PrintField(label, "OK", -1, true, true);
        if (!contactless) ShowTestFinished();
        return PP_OK;
      }
      PrintField(label,
                 contactless ? "AFASTE E APROXIME O CARTAO NOVAMENTE"
                             : "REMOVA E INSIRA O CARTAO NOVAMENTE",
                 -1, true, true);
    }
    // The next attempt starts once the card is out: a card left in would be read again at
    // once, without end. A wait that fails or is stopped ends the test.
    const int removed = ShowTestFinished();
    if (removed != PP_OK) return removed;
  }
}

void LoadTestTables() {
  EchoText("\n", true);
  PrintBanner(" * Atualizando Tabelas... *");
  for (int record = 0; record < 3; ++record) {
    EchoFormat(false, "Carregando Tabela [%d]\n", record + 1);
    int result = api::PP_TableLoadInit("021234567891");
    if (result != PP_OK && result != kTablesOutOfDate) {
      PrintBanner("Erro no **TableLoadInit**");
      return;
    }
    result = api::PP_TableLoadRec(kTestRecords[record]);
    if (result != PP_OK) {
      EchoFormat(false, "\n** %d **\n", result);
      if (result != kTablesOutOfDate) {
        PrintBanner("Erro no **TableLoadRec**");
        return;
      }
    }
    result = api::PP_TableLoadEnd();
    if (result != PP_OK && result != kTablesOutOfDate) {
      PrintBanner("Erro no **TableLoadEnd**");
      return;
    }
  }
  const int result = api::PP_ResumeGetCard();
  PrintBanner(result != PP_OK && result != kTablesOutOfDate ? "Erro no **ResumeCard**"
                                                            : "Tabela Atualizada com Sucesso!");
}

int TestCtlsAbecs() {
  api::PP_Display("    APROXIME         O CTLS     ");
  for (;;) {
    int result = api::PP_AbecsStartCmd("CEX");
    if (result == PP_OK) result = api::PP_AbecsSetParam(6, 6u, "100100");
    if (result == PP_OK) result = api::PP_AbecsStartExec();
    if (result != PP_OK) return result;
    char message[kDisplaySize];
    do {
      if (const int stopped = CheckEscape(13)) return stopped;
      result = api::PP_AbecsFinishExec(message);
    } while (result == PP_PROCESSING || result == PP_NOTIFY);
    if (result == 13) {
      api::PP_Abort();
      return 13;
    }
    if (result != PP_OK) return result;
    char event[2];
    int length = 0;
    // Event 94 is a contactless card; 13 the cancel key.
    if (api::PP_AbecsGetResp(0x8040, 2, &length, event) != PP_OK || length != 2) continue;
    if (std::memcmp(event, "94", 2) == 0) return PP_OK;
    if (std::memcmp(event, "13", 2) == 0) return 13;
  }
}

}  // namespace dravinoscope
