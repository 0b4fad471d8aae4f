// SPDX-License-Identifier: MIT
// The person at the PIN pad: scenario files, the passive operator and its time-out, the
// cooperative operator's reading of prompts, and the command line itself.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sim_fixture.h"

namespace simtest {
namespace {

const std::string kPan = "1111111111111111111";

// GCR for acquirer 00 and table version 0000000100 (the preloaded tables'): with the contactless reader on offer, and
// for chip and stripe only.
const std::string kCardRequest =
    "00990000000000101604130101010000000100"
    "00";
const std::string kChipCardRequest = kCardRequest + "0";

long long Millis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::string PinInput(const std::string& message) {
  return "112" + std::string(32, '5') + "19" + kPan + "1" + "04" + "12" + message;
}

// Two entries of the same message: unlike a single entry, such a PIN entry notifies.
std::string TwoEntryPinInput(const std::string& message) {
  return "112" + std::string(32, '5') + "19" + kPan + "2" + "04" + "12" + message + "04" + "12" +
         message;
}

TEST_F(SimTest, ScenarioCancelEndsThePinEntry) {
  std::string scenario = sim.WriteFile("s.txt", "# the operator gives up\n50 key 6\n20 cancel\n");
  StartPty({"--scenario", scenario});
  Open();
  std::vector<std::string> notices;
  Response r =
      host.Await("GPN" + Field(TwoEntryPinInput("DIGITE A SENHA: (604917)        ")), &notices);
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
  StartPty({"--preload-tables", "--scenario", scenario});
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

TEST_F(SimTest, PlusStepTakesTheCardOutWhileTheHostKeepsAsking) {
  // The card goes in during the first GCR. Every GCR after it reads the card at once, so only a
  // step that needs no waiting command can take it out again, 300 ms after the insert.
  std::string scenario = sim.WriteFile("s.txt", "10 insert\n+300 remove\n");
  StartPty({"--preload-tables", "--scenario", scenario});
  Open();
  usleep(400000);  // later than 300 ms after the start, so that counting from there would show
  Response first = host.Await("GCR" + Field(kCardRequest));
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.fields.at(0).substr(0, 2), "03");
  long long inserted = Millis();
  int readsAtOnce = 0;
  Response r;
  while (true) {
    std::vector<std::string> notices;
    r = host.Await("GCR" + Field(kCardRequest), &notices);
    ASSERT_EQ(r.status, 0);
    if (!notices.empty()) break;  // the reader was empty: this GCR waited for a card
    EXPECT_EQ(r.fields.at(0).substr(0, 2), "03");
    ++readsAtOnce;
    ASSERT_LT(Millis() - inserted, 5000) << "the card was never taken out";
    usleep(20000);  // the host asks again
  }
  EXPECT_GE(Millis() - inserted, 250);
  EXPECT_GT(readsAtOnce, 0);
  EXPECT_EQ(r.fields.at(0).substr(0, 2), "06") << "the scenario is used up: the operator taps";
}

TEST_F(SimTest, PlusStepBeforeAnyActionCountsFromTheStart) {
  long long start = Millis();
  std::string scenario = sim.WriteFile("s.txt", "+1000 insert\n");
  StartPty({"--preload-tables", "--scenario", scenario});
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("GCR" + Field(kChipCardRequest), &notices);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.fields.at(0).substr(0, 2), "03");
  EXPECT_FALSE(notices.empty()) << "the card was not in yet when GCR began";
  EXPECT_GE(Millis() - start, 1000);
}

TEST_F(SimTest, NoNotifyMeansTheFinalAnswerAlone) {
  StartPty({"--no-notify"});
  Open();
  std::vector<std::string> notices;
  Response r =
      host.Await("GPN" + Field(TwoEntryPinInput("DIGITE A SENHA: (604917)        ")), &notices);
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
  std::string badSwipe = files.WriteFile("swipe.txt", "10 swipe eror\n");
  std::string badPlus = files.WriteFile("plus.txt", "10 insert\n+3O0 remove\n");
  std::string loosePlus = files.WriteFile("loose.txt", "+ 300 remove\n");
  std::string badSettings = files.WriteFile("bad.ini", "[keys]\npin_3des.12 = 0123\n");
  std::string unknownSetting = files.WriteFile("unknown.ini", "[device]\ncolour = red\n");
  const std::string cases[] = {
      "--no-such-option",
      "--tcp",
      "--profile modern",
      "--scenario " + badScenario,
      "--config " + badSettings,
      "--config " + unknownSetting,
      "--stray-bytes 16",
      "--late GIN",
      "--corrupt-crc G1N",
      "--drop-on GIN",
      "--scenario " + badSwipe,
      "--scenario " + badPlus,
      "--scenario " + loosePlus,
      "--long-field G1N",
      "--long-field 0",
      "--long-field cke",
      "--err GIN",
      "--err GIN:1000",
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
        "--stray-bytes HEX", "--late CODE:MS", "--err CODE:N", "--never CODE", "--drop-on CODE",
        "--overlong WHICH", "--long-field WHICH"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace simtest
