// SPDX-License-Identifier: MIT
// The secure open: the session key arrives in a PKCS#1 v1.5 type-2 block under the host's RSA
// key, and every packet after it travels as AES-128-CBC with the marker 0x12.
#include "sim_fixture.h"

namespace simtest {
namespace {

TEST_F(SimTest, SecureOpenSendsTheSessionKeyUnderTheHostsPublicKey) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = false;
  Response r = host.SecureOpen(&keyInstalled);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.fields[0].size(), 3u + 512u);
  EXPECT_EQ(r.fields[0].substr(0, 3), "256");
  EXPECT_TRUE(keyInstalled) << "the deciphered block is 00 02, non-zero padding, 00, 16-byte key";
}

TEST_F(SimTest, ResponsesOfASecureSessionAreEnciphered) {
  StartPty();
  std::string packet, plain;
  ASSERT_NO_FATAL_FAILURE(SecureExchangeAsItTravels("GIN" + Field("00"), &packet, &plain));
  EXPECT_EQ((packet.size() - 1) % 16, 0u);
  Response r = ParseResponse(plain);
  EXPECT_EQ(r.code, "GIN");
  EXPECT_EQ(r.fields.at(0).size(), 100u);
}

TEST_F(SimTest, SecureSessionRunsWaitingCommandsAndCloses) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = false;
  host.SecureOpen(&keyInstalled);
  ASSERT_TRUE(keyInstalled);
  EXPECT_EQ(host.Exchange("DSP" + Field("  DIGITE TECLA   CANCEL/ANULA  ")).status, 0);
  std::vector<std::string> notices;
  Response key = host.Await("GKY", &notices);
  EXPECT_EQ(key.status, 13);
  EXPECT_EQ(notices.size(), 1u) << "the notification is enciphered and deciphers";
  EXPECT_EQ(host.Exchange("CLO" + Field(std::string(32, ' '))).status, 0);
  // The session is over: a plain open gets plain answers.
  host.secure = false;
  Response open = host.Exchange("OPN");
  EXPECT_EQ(open.status, 0);
  EXPECT_TRUE(open.fields.empty());
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
}

TEST_F(SimTest, ClassicProfileAnswersOpenWithoutAKey) {
  StartPty({"--profile", "classic"});
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = true;
  Response r = host.SecureOpen(&keyInstalled);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.fields.empty());
  EXPECT_FALSE(keyInstalled);
  EXPECT_EQ(host.Exchange("GIN" + Field("00")).status, 0);
}

TEST_F(SimTest, MalformedPublicKeyTextsAreRefused) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  const std::string modulus(512, 'C');
  const std::string texts[] = {
      "0256" + modulus,                                  // no exponent
      "0256" + std::string(511, 'C') + "G" + "3010001",  // not hexadecimal
      "0256" + modulus + "3010001" + "00",               // longer than its lengths say
      "0010" + std::string(20, 'C') + "3010001",         // a 10-byte modulus
      "0256" + modulus + "401000001",                    // a 4-byte exponent
      "0256" + modulus + "0",                            // a 0-byte exponent
  };
  for (const std::string& text : texts) {
    Response r = host.Exchange("OPN" + Field(text));
    EXPECT_EQ(r.code, "OPN");
    EXPECT_EQ(r.status, 11);
  }
  Response r = host.Exchange("GIN" + Field("00"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.fields.at(0).size(), 100u) << "a refused key leaves no secure session";
}

// A packet that does not decipher, a command in the clear and an enciphered OPN each get ERR 009
// in the clear, and end the secure session: enciphered packets then get ERR 003 until a new
// secure open.
TEST_F(SimTest, ASecurePacketErrorEndsTheSecureSession) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  struct Case {
    const char* name;
    std::string packet;  // sent as it is, in the frame
  } cases[] = {
      {"a packet that does not decipher", std::string("\x12") + std::string(16, 'z')},
      {"a packet of another length", std::string("\x12") + std::string(20, 'z')},
      {"a command in the clear", "GIN" + Field("01")},
      {"an enciphered OPN", ""},  // sealed below, under the session key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool keyInstalled = false;
    host.SecureOpen(&keyInstalled);
    ASSERT_TRUE(keyInstalled);
    ASSERT_EQ(host.Exchange("GIN" + Field("01")).status, 0) << "the secure session works";
    std::string packet = c.packet.empty() ? Seal(host.sessionKey, "OPN") : c.packet;
    host.secure = false;
    Response refused = host.Exchange(packet);
    EXPECT_EQ(refused.code, "ERR");
    EXPECT_EQ(refused.status, 9);
    host.secure = true;
    Response after = host.Exchange("GIN" + Field("01"));
    EXPECT_EQ(after.code, "ERR");
    EXPECT_EQ(after.status, 3) << "the secure session is over";
    host.secure = false;
  }
}

TEST_F(SimTest, AnEncipheredPacketWithoutASecureSessionGetsErr003) {
  StartPty();
  Open();
  uint8_t key[16] = {};
  Response r = host.Exchange(Seal(key, "GIN" + Field("01")));
  EXPECT_EQ(r.code, "ERR");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
}

TEST_F(SimTest, CloAnswersInTheClear) {
  StartPty();
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = false;
  host.SecureOpen(&keyInstalled);
  ASSERT_TRUE(keyInstalled);
  ASSERT_EQ(host.Send("CLO" + Field(std::string(32, ' '))), kAck);
  host.secure = false;
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer, "CLO000");
}

}  // namespace
}  // namespace simtest
