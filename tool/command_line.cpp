// SPDX-License-Identifier: MIT
// Options take their value as the next argument or after "=".
#include "command_line.h"

#include <cstring>

namespace dravinoscope {
namespace {

const char kUsage[] =
    "Uso: dravinoscope [--port NN] [--run completo|chaves|hardware] [--report ARQUIVO]\n"
    "     dravinoscope --help | --version\n"
    "\n"
    "  --port NN          conecta ao PIN-pad da porta serial NN (00: TCP), sem o menu\n"
    "                     de conexao\n"
    "  --run TESTE        executa o teste completo, o das chaves ou o de hardware e\n"
    "                     finaliza, sem usar o teclado; sai com 0 quando todos os\n"
    "                     resultados forem OK, senao com 1\n"
    "  --report ARQUIVO   grava ao final um relatorio JSON da execucao\n"
    "  --help             mostra esta ajuda\n"
    "  --version          mostra a versao do Dravinoscope e da biblioteca\n";

const struct {
  const char* name;
  RunChoice choice;
} kRunChoices[] = {
    {"completo", RunChoice::kComplete},
    {"chaves", RunChoice::kKeys},
    {"hardware", RunChoice::kHardware},
};

int Refuse(const char* what, const char* argument) {
  std::fprintf(stderr, "dravinoscope: %s: %s\n\n", what, argument);
  PrintUsage(stderr);
  return kUsageExitCode;
}

// "7" or "07" as two digits in port.
bool ReadPort(const char* text, char* port) {
  const size_t length = std::strlen(text);
  if (length < 1 || length > 2 || std::strspn(text, "0123456789") != length) return false;
  port[0] = length == 1 ? '0' : text[0];
  port[1] = text[length - 1];
  port[2] = '\0';
  return true;
}

}  // namespace

void PrintUsage(std::FILE* to) { std::fputs(kUsage, to); }

int ParseCommandLine(int argc, char** argv, CommandLine* options) {
  *options = CommandLine{false, false, "", RunChoice::kNone, nullptr};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* equals = std::strchr(argument, '=');
    const size_t nameLength =
        equals ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    auto is = [&](const char* name) {
      return std::strlen(name) == nameLength && std::strncmp(argument, name, nameLength) == 0;
    };
    if ((is("--help") || is("--version")) && !equals) {
      (is("--help") ? options->help : options->version) = true;
      continue;
    }
    if (!is("--port") && !is("--run") && !is("--report"))
      return Refuse("opcao desconhecida", argument);
    const char* value = equals ? equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
    if (!value) return Refuse("falta o valor de", argument);
    if (is("--port")) {
      if (!ReadPort(value, options->port)) return Refuse("porta invalida", value);
    } else if (is("--run")) {
      options->run = RunChoice::kNone;
      for (const auto& choice : kRunChoices)
        if (std::strcmp(value, choice.name) == 0) options->run = choice.choice;
      if (options->run == RunChoice::kNone) return Refuse("teste desconhecido", value);
    } else {
      if (*value == '\0') return Refuse("falta o nome do arquivo de", argument);
      options->reportPath = value;
    }
  }
  return 0;
}

}  // namespace dravinoscope
