// SPDX-License-Identifier: MIT
// The ABECS 2 generic commands of the abecs2 profile, with parameters and answers as records.
#include "sim_fixture.h"

namespace simtest {
namespace {

// Makes a one-character string from an int so binary parameter values, such as a time-out of 10,
// can go into Record; only values 0 to 255 give the byte meant.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// The default profile must answer exactly the eighteen identity records below, each with its
// value, and every field of the answer must stay within 999 bytes.
TEST_F(SimTest, GixAnswersTheIdentityParameters) {
  StartPty();
  Open();
  Response r = host.Exchange("GIX");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.status, 0);
  bool ok = false;
  // Records reports through ok whether the answer could be split into records; the test stops if
  // it could not.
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
      {0x8005, "1100000000"},  // contactless, monochrome display, reserved positions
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
      {0x8021, "00640128"},  // 64 lines of 128 pixels
      {0x8022, "10"},
  };
  // The count check catches extra records, which the value loop below would not notice because it
  // only looks up the identifiers it lists.
  EXPECT_EQ(records.size(), sizeof cases / sizeof cases[0]);
  for (const Case& c : cases) EXPECT_EQ(RecordValue(r, c.id), c.value) << std::hex << c.id;
  for (const std::string& field : r.fields) EXPECT_LE(field.size(), 999u);
}

TEST_F(SimTest, GixWithoutContactlessLeavesOutItsKernels) {
  // With contactless off, the first position of 0x8005 turns from 1 to 0 and the four contactless
  // kernel records 0x8011 to 0x8014 are left out, while the chip kernel 0x8010 stays.
  StartPty({"--contactless", "no"});
  Open();
  Response r = host.Exchange("GIX");
  EXPECT_EQ(RecordValue(r, 0x8005), "0100000000");
  // "<absent>" is what RecordValue gives for an identifier the answer lacks, so these checks show
  // the records are left out rather than sent empty.
  for (uint16_t id : {0x8011, 0x8012, 0x8013, 0x8014}) EXPECT_EQ(RecordValue(r, id), "<absent>");
  EXPECT_EQ(RecordValue(r, 0x8010), "EMV ICC 4.3I");
}

TEST_F(SimTest, GixWithAnIdentifierListAnswersOnlyThose) {
  StartPty();
  Open();
  // Record 0x0001 holds a list of two-byte identifiers, here 0x8003 and 0x8005, so the answer
  // holds just those two records, in the order asked.
  Response r = host.Exchange("GIX" + Field(Record(0x0001, "\x80\x03\x80\x05")));
  bool ok = false;
  auto records = Records(r, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 0x8003);
  EXPECT_EQ(records[1].first, 0x8005);
}

TEST_F(SimTest, GixLeavesOutAPartNumberThePinPadDoesNotHave) {
  // An empty part_number setting drops 0x8002 from the answer, while the other identity records,
  // such as the serial number, remain.
  StartPty({"--config", sim.WriteFile("pn.ini", "[identity]\npart_number =\n")});
  Open();
  Response r = host.Exchange("GIX");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RecordValue(r, 0x8002), "<absent>");
  EXPECT_EQ(RecordValue(r, 0x8001), "SIM200000001");
}

TEST_F(SimTest, GixWithoutAListCanBeAMissingParameter) {
  // With gix_list_required set, a bare GIX is refused with status 19, and the same command with a
  // list of one identifier succeeds.
  StartPty({"--config", sim.WriteFile("gix.ini", "[device]\ngix_list_required = yes\n")});
  Open();
  EXPECT_EQ(host.Exchange("GIX").status, 19);
  Response listed = host.Exchange("GIX" + Field(Record(0x0001, "\x80\x04")));
  ASSERT_EQ(listed.status, 0);
  EXPECT_EQ(RecordValue(listed, 0x8004), "BRAVIK SIMULADOR");
}

TEST_F(SimTest, LongAnswersAreSplitIntoFieldsOfWholeRecords) {
  // A 700-character model and a 600-character serial cannot share one field of at most 999 bytes,
  // so the answer must spread over at least two fields.
  std::string settings =
      sim.WriteFile("long.ini", "[identity]\nmodel = " + std::string(700, 'M') +
                                    "\nserial = " + std::string(600, 'S') + "\n");
  StartPty({"--config", settings});
  Open();
  Response r = host.Exchange("GIX");
  ASSERT_TRUE(r.ok);
  EXPECT_GE(r.fields.size(), 2u);
  for (const std::string& field : r.fields) EXPECT_LE(field.size(), 999u);
  // Reading both values back in full shows that neither record was cut across a field boundary.
  EXPECT_EQ(RecordValue(r, 0x8003), std::string(700, 'M'));
  EXPECT_EQ(RecordValue(r, 0x8001), std::string(600, 'S'));
}

