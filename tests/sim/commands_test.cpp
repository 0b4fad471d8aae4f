// SPDX-License-Identifier: MIT
// Classic commands answered by the simulator: identity and networks, keys and PIN blocks
// recomputed independently, tables, and what malformed or unknown commands get.
#include <unistd.h>

#include <random>

#include "sim_fixture.h"

namespace simtest {
namespace {

const std::string kPan = "1111111111111111111";

// Cuts the text to width first, then fills with spaces, so Pad("REDE SIMULADA 01", 20) is those 16
// characters plus four spaces, and a longer text loses its tail.
std::string Pad(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Repeat(const std::string& pattern, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += pattern;
  return out;
}

// Builds the GPN input: method, two-digit slot, working key, the PAN length "19" with the
// 19-character kPan, then "1", "04", "12" and the message padded to 32. With a 32-character key,
// offset 56 holds that "1" and offsets 57–58 hold "04"; the malformed cases overwrite exactly
// these.
std::string PinInput(char method, int slot, const std::string& workingKey,
                     const std::string& message) {
  char ss[4];
  // Slot 3 becomes "03"; the buffer holds two digits and the terminator.
  std::snprintf(ss, sizeof ss, "%02d", slot);
  return std::string(1, method) + ss + workingKey + "19" + kPan + "1" + "04" + "12" +
         Pad(message, 32);
}

// The PIN pad opens itself when a command comes before OPN, and takes a later OPN all the same.
TEST_F(SimTest, CommandsBeforeOpenAreAccepted) {
  StartPty();
  struct Case {
    std::string command;
    int status;
  } cases[] = {{"GIN" + Field("00"), 0}, {"DSP" + Field("ANTES DO OPN"), 0}, {"TLE", 10}};
  for (const Case& c : cases) {
    Response r = host.Exchange(c.command);
    EXPECT_EQ(r.code, c.command.substr(0, 3));
    EXPECT_EQ(r.status, c.status) << c.command;
  }
  // The identity is read back after these commands, before OPN is sent, to show the pad is already
  // answering.
  EXPECT_EQ(host.Exchange("GIN" + Field("00")).fields.at(0).substr(0, 16), "BRAVIK SIMULADOR");
  Open();
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
}

TEST_F(SimTest, GinAnswersNetworksInTheLengthsHostsCheck) {
  StartPty();
  Open();
  // For a known index the field is a 20-character name, a 13-character version, a 7-character id,
  // a two-digit SAM count and two characters per SAM.
  struct Case {
    std::string index;
    int status;
    std::string data;
  } cases[] = {
      {"01", 0, Pad("REDE SIMULADA 01", 20) + Pad("01.00.000", 13) + "SIM0001" + "00"},
      {"03", 0, Pad("REDE SIMULADA 03", 20) + Pad("03.05.002", 13) + "SIM0003" + "01" + "01"},
      {"04", 11, ""},  // an index the PIN pad does not know
      {"25", 11, ""},
      {"0A", 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Response r = host.Exchange("GIN" + Field(c.index));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_TRUE(r.fields.empty());
      continue;
    }
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0], c.data);
    // Offsets 40–41 hold the SAM count: "03" has count 01, so its field is 42 + 2 = 44 characters,
    // while "01" has count 00 and stays at 42.
    int sams = std::stoi(r.fields[0].substr(40, 2));
    EXPECT_EQ(r.fields[0].size(), 42u + 2 * sams);
  }
}

TEST_F(SimTest, ModelEndsInCOnlyWithAContactlessReader) {
  // Each setting needs its own simulator process, so the fixture's simulator is not used and a
  // fresh pair is started per pass.
  for (const char* contactless : {"yes", "no"}) {
    SCOPED_TRACE(contactless);
    SimProcess s;
    Host h;
    ASSERT_TRUE(s.Start({"--contactless", contactless, "--profile", "classic"}));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    Response r = h.Exchange("GIN" + Field("00"));
    ASSERT_EQ(r.fields.size(), 1u);
    ASSERT_EQ(r.fields[0].size(), 100u);
    EXPECT_EQ(r.fields[0].substr(20, 10), "SIMPAD-100");
    // Only offset 39 changes with the reader setting: 'C' with a contactless reader, anything else
    // without.
    EXPECT_EQ(r.fields[0][39] == 'C', std::string(contactless) == "yes");
    EXPECT_EQ(r.fields[0].substr(60, 4), "1.08");
  }
}

TEST_F(SimTest, UnknownCodesGetTheErrorAnswer) {
  StartPty({"--profile", "classic"});
  Open();
  // Unknown, mistyped and lower-case codes all get ERR with status 10.
  for (const std::string& command : {std::string("XYZ"), std::string("GIX"),
                                     "EBX" + Field(Record(9, "01")), std::string("gin")}) {
    SCOPED_TRACE(command);
    Response r = host.Exchange(command);
    EXPECT_EQ(r.code, "ERR");
    EXPECT_EQ(r.status, 10);
  }
  // A command shorter than a three-character code is answered ERR with 11 instead of 10.
  Response r = host.Exchange("AB");
  EXPECT_EQ(r.code, "ERR");
  EXPECT_EQ(r.status, 11);
}

TEST_F(SimTest, MalformedCommandsGetInvalidParameter) {
  StartPty();
  Open();
  const std::string wk(32, 'A');
  const std::string malformed[] = {
      "GIN0050",                            // field shorter than its length
      "GIN" + Field("000"),                 // three characters
      "DSP" + Field(std::string(33, 'x')),  // longer than the display
      "DEX" + Field("010abc"),              // inner length does not match
      "ENB" + Field("012" + wk + "3030"),   // 39 characters
      "ENB" + Field("112" + std::string(32, 'Z') + std::string(16, '3')),  // not hexadecimal
      "GPN" + Field(PinInput('1', 12, wk, "x").substr(0, 56) + "0"),       // no entries
      "GPN" + Field(PinInput('1', 12, wk, "x").replace(57, 2, "03")),      // fewer than 4 digits
      "GDU" + Field("512"),                                                // not a DUKPT method
      "CKE" + Field("x9y"),                                                // all count as 0
      "CKE" + Field("10"),                                                 // two flags
      "GCR" + Field("00990000"),                                           // too short
      "TLI" + Field("02123456789"),                                        // 11 characters
      "CHP" + Field("03005" + std::string(41, '0')),  // operation 3 with length 5
      "CHP" + Field("04000"),                         // no operation 4
      "DWK" + Field("3" + std::string(35, '0')),      // mode 3
      "CNG" + Field("02AB"),                          // count says two pairs
      "GEN" + Field("00005abc"),                      // length 5, three characters
      "GKY" + Field("x"),                             // GKY takes nothing
  };
  for (const std::string& command : malformed) {
    SCOPED_TRACE(command);
    Response r = host.Exchange(command);
    // Unlike unknown codes, a known code with a bad field keeps its own code in the answer.
    EXPECT_EQ(r.code, command.substr(0, 3));
    EXPECT_EQ(r.status, 11);
  }
}

TEST_F(SimTest, GarbageAndRandomFramesNeverStopIt) {
  StartPty();
  Open();
  // A fixed seed makes the 150 rounds the same bytes on every run.
  std::mt19937 random(20240601);
  static const char* const kCodes[] = {"OPN", "GIN", "GPN", "GCR", "GIX", "MNU", "TLR", "CHP",
                                       "GOC", "FNC", "EBX", "CEX", "RMC", "CKE", "DEX", "ENB"};
  for (int round = 0; round < 150; ++round) {
    // Every third round starts with no code; the others start with one of the 16 codes, so the
    // simulator's parsers see garbage after real codes.
    std::string payload = round % 3 == 0 ? "" : kCodes[random() % 16];
    int length = static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) {
      // One byte in four is a decimal digit, so numeric length fields are sometimes hit; the rest
      // are arbitrary bytes.
      int kind = random() % 4;
      payload += kind == 0 ? static_cast<char>('0' + random() % 10) : static_cast<char>(random());
    }
    // Every fifth round sends bytes with no framing at all.
    if (round % 5 == 0)
      host.Write(payload);  // raw garbage, no frame
    else
      host.Write(Frame(payload));
    host.Drain(15);
    // The CAN after each round clears whatever the round left pending before the next one starts.
    host.Write(std::string(1, static_cast<char>(kCan)));
    host.Drain(15);
  }
  // The simulator process must still be alive after the whole round of garbage before recovery is
  // tried.
  ASSERT_TRUE(sim.Running());
  host.Drain(2500);  // a frame left open by the garbage is abandoned after 2 s
  // A fresh OPN and GIN after the wait show the link works again, not just that the process lives.
  Open();
  EXPECT_EQ(host.Exchange("GIN" + Field("01")).status, 0);
}

