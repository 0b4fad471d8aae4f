// SPDX-License-Identifier: MIT
// The menus, the hardware test sequence, the result lines and the end sequence.
#include "runner.h"

#include <cstdio>
#include <cstdlib>

#include "cardtests.h"
#include "deviceinfo.h"
#include "frame.h"
#include "keytests.h"
#include "keyvalidation.h"

namespace dravinoscope {
namespace {

// Which PIN pads a menu line or a hardware section is for.
enum class ShownFor { kEvery, kClassic, kContactless, kAbecs };

// Returns true for kEvery, and otherwise tests the PIN pad's abecs or ctls field against 1 or 0. A
// PIN pad whose abecs is neither 0 nor 1 gets neither the classic nor the ABECS lines.
bool Shown(const Pinpad& pinpad, ShownFor shownFor) {
  switch (shownFor) {
    case ShownFor::kClassic:
      return pinpad.abecs == 0;
    case ShownFor::kContactless:
      return pinpad.ctls == 1;
    case ShownFor::kAbecs:
      return pinpad.abecs == 1;
    case ShownFor::kEvery:
      break;
  }
  return true;
}

// ShowMenu takes the first character of text as the option's key. Every option is therefore a
// single digit, and the lines of a menu are listed in rising order.
struct MenuLine {
  const char* text;  // starts with the option's key
  ShownFor shownFor;
};

const MenuLine kConnectionMenu[] = {
    {"0- Sair\n", ShownFor::kEvery},
    {"1- Busca automatica pela porta\n", ShownFor::kEvery},
    {"2- Entrar com a porta do PIN-pad\n", ShownFor::kEvery},
};

// Option 5 shows only on a classic PIN pad. On an ABECS PIN pad the highest key ShowMenu accepts
// is '4', so RunMenuLoop never receives '5' there.
const MenuLine kMainMenu[] = {
    {"0- Sair\n", ShownFor::kEvery},
    {"1- Teste completo\n", ShownFor::kEvery},
    {"2- Teste de Validacao das chaves de criptografia\n", ShownFor::kEvery},
    {"3- Teste de Hardware do PIN-pad\n", ShownFor::kEvery},
    {"4- Apagar Tabela PIN-pad\n", ShownFor::kEvery},
    {"5- Teste de Aplicacao do PIN-pad\n", ShownFor::kClassic},
};

const MenuLine kHardwareMenu[] = {
    {"0- Voltar ao menu anterior\n", ShownFor::kEvery},
    {"1- Teste completo de Hardware\n", ShownFor::kEvery},
    {"2- Teste de teclas\n", ShownFor::kEvery},
    {"3- Teste das trilhas do cartao\n", ShownFor::kEvery},
    {"4- Teste de CHIP\n", ShownFor::kEvery},
    {"5- Teste de Antena CTLS\n", ShownFor::kContactless},
    {"6- Teste de Menu\n", ShownFor::kAbecs},
};

// One test of a hardware section, named by its result line's label: it begins (so that the
// report of an interrupted run names it), runs and prints its result. False once the run is
// interrupted.
bool RunTest(Pinpad& pinpad, const char* label, Result (*test)(Pinpad&)) {
  // BeginTest runs before the test itself, so a run interrupted inside the test still has a named
  // test to report.
  BeginTest(pinpad, label);
  PrintResult(pinpad, label, test(pinpad));
  return !Interrupted(pinpad);
}

Result NumericKeys(Pinpad& pinpad) {
  return pinpad.abecs == 1 ? TestNumericKeysAbecs(pinpad) : TestNumericKeys(pinpad);
}
Result ClearKey(Pinpad& pinpad) { return TestSpecialKey(pinpad, "CLEAR/LIMPA", 8); }
Result CancelKey(Pinpad& pinpad) { return TestSpecialKey(pinpad, "CANCEL/ANULA", 13); }
Result Chip(Pinpad& pinpad) { return TestCardReader(pinpad, kChipMode); }
Result Contactless(Pinpad& pinpad) {
  return pinpad.abecs == 1 ? TestCtlsAbecs(pinpad) : TestCardReader(pinpad, kContactlessMode);
}

// The three key tests run in this order, and the section stops at the first interruption. The
// later banners and tests are then never shown.
void RunKeypadSection(Pinpad& pinpad) {
  PrintBanner(pinpad, "Teste de Teclas Numericas");
  PrintField(pinpad, "TECLA NUMERICAS", "(digite 4831907265 e tecla ENTRA no PIN-pad)", -1, true,
             false);
  EchoText(pinpad, "\n", true);
  if (!RunTest(pinpad, "TECLA NUMERICAS", NumericKeys)) return;
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste da Tecla Clear/Limpa");
  if (!RunTest(pinpad, "TECLA CLEAR", ClearKey)) return;
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste da Tecla Cancel/Anula");
  RunTest(pinpad, "TECLA CANCEL", CancelKey);
}

void RunMagneticSection(Pinpad& pinpad) {
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste das trilhas do cartao");
  PrintBanner(pinpad, "Por favor, passe seu cartao");
  EchoText(pinpad, "\n", true);
  RunTest(pinpad, "TESTE TRILHA", TestMagneticTracks);
}

void RunChipSection(Pinpad& pinpad) {
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste de CHIP");
  PrintBanner(pinpad, "Por Favor, insira seu cartao");
  // The trailing newline is written only when the run goes on.
  if (RunTest(pinpad, "CHIP", Chip)) EchoText(pinpad, "\n", true);
}

void RunContactlessSection(Pinpad& pinpad) {
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste de CTLS");
  PrintBanner(pinpad, "Por Favor, aproxime seu cartao");
  if (RunTest(pinpad, "CTLS", Contactless)) EchoText(pinpad, "\n", true);
}

void RunMenuSection(Pinpad& pinpad) {
  EchoText(pinpad, "\n\n", true);
  PrintBanner(pinpad, "Teste de MENU");
  EchoText(pinpad, "\n", true);
  RunTest(pinpad, "TESTE DE MENU", TestMenuAbecs);
}

// number is the digit of the hardware menu key. Choice 1 runs every section that Shown allows.
struct HardwareSection {
  int number;        // its option in the hardware menu
  const char* name;  // its test group when picked alone
  ShownFor shownFor;
  void (*run)(Pinpad&);
};

// The order of this table is the order of the complete hardware sequence.
const HardwareSection kHardwareSections[] = {
    {2, "teclas", ShownFor::kEvery, RunKeypadSection},
    {3, "trilhas", ShownFor::kEvery, RunMagneticSection},
    {4, "chip", ShownFor::kEvery, RunChipSection},
    {5, "ctls", ShownFor::kContactless, RunContactlessSection},
    {6, "menu", ShownFor::kAbecs, RunMenuSection},
};

// groups is appended to while the PIN pad's lock is held, like the other fields this code changes
// under that lock.
void AddGroup(Pinpad& pinpad, const char* name) {
  LockGuard guard(pinpad.lock);
  pinpad.groups.push_back(name);
}

// Closing screen, end of the PIN-pad session, end of the log and the run's files: the exit
// code.
int RunEndSequence(Pinpad& pinpad) {
  // The time limit is started before the closing screen waits. Per the note below, its expiry
  // (ST_TIME_LIMIT) ends that wait without counting as an error.
  StartTimeLimit(pinpad);
  const int finished = ShowTestFinished(pinpad);
  if (Interrupted(pinpad)) return FinishInterruptedRun(pinpad);
  // Esc, or the time limit, while the card stays in the reader ends the wait; the sequence
  // goes on as usual.
  const bool finishedWell =
      finished == PP_OK || finished == ST_CANCELLED || finished == ST_TIME_LIMIT;
  // An unexpected answer from the closing screen is only printed; the PIN pad is still closed and
  // the log still ended.
  if (!finishedWell) EchoText(pinpad, "\n *** Finalizado com erro! ***\n\n", true);
  const int closed =
      pinpad.abecs == 1 ? CloseWithClx(pinpad) : pinpad.library.PP_Close(kTitleMessage);
  // A failed close ends the run at once with exit code 1. The session log is left unclosed here.
  if (closed != PP_OK) return FinishRun(pinpad, 1, RunEnd::kFailed);
  // The closing lines go to the console and, opened again, to the same log file.
  const int error = CloseSessionLog(pinpad);
  if (error != 0) {
    EchoFormat(pinpad, false, "Problema ao Salvar e Fechar Log - (Codigo do erro: (%d)\n", error);
    EchoText(pinpad, "\n *** Finalizado com erro! ***\n\n", true);
    return FinishRun(pinpad, 1, RunEnd::kFailed);
  }
  // When nothing failed but the closing screen did not finish well, no further line is printed,
  // because the error line was already printed above.
  const int failed = FailedCount(pinpad);
  if (failed > 0)
    EchoFormat(pinpad, true, "\n *** Finalizado com falha em %d de %d testes ***\n\n", failed,
               static_cast<int>(pinpad.results.size()));
  else if (finishedWell)
    EchoText(pinpad, "\n *** Finalizado com sucesso! ***\n\n", true);
  // The exit code is 1 only in an unattended run that did not pass. An interactive run (run is
  // kNone) exits with 0 even after failures. For example, an unattended run with 2 of 9 tests
  // failed prints "falha em 2 de 9" and returns FinishRun(1, kFailed).
  const bool passed = finishedWell && failed == 0;
  const bool unattended = pinpad.options.run != RunChoice::kNone;
  return FinishRun(pinpad, unattended && !passed ? 1 : 0,
                   passed ? RunEnd::kPassed : RunEnd::kFailed);
}

// Main menu options 1 and 2, and the hardware group in the given mode.
void RunTestGroup(Pinpad& pinpad, int option, int hardwareMode) {
  // option is the menu key character, not a number. Any key other than '1' or '2' runs the
  // hardware group.
  switch (option) {
    case '1':
      AddGroup(pinpad, RunChoiceName(RunChoice::kComplete));
      EchoText(pinpad, "\n\n", true);
      RunKeyValidation(pinpad);
      // An interruption during key validation skips the hardware sequence.
      if (Interrupted(pinpad)) return;
      EchoText(pinpad, "\n", true);
      // Mode 0 adds no group of its own, so the run's only group is the complete one added above.
      RunHardwareTest(pinpad, 0);
      break;
    case '2':
      AddGroup(pinpad, RunChoiceName(RunChoice::kKeys));
      EchoText(pinpad, "\n", true);
      RunKeyValidation(pinpad);
      break;
    default:
      RunHardwareTest(pinpad, hardwareMode);
  }
}

// What follows every test group: the finishing screen, then the title. False once the run
// is interrupted.
bool FinishTestGroup(Pinpad& pinpad) {
  // The interruption is checked both before and after the finishing screen, because that screen
  // can itself be interrupted.
  if (Interrupted(pinpad)) return false;
  ShowFinishing(pinpad);
  if (Interrupted(pinpad)) return false;
  if (pinpad.abecs == 0) pinpad.library.PP_Display(kTitleMessage);
  return true;
}

}  // namespace

// kMenus is indexed by the MenuKind value, so its rows must stay in the enum's order. Type-ahead
// is discarded so that keys pressed earlier cannot pick an option.
int ShowMenu(Pinpad& pinpad, MenuKind kind) {
  // In the order of MenuKind.
  static const struct {
    const MenuLine* lines;
    int count;
  } kMenus[] = {
      {kConnectionMenu, sizeof kConnectionMenu / sizeof kConnectionMenu[0]},
      {kMainMenu, sizeof kMainMenu / sizeof kMainMenu[0]},
      {kHardwareMenu, sizeof kHardwareMenu / sizeof kHardwareMenu[0]},
  };
  const MenuLine* lines = kMenus[static_cast<int>(kind)].lines;
  const int count = kMenus[static_cast<int>(kind)].count;
  DiscardTypeAhead(pinpad);
  int highest = '0';
  for (int i = 0; i < count; ++i) {
    if (!Shown(pinpad, lines[i].shownFor)) continue;
    EchoText(pinpad, lines[i].text, true);
    // highest becomes the key of the last line shown. Characters compare as digits here: '0'
    // through '9' are consecutive.
    highest = lines[i].text[0];
  }
  EchoText(pinpad, "\n", true);
  for (;;) {
    const int key = ReadKey(pinpad);
    // Every other key is ignored and the wait goes on.
    if (key == kEsc || (key >= '0' && key <= highest)) return key;
  }
}

// In mode 0 choice stays 1, so every section Shown allows runs. In mode 1, Esc or '0' gives choice
// 0, which runs nothing. For example, key '4' gives choice 4, records the group "chip" and runs
// only RunChipSection.
void RunHardwareTest(Pinpad& pinpad, int mode) {
  int choice = 1;
  if (mode == 1) {
    const int key = ShowMenu(pinpad, MenuKind::kHardware);
    choice = key == kEsc ? 0 : key - '0';
  }
  if (mode == 1 && choice == 1) AddGroup(pinpad, RunChoiceName(RunChoice::kHardware));
  for (const HardwareSection& section : kHardwareSections) {
    if (mode == 1 && choice == section.number && Shown(pinpad, section.shownFor))
      AddGroup(pinpad, section.name);
  }
  for (const HardwareSection& section : kHardwareSections) {
    // Checked before each section, so no new section starts after an interruption.
    if (Interrupted(pinpad)) return;
    if ((choice == 1 || choice == section.number) && Shown(pinpad, section.shownFor))
      section.run(pinpad);
  }
  EchoText(pinpad, "\n", true);
}

// Each pick is followed by FinishTestGroup, including table deletion and the application test.
// Leaving through '0' or Esc ends the program with the end sequence's exit code.
[[noreturn]] void RunMenuLoop(Pinpad& pinpad) {
  for (;;) {
    const int key = ShowMenu(pinpad, MenuKind::kMain);
    switch (key) {
      case '1':
      case '2':
      case '3':
        RunTestGroup(pinpad, key, 1);
        break;
      case '4':
        DeleteTable(pinpad);
        break;
      case '5':
        TestApplications(pinpad);
        break;
      default:  // "0" or Esc
        std::exit(RunEndSequence(pinpad));
    }
    // An interruption at any point of a group ends the run through EndInterrupted, not through the
    // end sequence.
    if (!FinishTestGroup(pinpad)) EndInterrupted(pinpad);
  }
}

// The keyboard is ignored for the whole run. Every choice other than kComplete and kKeys becomes
// '3' with mode 0, which is the complete hardware sequence. That path adds no group itself, so the
// hardware group is recorded here first.
int RunUnattended(Pinpad& pinpad) {
  if (Interrupted(pinpad)) return FinishInterruptedRun(pinpad);
  IgnoreKeyboard(pinpad);
  const RunChoice choice = pinpad.options.run;
  if (choice == RunChoice::kHardware) AddGroup(pinpad, RunChoiceName(RunChoice::kHardware));
  RunTestGroup(pinpad,
               choice == RunChoice::kComplete ? '1'
               : choice == RunChoice::kKeys   ? '2'
                                              : '3',
               0);
  if (!FinishTestGroup(pinpad)) return FinishInterruptedRun(pinpad);
  return RunEndSequence(pinpad);
}

void PrintResult(Pinpad& pinpad, const char* label, const Result& result) {
  if (Interrupted(pinpad)) return;
  // The carriage return goes to the console only, so the result overwrites the instruction line
  // there. The log line is ended separately, which puts the result on a line of its own in the
  // log.
  EchoChar(pinpad, '\r', false);
  EndLogLine(pinpad);
  PrintField(pinpad, label, result.text, -1, false, true);
  RecordResult(pinpad, label, "", result);
}

}  // namespace dravinoscope