TEST_F(SimTest, MalformedRecordsGetInvalidParameter) {
  StartPty();
  Open();
  // The second field is built with an explicit length of 6 because it holds zero bytes that would
  // otherwise end the string early; both fields are malformed and get GIX with status 11, not an
  // error frame.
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
    // The "\r" (0Dh) splits the title into two display lines, and %2.2d makes the option number
    // two digits, so each title names one of options 01 to 05.
    std::snprintf(title, sizeof title, "Escolha \ra Opcao: %2.2d", expected);
    // Record 12 carries the time-out as one binary byte (10) and record 27 the title; each record
    // 32 below adds one menu option.
    std::string params = Record(12, Byte(10)) + Record(27, title);
    for (int i = 1; i <= 5; ++i) {
      char option[16];
      std::snprintf(option, sizeof option, "Opcao-%2.2d", i);
      params += Record(32, option);
    }
    std::vector<std::string> notices;
    // The operator picks the option the title names, so record 0x804D answers it as two digits,
    // and Await gathers the one display notice.
    Response r = host.Await("MNU" + Field(params), &notices);
    ASSERT_EQ(r.status, 0);
    char want[4];
    std::snprintf(want, sizeof want, "%02d", expected);
    EXPECT_EQ(RecordValue(r, 0x804D), want);
    ASSERT_EQ(notices.size(), 1u);
    // Each line is padded to 16 characters: "Escolha " to 16, then "a Opcao: 0N" plus five spaces,
    // 32 characters in all.
    EXPECT_EQ(notices[0], "Escolha         a Opcao: " + std::string(want) + "     ")
        << "0Dh breaks the title into the two display lines";
  }
}

TEST_F(SimTest, MnuTakesUpTo20OptionsOf24Characters) {
  StartPty();
  Open();
  auto options = [](int count, const std::string& text) {
    std::string params = Record(27, "Menu");
    for (int i = 0; i < count; ++i) params += Record(32, text);
    return "MNU" + Field(params);
  };
  // The limits are at most 20 options of at most 24 characters: 21 options, or one option of 25
  // characters, give status 11.
  EXPECT_EQ(host.Await(options(20, std::string(24, 'x'))).status, 0);
  EXPECT_EQ(host.Await(options(21, "x")).status, 11);
  EXPECT_EQ(host.Await(options(2, std::string(25, 'x'))).status, 11);
  EXPECT_EQ(host.Await(options(0, "x")).status, 19) << "the options are mandatory";
}

// A parameter as the header's table has it or nothing: a line feed in a text for the display
// (lines break at 0Dh), a parameter of another command, a value of another length.
TEST_F(SimTest, ParametersOutsideTheirTableRowsAreRefused) {
  StartPty();
  Open();
  // Record 11 is the message index as two binary bytes, here 1, given with an explicit length
  // because it begins with a zero byte.
  const std::string option = Record(32, "UM");
  const std::string message = Record(11, std::string("\x00\x01", 2));
  struct Case {
    const char* why;
    std::string command;
  } cases[] = {
      {"a line feed in a menu title", "MNU" + Field(Record(27, "Menu\nDois") + option)},
      {"a line feed in a menu option", "MNU" + Field(Record(32, "UM\n"))},
      {"a line feed in CLX's text", "CLX" + Field(Record(27, "FIM\n"))},
      {"a text in GCD", "GCD" + Field(message + Record(27, "DIGITE"))},
      {"an EBX parameter in MNU", "MNU" + Field(option + Record(0x0009, "01"))},
      {"a time-out of 2 bytes", "MNU" + Field(option + Record(12, std::string("\x00\x0A", 2)))},
      {"CEX options of 4 characters", "CEX" + Field(Record(6, "1001"))},
      {"an odd identifier list", "GIX" + Field(Record(1, std::string("\x80\x01\x80", 3)))},
  };
  // Each refused command answers with its own three-letter code and status 11, so the expected
  // code is taken from the command's start.
  for (const Case& c : cases) {
    Response r = host.Await(c.command);
    EXPECT_EQ(r.code, c.command.substr(0, 3)) << c.why;
    EXPECT_EQ(r.status, 11) << c.why;
  }
  // The same title with 0Dh instead of a line feed is accepted, so the refusal is for the line
  // feed character alone.
  Response title = host.Await("MNU" + Field(Record(27, "Menu\rDois") + option));
  EXPECT_EQ(title.status, 0) << "0Dh breaks the title's lines";
}

