// SPDX-License-Identifier: MIT
// The secure open against a scripted PIN pad that holds the host's real 2048-bit RSA public
// key: the key exchange, enciphered packets both ways, and every refusal, each of which
// leaves the port closed for the next open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bravik.h"
#include "secure_peer.h"
#include "session.h"
#include "sessions.h"

namespace bravik {
namespace {

using namespace bravik_test;

// Exactly 32 characters, matching the "032" length in the DSP032 and CLO032 commands.
const char kMessage[] = "     SECURE         SESSION     ";

class SecureOpenTest : public ::testing::Test {
 protected:
  // One 2048-bit key pair is generated for the whole suite and shared by every test; it is deleted
  // in TearDownTestSuite.
  static void SetUpTestSuite() { keys_ = new HostKeyPair(2048); }
  static void TearDownTestSuite() { delete keys_; }

  void SetUp() override { settings_ = std::make_unique<SettingsFile>(SettingsForPort7(pty_, "")); }

  // The PIN pad's side of the OPN: CAN/EOT, the OPN carrying the key text, then `response`.
  static void ServeOpen(PeerLink& p, const std::string& keyText, const std::string& response) {
    uint8_t byte = 0;
    // The library must begin with CAN and get EOT before it sends OPN, whose only field must be
    // the key text unchanged.
    EXPECT_TRUE(p.ReadByte(&byte));
    EXPECT_EQ(byte, kCan);
    p.Write(kEot);
    EXPECT_EQ(p.ReceiveCommand(), "OPN" + Field(keyText));
    p.SendResponse(response);
  }

  // Serves exactly one open on the pseudo-terminal; the key text and exponent default to the
  // suite's pair but can be changed to test other spellings.
  int OpenSec(const std::string& response, char* output,
              const std::string& keyText = keys_->keyText(),
              const std::string& exponent = keys_->privateExponent()) {
    PeerThread device(pty_.master(), [&](PeerLink& p) { ServeOpen(p, keyText, response); });
    return PP_OpenSec("07", keyText.c_str(), exponent.c_str(), output);
  }

  // A plain open right after shows that the port was closed and the session is plain.
  void ExpectPlainOpenAndClose() {
    // This peer expects a plain CLO; if the port were still in secure mode, the enciphered CLO
    // would not match.
    PeerThread device(pty_.master(), [](PeerLink& p) {
      p.ServeOpen();
      p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
    });
    EXPECT_EQ(PP_Open("07"), PP_OK);
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
  }

  static HostKeyPair* keys_;
  PseudoTerminal pty_;
  std::unique_ptr<SettingsFile> settings_;
  // Reads the master side directly, to check that nothing at all was sent.
  PeerLink peer_{pty_.master()};
};

HostKeyPair* SecureOpenTest::keys_ = nullptr;

TEST_F(SecureOpenTest, ASecureSessionEnciphersEveryPacketUntilItCloses) {
  const Bytes key = RandomBytes(16);
  char output = '?';
  // The OPN000 response carries the session key as a key field for the host's key pair; an output
  // of '1' marks a secure session.
  ASSERT_EQ(OpenSec("OPN000" + Field(keys_->KeyField(key)), &output), PP_OK);
  EXPECT_EQ(output, '1');
  EXPECT_EQ(std::memcmp(DefaultSession().link.sessionKey, key.data(), 16), 0);

  Bytes firstWire;
  // Two rounds: the first answers enciphered, the second plain, and both compare the command's
  // wire bytes, which must be identical for the same command.
  for (int i = 0; i < 2; ++i) {
    PeerThread device(pty_.master(), [&](PeerLink& p) {
      PeerLink::Frame frame = p.ReadFrame();
      p.Write(kAck);
      if (i == 0)
        firstWire = frame.wire;
      else
        EXPECT_EQ(frame.wire, firstWire) << "the same command gives the same bytes";
      EXPECT_EQ(ToText(Decipher(key, frame.payload)), std::string("DSP032") + kMessage);
      if (i == 0)
        SendSecureResponse(p, key, "DSP000");
      else
        p.SendResponse("DSP000");  // a plain response is accepted too
    });
    EXPECT_EQ(PP_Display(kMessage), PP_OK);
  }

  PeerThread closing(pty_.master(), [&](PeerLink& p) {
    bool enciphered = false;
    EXPECT_EQ(ReceiveSecureCommand(p, key, &enciphered), std::string("CLO032") + kMessage);
    EXPECT_TRUE(enciphered) << "CLO is still enciphered";
    SendSecureResponse(p, key, "CLO000");
  });
  EXPECT_EQ(PP_Close(kMessage), PP_OK);
  // Joined before the session is checked and before ExpectPlainOpenAndClose starts another peer on
  // the same master.
  closing.Join();
  EXPECT_FALSE(DefaultSession().link.secureMode);
  // Closing clears secure mode and sets all 16 key bytes to zero.
  EXPECT_EQ(Bytes(DefaultSession().link.sessionKey, DefaultSession().link.sessionKey + 16), Bytes(16, 0)) << "key wiped";
  ExpectPlainOpenAndClose();
}

TEST_F(SecureOpenTest, APinPadWithoutKeyGivesAPlainSession) {
  char output = '?';
  ASSERT_EQ(OpenSec("OPN000", &output), PP_OK);
  // A bare OPN000 gives '0', and the commands that follow go out plain.
  EXPECT_EQ(output, '0');
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.ServeCommand(std::string("DSP032") + kMessage, "DSP000");
    p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
  });
  EXPECT_EQ(PP_Display(kMessage), PP_OK);
  EXPECT_EQ(PP_Close(kMessage), PP_OK);
}

