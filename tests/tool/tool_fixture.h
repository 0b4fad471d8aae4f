// Fixture of the Dravinoscope tests: simulated PIN pads whose traces and settings files live
// in the tool's private folder, and the tool itself (tool_run.h).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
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

  // Starts the tool with the simulators on these ports and the extra settings.
  void StartTool(const std::map<int, std::string>& ports, const std::string& extra = "") {
    run.Start(PortSettings(ports) + extra);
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