// Without PP_TIMEOUT, GCD and MNU wait as long as the person takes: the device's input
// time-out does not end them.
TEST_F(SimTest, GcdAndMnuWithoutATimeOutParameterWaitForEver) {
  // The passive operator never answers, and the one-second input time-out would end other waits;
  // the 2.5-second reads below show it does not end these two.
  StartPty({"--operator", "passive", "--input-timeout", "1"});
  Open();
  const std::string commands[] = {"GCD" + Field(Record(11, std::string("\x00\x01", 2))),
                                  "MNU" + Field(Record(32, "Opcao-01"))};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command.substr(0, 3));
    ASSERT_EQ(host.Send(command), kAck);
    std::string answer;
    ReadResult read;
    // Notices (frames starting "NTM") are skipped; the loop stops at the first other frame, or
    // when 2500 ms pass with nothing, and only the time-out is expected.
    while ((read = host.Read(2500, &answer)) == ReadResult::kFrame && answer.substr(0, 3) == "NTM")
      continue;
    EXPECT_EQ(read, ReadResult::kTimeout) << answer;
    // Abort ends the pending command, and its EOT answer leaves the link ready for the next
    // command.
    EXPECT_EQ(host.Abort(), kEot);
    // Resending with record 12 set to one second gives the entry a time-out, so it ends with
    // status 12.
    EXPECT_EQ(host.Await(command.substr(0, 3) == "GCD"
                             ? "GCD" + Field(Record(11, std::string("\x00\x01", 2)) +
                                             Record(12, Byte(1)))
                             : "MNU" + Field(Record(32, "Opcao-01") + Record(12, Byte(1))))
                  .status,
              12)
        << "with PP_TIMEOUT the entry ends";
  }
}

TEST_F(SimTest, GcdAnswersTheDigitsTyped) {
  // The first entry gets ENTER alone; the cooperative operator types 4831907265 in the others.
  StartPty({"--scenario", sim.WriteFile("s.txt", "10 key ENTER\n")});
  Open();
  // Record 11 holds message index 0x000C as two binary bytes.
  const std::string message = Record(11, std::string("\x00\x0C", 2));
  struct Case {
    std::string params, digits;
  } cases[] = {
      {message, ""},  // PP_MINDIG defaults to 0
      {message + Record(12, Byte(10)), "4831907265"},
      {message + Record(14, Byte(4)), "4831"},  // PP_MAXDIG: further digits are not taken
  };
  // The three cases share one message: the first has no digits, record 12 gives the second a
  // time-out, and record 14 caps the third at four digits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    std::vector<std::string> notices;
    Response r = host.Await("GCD" + Field(c.params), &notices);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(RecordValue(r, 0x804D), c.digits);
    ASSERT_FALSE(notices.empty());
    // The first notice's first line names the message by its index in four hex digits, padded to
    // 16 characters.
    EXPECT_EQ(notices[0].substr(0, 16), "MENSAGEM 000C   ") << "the message, by its index";
  }
}

// Only the first case lacks the index (19); the others fail with 11 on the index itself (zero,
// 0x0036, one byte) or, beside index 0x0035, on a minimum of 5 above a maximum of 4, a maximum of
// 33, a text, or a two-byte minimum.
TEST_F(SimTest, GcdNeedsAMessageIndexOfTheStandardsTable) {
  StartPty();
  Open();
  struct Case {
    std::string params;
    int status;
  } cases[] = {
      {Record(12, Byte(10)), 19},
      {Record(11, std::string("\x00\x00", 2)), 11},
      {Record(11, std::string("\x00\x36", 2)), 11},
      {Record(11, std::string("\x35", 1)), 11},
      {Record(11, std::string("\x00\x35", 2)) + Record(13, Byte(5)) + Record(14, Byte(4)), 11},
      {Record(11, std::string("\x00\x35", 2)) + Record(14, Byte(33)), 11},
      {Record(11, std::string("\x00\x35", 2)) + Record(27, "DIGITE 2468"), 11},  // no text
      {Record(11, std::string("\x00\x35", 2)) + Record(13, std::string(2, '\0')), 11},
  };
  for (const Case& c : cases) EXPECT_EQ(host.Await("GCD" + Field(c.params)).status, c.status);
}

TEST_F(SimTest, CexReportsTheContactlessCard) {
  StartPty();
  Open();
  std::vector<std::string> notices;
  // The default operator taps a card, so the event record 0x8040 answers "94", and one notice is
  // shown during the wait.
  Response r = host.Await("CEX" + Field(Record(6, "100100")), &notices);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(RecordValue(r, 0x8040), "94");
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SimTest, CexCancelledOnThePinPad) {
  std::string scenario = sim.WriteFile("s.txt", "10 cancel\n10 cancel\n");
  StartPty({"--scenario", scenario});
  Open();
  // The first CEX watches keys, so the cancel press comes back as event "13" with status 0; the
  // second does not watch keys and ends with status 13.
  EXPECT_EQ(RecordValue(host.Await("CEX" + Field(Record(6, "100100"))), 0x8040), "13")
      << "watching keys: the cancel key is an event";
  EXPECT_EQ(host.Await("CEX" + Field(Record(6, "000100"))).status, 13);
}