TEST_F(SecureOpenTest, LowerCaseHexadecimalIsReadEverywhere) {
  const Bytes key = RandomBytes(16);
  char output = '?';
  // Lower-case hex is used in the response, the key text and the private exponent at the same
  // time.
  ASSERT_EQ(OpenSec("OPN000" + Lower(Field(keys_->KeyField(key))), &output, Lower(keys_->keyText()),
                    Lower(keys_->privateExponent())),
            PP_OK);
  EXPECT_EQ(output, '1');
  EXPECT_EQ(std::memcmp(DefaultSession().link.sessionKey, key.data(), 16), 0);
}

// A type-2 block of L bytes with its zero separator at `separator` and random padding.
Bytes Block(int L, int separator) {
  Bytes block = RandomBytes(static_cast<size_t>(L));
  // Zeros are replaced so that the only zero after the 00 02 header is the one placed at the
  // separator.
  for (auto& byte : block)
    if (byte == 0) byte = 0x5A;
  block[0] = 0x00;
  block[1] = 0x02;
  // With L = 256 and the separator at L - 17 = 239, bytes 240 to 255 leave exactly 16 key bytes; L
  // - 18 leaves 17.
  block[static_cast<size_t>(separator)] = 0x00;
  return block;
}

TEST_F(SecureOpenTest, RefusedKeyExchangesCloseThePortAgain) {
  const int L = keys_->modulusBytes();
  const std::string goodField = keys_->KeyField(RandomBytes(16));
  // The separator is right, but the second header byte is 01 instead of 02.
  Bytes notTypeTwo = Block(L, L - 17);
  notTypeTwo[1] = 0x01;
  struct Case {
    const char* name;
    std::string response;
    int result;
  } cases[] = {
      {"a hex digit short", "OPN000" + Field(goodField.substr(0, goodField.size() - 1)),
       PP_ERR_RESPONSE},
      {"length digits not L", "OPN000" + Field("255" + goodField.substr(3)), PP_ERR_RESPONSE},
      {"separator at L - 18", "OPN000" + Field(keys_->RawKeyField(Block(L, L - 18))),
       PP_ERR_RESPONSE},
      {"not block type 2", "OPN000" + Field(keys_->RawKeyField(notTypeTwo)), PP_ERR_RESPONSE},
      {"not below the modulus", "OPN000" + Field("256" + std::string(512, 'F')), PP_ERR_RESPONSE},
      {"status", "OPN005", 5},
      {"error", "ERR010", PP_ERR_PINPAD_BASE + 10},
  };
  for (const Case& c : cases) {
    char output = '?';
    // Each refusal leaves output untouched and secure mode off, and the plain open that follows
    // shows that the port was closed again.
    EXPECT_EQ(OpenSec(c.response, &output), c.result) << c.name;
    EXPECT_EQ(output, '?') << c.name;
    EXPECT_FALSE(DefaultSession().link.secureMode) << c.name;
    ExpectPlainOpenAndClose();
  }
}

TEST_F(SecureOpenTest, AKeyShorterThan2048BitsIsRefusedBeforeAnythingIsSent) {
  HostKeyPair small(1024);
  char output = '?';
  // The 1024-bit key is rejected with PP_ERR_INVPARM, and the 100 ms read shows that nothing
  // reached the port.
  EXPECT_EQ(PP_OpenSec("07", small.keyText().c_str(), small.privateExponent().c_str(), &output),
            PP_ERR_INVPARM);
  EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());
  EXPECT_EQ(output, '?');
  ExpectPlainOpenAndClose();
}

