// SPDX-License-Identifier: MIT
// Fixture of the Dravinoscope tests: simulated PIN pads whose traces and settings files live
// in the tool's private folder, and the tool itself (tool_run.h).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulator.h"
#include "tool_run.h"

namespace bravik_test {

// What the console shows when each menu waits for its key.
const char kConnectionMenu[] =
    "0- Sair\n1- Busca automatica pela porta\n2- Entrar com a porta do PIN-pad\n\n";
const char kMainMenuAbecs[] =
    "0- Sair\n1- Teste completo\n2- Teste de Validacao das chaves de criptografia\n"
    "3- Teste de Hardware do PIN-pad\n4- Apagar Tabela PIN-pad\n\n";
const char kMainMenuClassic[] =
    "0- Sair\n1- Teste completo\n2- Teste de Validacao das chaves de criptografia\n"
    "3- Teste de Hardware do PIN-pad\n4- Apagar Tabela PIN-pad\n"
    "5- Teste de Aplicacao do PIN-pad\n\n";
const char kEsc[] = "\x1b";
// The exit code of a run ended by Ctrl-C, SIGTERM or SIGHUP.
constexpr int kInterruptedExitCode = 130;

// A result line as the log has it: label, dot leaders, the status text in brackets, and
// spaces to column 79.
inline std::string ResultLine(const std::string& label, const std::string& text) {
  std::string line = label + std::string(30 - label.size(), '.') + "[" + text + "]";
  return line + std::string(79 - line.size(), ' ');
}

// The key validation table of a simulated ABECS 2 PIN pad with its default test keys, which
// are the ones the tool expects.
const char kKeyTable[] =
    ".------+----+------+--+-----------------+-------------------------------------.\n"
    "|PADR. |ALG |TIPO  |# |PROPRIETARIO     |STATUS                               |\n"
    "+------+----+------+--+-----------------+-------------------------------------+\n"
    "|DUKPT |3DES|PIN   |01|CIELO            |Presente -  [FFFF0222000001E00001]   |\n"
    "|DUKPT |3DES|PIN   |02|REDE             |Presente -  [FFFF0222000002E00001]   |\n"
    "|DUKPT |3DES|PIN   |03|GETNET           |Presente -  [FFFF0222000003E00001]   |\n"
    "|DUKPT |3DES|PIN   |05|ELAVON           |Presente -  [FFFF0222000005E00001]   |\n"
    "|DUKPT |3DES|PIN   |08|FIRSTDATA        |Presente -  [FFFF0222000008E00001]   |\n"
    "|DUKPT |3DES|PIN   |12|Orven/Qax        |Presente -  [FFFF0222000012E00001]   |\n"
    "|DUKPT |3DES|PIN   |14|BANRISUL         |Presente -  [FFFF0222000014E00001]   |\n"
    "|DUKPT |3DES|PIN   |16|STONE            |Presente -  [FFFF0222000016E00001]   |\n"
    "|DUKPT |3DES|PIN   |17|GLOBAL PAYMENTS  |Presente -  [FFFF0222000017E00001]   |\n"
    "|DUKPT |3DES|PIN   |19|PAGSEGURO        |Presente -  [FFFF0222000019E00001]   |\n"
    "|DUKPT |3DES|PIN   |20|SAFRA            |Presente -  [FFFF0222000020E00001]   |\n"
    "|DUKPT |3DES|PIN   |22|TRICARD          |Presente -  [FFFF0222000022E00001]   |\n"
    "|DUKPT |DES |PIN   |01|CIELO            |Presente -  [FFFF0111000001E00001]   |\n"
    "+------|----|------|--|-----------------|-------------------------------------+\n"
    "|DUKPT |3DES|DADOS |01|CIELO            |Presente -  [FFFF0333000001E00001]   |\n"
    "|DUKPT |3DES|DADOS |02|REDE             |Presente -  [FFFF0333000002E00001]   |\n"
    "|DUKPT |3DES|DADOS |03|GETNET           |Presente -  [FFFF0333000003E00001]   |\n"
    "|DUKPT |3DES|DADOS |05|ELAVON           |Presente -  [FFFF0333000005E00001]   |\n"
    "|DUKPT |3DES|DADOS |08|FIRSTDATA        |Presente -  [FFFF0333000008E00001]   |\n"
    "|DUKPT |3DES|DADOS |12|Orven/Qax        |Presente -  [FFFF0333000012E00001]   |\n"
    "|DUKPT |3DES|DADOS |14|BANRISUL         |Presente -  [FFFF0333000014E00001]   |\n"
    "|DUKPT |3DES|DADOS |16|STONE            |Presente -  [FFFF0333000016E00001]   |\n"
    "|DUKPT |3DES|DADOS |17|GLOBAL PAYMENTS  |Presente -  [FFFF0333000017E00001]   |\n"
    "|DUKPT |3DES|DADOS |19|PAGSEGURO        |Presente -  [FFFF0333000019E00001]   |\n"
    "|DUKPT |3DES|DADOS |20|SAFRA            |Presente -  [FFFF0333000020E00001]   |\n"
    "+------|----|------|--|-----------------|-------------------------------------+\n"
    "|MK    |DES |DADOS |08|REDE             |OK                                   |\n"
    "|MK    |3DES|DADOS |02|REDE             |OK                                   |\n"
    "|MK    |3DES|DADOS |10|SOFTWARE EXPRESS |OK                                   |\n"
    "|MK    |3DES|DADOS |12|Orven/Qax        |OK                                   |\n"
    "|MK    |3DES|DADOS |14|BANRISUL         |OK                                   |\n"
    "|MK    |3DES|DADOS |17|GLOBAL PAYMENTS  |OK                                   |\n"
    "+------|----|------|--|-----------------|-------------------------------------+\n"
    "|MK    |DES |PIN   |03|SOFTWARE EXPRESS |OK                                   |\n"
    "|MK    |DES |PIN   |08|REDE             |OK                                   |\n"
    "|MK    |DES |PIN   |09|CIELO            |OK                                   |\n"
    "|MK    |3DES|PIN   |02|REDE             |OK                                   |\n"
    "|MK    |3DES|PIN   |03|GETNET           |OK                                   |\n"
    "|MK    |3DES|PIN   |10|SOFTWARE EXPRESS |OK                                   |\n"
    "|MK    |3DES|PIN   |12|Orven/Qax        |OK                                   |\n"
    "|MK    |3DES|PIN   |14|BANRISUL         |OK                                   |\n"
    ".------+----+------+--+-----------------+-------------------------------------.\n";

// A log's name: Dravinoscope_YYMMDD_HHMMSS, "_n" when another file had the name, then the
// expected rest ("_porta07_SIM200000001" or ""), ".txt".
inline bool IsLogName(const std::string& name, const std::string& rest) {
  const std::string head = "Dravinoscope_dddddd_dddddd";  // d: a digit
  if (name.size() < head.size() + rest.size() + 4) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (head[i] == 'd' ? !digit : name[i] != head[i]) return false;
  }
  std::string middle = name.substr(head.size(), name.size() - head.size() - rest.size() - 4);
  if (!middle.empty() && (middle[0] != '_' || middle.size() < 2 ||
                          middle.find_first_not_of("0123456789", 1) != std::string::npos))
    return false;
  return name.compare(name.size() - rest.size() - 4, rest.size() + 4, rest + ".txt") == 0;
}

