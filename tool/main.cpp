// SPDX-License-Identifier: MIT
// Dravinoscope: a console tool for technicians that checks a payment PIN pad through the
// BRAVIK library. Start-up: the session log, the library, the banner; then the connection
// step and the menus. Everything printed is copied to a dated log file.
#include <cstdio>

#include "discovery.h"
#include "frame.h"
#include "platform/console.h"
#include "runner.h"

using namespace dravinoscope;

int main() {
  ConsoleBegin();
  InitToolState();
  const int error = OpenSessionLog();
  if (error != 0) {
    EchoFormat(false, "Problema ao Criar e Abrir Log - (Codigo do erro: (%d)\n", error);
    return 1;
  }
  if (BindLibrary() != 0) {
    EchoText("\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n", true);
    ReadKey();
    EndProgram(1);
  }
  PrintBanner("");
  PrintBanner("Tarvex - Test PIN-pad");
  char notice[100];
  std::snprintf(notice, sizeof notice, "%s - Teste de PIN-pads ABECS - Licenca MIT - 2012-%s",
                kToolVersion, gTool.yearText);
  PrintBanner(notice);
  EchoChar('\n', true);
  RunConnectionStep();
  RunMenuLoop();
}
