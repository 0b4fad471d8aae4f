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

FoundPinpads found;

const char kBlankDisplay[] = "                                ";

void SetPort(const char* port) {
  std::memcpy(gTool.currentPort, port, 2);
  gTool.currentPort[2] = '\0';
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

void AddRecord() {
  FoundPinpad& record = found.records[found.count++];
  std::memcpy(record.port, gTool.currentPort, sizeof record.port);
  char identity[kIdentitySize];
  FillSpaces(identity, sizeof identity);
  api::PP_GetInfo("00", identity);
  std::memcpy(record.manufacturer, identity, sizeof record.manufacturer);
  std::memcpy(record.model, identity + 20, sizeof record.model);
  record.abecs = gTool.abecsPinpad;
}

void PrintChoices() {
  EchoText("\nForam encontrados mais de um PIN-Pad. Escolha uma das opcoes abaixo:\n", true);
  for (int i = 0; i < found.count; ++i) {
    const FoundPinpad& record = found.records[i];
    char manufacturer[21], model[21];
    CopyPrintable(record.manufacturer, 20, manufacturer);
    CopyPrintable(record.model, 20, model);
    EchoFormat(true, "\n%d - Com[%2.2s] [%20.20s] [%20.20s] ABECS(?)[%c]", i + 1, record.port,
               manufacturer, model, record.abecs == 1 ? 'S' : 'N');
  }
  EchoFormat(true, "\n%d - Colocar porta serial manualmente.\n", found.count + 1);
}

// Standard input ended while the choice list waits for a key that Esc does not answer.
[[noreturn]] void EndAtEndOfInput() {
  EchoText("\n *** Fim da entrada de teclas: nenhum PIN-pad escolhido ***\n\n", true);
  api::PP_Close(gTool.titleMessage);
  EndProgram(1, RunEnd::kInputEnded);
}

// The operator picks a listed PIN pad or types a port: 1 with the port in
// gTool.currentPort, 0 when the typed port has no PIN pad.
int ChooseFoundPinpad() {
  if (found.count > kListedPinpads) found.count = kListedPinpads;
  // With nine listed the manual entry is option 10, which no key names: "0" stands for it.
  const int manualKey = found.count < kListedPinpads ? '0' + found.count + 1 : '0';
  PrintChoices();
  DiscardTypeAhead();
  for (;;) {
    const int key = WaitForKey();
    if (key == kEndOfInput) EndAtEndOfInput();
    if (key >= '1' && key < '1' + found.count) {
      SetPort(found.records[key - '1'].port);
      return 1;
    }
    if (key != manualKey) continue;
    EchoText("\nDigite a porta serial:", true);
    SetPort("01");
    if (!ReadTwoCharField("Porta", gTool.currentPort)) {
      PrintChoices();  // Esc: back to the list
      DiscardTypeAhead();
      continue;
    }
    if (api::PP_Open(gTool.currentPort) != PP_OK) {
      EchoText("\n\n\rPIN-pad nao encontrado!\n", true);
      found.count = 0;
      return 0;
    }
    api::PP_Close(gTool.titleMessage);
    return 1;
  }
}

void ShowSearchProgress() {
  EchoFormat(false, "\rVerificando a porta serial %2.2s...", gTool.currentPort);
}

void ClearSearchProgress() { EchoFormat(false, "\r%40s\r", ""); }

// The secure open on gTool.currentPort, then the identity report, which the run's report
// records: 0, or the open's code after the error line.
int ConnectAndReport() {
  const int result = SecureConnect(gTool.currentPort, &gTool.abecsPinpad);
  if (result != PP_OK) {
    EchoFormat(true, "Erro: %d na conexao na porta %2.2s! - Tente novamente.\n\n", result,
               gTool.currentPort);
    return result;
  }
  ReportConnected(gTool.currentPort, gTool.abecsPinpad);
  ReportIdentity(true);
  if (gTool.abecsPinpad == 1)
    ShowDeviceInfoAbecs();
  else
    ShowDeviceInfo();
  ReportIdentity(false);
  PrintField("\nPIN-pad ABECS (?)", gTool.abecsPinpad == 1 ? "SIM" : "NAO", -1, true, true);
  EchoText("\n\n", true);
  api::PP_Display(gTool.titleMessage);
  return PP_OK;
}

}  // namespace

int SecureConnect(const char* port, int* secureFlag) {
  char output[2] = {0, 0};
  const int result = api::PP_OpenSec(port, kToolPublicKey, kToolPrivateExponent, output);
  if (result != PP_OK) return result;
  if (output[0] == '0') *secureFlag = 0;
  if (output[0] == '1') *secureFlag = 1;
  return PP_OK;
}

int DiscoverPinpads() {
  SetPort("00");
  api::PP_Close(gTool.titleMessage);  // a session left open
  found.count = 0;
  for (int i = 0; i < kSearchedPorts; ++i) {
    AdvancePort(gTool.currentPort);
    ShowSearchProgress();
    if (SecureConnect(gTool.currentPort, &gTool.abecsPinpad) == PP_OK) {
      AddRecord();
      api::PP_Close(gTool.titleMessage);
    }
    if (EscapeWaiting()) {
      ClearSearchProgress();
      found.count = 0;
      SetPort("00");
      return kSearchStopped;
    }
  }
  ClearSearchProgress();
  if (found.count == 0) {
    SetPort("00");
    return 0;
  }
  if (found.count == 1) {
    SetPort(found.records[0].port);
    api::PP_Close(gTool.titleMessage);
    return 1;
  }
  if (!ChooseFoundPinpad()) return 0;
  // Blanks the display of every PIN pad that was not chosen.
  for (int i = found.count - 1; i >= 0; --i) {
    if (std::memcmp(found.records[i].port, gTool.currentPort, 2) == 0) continue;
    api::PP_Open(found.records[i].port);
    api::PP_Close(kBlankDisplay);
  }
  api::PP_Close(gTool.titleMessage);
  return 1;
}

void RunConnectionStep() {
  for (;;) {
    const int key = ShowMenu(MenuKind::kConnection);
    if (key == '1') {
      EchoText("\n    *** Observacao: A busca dos PIN-pads e feita ate a porta serial 48 ***",
               true);
      EchoText("\n\nProcurando porta serial...\n\n", true);
      int outcome = 0;
      for (int pass = 0; pass < kSearchPasses && outcome == 0; ++pass) outcome = DiscoverPinpads();
      if (outcome == kSearchStopped) continue;
    } else if (key == '2') {
      EchoText("\nDigite a porta serial:", true);
      SetPort("01");
      if (ReadTwoCharField("Porta", gTool.currentPort))
        EchoText("\nAguarde - Conectando a porta....\n\n", true);
    } else {
      EndProgram(0, RunEnd::kLeft);
    }
    if (ConnectAndReport() == PP_OK) return;
  }
}

void ConnectToPort(const char* port) {
  SetPort(port);
  EchoText("\nAguarde - Conectando a porta....\n\n", true);
  if (ConnectAndReport() != PP_OK) EndProgram(1, RunEnd::kNotConnected);
}

}  // namespace dravinoscope