// The log names a run that starts in any of `seconds` seconds from `start` may try: the
// second's name and its "_2" to "_<variants>".
inline std::vector<std::string> LogNamesFrom(time_t start, int seconds, int variants) {
  std::vector<std::string> names;
  for (time_t when = start; when < start + seconds; ++when) {
    tm local;
    localtime_r(&when, &local);
    char base[64];
    std::snprintf(base, sizeof base, "Dravinoscope_%02d%02d%02d_%02d%02d%02d", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    names.push_back(std::string(base) + ".txt");
    for (int n = 2; n <= variants; ++n)
      names.push_back(std::string(base) + "_" + std::to_string(n) + ".txt");
  }
  return names;
}

// The files in folder whose names start with prefix, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The last row a rack's console shows for port ("07"), without the spaces that end it; ""
// when it shows none.
inline std::string LastRow(const std::string& console, const std::string& port) {
  const size_t start = console.rfind("\n" + port + "    ");
  if (start == std::string::npos) return "";
  std::string row = console.substr(start + 1, console.find_first_of("\r\n", start + 1) - start - 1);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class ToolTest : public ::testing::Test {
 protected:
  // A file in the tool's folder; returns its path.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = run.folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Starts a simulator with these options; its trace is SimTrace(index).
  Simulator& StartSim(std::vector<std::string> options = {}) {
    const std::string trace = run.folder() + "/sim" + std::to_string(sims.size()) + ".txt";
    options.insert(options.end(), {"--trace", trace});
    sims.push_back(std::make_unique<Simulator>(options));
    return *sims.back();
  }
  std::string SimTrace(size_t index) const {
    return ReadFile(run.folder() + "/sim" + std::to_string(index) + ".txt");
  }
  // True once simulator `index` has traced text, within timeoutMs.
  bool SimTraceShows(size_t index, const std::string& text, int timeoutMs = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (SimTrace(index).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // True once the session log holds text, within timeoutMs: a line reaches the log when it
  // ends, which may be well after the console showed its beginning.
  bool LogShows(const std::string& text, int timeoutMs = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (run.Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Starts the tool with the simulators on these ports, the extra settings and arguments.
  void StartTool(const std::map<int, std::string>& ports, const std::string& extra = "",
                 const std::vector<std::string>& arguments = {}) {
    run.Start(PortSettings(ports) + extra, arguments);
  }

  // The automatic search, up to the identity report's last line.
  void ConnectBySearch() {
    ASSERT_TRUE(run.Answer(kConnectionMenu, "1")) << run.console();
    ASSERT_TRUE(run.Expect("PIN-pad ABECS (?)")) << run.console();
  }

  // Leaves through the main menu and the end sequence: the exit code.
  int Leave(const std::string& mainMenu) {
    if (!run.Answer(mainMenu, "0")) return -2;
    return run.Finish();
  }

  ToolRun run;  // destroyed after the simulators
  std::vector<std::unique_ptr<Simulator>> sims;
};

// True when text holds part; a failure shows both.
inline ::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing:\n" << part << "\nin:\n" << text;
}

inline ::testing::AssertionResult EndsWith(const std::string& text, const std::string& end) {
  if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "does not end with:\n" << end << "\ntext:\n" << text;
}

}  // namespace bravik_test
