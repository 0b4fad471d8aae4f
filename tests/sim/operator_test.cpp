// The person at the PIN pad: scenario files, the passive operator and its time-out, the
// cooperative operator's reading of prompts, and the command line itself.
#include <sys/wait.h>

#include "sim_fixture.h"

namespace simtest {
namespace {

const std::string kPan = "1111111111111111111";

std::string PinInput(const std::string& message) {
  return "112" + std::string(32, '5') + "19" + kPan + "1" + "04" + "12" + message;
}

TEST_F(SimTest, ScenarioCancelEndsThePinEntry) {
  std::string scenario = sim.WriteFile("s.txt", "# the operator gives up\n50 key 6\n20 cancel\n");
  StartPty({"--scenario", scenario});
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("GPN" + Field(PinInput("DIGITE A SENHA: (604917)        ")), &notices);
  EXPECT_EQ(r.code, "GPN");
  EXPECT_EQ(r.status, 13);
  EXPECT_EQ(notices.size(), 2u) << "the prompt, then one asterisk";
}

TEST_F(SimTest, ScenarioDigitsReplaceWhatThePromptShows) {
  std::string scenario = sim.WriteFile("s.txt", "10 pin 2580\n10 key CLEAR\n");
  StartPty({"--scenario", scenario});
  Open();
  std::string input = PinInput("DIGITE A SENHA: (604917)        ");
  Response fromScenario = host.Await("GPN" + Field(input));
  ASSERT_EQ(fromScenario.status, 0);
  // The same entry typed by the cooperative operator (the scenario's last step is a CLEAR for
  // the next key read, which GKY reports as 8).
  EXPECT_EQ(host.Await("GKY").status, 8);
  Response cooperative = host.Await("GPN" + Field(input));
  ASSERT_EQ(cooperative.status, 0);
  EXPECT_NE(fromScenario.fields.at(0).substr(0, 16), cooperative.fields.at(0).substr(0, 16));
  // Both are the block of their PIN: recompute 2580 through the simulator's own calculator.
  std::string wk(32, '5');
  FILE* calc = popen(
      (std::string(PINPAD_SIM_PATH) + " --calc-pinblock 1:12:" + wk + ":" + kPan + ":2580").c_str(),
      "r");
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, calc), nullptr);
  pclose(calc);
  EXPECT_EQ(fromScenario.fields[0].substr(0, 16), std::string(line, 16));
}

TEST_F(SimTest, PassiveOperatorLetsTheCommandTimeOut) {
  StartPty({"--operator", "passive", "--input-timeout", "1"});
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("GKY", &notices, 5000);
  EXPECT_EQ(r.code, "GKY");
  EXPECT_EQ(r.status, 12);
}

TEST_F(SimTest, MuteChipCardIsReportedThenAGoodOneIsRead) {
  std::string scenario = sim.WriteFile("s.txt", "10 insert mute\n10 remove\n");
  StartPty({"--scenario", scenario});
  Open();
  std::string request =
      "00990000000000101604130101010000000100"
      "00"
      "0";
  EXPECT_EQ(host.Await("GCR" + Field(request)).status, 60);
  EXPECT_EQ(host.Await("RMC" + Field(std::string(32, ' '))).status, 0);
  Response r = host.Await("GCR" + Field(request));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.fields.at(0).substr(0, 2), "03");
}

TEST_F(SimTest, NoNotifyMeansTheFinalAnswerAlone) {
  StartPty({"--no-notify"});
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("GPN" + Field(PinInput("DIGITE A SENHA: (604917)        ")), &notices);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(notices.empty());
}

int RunStatus(const std::string& arguments) {
  int status =
      std::system((std::string(PINPAD_SIM_PATH) + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, RefusesBadOptionsSettingsAndScenarios) {
  SimProcess files;
  std::string badScenario = files.WriteFile("bad.txt", "10 dance\n");
  std::string badSettings = files.WriteFile("bad.ini", "[keys]\npin_3des.12 = 0123\n");
  std::string unknownSetting = files.WriteFile("unknown.ini", "[device]\ncolour = red\n");
  const std::string cases[] = {
      "--no-such-option",        "--tcp",
      "--profile modern",        "--scenario " + badScenario,
      "--config " + badSettings, "--config " + unknownSetting,
      "--stray-bytes 16",        "--late GIN",
      "--corrupt-crc G1N",       "--drop-on GIN",
  };
  for (const std::string& arguments : cases) EXPECT_EQ(RunStatus(arguments), 2) << arguments;
}

TEST(CommandLine, HelpDescribesTheOptionsAnIntegratorNeeds) {
  FILE* help = popen((std::string(PINPAD_SIM_PATH) + " --help").c_str(), "r");
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, help)) text += buffer;
  EXPECT_EQ(pclose(help), 0);
  for (const char* option :
       {"--pty-link PATH", "--tcp PORT", "--ready-file PATH", "--config FILE", "--scenario FILE",
        "--operator-delay MS", "--trace FILE", "--nak-first K", "--corrupt-crc WHICH",
        "--stray-bytes HEX", "--late CODE:MS", "--never CODE", "--drop-on CODE",
        "--overlong WHICH"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace simtest