TEST_F(SimTest, GpnAnswersTheIsoFormat0BlockUnderTheWorkingKey) {
  StartPty();
  Open();
  struct Case {
    char method;
    int slot;
    std::string table, workingKey, message, pin;
  } cases[] = {
      {'0', 3, "pin_des", Repeat("3C", 8) + std::string(16, '0'), "DIGITE A SENHA: (604917)",
       "604917"},
      {'0', 9, "pin_des", Repeat("A1", 8) + std::string(16, '0'), "DIGITE A SENHA: (604917)",
       "604917"},
      {'1', 12, "pin_3des", Repeat("5E", 16), "DIGITE AS TECLAS4831907265", "4831907265"},
      {'1', 2, "pin_3des", Repeat("07", 16), "SENHA", "1234"},  // no digits shown: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> notices;
    // Await is used instead of Exchange because PIN entry can take longer than an ordinary
    // command; the notices vector collects anything sent before the answer.
    Response r =
        host.Await("GPN" + Field(PinInput(c.method, c.slot, c.workingKey, c.message)), &notices);
    ASSERT_EQ(r.code, "GPN");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    // The field is a 16-hex-digit PIN block followed by a 20-character key serial number.
    ASSERT_EQ(r.fields[0].size(), 36u);
    // The expected block is recomputed in the test: the slot's master key comes from the default
    // table for the method, e.g. pin_des slot 3 for method '0'.
    std::string master = FromHex(DefaultMasterKey(c.table, c.slot));
    std::string length = c.method == '0' ? "8" : "16";
    // The working key is the transmitted one decrypted under the master; method '0' uses only the
    // first 8 of the 16 key bytes, dropping the zero padding, and method '1' uses all 16.
    std::string working =
        TripleDes(false, master, FromHex(c.workingKey).substr(0, std::stoi(length)));
    // The PIN, taken from the digits shown in the message, is built into an ISO format 0 block
    // with kPan and enciphered under the working key.
    EXPECT_EQ(r.fields[0].substr(0, 16), ToHex(TripleDes(true, working, Iso0Block(c.pin, kPan))));
    EXPECT_EQ(r.fields[0].substr(16), std::string(20, '0')) << "no key serial number";
    EXPECT_TRUE(notices.empty()) << "a single entry sends no notifications";
  }
}

