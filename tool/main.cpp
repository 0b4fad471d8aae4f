// SPDX-License-Identifier: MIT
// Dravinoscope: a console tool for technicians that checks a payment PIN pad through the
// BRAVIK library. Start-up: the command line, the session log, the library, the banner;
// then the connection step and the menus, or the test group the command line names.
// Everything printed is copied to a dated log file.
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "discovery.h"
#include "frame.h"
#include "platform/console.h"
#include "runner.h"

using namespace dravinoscope;

namespace {

// The tool's version, then the library a start would load, without calling it.
void PrintVersion() {
  std::printf("Dravinoscope %s\n", kToolVersion);
  if (LoadConfiguredLibrary() != 0) {
    std::printf("Biblioteca %s nao carregada: %s\n", gBoundApi.name, gBoundApi.reason);
    return;
  }
  const char* version = LibraryVersion();
  std::printf("Biblioteca %s, versao %s\n", gBoundApi.file[0] ? gBoundApi.file : gBoundApi.name,
              version ? version : "desconhecida");
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine options;
  if (const int refused = ParseCommandLine(argc, argv, &options)) return refused;
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.version) {
    PrintVersion();
    return 0;
  }
  ReportBegin(options.reportPath);
  ConsoleBegin();
  InitToolState();
  const int error = OpenSessionLog();
  if (error != 0) {
    EchoFormat(false, "Problema ao Criar e Abrir Log - (Codigo do erro: (%d)\n", error);
    EchoFormat(false, "%s: %s\n", SessionLogName(), std::strerror(error));
    EndProgram(1, RunEnd::kLogNotCreated);
  }
  if (BindLibrary() != 0) {
    EchoText("\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n", true);
    EchoFormat(true, "%s: %s\n", gBoundApi.name, gBoundApi.reason);
    if (options.run == RunChoice::kNone) ReadKey();
    EndProgram(1, RunEnd::kLibraryNotLoaded);
  }
  ReportLibrary(gBoundApi.file[0] ? gBoundApi.file : gBoundApi.name, LibraryVersion());
  PrintBanner("");
  PrintBanner("Tarvex - Test PIN-pad");
  char notice[100];
  std::snprintf(notice, sizeof notice, "%s - Teste de PIN-pads ABECS - Licenca MIT - 2012-%s",
                kToolVersion, gTool.yearText);
  PrintBanner(notice);
  EchoChar('\n', true);
  if (options.port[0] != '\0')
    ConnectToPort(options.port);
  else
    RunConnectionStep();
  if (options.run != RunChoice::kNone) RunUnattended(options.run);
  RunMenuLoop();
}
