// SPDX-License-Identifier: MIT
// DUKPT slots: PIN blocks and EBX data under the keys of ANSI X9.24-1, checked against the
// standard's published examples and an independent derivation here; the counter that moves on
// with every use, skips what the standard skips, and ends.
#include "sim_fixture.h"

namespace simtest {
namespace {

// The standard's examples: base derivation key 0123456789ABCDEFFEDCBA9876543210, initial key
// serial number FFFF9876543210E00000, PIN 1234, PAN 4012345678909.
const std::string kTestKsn = "FFFF9876543210E00000";
const std::string kTestPan = "4012345678909";
const std::string kInitialKey = "6AC292FAA1315B4D858AB3A3D7D5933A";

const struct {
  const char* ksn;
  const char* pinBlock;
} kPublishedPinBlocks[] = {
    {"FFFF9876543210E00001", "1B9C1845EB993A7A"}, {"FFFF9876543210E00002", "10A01C8D02C69107"},
    {"FFFF9876543210E00003", "18DC07B94797B466"}, {"FFFF9876543210E00004", "0BC79509D5645DF7"},
    {"FFFF9876543210E00005", "5BC0AF22AD87B327"}, {"FFFF9876543210E00006", "A16DF70AE36158D8"},
    {"FFFF9876543210E00007", "27711C16CB257F8E"},
};

// A single PIN entry of 4 to 12 digits on the standard's PAN; the working key is not used.
std::string DukptPinInput(char method, const std::string& slot) {
  std::string pan = kTestPan;
  pan.resize(19, ' ');
  std::string message = "SENHA";
  message.resize(32, ' ');
  return std::string(1, method) + slot + std::string(32, '0') + "13" + pan + "1" + "04" + "12" +
         message;
}

std::string Ebx(const std::string& data, const std::string& slot) {
  return "EBX" + Field(Record(0x000F, data) + Record(0x0003, "51") + Record(0x0009, slot));
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pipe) pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Xor(std::string a, const std::string& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

// The key after one step of the standard's key generation from the initial key, for a counter
// with a single one-bit: the register is the serial number's right 8 bytes.
std::string FirstFutureKey(const std::string& ksn) {
  std::string key = FromHex(kInitialKey), data = FromHex(ksn).substr(2);
  std::string mask = FromHex("C0C0C0C000000000C0C0C0C000000000");
  auto half = [&data](const std::string& k) {
    std::string right = k.substr(8);
    return Xor(TripleDes(true, k.substr(0, 8), Xor(data, right)), right);
  };
  return half(Xor(key, mask)) + half(key);
}

TEST_F(SimTest, GpnWithDukptAnswersTheStandardsPublishedPinBlocks) {
  std::string settings = sim.WriteFile("k.ini", "[keys]\nksn_pin_3des.05 = " + kTestKsn + "\n");
  StartPty({"--config", settings});
  Open();
  for (const auto& published : kPublishedPinBlocks) {
    SCOPED_TRACE(published.ksn);
    Response gdu = host.Exchange("GDU" + Field("305"));
    EXPECT_EQ(gdu.fields, std::vector<std::string>{published.ksn}) << "the key used next";
    Response r = host.Await("GPN" + Field(DukptPinInput('3', "05")));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0], std::string(published.pinBlock) + published.ksn);
    EXPECT_EQ(Output(std::string(PINPAD_SIM_PATH) + " --config " + settings +
                     " --calc-pinblock 3:05:" + published.ksn + ":" + kTestPan + ":1234"),
              published.pinBlock);
  }
}

// The standard's initial key, and one step of its key generation written out here, give the
// PIN key of counter 1 (checked against the published block) and the data key EBX must use.
TEST_F(SimTest, EbxEnciphersUnderTheDukptDataKeyAndMovesTheCounterOn) {
  std::string firstKsn = "FFFF9876543210E00001";
  std::string future = FirstFutureKey(firstKsn);
  std::string pinKey = Xor(future, FromHex("00000000000000FF00000000000000FF"));
  ASSERT_EQ(TripleDes(false, pinKey, FromHex(kPublishedPinBlocks[0].pinBlock)),
            Iso0Block("1234", kTestPan))
      << "the derivation written here";
  std::string variant = Xor(future, FromHex("0000000000FF00000000000000FF0000"));
  std::string dataKey = TripleDes(true, variant, variant);
  const std::string data = "4012345678909D987012345678901234";  // 32 bytes, as they are

  std::string settings = sim.WriteFile("k.ini", "[keys]\nksn_data_3des.07 = " + kTestKsn + "\n");
  StartPty({"--config", settings});
  Open();
  Response r = host.Exchange(Ebx(data, "07"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RecordValue(r, 0x804C), FromHex(firstKsn));
  EXPECT_EQ(RecordValue(r, 0x804E), TripleDes(true, dataKey, data));
  EXPECT_EQ(Output(std::string(PINPAD_SIM_PATH) + " --config " + settings + " --calc-ebx 07:" +
                   firstKsn + ":" + ToHex(data)),
            ToHex(TripleDes(true, dataKey, data)));
  Response next = host.Exchange(Ebx(data, "07"));
  EXPECT_EQ(RecordValue(next, 0x804C), FromHex("FFFF9876543210E00002"));
  EXPECT_NE(RecordValue(next, 0x804E), RecordValue(r, 0x804E)) << "a new key";
}

// A counter with ten one-bits skips the values with more (7FE goes to 800); after the last
// counter, 1FF800, the slot has no key left and answers 42.
TEST_F(SimTest, DukptCounterSkipsWhatTheStandardSkipsAndEnds) {
  std::string settings = sim.WriteFile("k.ini",
                                       "[keys]\n"
                                       "ksn_pin_3des.05 = FFFF9876543210E007FE\n"
                                       "ksn_pin_3des.06 = FFFF9876543210FFF800\n");
  StartPty({"--config", settings});
  Open();
  struct Case {
    std::string slot, used, next;
  } cases[] = {
      {"05", "FFFF9876543210E007FE", "FFFF9876543210E00800"},
      {"06", "FFFF9876543210FFF800", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Response r = host.Await("GPN" + Field(DukptPinInput('3', c.slot)));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.fields.at(0).substr(16), c.used);
    Response gdu = host.Exchange("GDU" + Field("3" + c.slot));
    if (c.next.empty()) {
      EXPECT_EQ(gdu.status, 42);
      std::vector<std::string> notices;
      EXPECT_EQ(host.Await("GPN" + Field(DukptPinInput('3', c.slot)), &notices).status, 42);
      EXPECT_TRUE(notices.empty()) << "refused before anyone types";
    } else {
      EXPECT_EQ(gdu.fields, std::vector<std::string>{c.next});
    }
  }
}

// Single-length DES DUKPT (method 2) moves its own counter; --calc-pinblock agrees with it.
TEST_F(SimTest, GpnWithDesDukptAnswersItsKeySerialNumberAndMovesOn) {
  StartPty();
  Open();
  std::string first = DefaultKsn("ksn_pin_des", 1);
  Response r = host.Await("GPN" + Field(DukptPinInput('2', "01")));
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.fields[0].substr(16), first);
  EXPECT_EQ(r.fields[0].substr(0, 16),
            Output(std::string(PINPAD_SIM_PATH) + " --calc-pinblock 2:01:" + first + ":" +
                   kTestPan + ":1234"));
  EXPECT_EQ(host.Exchange("GDU" + Field("201")).fields,
            std::vector<std::string>{first.substr(0, 19) + "2"});
  EXPECT_EQ(host.Exchange("GDU" + Field("301")).fields,
            std::vector<std::string>{DefaultKsn("ksn_pin_3des", 1)})
      << "another table's slot is not moved";
}

TEST(CommandLine, RefusesACounterTheStandardNeverReaches) {
  SimProcess files;
  std::string elevenBits =
      files.WriteFile("k.ini", "[keys]\nksn_pin_3des.05 = FFFF9876543210E007FF\n");
  std::string shortKey = files.WriteFile("b.ini", "[keys]\nbdk_pin_3des.05 = 0123\n");
  for (const std::string& settings : {elevenBits, shortKey}) {
    int status = std::system((std::string(PINPAD_SIM_PATH) + " --config " + settings +
                              " --calc-pinblock 3:05:" + kTestKsn + ":" + kTestPan +
                              ":1234 >/dev/null 2>&1")
                                 .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << settings;
  }
}

}  // namespace
}  // namespace simtest
