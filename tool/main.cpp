// SPDX-License-Identifier: MIT
// Dravinoscope: a console tool for technicians that checks a payment PIN pad through the
// BRAVIK library. Start-up: the command line and the folders it names, the PIN pad's
// session log, the library, the banner; then the connection step and the menus, or the
// test group the command line names, or the rack of PIN pads it names. Everything printed
// about a PIN pad is copied to its own dated log file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "discovery.h"
#include "frame.h"
#include "platform/console.h"
#include "rack.h"
#include "runner.h"

using namespace dravinoscope;

namespace {

// The tool's version, then the library a start would load, without calling it.
void PrintVersion() {
  std::printf("Dravinoscope %s\n", kToolVersion);
  BoundApi bound = {};
  if (LoadConfiguredLibrary(&bound) != 0) {
    std::printf("Biblioteca %s nao carregada: %s\n", bound.name, bound.reason);
    return;
  }
  const char* version = LibraryVersion(bound);
  std::printf("Biblioteca %s, versao %s\n", LibraryFile(bound), version ? version : "desconhecida");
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
  // A report or a log that could not be written is found before any test runs.
  if (CheckOutputFolders(options) != 0) return kUsageExitCode;
  ConsoleBegin();
  if (IsRack(options)) std::exit(RunRack(options));
  BoundApi bound = {};
  Pinpad pinpad(options, bound, ProgramConsole());
  ConsoleOnSecondInterrupt(EndAtOnce, &pinpad);
  const int error = OpenSessionLog(pinpad);
  if (error != 0) {
    EchoFormat(pinpad, false, "Problema ao Criar e Abrir Log - (Codigo do erro: (%d)\n", error);
    EchoFormat(pinpad, false, "%s: %s\n", pinpad.log.path, std::strerror(error));
    EndProgram(pinpad, 1, RunEnd::kLogNotCreated);
  }
  if (BindLibrary(&bound) != 0) {
    EchoText(pinpad, "\n\n\n*** Erro ao tentar carregar DLL! ***\n\n\n", true);
    EchoFormat(pinpad, true, "%s: %s\n", bound.name, bound.reason);
    if (options.run == RunChoice::kNone) ReadKey(pinpad);
    EndProgram(pinpad, 1, RunEnd::kLibraryNotLoaded);
  }
  PrintProgramBanner(pinpad);
  if (options.port[0] == '\0')
    RunConnectionStep(pinpad);
  else if (!ConnectToPort(pinpad, options.port))
    EndProgram(pinpad, 1, RunEnd::kNotConnected);
  // std::exit, not a return: the PIN pad stays for a second Ctrl-C's writer.
  if (options.run != RunChoice::kNone) std::exit(RunUnattended(pinpad));
  RunMenuLoop(pinpad);
}
