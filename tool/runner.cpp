// SPDX-License-Identifier: MIT
// The menus, the hardware test sequence, the result lines and the end sequence.
#include "runner.h"

#include <cstdio>

#include "cardtests.h"
#include "deviceinfo.h"
#include "frame.h"
#include "keytests.h"
#include "keyvalidation.h"

namespace dravinoscope {
namespace {

// Which PIN pads a menu line or a hardware section is for.
enum class ShownFor { kEvery, kClassic, kContactless, kAbecs };

bool Shown(ShownFor shownFor) {
  switch (shownFor) {
    case ShownFor::kClassic:
      return gTool.abecsPinpad == 0;
    case ShownFor::kContactless:
      return gTool.ctlsSupported == 1;
    case ShownFor::kAbecs:
      return gTool.abecsPinpad == 1;
    case ShownFor::kEvery:
      break;
  }
  return true;
}

struct MenuLine {
  const char* text;  // starts with the option's key
  ShownFor shownFor;
};

const MenuLine kConnectionMenu[] = {
    {"0- Sair\n", ShownFor::kEvery},
    {"1- Busca automatica pela porta\n", ShownFor::kEvery},
    {"2- Entrar com a porta do PIN-pad\n", ShownFor::kEvery},
};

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

struct StatusText {
  int first, last;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {0, 0, "OK"},
    {1, 1, "TESTE NAO FOI BEM SUCEDIDO"},
    {12, 12, "TIME-OUT NA OPERACAO"},
    {13, 13, "OPERACAO CANCELADA"},
    {ST_CANCELLED, ST_CANCELLED, "OPERACAO CANCELADA"},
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

void RunKeypadSection() {
  PrintBanner("Teste de Teclas Numericas");
  PrintField("TECLA NUMERICAS", "(digite 4831907265 e tecla ENTRA no PIN-pad)", -1, true, false);
  EchoText("\n", true);
  PrintResult("TECLA NUMERICAS",
              gTool.abecsPinpad == 1 ? TestNumericKeysAbecs() : TestNumericKeys());
  EchoText("\n\n", true);
  PrintBanner("Teste da Tecla Clear/Limpa");
  PrintResult("TECLA CLEAR", TestSpecialKey("CLEAR/LIMPA", 8));
  EchoText("\n\n", true);
  PrintBanner("Teste da Tecla Cancel/Anula");
  PrintResult("TECLA CANCEL", TestSpecialKey("CANCEL/ANULA", 13));
}

void RunMagneticSection() {
  EchoText("\n\n", true);
  PrintBanner("Teste das trilhas do cartao");
  PrintBanner("Por favor, passe seu cartao");
  EchoText("\n", true);
  PrintResult("TESTE TRILHA", TestMagneticTracks());
}

void RunChipSection() {
  EchoText("\n\n", true);
  PrintBanner("Teste de CHIP");
  PrintBanner("Por Favor, insira seu cartao");
  PrintResult("CHIP", TestCardReader(kChipMode));
  EchoText("\n", true);
}

void RunContactlessSection() {
  EchoText("\n\n", true);
  PrintBanner("Teste de CTLS");
  PrintBanner("Por Favor, aproxime seu cartao");
  PrintResult("CTLS", gTool.abecsPinpad == 1 ? TestCtlsAbecs() : TestCardReader(kContactlessMode));
  EchoText("\n", true);
}

void RunMenuSection() {
  EchoText("\n\n", true);
  PrintBanner("Teste de MENU");
  EchoText("\n", true);
  PrintResult("TESTE DE MENU", TestMenuAbecs());
}

struct HardwareSection {
  int number;  // its option in the hardware menu
  ShownFor shownFor;
  void (*run)();
};

const HardwareSection kHardwareSections[] = {
    {2, ShownFor::kEvery, RunKeypadSection}, {3, ShownFor::kEvery, RunMagneticSection},
    {4, ShownFor::kEvery, RunChipSection},   {5, ShownFor::kContactless, RunContactlessSection},
    {6, ShownFor::kAbecs, RunMenuSection},
};

struct Runner {
  bool unattended;  // a run of the command line: its exit code tells whether all was OK
};

Runner runner;

// Closing screen, end of the PIN-pad session, end of the log.
[[noreturn]] void RunEndSequence() {
  const int finished = ShowTestFinished();
  // Esc while the card stays in the reader ends the wait; the sequence goes on as usual.
  const bool finishedWell = finished == PP_OK || finished == ST_CANCELLED;
  if (!finishedWell) EchoText("\n *** Finalizado com erro! ***\n\n", true);
  const int closed = gTool.abecsPinpad == 1 ? CloseWithClx() : api::PP_Close(gTool.titleMessage);
  if (closed != PP_OK) EndProgram(1, RunEnd::kFailed);
  // The closing lines go to the console and, opened again, to the same log file.
  const int error = CloseSessionLog();
  if (error != 0) {
    EchoFormat(false, "Problema ao Salvar e Fechar Log - (Codigo do erro: (%d)\n", error);
    EchoText("\n *** Finalizado com erro! ***\n\n", true);
    EndProgram(1, RunEnd::kFailed);
  }
  EchoText("\n *** Finalizado com sucesso! ***\n\n", true);
  const bool passed = finishedWell && AllResultsOk();
  EndProgram(runner.unattended && !passed ? 1 : 0, passed ? RunEnd::kPassed : RunEnd::kFailed);
}

// Main menu options 1 and 2, and the hardware group in the given mode.
void RunTestGroup(int option, int hardwareMode) {
  switch (option) {
    case '1':
      EchoText("\n\n", true);
      RunKeyValidation();
      EchoText("\n", true);
      RunHardwareTest(0);
      break;
    case '2':
      EchoText("\n", true);
      RunKeyValidation();
      break;
    default:
      RunHardwareTest(hardwareMode);
  }
}

// What follows every test group: the finishing screen, then the title.
void FinishTestGroup() {
  ShowFinishing();
  if (gTool.abecsPinpad == 0) api::PP_Display(gTool.titleMessage);
}

}  // namespace

int ShowMenu(MenuKind kind) {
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
  int highest = '0';
  for (int i = 0; i < count; ++i) {
    if (!Shown(lines[i].shownFor)) continue;
    EchoText(lines[i].text, true);
    highest = lines[i].text[0];
  }
  EchoText("\n", true);
  DiscardTypeAhead();
  for (;;) {
    const int key = ReadKey();
    if (key == kEsc || (key >= '0' && key <= highest)) return key;
  }
}

void RunHardwareTest(int mode) {
  int choice = 1;
  if (mode == 1) {
    const int key = ShowMenu(MenuKind::kHardware);
    choice = key == kEsc ? 0 : key - '0';
  }
  for (const HardwareSection& section : kHardwareSections) {
    if ((choice == 1 || choice == section.number) && Shown(section.shownFor)) section.run();
  }
  EchoText("\n", true);
}

[[noreturn]] void RunMenuLoop() {
  for (;;) {
    const int key = ShowMenu(MenuKind::kMain);
    switch (key) {
      case '1':
      case '2':
      case '3':
        RunTestGroup(key, 1);
        break;
      case '4':
        DeleteTable();
        break;
      case '5':
        TestApplications();
        break;
      default:  // "0" or Esc
        RunEndSequence();
    }
    FinishTestGroup();
  }
}

[[noreturn]] void RunUnattended(RunChoice choice) {
  runner.unattended = true;
  IgnoreKeyboard();
  RunTestGroup(choice == RunChoice::kComplete ? '1' : choice == RunChoice::kKeys ? '2' : '3', 0);
  FinishTestGroup();
  RunEndSequence();
}

const char* StatusMessage(int status) {
  for (const StatusText& entry : kStatusTexts) {
    if (status >= entry.first && status <= entry.last) return entry.text;
  }
  static char other[32];
  std::snprintf(other, sizeof other, "*** Status %d ***", status);
  return other;
}

void PrintResult(const char* label, int status) {
  EchoChar('\r', false);
  EndLogLine();
  const char* text = StatusMessage(status);
  PrintField(label, text, -1, false, true);
  RecordResult(label, text, status, status == PP_OK);
}

}  // namespace dravinoscope
