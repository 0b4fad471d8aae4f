// SPDX-License-Identifier: MIT
// The connection step: the connection menu, the automatic search of serial ports 01-48 with
// the choice among the PIN pads that answered, the manual port, and the secure open.
#include "discovery.h"

#include <cstring>

#include "deviceinfo.h"
#include "frame.h"
#include "platform/console.h"
#include "runner.h"
#include "tool_key.h"

namespace dravinoscope {
namespace {

constexpr int kSearchedPorts = 48;
constexpr int kSearchPasses = 3;
constexpr int kListedPinpads = 9;
constexpr int kIdentitySize = 240;  // the largest GIN answer

struct FoundPinpad {
  char port[3];
  char manufacturer[20];
  char model[20];
  int abecs;  // AbecsPinpad right after the secure open on that port
};

// Room for every port searched.
struct FoundPinpads {
  FoundPinpad records[kSearchedPorts];
  int count;
};

const char kBlankDisplay[] = "                                ";

void SetPort(char* port, const char* value) {
  std::memcpy(port, value, 2);
  port[2] = '\0';
}

// "09" becomes "10", "10" becomes "11".
void AdvancePort(char* port) {
  if (port[1] == '9') {
    ++port[0];
    port[1] = '0';
  } else {
    ++port[1];
  }
}

void AddRecord(Pinpad& pinpad, FoundPinpads& found, const char* port, int abecs) {
  FoundPinpad& record = found.records[found.count++];
  std::memcpy(record.port, port, sizeof record.port);
  char identity[kIdentitySize];
  FillSpaces(identity, sizeof identity);
  pinpad.library.PP_GetInfo("00", identity);
  std::memcpy(record.manufacturer, identity, sizeof record.manufacturer);
  std::memcpy(record.model, identity + 20, sizeof record.model);
  record.abecs = abecs;
}

void PrintChoices(Pinpad& pinpad, const FoundPinpads& found) {
  EchoText(pinpad, "\nForam encontrados mais de um PIN-Pad. Escolha uma das opcoes abaixo:\n",
           true);
  for (int i = 0; i < found.count; ++i) {
    const FoundPinpad& record = found.records[i];
    char manufacturer[21], model[21];
    CopyPrintable(record.manufacturer, 20, manufacturer);
    CopyPrintable(record.model, 20, model);
    EchoFormat(pinpad, true, "\n%d - Com[%2.2s] [%20.20s] [%20.20s] ABECS(?)[%c]", i + 1,
               record.port, manufacturer, model, record.abecs == 1 ? 'S' : 'N');
  }
  EchoFormat(pinpad, true, "\n%d - Colocar porta serial manualmente.\n", found.count + 1);
}

// Standard input ended while the choice list waits for a key that Esc does not answer.
[[noreturn]] void EndAtEndOfInput(Pinpad& pinpad) {
  EchoText(pinpad, "\n *** Fim da entrada de teclas: nenhum PIN-pad escolhido ***\n\n", true);
  pinpad.library.PP_Close(kTitleMessage);
  EndProgram(pinpad, 1, RunEnd::kInputEnded);
}

// The operator picks a listed PIN pad or types a port: 1 with the port in port, 0 when the
// typed port has no PIN pad.
int ChooseFoundPinpad(Pinpad& pinpad, FoundPinpads& found, char* port) {
  if (found.count > kListedPinpads) found.count = kListedPinpads;
  // With nine listed the manual entry is option 10, which no key names: "0" stands for it.
  const int manualKey = found.count < kListedPinpads ? '0' + found.count + 1 : '0';
  DiscardTypeAhead(pinpad);
  PrintChoices(pinpad, found);
  for (;;) {
    const int key = WaitForKey(pinpad);
    if (key == kEndOfInput) EndAtEndOfInput(pinpad);
    if (key >= '1' && key < '1' + found.count) {
      SetPort(port, found.records[key - '1'].port);
      return 1;
    }
    if (key != manualKey) continue;
    EchoText(pinpad, "\nDigite a porta serial:", true);
    SetPort(port, "01");
    if (ReadDigitField(pinpad, "Porta", port) != FieldEnd::kAccepted) {
      DiscardTypeAhead(pinpad);
      PrintChoices(pinpad, found);  // Esc: back to the list
      continue;
    }
    if (pinpad.library.PP_Open(port) != PP_OK) {
      EchoText(pinpad, "\n\n\rPIN-pad nao encontrado!\n", true);
      found.count = 0;
      return 0;
    }
    pinpad.library.PP_Close(kTitleMessage);
    return 1;
  }
}

void ShowSearchProgress(Pinpad& pinpad, const char* port) {
  EchoFormat(pinpad, false, "\rVerificando a porta serial %2.2s...", port);
}

void ClearSearchProgress(Pinpad& pinpad) { EchoFormat(pinpad, false, "\r%40s\r", ""); }

// The secure open on port, then the identity report, which the PIN pad's record keeps, and
// the log's name: 0, or the open's code after the error line.
int ConnectAndReport(Pinpad& pinpad, const char* port) {
  int abecs = pinpad.abecs;
  const int result = SecureConnect(pinpad, port, &abecs);
  {
    LockGuard guard(pinpad.lock);
    SetPort(pinpad.port, port);
    pinpad.connectError = result;
    pinpad.abecs = abecs;
  }
  if (result != PP_OK) {
    EchoFormat(pinpad, true, "Erro: %d na conexao na porta %2.2s! - Tente novamente.\n\n", result,
               port);
    return result;
  }
  if (pinpad.abecs == 1)
    ShowDeviceInfoAbecs(pinpad);
  else
    ShowDeviceInfo(pinpad);
  PrintField(pinpad, "\nPIN-pad ABECS (?)", pinpad.abecs == 1 ? "SIM" : "NAO", -1, true, true);
  PrintField(pinpad, "Porta serial", pinpad.port, -1, true, true);
  EchoText(pinpad, "\n\n", true);
  NameSessionLog(pinpad);
  pinpad.library.PP_Display(kTitleMessage);
  return PP_OK;
}

}  // namespace

int SecureConnect(Pinpad& pinpad, const char* port, int* secureFlag) {
  char output[2] = {0, 0};
  const int result = pinpad.library.PP_OpenSec(port, kToolPublicKey, kToolPrivateExponent, output);
  if (result != PP_OK) return result;
  if (output[0] == '0') *secureFlag = 0;
  if (output[0] == '1') *secureFlag = 1;
  return PP_OK;
}

int DiscoverPinpads(Pinpad& pinpad, char* port) {
  SetPort(port, "00");
  pinpad.library.PP_Close(kTitleMessage);  // a session left open
  FoundPinpads found;
  found.count = 0;
  // Each PIN pad's kind as the secure open leaves it, starting from the last one found.
  int abecs = pinpad.abecs;
  for (int i = 0; i < kSearchedPorts; ++i) {
    AdvancePort(port);
    ShowSearchProgress(pinpad, port);
    if (SecureConnect(pinpad, port, &abecs) == PP_OK) {
      AddRecord(pinpad, found, port, abecs);
      pinpad.library.PP_Close(kTitleMessage);
    }
    if (EscapeWaiting(pinpad)) {
      if (Interrupted(pinpad)) EndInterrupted(pinpad);
      ClearSearchProgress(pinpad);
      SetPort(port, "00");
      return kSearchStopped;
    }
  }
  ClearSearchProgress(pinpad);
  if (found.count == 0) {
    SetPort(port, "00");
    return 0;
  }
  if (found.count == 1) {
    SetPort(port, found.records[0].port);
    pinpad.library.PP_Close(kTitleMessage);
    return 1;
  }
  if (!ChooseFoundPinpad(pinpad, found, port)) return 0;
  // Blanks the display of every PIN pad that was not chosen.
  for (int i = found.count - 1; i >= 0; --i) {
    if (std::memcmp(found.records[i].port, port, 2) == 0) continue;
    pinpad.library.PP_Open(found.records[i].port);
    pinpad.library.PP_Close(kBlankDisplay);
  }
  pinpad.library.PP_Close(kTitleMessage);
  return 1;
}

void RunConnectionStep(Pinpad& pinpad) {
  for (;;) {
    char port[3] = "00";
    const int key = ShowMenu(pinpad, MenuKind::kConnection);
    if (key == '1') {
      EchoText(pinpad,
               "\n    *** Observacao: A busca dos PIN-pads e feita ate a porta serial 48 ***",
               true);
      EchoText(pinpad, "\n\nProcurando porta serial...\n\n", true);
      int outcome = 0;
      for (int pass = 0; pass < kSearchPasses && outcome == 0; ++pass)
        outcome = DiscoverPinpads(pinpad, port);
      if (outcome == kSearchStopped) continue;
    } else if (key == '2') {
      EchoText(pinpad, "\nDigite a porta serial:", true);
      SetPort(port, "01");
      // Esc connects to the port the field shows; an empty field goes back to the menu.
      const FieldEnd end = ReadDigitField(pinpad, "Porta", port);
      if (end == FieldEnd::kEmpty) {
        EchoText(pinpad, "\n", true);
        continue;
      }
      if (end == FieldEnd::kAccepted)
        EchoText(pinpad, "\nAguarde - Conectando a porta....\n\n", true);
    } else {
      // A run of --run that leaves here has tested nothing.
      EndProgram(pinpad, pinpad.options.run != RunChoice::kNone ? 1 : 0, RunEnd::kLeft);
    }
    if (ConnectAndReport(pinpad, port) == PP_OK) return;
  }
}

bool ConnectToPort(Pinpad& pinpad, const char* port) {
  EchoText(pinpad, "\nAguarde - Conectando a porta....\n\n", true);
  if (ConnectAndReport(pinpad, port) == PP_OK) return true;
  NameSessionLog(pinpad);
  return false;
}

}  // namespace dravinoscope