// Each slot's serial number is its own, and moves on with every EBX of that slot only.
TEST_F(SimTest, EbxAnswersTheKeySerialNumberOfTheSlotsKey) {
  StartPty();
  Open();
  // The data goes out as these 16 ASCII characters, not decoded from hex, and the enciphered
  // record 0x804E must come back the same length.
  const std::string data = "3030303030303030";  // 16 bytes, as they are
  auto ebx = [&](const std::string& slot, const std::string& method) {
    return host.Exchange("EBX" + Field(Record(0x000F, data) + Record(0x0003, method) +
                                       Record(0x0009, slot)));
  };
  for (int slot : {1, 2, 20}) {
    char ss[4];
    std::snprintf(ss, sizeof ss, "%02d", slot);
    // The expected serial is the slot's default from DefaultKsn, turned from hex into bytes to
    // match the binary record 0x804C.
    std::string ksn = FromHex(DefaultKsn("ksn_data_3des", slot));
    Response r = ebx(ss, "51");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(RecordValue(r, 0x804C), ksn);
    EXPECT_EQ(RecordValue(r, 0x804E).size(), data.size());
    // A second EBX on the same slot must answer the serial with its last byte set to 2; checking
    // slots 1, 2 and 20 in turn shows each slot counts on its own.
    ksn.back() = 2;
    EXPECT_EQ(RecordValue(ebx(ss, "51"), 0x804C), ksn) << "the next key";
  }
  struct Case {
    std::string params;
    int status;
  } cases[] = {
      {Record(0x000F, data) + Record(0x0003, "51") + Record(0x0009, "22"), 42},  // no key
      {Record(0x0009, "01"), 19},
      {Record(0x000F, std::string(12, 'x')) + Record(0x0003, "51") + Record(0x0009, "01"), 11},
      {Record(0x000F, std::string(264, 'x')) + Record(0x0003, "51") + Record(0x0009, "01"), 11},
      {Record(0x000F, "30303030") + Record(0x0003, "51") + Record(0x0009, "01"), 0},
      {Record(0x000F, "303030303030") + Record(0x0003, "51") + Record(0x0009, "01"), 11},
      {Record(0x000F, data) + Record(0x0003, "XY") + Record(0x0009, "01"), 11},
      {Record(0x000F, data) + Record(0x0003, "5") + Record(0x0009, "01"), 11},
  };
  for (const Case& c : cases) {
    Response r = host.Exchange("EBX" + Field(c.params));
    // The parameters are printed in hex on failure because they mix binary and text.
    EXPECT_EQ(r.status, c.status) << ToHex(c.params);
    // A refused EBX must not carry a serial number record.
    if (c.status != 0) {
      EXPECT_EQ(RecordValue(r, 0x804C), "<absent>");
    }
  }
  // Data lengths of 8, 16 and 256 characters are accepted; 12 and 264 are refused.
  EXPECT_EQ(host.Exchange("EBX" + Field(Record(0x000F, std::string(256, 'x')) +
                                        Record(0x0003, "51") + Record(0x0009, "01")))
                .status,
            0);
}

TEST_F(SimTest, ClxAnswersInTheClearAndEndsTheSecureSession) {
  StartPty();
  // Abort must answer EOT before SecureOpen sets up the enciphered session and installs its key.
  ASSERT_EQ(host.Abort(), kEot);
  bool keyInstalled = false;
  host.SecureOpen(&keyInstalled);
  ASSERT_TRUE(keyInstalled);
  std::string screen = std::string(16, ' ') + "\r  Dravinoscope  \r";
  ASSERT_EQ(host.Send("CLX" + Field(Record(27, screen))), kAck);
  // Clearing secure makes the host read the next frame without deciphering, since CLX answers in
  // the clear.
  host.secure = false;
  std::string answer;
  ASSERT_EQ(host.Read(5000, &answer), ReadResult::kFrame);
  EXPECT_EQ(answer, "CLX000") << "not enciphered";
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0) << "the PIN pad goes on in the clear";
  // With secure set again, GIN goes out enciphered, and the PIN pad, whose session CLX ended,
  // answers ERR with status 3.
  host.secure = true;
  Response r = host.Exchange("GIN" + Field("01"));
  EXPECT_EQ(r.code, "ERR");
  EXPECT_EQ(r.status, 3) << "no secure session any more";
}

}  // namespace
}  // namespace simtest