// DES ignores the lowest bit of each key byte, so keys that differ only there are one key.
TEST_F(SimTest, NeighbouringSlotsHoldDifferentKeys) {
  StartPty();
  Open();
  struct Case {
    char method;
    int slotA, slotB;
    std::string workingKey;
  } cases[] = {
      {'0', 8, 9, Repeat("A5", 8) + std::string(16, '0')},
      {'1', 2, 3, Repeat("A5", 16)},
  };
  for (const Case& c : cases) {
    std::string blocks[2];
    // Each pair uses the same working key, PIN and message, so a difference in the blocks can only
    // come from the slot's master key.
    int slots[2] = {c.slotA, c.slotB};
    for (int i = 0; i < 2; ++i) {
      Response r = host.Await(
          "GPN" + Field(PinInput(c.method, slots[i], c.workingKey, "DIGITE A SENHA: (604917)")));
      ASSERT_EQ(r.status, 0);
      blocks[i] = r.fields.at(0).substr(0, 16);
    }
    EXPECT_NE(blocks[0], blocks[1]) << "slots " << c.slotA << " and " << c.slotB;
  }
}

TEST_F(SimTest, GpnWithoutAKeyInTheSlotAnswers42AtOnce) {
  StartPty();
  Open();
  // Slot 4 of the triple-DES PIN table holds no key, so the answer is 42 without waiting for any
  // entry.
  Response r = host.Await("GPN" + Field(PinInput('1', 4, std::string(32, '1'), "SENHA")));
  EXPECT_EQ(r.code, "GPN");
  EXPECT_EQ(r.status, 42);
}

