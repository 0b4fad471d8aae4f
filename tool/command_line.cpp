// SPDX-License-Identifier: MIT
// Options take their value as the next argument or after "=".
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keyvalidation.h"

namespace dravinoscope {
namespace {

// Printed after every refusal and for --help.
const char kUsage[] =
    "Uso: dravinoscope [--port NN] [--run completo|chaves|hardware] [--timeout SEGUNDOS]\n"
    "                  [--require-key CHAVE|all]... [--report ARQUIVO]\n"
    "                  [--report-dir PASTA] [--log-dir PASTA]\n"
    "     dravinoscope --help | --version\n"
    "\n"
    "  --port NN            conecta ao PIN-pad da porta serial NN (00: TCP), sem o menu\n"
    "                       de conexao\n"
    "  --port LISTA|all     com --run, testa de uma vez os PIN-pads das portas da lista\n"
    "                       (03,07,12 ou 01-16) ou todos os que a busca encontrar\n"
    "  --run TESTE          executa o teste completo, o das chaves ou o de hardware e\n"
    "                       finaliza, sem usar o teclado; sai com 0 quando todos os\n"
    "                       testes passarem, senao com 1\n"
    "  --timeout SEGUNDOS   tempo maximo de cada teste (com --run: 180; 0: sem limite)\n"
    "  --require-key CHAVE  a chave (como MK-3DES-PIN-12) deve estar presente; all: todas\n"
    "  --report ARQUIVO     grava ao final um relatorio JSON da execucao\n"
    "  --report-dir PASTA   grava na pasta o relatorio JSON de cada PIN-pad e summary.json\n"
    "  --log-dir PASTA      grava o log da sessao na pasta (padrao: a pasta atual)\n"
    "  --help               mostra esta ajuda\n"
    "  --version            mostra a versao do Dravinoscope e da biblioteca\n";

// Serves both ways: parsing "--run" values and RunChoiceName.
const struct {
  const char* name;
  RunChoice choice;
} kRunChoices[] = {
    {"completo", RunChoice::kComplete},
    {"chaves", RunChoice::kKeys},
    {"hardware", RunChoice::kHardware},
};

// Callers return this value straight from ParseCommandLine, so any refusal ends parsing at once.
int Refuse(const char* what, const char* argument) {
  std::fprintf(stderr, "dravinoscope: %s: %s\n\n", what, argument);
  PrintUsage(stderr);
  return kUsageExitCode;
}

// "7" or "07" as two digits in port.
bool ReadPort(const char* text, char* port) {
  const size_t length = std::strlen(text);
  // Only one or two digits are accepted: "7" gives "07", "07" stays "07", and "123" or "7a" are
  // refused.
  if (length < 1 || length > 2 || std::strspn(text, "0123456789") != length) return false;
  port[0] = length == 1 ? '0' : text[0];
  port[1] = text[length - 1];
  port[2] = '\0';
  return true;
}

// A rack's ports: "03,07,12,40", ranges "01-16", or both; each port once.
bool ReadRackPorts(const char* text, CommandLine* options) {
  // Each comma-separated item is a single port or a dash range, checked and expanded before the
  // next item is read.
  for (const char* item = text;;) {
    const char* comma = std::strchr(item, ',');
    const size_t length = comma ? static_cast<size_t>(comma - item) : std::strlen(item);
    char range[8];
    // An empty item, as in "03,,07" or after a trailing comma, is refused. So is an item of 8 or
    // more characters.
    if (length == 0 || length >= sizeof range) return false;
    std::memcpy(range, item, length);
    range[length] = '\0';
    char* dash = std::strchr(range, '-');
    if (dash) *dash = '\0';
    char first[3], last[3];
    // With no dash, the same text is both ends: "12" is the range 12-12. "1-3" gives "01" and
    // "03".
    if (!ReadPort(range, first) || !ReadPort(dash ? dash + 1 : range, last)) return false;
    // Both ends are two digits, so comparing the text orders them as numbers: "16-01" is refused.
    if (std::strcmp(first, last) > 0) return false;
    for (int number = std::atoi(first); number <= std::atoi(last); ++number) {
      char port[3];
      std::snprintf(port, sizeof port, "%02d", number);
      // A port met twice in the whole list is refused: in "03,01-05" the range fails at 03.
      for (int i = 0; i < options->rackPortCount; ++i)
        if (std::strcmp(options->rackPorts[i], port) == 0) return false;
      std::memcpy(options->rackPorts[options->rackPortCount++], port, sizeof port);
    }
    if (!comma) return true;
    item = comma + 1;
  }
}

// Whole seconds from 0 to kMaxTimeLimitS.
bool ReadSeconds(const char* text, int* seconds) {
  const size_t length = std::strlen(text);
  // At most five digits with no sign, so atoi cannot overflow before the limit check.
  if (length < 1 || length > 5 || std::strspn(text, "0123456789") != length) return false;
  *seconds = std::atoi(text);
  return *seconds <= kMaxTimeLimitS;
}

bool ReadRequiredKey(const char* text, CommandLine* options) {
  if (std::strcmp(text, "all") == 0) {
    options->allKeysRequired = true;
    return true;
  }
  if (options->requiredKeyCount == kMaxRequiredKeys) return false;
  // KeyIdOf decides whether the name is known and writes it into the next slot.
  return KeyIdOf(text, options->requiredKeys[options->requiredKeyCount++]);
}

}  // namespace

const char* RunChoiceName(RunChoice choice) {
  for (const auto& entry : kRunChoices)
    if (entry.choice == choice) return entry.name;
  // kNone is not in the table, so it gives null.
  return nullptr;
}

void PrintUsage(std::FILE* to) { std::fputs(kUsage, to); }

int ParseCommandLine(int argc, char** argv, CommandLine* options) {
  *options = CommandLine{};
  // -1 marks "not given", so the default can depend on --run once every argument is read.
  options->timeLimitS = -1;
  const char* portValue = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* equals = std::strchr(argument, '=');
    // Only the part before '=' is compared: "--port=07" is matched as "--port".
    const size_t nameLength =
        equals ? static_cast<size_t>(equals - argument) : std::strlen(argument);
    // The match needs the same length, so "--report" never matches "--report-dir".
    auto is = [&](const char* name) {
      return std::strlen(name) == nameLength && std::strncmp(argument, name, nameLength) == 0;
    };
    // "--help=x" does not stop here and is then refused as an unknown option.
    if ((is("--help") || is("--version")) && !equals) {
      (is("--help") ? options->help : options->version) = true;
      continue;
    }
    if (!is("--port") && !is("--run") && !is("--timeout") && !is("--require-key") &&
        !is("--report") && !is("--report-dir") && !is("--log-dir"))
      return Refuse("opcao desconhecida", argument);
    // Without '=', the next argument is the value and is skipped by the loop. "--port=" gives an
    // empty value, not a missing one.
    const char* value = equals ? equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
    if (!value) return Refuse("falta o valor de", argument);
    // A later --port replaces an earlier one completely: the single port, the rack list and "all".
    if (is("--port")) {
      options->port[0] = '\0';
      options->rackPortCount = 0;
      options->searchAll = std::strcmp(value, "all") == 0;
      portValue = value;
      if (options->searchAll) continue;
      // A comma or dash selects the rack form: "03,07" and "01-16" are lists, "07" is one port.
      const bool rack = std::strpbrk(value, ",-") != nullptr;
      if (!(rack ? ReadRackPorts(value, options) : ReadPort(value, options->port)))
        return Refuse("porta invalida", value);
    } else if (is("--run")) {
      // The last --run given wins.
      options->run = RunChoice::kNone;
      for (const auto& choice : kRunChoices)
        if (std::strcmp(value, choice.name) == 0) options->run = choice.choice;
      if (options->run == RunChoice::kNone) return Refuse("teste desconhecido", value);
    } else if (is("--timeout")) {
      if (!ReadSeconds(value, &options->timeLimitS)) return Refuse("tempo invalido", value);
    } else if (is("--require-key")) {
      if (!ReadRequiredKey(value, options)) return Refuse("chave desconhecida", value);
    } else {
      // Only a pointer into argv is kept, not a copy of the text.
      if (*value == '\0') return Refuse("falta o nome de", argument);
      (is("--report")       ? options->reportPath
       : is("--report-dir") ? options->reportDir
                            : options->logDir) = value;
    }
  }
  // Several PIN pads are tested only unattended, each with a report of its own.
  if (IsRack(*options) && options->run == RunChoice::kNone)
    return Refuse("varias portas so com --run", portValue);
  // A rack writes one report per PIN pad, so a single report file is refused.
  if (IsRack(*options) && options->reportPath)
    return Refuse("com varias portas use --report-dir, nao --report", options->reportPath);
  // With --run and no --timeout the limit is kRunTimeLimitS. Without --run it is 0, which the
  // usage text calls no limit.
  if (options->timeLimitS < 0)
    options->timeLimitS = options->run != RunChoice::kNone ? kRunTimeLimitS : 0;
  return 0;
}

bool IsRack(const CommandLine& options) { return options.rackPortCount > 0 || options.searchAll; }

bool KeyRequired(const CommandLine& options, const char* key) {
  if (options.allKeysRequired) return true;
  // Names must match exactly, in the form KeyIdOf stored them.
  for (int i = 0; i < options.requiredKeyCount; ++i)
    if (std::strcmp(options.requiredKeys[i], key) == 0) return true;
  return false;
}

}  // namespace dravinoscope