TEST_F(SecureOpenTest, PublicExponentsOfOneToThreeBytesAreSentAsTheyAre) {
  struct Case {
    unsigned exponent;
    size_t keyTextLength;
  } cases[] = {{3, 519}, {257, 521}, {65537, 523}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    HostKeyPair pair(2048, c.exponent);
    ASSERT_EQ(pair.keyText().size(), c.keyTextLength);
    const Bytes key = RandomBytes(16);
    char output = '?';
    // ServeOpen checks that OPN carries the key text unchanged.
    ASSERT_EQ(OpenSec("OPN000" + Field(pair.KeyField(key)), &output, pair.keyText(),
                      pair.privateExponent()),
              PP_OK);
    EXPECT_EQ(output, '1');
    EXPECT_EQ(std::memcmp(DefaultSession().link.sessionKey, key.data(), 16), 0);
    PeerThread closing(pty_.master(), [&](PeerLink& p) {
      EXPECT_EQ(ReceiveSecureCommand(p, key), std::string("CLO032") + kMessage);
      p.SendResponse("CLO000");
    });
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
  }
}

TEST_F(SecureOpenTest, AnExponentLengthOutsideOneToThreeIsRefusedBeforeAnythingIsSent) {
  const std::string& text = keys_->keyText();
  // 4 + 2 * 256 = 516 is where the byte count digit sits; for 65537 the tail is "3" followed by
  // "010001".
  const size_t lengthAt = 4 + 2 * 256;
  ASSERT_EQ(text.substr(lengthAt), "3010001");
  const std::string head = text.substr(0, lengthAt);
  // A count of 0, a count of 4 and a non-digit count are each refused before any byte is written.
  for (const std::string& keyText : {head + "0", head + "401000001", head + "x010001"}) {
    SCOPED_TRACE(keyText.substr(lengthAt));
    char output = '?';
    EXPECT_EQ(PP_OpenSec("07", keyText.c_str(), keys_->privateExponent().c_str(), &output),
              PP_ERR_INVPARM);
    EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());
    EXPECT_EQ(output, '?');
  }
  ExpectPlainOpenAndClose();
}

TEST_F(SecureOpenTest, AnOpenSessionIsLeftAlone) {
  const Bytes key = RandomBytes(16);
  char output = '?';
  ASSERT_EQ(OpenSec("OPN000" + Field(keys_->KeyField(key)), &output), PP_OK);
  // A second open while a session is open returns PP_ERR_ALREADYOPEN, keeps secure mode and sends
  // nothing.
  EXPECT_EQ(PP_OpenSec("07", keys_->keyText().c_str(), keys_->privateExponent().c_str(), &output),
            PP_ERR_ALREADYOPEN);
  EXPECT_TRUE(DefaultSession().link.secureMode);
  EXPECT_TRUE(peer_.ReadUntilQuiet(100).empty());
}

TEST_F(SecureOpenTest, BadEncipheredResponsesAreRefusedWithoutANak) {
  const Bytes key = RandomBytes(16);
  char output = '?';
  ASSERT_EQ(OpenSec("OPN000" + Field(keys_->KeyField(key)), &output), PP_OK);
  // Three bad frames: a good frame with one extra byte, a 13-byte payload cut to 17 bytes, and a
  // frame whose last byte has its top bit flipped.
  Bytes eighteen = Encipher(key, ToBytes("DSP000"));
  eighteen.push_back(0x00);
  Bytes lying = Encipher(key, Bytes(13, 'x'));
  lying.resize(17);
  Bytes badCrc = Encipher(key, ToBytes("DSP000"));
  badCrc.back() ^= 0x80;
  for (const Bytes& response : {eighteen, lying, badCrc}) {
    PeerThread device(pty_.master(), [&](PeerLink& p) {
      ReceiveSecureCommand(p, key);
      p.SendResponse(response);
      // After each bad response the peer expects 300 ms of silence, with no NAK, while PP_Display
      // returns PP_ERR_RESPONSE.
      EXPECT_TRUE(p.ReadUntilQuiet(300).empty()) << "no NAK for a good frame";
    });
    EXPECT_EQ(PP_Display(kMessage), PP_ERR_RESPONSE);
  }
}

}  // namespace
}  // namespace bravik