TEST_F(SimTest, EnbEnciphersUnderTheDataWorkingKey) {
  StartPty();
  Open();
  struct Case {
    char method;
    int slot;
    std::string table, workingKey;
  } cases[] = {
      {'0', 8, "data_des", Repeat("C3", 8) + std::string(16, '0')},
      {'1', 2, "data_3des", Repeat("69", 16)},
      {'1', 17, "data_3des", Repeat("E4", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    char ss[4];
    std::snprintf(ss, sizeof ss, "%02d", c.slot);
    Response r = host.Exchange(
        "ENB" + Field(std::string(1, c.method) + ss + c.workingKey + "3030303030303030"));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    std::string master = FromHex(DefaultMasterKey(c.table, c.slot));
    std::string working =
        TripleDes(false, master, FromHex(c.workingKey).substr(0, c.method == '0' ? 8 : 16));
    EXPECT_EQ(r.fields[0], ToHex(TripleDes(true, working, std::string(8, '0'))));
  }
  // Method '1' with slot 08 looks in data_3des, which has no key there, unlike data_des slot 8
  // above.
  EXPECT_EQ(host.Exchange("ENB" + Field("108" + Repeat("11", 16) + "3030303030303030")).status, 42)
      << "slot 08 has no triple-DES data key";
}

// The classic DES vectors: E(0123456789ABCDEF, 0123456789ABCDEF) = 56CC09E7CFDC4CEF and
// E(0123456789ABCDEF, "Now is t") = 3FA40E8A984D4815.
TEST_F(SimTest, EnbMatchesTheClassicDesKnownAnswer) {
  // Replaces the default data_des key of slot 05 with the classic test key.
  std::string settings = sim.WriteFile("keys.ini", "[keys]\ndata_des.05 = 0123456789ABCDEF\n");
  StartPty({"--config", settings});
  Open();
  // The working key sent is E(K, K) for the classic K, so decrypting it under the master K yields
  // K again; enciphering "Now is t" (4E6F772069732074) under K must give the second classic
  // vector.
  Response r = host.Exchange("ENB" + Field("005"
                                           "56CC09E7CFDC4CEF" +
                                           std::string(16, '0') + "4E6F772069732074"));
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.fields[0], "3FA40E8A984D4815");
}

TEST_F(SimTest, GduAnswersTheKeySerialNumberOfTheSlot) {
  StartPty();
  Open();
  struct Case {
    std::string input;
    int status;
    std::string ksn;
  } cases[] = {
      {"201", 0, DefaultKsn("ksn_pin_des", 1)},
      {"301", 0, DefaultKsn("ksn_pin_3des", 1)},
      {"322", 0, DefaultKsn("ksn_pin_3des", 22)},
      {"202", 42, ""},
      {"304", 42, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The input is the method digit followed by a two-digit slot; 202 and 304 name slots that hold
    // no key serial number and get 42.
    Response r = host.Exchange("GDU" + Field(c.input));
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      ASSERT_EQ(r.fields.size(), 1u);
      EXPECT_EQ(r.fields[0], c.ksn);
      EXPECT_EQ(r.fields[0].size(), 20u);
    }
  }
}

TEST_F(SimTest, GkyReportsTheKeyTheDisplayAsksFor) {
  StartPty();
  Open();
  struct Case {
    std::string display;
    int status;
  } cases[] = {
      {"  DIGITE TECLA     CLEAR/LIMPA   ", 8},
      {"  DIGITE TECLA    CANCEL/ANULA  ", 13},
      {"APERTE ENTRA", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    // The first display text is 33 characters and is cut to 32, since DSP refuses longer text; the
    // answer status follows from what the display asks for.
    ASSERT_EQ(host.Exchange("DSP" + Field(c.display.substr(0, 32))).status, 0);
    std::vector<std::string> notices;
    Response r = host.Await("GKY", &notices);
    EXPECT_EQ(r.code, "GKY");
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.fields.empty());
    // Each GKY produces exactly one notice before its answer.
    EXPECT_EQ(notices.size(), 1u);
  }
}

TEST_F(SimTest, TableLoadSetsVersionsPerAcquirerAndErases) {
  StartPty();
  Open();
  const std::string record =
      "012841020106A00000002501FFFFFFFFFFFFFFFFFFFF01################0300010001000107698629910422"
      "666     000077777771FFFFFF6900B0B00122000000000000000000000000000000000001F4011999999990000"
      "001F400000000000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF93370400FFFFFFFFFFFFFFFFFFFFFFFFFFF"
      "FFFFFZ1Y1Y3Z3";
  // The length is checked up front so an edit to the record fails here rather than inside the
  // load.
  ASSERT_EQ(record.size(), 286u);
  auto version = [&](const std::string& acquirer) {
    return host.Exchange("GTS" + Field(acquirer)).fields.at(0);
  };
  EXPECT_EQ(version("00"), "0000000000") << "no tables, as from the factory";
  // TLR before any TLI is refused with 10, the same status as TLE without TLI.
  EXPECT_EQ(host.Exchange("TLR" + Field(record)).status, 10) << "TLR before TLI";
  // "02" picks the acquirer and "1234567891" is the 10-digit version that GTS later reports.
  EXPECT_EQ(host.Exchange("TLI" + Field("021234567891")).status, 20)
      << "another version than the one held: the load starts all the same";
  EXPECT_EQ(host.Exchange("TLR" + Field(record)).status, 0);
  EXPECT_EQ(host.Exchange("TLR" + Field("00")).status, 0);
  // Changing the record's first five characters from "01284" to "01285" while keeping the rest is
  // answered 11.
  EXPECT_EQ(host.Exchange("TLR" + Field("01"
                                        "285" +
                                        record.substr(5)))
                .status,
            11);
  EXPECT_EQ(host.Exchange("TLR" + Field("01"
                                        "007"
                                        "1ab0")).status,
            21) << "a record too short for its acquirer and index";
  EXPECT_EQ(host.Exchange("TLE").status, 0);
  EXPECT_EQ(version("02"), "1234567891");
  // Loading acquirer 02 leaves the versions of other acquirers at zero.
  EXPECT_EQ(version("00"), "0000000000") << "after a load of one acquirer";
  EXPECT_EQ(version("05"), "0000000000");
  EXPECT_EQ(host.Exchange("TLI" + Field("021234567891")).status, 0) << "the version held";
  EXPECT_EQ(host.Exchange("TLE").status, 0);
  // A TLI for acquirer 00 sets the version of every acquirer, as the loop over 00, 02 and 05
  // checks.
  EXPECT_EQ(host.Exchange("TLI" + Field("000000000100")).status, 20);
  EXPECT_EQ(host.Exchange("TLE").status, 0);
  for (const char* acquirer : {"00", "02", "05"}) EXPECT_EQ(version(acquirer), "0000000100");
  // A load with version zero erases the tables, and 02 then reports zeros again.
  EXPECT_EQ(host.Exchange("TLI" + Field("000000000000")).status, 20);
  EXPECT_EQ(host.Exchange("TLE").status, 0);
  EXPECT_EQ(version("02"), "0000000000");
  EXPECT_EQ(host.Exchange("TLE").status, 10) << "TLE without TLI";
}

TEST_F(SimTest, SmallCommandsAnswerInTheirLayouts) {
  StartPty();
  Open();
  struct Case {
    std::string command;
    std::string field;  // "-" when the answer has no field
  } cases[] = {
      {"CNG" + Field("01AB"), "-"},
      {"KLD" + Field(std::string(56, '0')), "-"},
      {"DWK" + Field("1" + std::string(35, '0')), "-"},
      {"GEN" + Field("01004ABCD"), "004ABCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Response r = host.Await(c.command);
    EXPECT_EQ(r.code, c.command.substr(0, 3));
    EXPECT_EQ(r.status, 0);
    if (c.field == "-")
      EXPECT_TRUE(r.fields.empty());
    else
      EXPECT_EQ(r.fields.at(0), c.field);
  }
  // DWK mode 2 takes a 262-character input and answers a 256-character field, unlike mode 1 which
  // answers no field.
  Response dwk = host.Exchange("DWK" + Field("2" + std::string(262, '0')));
  ASSERT_EQ(dwk.fields.size(), 1u);
  EXPECT_EQ(dwk.fields[0].size(), 256u);
}

// The card reader ('0') answers CHP only with a card in and, for an APDU, powered on; a reader
// without one answers 43, a mute card's power-on 60. A removed card is powered off.
TEST_F(SimTest, ChpNeedsACardPoweredOn) {
  // The first two digits pick the CHP operation, 00 power off, 01 power on, 02 APDU and 03 PIN
  // APDU, and the next three give a length.
  const std::string powerOff = "CHP" + Field("00000"), powerOn = "CHP" + Field("01000"),
                    apdu = "CHP" + Field("02002"
                                         "00A4"),
                    pinApdu = "CHP" + Field("03004" + std::string(41, '0'));
  struct Step {
    std::string command;
    int status;
    std::string field;
  };
  struct Case {
    const char* scenario;
    std::vector<Step> steps;
  } cases[] = {
      {"", {{powerOn, 43, ""}, {apdu, 43, ""}, {pinApdu, 43, ""}, {powerOff, 43, ""}}},
      {"@0 insert\n",
       {{apdu, 43, ""},
        {powerOn, 0, "0093B6500002063CB6A00"},  // the ATR
        {apdu, 0, "0029000"},
        {pinApdu, 0, "0029000"},
        {powerOff, 0, "000"},
        {apdu, 43, ""}}},
      {"@0 insert mute\n", {{powerOn, 60, ""}, {apdu, 43, ""}}},
      {"@0 insert\n@1500 remove\n", {{powerOn, 0, "0093B6500002063CB6A00"}, {"wait", 0, ""},
                                      {apdu, 43, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    // The passive operator keeps the simulator from acting on its own during these cases.
    args.insert(args.end(), {"--operator", "passive"});
    // A scenario file is written only for cases that have a non-empty scenario.
    if (*c.scenario) args.insert(args.end(), {"--scenario", s.WriteFile("s.txt", c.scenario)});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    for (const Step& step : c.steps) {
      if (step.command == "wait") {
        usleep(1700000);  // past the removal, 1.5 s after the simulator's start
        continue;
      }
      SCOPED_TRACE(step.command);
      Response r = h.Exchange(step.command);
      EXPECT_EQ(r.status, step.status);
      // An empty expected field means the answer must carry no fields at all.
      EXPECT_EQ(r.fields, step.field.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{step.field});
    }
  }
}

}  // namespace
}  // namespace simtest
