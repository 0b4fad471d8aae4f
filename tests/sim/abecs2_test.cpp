// SPDX-License-Identifier: MIT
// The ABECS 2 generic commands of the abecs2 profile, with parameters and answers as records.
#include "sim_fixture.h"

namespace simtest {
namespace {

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

TEST_F(SimTest, GixAnswersTheIdentityParameters) {
  StartPty();
  Open();
  Response r = host.Exchange("GIX");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.status, 0);
  bool ok = false;
  auto records = Records(r, &ok);
  ASSERT_TRUE(ok);
  struct Case {
    uint16_t id;
    std::string value;
  } cases[] = {
      {0x8001, "SIM200000001"},
      {0x8002, "PN-SIMPAD-200"},
      {0x8003, "SIMPAD-200"},
      {0x8004, "BRAVIK SIMULADOR"},
      {0x8005, "11"},
      {0x8006, "SIMOS 2.0.7"},
      {0x8007, "2.12"},
      {0x8008, "SIMAPP 2.12.00"},
      {0x8009, "2.12"},
      {0x800A, "1.00"},
      {0x8010, "EMV ICC 4.3I"},
      {0x8011, "EMV CTLS 2.10"},
      {0x8012, "PAYPASS 3.1.4"},
      {0x8013, "PAYWAVE 2.2.1"},
      {0x8014, "EXPRESSPAY 3.1"},
      {0x8020, "0816"},
      {0x8021, "01280064"},
      {0x8022, "10"},
  };
  EXPECT_EQ(records.size(), sizeof cases / sizeof cases[0]);
  for (const Case& c : cases) EXPECT_EQ(RecordValue(r, c.id), c.value) << std::hex << c.id;
  for (const std::string& field : r.fields) EXPECT_LE(field.size(), 999u);
}

TEST_F(SimTest, GixWithoutContactlessLeavesOutItsKernels) {
  StartPty({"--contactless", "no"});
  Open();
  Response r = host.Exchange("GIX");
  EXPECT_EQ(RecordValue(r, 0x8005), "01");
  for (uint16_t id : {0x8011, 0x8012, 0x8013, 0x8014}) EXPECT_EQ(RecordValue(r, id), "<absent>");
  EXPECT_EQ(RecordValue(r, 0x8010), "EMV ICC 4.3I");
}

TEST_F(SimTest, GixWithAnIdentifierListAnswersOnlyThose) {
  StartPty();
  Open();
  Response r = host.Exchange("GIX" + Field(Record(0x0001, "\x80\x03\x80\x05")));
  bool ok = false;
  auto records = Records(r, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 0x8003);
  EXPECT_EQ(records[1].first, 0x8005);
}

TEST_F(SimTest, LongAnswersAreSplitIntoFieldsOfWholeRecords) {
  std::string settings =
      sim.WriteFile("long.ini", "[identity]\nmodel = " + std::string(700, 'M') +
                                    "\nserial = " + std::string(600, 'S') + "\n");
  StartPty({"--config", settings});
  Open();
  Response r = host.Exchange("GIX");
  ASSERT_TRUE(r.ok);
  EXPECT_GE(r.fields.size(), 2u);
  for (const std::string& field : r.fields) EXPECT_LE(field.size(), 999u);
  EXPECT_EQ(RecordValue(r, 0x8003), std::string(700, 'M'));
  EXPECT_EQ(RecordValue(r, 0x8001), std::string(600, 'S'));
}

TEST_F(SimTest, MalformedRecordsGetInvalidParameter) {
  StartPty();
  Open();
  for (const std::string& field : {std::string("\x80", 1), std::string("\x00\x01\x00\x05"
                                                                       "ab",
                                                                       6)}) {
    Response r = host.Exchange("GIX" + Field(field));
    EXPECT_EQ(r.code, "GIX");
    EXPECT_EQ(r.status, 11);
  }
}

TEST_F(SimTest, MnuAnswersTheOptionItsTitleNames) {
  StartPty();
  Open();
  for (int expected = 1; expected <= 5; ++expected) {
    char title[32];
    std::snprintf(title, sizeof title, "Escolha \na Opcao: %2.2d", expected);
    std::string params = Record(12, Byte(10)) + Record(27, title);
    for (int i = 1; i <= 5; ++i) {
      char option[16];
      std::snprintf(option, sizeof option, "Opcao-%2.2d", i);
      params += Record(32, option);
    }
    std::vector<std::string> notices;
    Response r = host.Await("MNU" + Field(params), &notices);
    ASSERT_EQ(r.status, 0);
    char want[4];
    std::snprintf(want, sizeof want, "%02d", expected);
    EXPECT_EQ(RecordValue(r, 0x804D), want);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].substr(0, 16), "Escolha         ");
  }
  EXPECT_EQ(host.Await("MNU" + Field(Record(27, "Sem opcoes"))).status, 11);
}

TEST_F(SimTest, GcdAnswersTheDigitsTyped) {
  StartPty();
  Open();
  struct Case {
    std::string params, digits;
  } cases[] = {
      {Record(11, std::string("\x00\x0C", 2)) + Record(12, Byte(10)), "4831907265"},
      {Record(27, "DIGITE 2468"), "2468"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notices;
    Response r = host.Await("GCD" + Field(c.params), &notices);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(RecordValue(r, 0x804D), c.digits);
    EXPECT_EQ(notices.size(), 1 + c.digits.size());
  }
}

TEST_F(SimTest, CexReportsTheContactlessCard) {
  StartPty();
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("CEX" + Field(Record(6, "100100")), &notices);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RecordValue(r, 0x8040), "94");
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SimTest, CexCancelledOnThePinPad) {
  std::string scenario = sim.WriteFile("s.txt", "10 cancel\n10 cancel\n");
  StartPty({"--scenario", scenario});
  Open();
  EXPECT_EQ(RecordValue(host.Await("CEX" + Field(Record(6, "100100"))), 0x8040), "13")
      << "watching keys: the cancel key is an event";
  EXPECT_EQ(host.Await("CEX" + Field(Record(6, "000100"))).status, 13);
}

TEST_F(SimTest, EbxAnswersTheKeySerialNumberOfTheSlot) {
  StartPty();
  Open();
  for (int slot : {1, 2, 20}) {
    char ss[4];
    std::snprintf(ss, sizeof ss, "%02d", slot);
    Response r = host.Exchange("EBX" + Field(Record(0x000F, "3030303030303030") +
                                             Record(0x0003, "51") + Record(0x0009, ss)));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ToHex(RecordValue(r, 0x804C)), DefaultKsn("ksn_data_3des", slot));
  }
  Response absent = host.Exchange("EBX" + Field(Record(0x000F, "3030303030303030") +
                                                Record(0x0003, "51") + Record(0x0009, "22")));
  EXPECT_EQ(absent.status, 42);
  EXPECT_EQ(host.Exchange("EBX" + Field(Record(0x0009, "01"))).status, 11);
}

TEST_F(SimTest, ClxShowsItsScreenAndClosesTheSession) {
  StartPty();
  Open();
  std::string screen = std::string(16, ' ') + "\n  Dravinoscope  \n";
  Response r = host.Exchange("CLX" + Field(Record(27, screen)));
  EXPECT_EQ(r.code, "CLX");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(host.Exchange("GIN" + Field("00")).status, 15);
}

}  // namespace
}  // namespace simtest
