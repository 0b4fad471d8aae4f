// SPDX-License-Identifier: MIT
// The connection step: the connection menu, the automatic search of serial ports 01-48 with
// the choice among the PIN pads that answered, the manual port, and the secure open.
#include "discovery.h"

#include <cstring>

#include "deviceinfo.h"
#include "frame.h"
#include "platform/console.h"
#include "platform/port_use.h"
#include "platform/thread.h"
#include "runner.h"
#include "tool_key.h"

namespace dravinoscope {
namespace {

constexpr int kSearchPasses = 3;
constexpr int kListedPinpads = 9;
constexpr int kIdentitySize = 240;  // the largest GIN answer
// How often the console shows the ports still being opened, and looks for Esc.
constexpr int kSearchTickMs = 100;
// The ports still being opened that the console names, of those it could.
constexpr int kShownPendingPorts = 6;
constexpr int kProgressColumns = 60;

const char kBlankDisplay[] = "                                ";

// One port of a pass: its session (null: the default session), the secure open's result,
// and what the PIN pad says it is.
struct PortProbe {
  char port[3];
  PinpadLibrary library;
  int abecs;
  int result;
  bool inUse;  // the open failed because another program or session has the port
  char identity[kIdentitySize];
  bool done;  // with the pass's lock held
  Lock* lock;
  Thread thread;
};

void SetPort(char* port, const char* value) {
  std::memcpy(port, value, 2);
  port[2] = '\0';
}

// The secure open, the identity, the close; or why the port did not open.
void ProbePort(PortProbe& probe) {
  FillSpaces(probe.identity, sizeof probe.identity);
  probe.result = SecureConnect(probe.library, probe.port, &probe.abecs);
  if (probe.result == PP_OK) {
    probe.library.PP_GetInfo("00", probe.identity);
    probe.library.PP_Close(kTitleMessage);
  } else if (probe.result == PP_ERR_PORTOPEN) {
    probe.inUse = SerialPortInUse(ParseDecimal(probe.port, 2));
  }
}

void ProbeOnThread(void* context) {
  PortProbe& probe = *static_cast<PortProbe*>(context);
  ProbePort(probe);
  LockGuard guard(*probe.lock);
  probe.done = true;
}

// "Verificando a porta serial 03..." for the ports of probes[0..count) still being opened,
// in text: false when none is.
bool DescribePending(const PortProbe* probes, int count, char* text, int size) {
  char ports[kShownPendingPorts * 3 + 1] = "";
  int pending = 0;
  for (int i = 0; i < count; ++i) {
    if (probes[i].done) continue;
    if (++pending <= kShownPendingPorts)
      std::snprintf(ports + 3 * (pending - 1), 4, " %s", probes[i].port);
  }
  if (pending == 0) return false;
  std::snprintf(text, static_cast<size_t>(size), "%s%s%s",
                pending == 1 ? "Verificando a porta serial" : "Verificando as portas seriais",
                ports, pending > kShownPendingPorts ? " ..." : "...");
  return true;
}

void ShowSearchProgress(Pinpad& pinpad, const char* text) {
  EchoFormat(pinpad, false, "\r%-*s", kProgressColumns, text);
}

void ClearSearchProgress(Pinpad& pinpad) {
  EchoFormat(pinpad, false, "\r%*s\r", kProgressColumns, "");
}

// The ports of a pass one after the other, on the PIN pad's (the default) session: false when
// Esc or an interruption stopped it, once the port being opened has answered or failed.
bool ProbeOneByOne(Pinpad& pinpad, PortProbe* probes) {
  for (int i = 0; i < kSearchedPorts; ++i) {
    PortProbe& probe = probes[i];
    char text[kProgressColumns + 1];
    DescribePending(&probe, 1, text, sizeof text);
    ShowSearchProgress(pinpad, text);
    probe.library = pinpad.library;
    ProbePort(probe);
    probe.done = true;
    if (EscapeWaiting(pinpad)) return false;
  }
  return true;
}

// The ports of a pass at once, each in a session of its own on a thread of its own: false
// when Esc or an interruption stopped it; the sessions are then closed from here, which
// ends their opens at once.
bool ProbeAtOnce(Pinpad& pinpad, PortProbe* probes) {
  Lock lock;
  const BoundApi& bound = pinpad.bound;
  for (int i = 0; i < kSearchedPorts; ++i) {
    PortProbe& probe = probes[i];
    probe.lock = &lock;
    probe.library = {&bound, &SilentConsole(), nullptr};
    if (bound.createSession(&probe.library.session, nullptr) != PP_OK ||
        !probe.thread.Start(ProbeOnThread, &probe)) {
      probe.result = PP_ERR_OVERFLOW;
      probe.done = true;
    }
  }
  char shown[kProgressColumns + 1] = "";
  bool stopped = false;
  for (;;) {
    char text[kProgressColumns + 1];
    bool pending;
    {
      LockGuard guard(lock);
      pending = DescribePending(probes, kSearchedPorts, text, sizeof text);
    }
    if (!pending) break;
    if (std::strcmp(text, shown) != 0) {
      ShowSearchProgress(pinpad, text);
      std::memcpy(shown, text, sizeof shown);
    }
    if (EscapeWithin(pinpad, kSearchTickMs)) {
      stopped = true;
      for (int i = 0; i < kSearchedPorts; ++i)
        if (probes[i].library.session) probes[i].library.PP_Close(kTitleMessage);
      break;
    }
  }
  for (int i = 0; i < kSearchedPorts; ++i) {
    probes[i].thread.Join();
    if (probes[i].library.session) bound.freeSession(probes[i].library.session);
  }
  return !stopped;
}

// One pass over ports 01-48 into result; false when it was stopped.
bool SearchPass(Pinpad& pinpad, SearchResult* result, bool* inUseShown) {
  PortProbe probes[kSearchedPorts];
  for (int i = 0; i < kSearchedPorts; ++i) {
    PortProbe& probe = probes[i];
    std::snprintf(probe.port, sizeof probe.port, "%02d", i + 1);
    probe.abecs = pinpad.abecs;
    probe.result = PP_ERR_PORTOPEN;
    probe.inUse = false;
    probe.done = false;
    probe.lock = nullptr;
  }
  const bool finished =
      HasSessions(pinpad.bound) ? ProbeAtOnce(pinpad, probes) : ProbeOneByOne(pinpad, probes);
  ClearSearchProgress(pinpad);
  if (!finished) return false;
  result->foundCount = 0;
  for (int i = 0; i < kSearchedPorts; ++i) {
    const PortProbe& probe = probes[i];
    if (probe.inUse && !inUseShown[i]) {
      EchoFormat(pinpad, true, "Porta serial %s em uso por outro programa: ignorada\n", probe.port);
      inUseShown[i] = true;
    }
    if (probe.result != PP_OK) continue;
    FoundPinpad& found = result->found[result->foundCount++];
    std::memcpy(found.port, probe.port, sizeof found.port);
    std::memcpy(found.model, probe.identity + 20, sizeof found.model);
    std::memcpy(found.serialNumber, probe.identity + 80, sizeof found.serialNumber);
    found.abecs = probe.abecs;
  }
  return true;
}

void PrintChoices(Pinpad& pinpad, const SearchResult& search, int count) {
  EchoText(pinpad, "\nForam encontrados mais de um PIN-Pad. Escolha uma das opcoes abaixo:\n",
           true);
  for (int i = 0; i < count; ++i) {
    const FoundPinpad& found = search.found[i];
    char model[21], serialNumber[21];
    CopyPrintable(found.model, 20, model);
    CopyPrintable(found.serialNumber, 20, serialNumber);
    EchoFormat(pinpad, true, "\n%d - Com[%2.2s] [%-20.20s] [%-20.20s] ABECS(?)[%c]", i + 1,
               found.port, model, serialNumber, found.abecs == 1 ? 'S' : 'N');
  }
  EchoFormat(pinpad, true, "\n%d - Colocar porta serial manualmente.\n", count + 1);
}

// Standard input ended while the choice list waits for a key that Esc does not answer.
[[noreturn]] void EndAtEndOfInput(Pinpad& pinpad) {
  EchoText(pinpad, "\n *** Fim da entrada de teclas: nenhum PIN-pad escolhido ***\n\n", true);
  pinpad.library.PP_Close(kTitleMessage);
  EndProgram(pinpad, 1, RunEnd::kInputEnded);
}

// The operator picks a listed PIN pad or types a port: 1 with the port in port, 0 when the
// typed port has no PIN pad.
int ChooseFoundPinpad(Pinpad& pinpad, const SearchResult& search, int count, char* port) {
  // With nine listed the manual entry is option 10, which no key names: "0" stands for it.
  const int manualKey = count < kListedPinpads ? '0' + count + 1 : '0';
  DiscardTypeAhead(pinpad);
  PrintChoices(pinpad, search, count);
  for (;;) {
    const int key = WaitForKey(pinpad);
    if (key == kEndOfInput) EndAtEndOfInput(pinpad);
    if (key >= '1' && key < '1' + count) {
      SetPort(port, search.found[key - '1'].port);
      return 1;
    }
    if (key != manualKey) continue;
    EchoText(pinpad, "\nDigite a porta serial:", true);
    SetPort(port, "01");
    if (ReadDigitField(pinpad, "Porta", port) != FieldEnd::kAccepted) {
      DiscardTypeAhead(pinpad);
      PrintChoices(pinpad, search, count);  // Esc: back to the list
      continue;
    }
    if (pinpad.library.PP_Open(port) != PP_OK) {
      EchoText(pinpad, "\n\n\rPIN-pad nao encontrado!\n", true);
      return 0;
    }
    pinpad.library.PP_Close(kTitleMessage);
    return 1;
  }
}

// The secure open on port, then the identity report, which the PIN pad's record keeps, and
// the log's name: 0, or the open's code after the error line.
int ConnectAndReport(Pinpad& pinpad, const char* port) {
  int abecs = pinpad.abecs;
  const int result = SecureConnect(pinpad.library, port, &abecs);
  const bool inUse = result == PP_ERR_PORTOPEN && ParseDecimal(port, 2) > 0 &&
                     SerialPortInUse(ParseDecimal(port, 2));
  {
    LockGuard guard(pinpad.lock);
    SetPort(pinpad.port, port);
    pinpad.connectError = result;
    pinpad.portInUse = inUse;
    pinpad.abecs = abecs;
  }
  if (result != PP_OK) {
    EchoFormat(pinpad, true, "Erro: %d na conexao na porta %2.2s! - Tente novamente.\n\n", result,
               port);
    if (inUse) EchoFormat(pinpad, true, "Porta serial %s em uso por outro programa.\n\n", port);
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

int SecureConnect(const PinpadLibrary& library, const char* port, int* secureFlag) {
  char output[2] = {0, 0};
  const int result = library.PP_OpenSec(port, kToolPublicKey, kToolPrivateExponent, output);
  if (result != PP_OK) return result;
  if (output[0] == '0') *secureFlag = 0;
  if (output[0] == '1') *secureFlag = 1;
  return PP_OK;
}

bool SearchPinpads(Pinpad& pinpad, SearchResult* result) {
  *result = SearchResult{};
  bool inUseShown[kSearchedPorts] = {};
  for (int pass = 1; pass <= kSearchPasses; ++pass) {
    if (pass > 1)
      EchoFormat(pinpad, true,
                 "Nenhum PIN-pad respondeu; nova busca a partir da porta 01 (%d de %d)...\n", pass,
                 kSearchPasses);
    if (!SearchPass(pinpad, result, inUseShown)) return false;
    if (result->foundCount > 0) return true;
  }
  EchoText(pinpad, "Nenhum PIN-pad encontrado nas portas seriais 01 a 48.\n\n", true);
  return true;
}

int DiscoverPinpads(Pinpad& pinpad, char* port) {
  SetPort(port, "00");
  pinpad.library.PP_Close(kTitleMessage);  // a session left open
  SearchResult search;
  if (!SearchPinpads(pinpad, &search)) {
    if (Interrupted(pinpad)) EndInterrupted(pinpad);
    return kSearchStopped;
  }
  if (search.foundCount == 0) return 0;
  if (search.foundCount == 1) {
    SetPort(port, search.found[0].port);
    return 1;
  }
  const int listed = search.foundCount < kListedPinpads ? search.foundCount : kListedPinpads;
  if (!ChooseFoundPinpad(pinpad, search, listed, port)) {
    SetPort(port, "00");
    return 0;
  }
  // Blanks the display of every PIN pad that was not chosen.
  for (int i = listed - 1; i >= 0; --i) {
    if (std::memcmp(search.found[i].port, port, 2) == 0) continue;
    pinpad.library.PP_Open(search.found[i].port);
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
      // Stopped, nothing found, or a typed port without a PIN pad: back to the menu.
      if (DiscoverPinpads(pinpad, port) != 1) continue;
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
