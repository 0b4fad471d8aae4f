// SPDX-License-Identifier: MIT
// Card commands: events of CKE, the card kinds of GCR, its table-version check and its choice
// of an application in the tables, the checks of table records, an unreadable stripe, card
// removal, and the chip transaction answers in the lengths hosts check.
#include "sim_fixture.h"

namespace simtest {
namespace {

// Acquirer 00, all applications, amount, date, time, the table version, no candidates.
std::string CardRequest(const std::string& version, bool chipOnly) {
  return "00"
         "99"
         "000000000010"
         "160413"
         "010101" +
         version + "00" + (chipOnly ? "0" : "");
}

// The host's check of a GCR answer: L >= 342 and L = 342 + 3 digits at offset 339.
void ExpectCardLayout(const std::string& data) {
  ASSERT_GE(data.size(), 342u);
  EXPECT_EQ(data.size(), 342u + std::stoul(data.substr(339, 3)));
}

TEST_F(SimTest, CkeReportsASwipeWithTheThreeTrackLengths) {
  StartPty();
  Open();
  std::vector<std::string> notices;
  Response r = host.Await("CKE" + Field("110"), &notices);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.fields.size(), 1u);
  const std::string& event = r.fields[0];
  ASSERT_EQ(event.size(), 225u);
  EXPECT_EQ(event[0], '1');
  const std::string track1 = "B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000";
  const std::string track2 = "4761739001010010=30122011143804400000";
  EXPECT_EQ(std::stoi(event.substr(1, 2)), static_cast<int>(track1.size()));
  EXPECT_EQ(event.substr(3, track1.size()), track1);
  EXPECT_EQ(std::stoi(event.substr(79, 2)), static_cast<int>(track2.size()));
  EXPECT_EQ(event.substr(81, track2.size()), track2);
  EXPECT_EQ(event.substr(118, 3), "000");
}

TEST_F(SimTest, CkeReportsKeysAndChipEventsTheScenarioMakes) {
  std::string scenario = sim.WriteFile("s.txt",
                                       "10 key CANCEL\n"
                                       "10 swipe 2\n"
                                       "10 insert\n"
                                       "10 remove\n");
  StartPty({"--scenario", scenario});
  Open();
  struct Case {
    std::string selection, event;
  } cases[] = {
      {"1x9", "013"},  // a flag out of range counts as 0: keys only
      {"110", ""},
      {"001", "21"},   // watching for a card inserted
      {"0020", "20"},  // watching for its removal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    Response r = host.Await("CKE" + Field(c.selection));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    if (c.event.empty()) {  // track 2 only
      EXPECT_EQ(r.fields[0].substr(0, 3), "100");
      EXPECT_NE(r.fields[0].substr(79, 2), "00");
      EXPECT_EQ(r.fields[0].substr(118, 3), "000");
    } else {
      EXPECT_EQ(r.fields[0], c.event);
    }
  }
}

TEST_F(SimTest, ChipWatchesAnswerAtOnceWhenTheReaderAlreadyIsAsWatched) {
  struct Case {
    const char* scenario;  // the card in the reader, or not
    std::string command;
    std::vector<std::string> fields;
  } cases[] = {
      {"", "CKE" + Field("002"), {"20"}},
      {"", "CEX" + Field(Record(6, "002000")), {Record(0x8040, "91")}},
      {"@0 insert\n", "CKE" + Field("001"), {"21"}},
      {"@0 insert\n", "CEX" + Field(Record(6, "001000")), {Record(0x8040, "92")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 3) + (*c.scenario ? " with a card in" : " without a card"));
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    args.insert(args.end(), {"--operator", "passive"});
    if (*c.scenario) args.insert(args.end(), {"--scenario", s.WriteFile("s.txt", c.scenario)});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    std::vector<std::string> notices;
    Response r = h.Await(c.command, &notices);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.fields, c.fields);
    EXPECT_TRUE(notices.empty()) << "nothing to wait for";
  }
}

// Watching the contactless reader, CKE and CEX end with the "no card" event when the time runs
// out (two minutes on a PIN pad; here the input time-out), where other waits answer 12.
TEST_F(SimTest, AWaitForAContactlessCardEndsWithTheNoCardEvent) {
  StartPty({"--operator", "passive", "--input-timeout", "1"});
  Open();
  struct Case {
    std::string command;
    int status;
    std::vector<std::string> fields;
  } cases[] = {
      {"CKE" + Field("0001"), 0, {"30"}},
      {"CEX" + Field(Record(6, "100100")), 0, {Record(0x8040, "93")}},
      {"CKE" + Field("1000"), 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Response r = host.Await(c.command);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.fields, c.fields);
  }
}

TEST_F(SimTest, CkeAndCexReportTheContactlessCardAndTheSwipe) {
  std::string scenario = sim.WriteFile("s.txt", "10 tap\n10 tap\n10 swipe\n10 swipe error\n");
  StartPty({"--scenario", scenario});
  Open();
  EXPECT_EQ(host.Await("CKE" + Field("0001")).fields, std::vector<std::string>{"31"});
  EXPECT_EQ(RecordValue(host.Await("CEX" + Field(Record(6, "000100"))), 0x8040), "94");
  EXPECT_EQ(RecordValue(host.Await("CEX" + Field(Record(6, "010000"))), 0x8040), "90");
  EXPECT_EQ(RecordValue(host.Await("CEX" + Field(Record(6, "010000"))), 0x8040), "90")
      << "a stripe that cannot be read is a swipe event too";
}

TEST_F(SimTest, UnreadableSwipeEndsTheReadsThatWatchTheStripeWith41) {
  // Each command meets the unreadable card first, then reads the good one swiped after it.
  struct Case {
    std::string command;
    std::string readStart;  // how the answer to the good swipe begins
  } cases[] = {
      {"CKE" + Field("110"), "1"},
      {"CKE" + Field("0101"), "1"},
      {"GCR" + Field(CardRequest("0000000100", false)), "00"},  // contactless on offer too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 10));
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    args.insert(args.end(), {"--preload-tables", "--scenario",
                             s.WriteFile("s.txt", "10 swipe error\n10 swipe\n")});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    Response unread = h.Await(c.command);
    EXPECT_EQ(unread.code, c.command.substr(0, 3));
    EXPECT_EQ(unread.status, 41);
    EXPECT_TRUE(unread.fields.empty());
    Response read = h.Await(c.command);
    ASSERT_EQ(read.status, 0);
    ASSERT_EQ(read.fields.size(), 1u);
    EXPECT_EQ(read.fields[0].substr(0, c.readStart.size()), c.readStart);
  }
}

TEST_F(SimTest, UnreadableSwipeIsIgnoredByWaitsThatDoNotReadTheStripe) {
  // The unreadable card comes first; the CANCEL key after it is what ends each wait.
  struct Case {
    std::string command;
    int status;
    std::vector<std::string> fields;
  } cases[] = {
      {"GKY", 13, {}},
      {"CKE" + Field("1010"), 0, {"013"}},                            // keys and chip only
      {"CEX" + Field(Record(6, "101000")), 0, {Record(0x8040, "13")}},  // keys and chip only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 3));
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    args.insert(args.end(),
                {"--scenario", s.WriteFile("s.txt", "10 swipe error\n30 key CANCEL\n")});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    Response r = h.Await(c.command);
    EXPECT_EQ(r.code, c.command.substr(0, 3));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.fields, c.fields);
  }
}

TEST_F(SimTest, GcrReadsAChipCardThatStaysUntilRemoved) {
  StartPty({"--preload-tables"});
  Open();
  std::string version = host.Exchange("GTS" + Field("00")).fields.at(0);
  std::vector<std::string> notices;
  Response r = host.Await("GCR" + Field(CardRequest(version, true)), &notices);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.fields.size(), 1u);
  ExpectCardLayout(r.fields[0]);
  EXPECT_EQ(r.fields[0].substr(0, 2), "03");
  EXPECT_FALSE(notices.empty());
  // The card is still in: RMC waits for its removal and notifies.
  notices.clear();
  const std::string message = "     TESTE         FINALIZADO   ";
  r = host.Await("RMC" + Field(message), &notices);
  EXPECT_EQ(r.code, "RMC");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], message);
  // Nothing in the reader: RMC answers at once.
  notices.clear();
  EXPECT_EQ(host.Await("RMC" + Field(message), &notices).status, 0);
  EXPECT_TRUE(notices.empty());
}

TEST_F(SimTest, GcrCardTypeFollowsTheReaderOnOffer) {
  struct Case {
    const char* contactless;
    bool chipOnly;
    std::string type;
  } cases[] = {{"yes", false, "06"}, {"yes", true, "03"}, {"no", false, "03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contactless) + (c.chipOnly ? " chip only" : ""));
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    args.insert(args.end(), {"--preload-tables", "--contactless", c.contactless});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    Response r = h.Await("GCR" + Field(CardRequest("0000000100", c.chipOnly)));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    ExpectCardLayout(r.fields[0]);
    EXPECT_EQ(r.fields[0].substr(0, 2), c.type);
  }
}

// From the factory the PIN pad holds no tables: a read asks for them (20), whatever version the
// host passes, until a load; so does a PIN pad whose tables are marked stale.
TEST_F(SimTest, GcrAsksForTablesUntilTheyAreLoadedThenResumes) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {{"from the factory", {}},
               {"stale", {"--preload-tables", "--config", "stale.ini"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess s;
    Host h;
    s.WriteFile("stale.ini", "[tables]\nstale = yes\n");
    std::vector<std::string> args = QuickOperator();
    for (const std::string& option : c.options)
      args.push_back(option == "stale.ini" ? s.folder() + "/stale.ini" : option);
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    std::string held = h.Exchange("GTS" + Field("00")).fields.at(0);
    EXPECT_EQ(held, c.options.empty() ? "0000000000" : "0000000100");
    std::string request = Field(CardRequest(held, true));
    EXPECT_EQ(h.Await("GCR" + request).status, 20);
    EXPECT_EQ(h.Await("GCR").status, 20) << "resuming before a load";
    EXPECT_EQ(h.Exchange("TLI" + Field("001234567891")).status, 20);
    EXPECT_EQ(h.Exchange("TLR" + Field("01" + AidRecord("02", "07"))).status, 0);
    EXPECT_EQ(h.Exchange("TLE").status, 0);
    Response r = h.Await("GCR");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0].substr(0, 9), "03"
                                        "0"
                                        "01"
                                        "0207")
        << "a chip card, the application of the record loaded";
  }
}

TEST_F(SimTest, GcrAsksForTablesWhenTheVersionsDiffer) {
  StartPty({"--preload-tables"});
  Open();
  for (const char* version : {"0000000200", "0000000099", "          "})
    EXPECT_EQ(host.Await("GCR" + Field(CardRequest(version, false))).status, 20) << version;
  EXPECT_EQ(host.Await("GCR" + Field(CardRequest("0000000100", false))).status, 0);
}

// A load of one acquirer replaces that acquirer's tables only; a record of another acquirer
// in it is dropped; a load of all ("00") replaces every acquirer's. A chip read whose
// candidates the tables do not hold answers 70.
TEST_F(SimTest, TablesAreKeptPerAcquirer) {
  std::string scenario = sim.WriteFile("s.txt", "@0 insert\n");  // read at once, every time
  StartPty({"--scenario", scenario});
  Open();
  auto load = [&](const std::string& acquirer, const std::vector<std::string>& applications) {
    std::string records;
    for (const std::string& application : applications)
      records += AidRecord(application.substr(0, 2), application.substr(2));
    char count[3];
    std::snprintf(count, sizeof count, "%02zu", applications.size());
    int begun = host.Exchange("TLI" + Field(acquirer + "0000000777")).status;
    EXPECT_TRUE(begun == 0 || begun == 20) << begun;
    EXPECT_EQ(host.Exchange("TLR" + Field(count + records)).status, 0);
    EXPECT_EQ(host.Exchange("TLE").status, 0);
  };
  // The card's application as the chip read answers it, or the status.
  auto read = [&](const std::string& candidate) {
    std::string version = host.Exchange("GTS" + Field("00")).fields.at(0);
    Response r = host.Await("GCR" + Field("0099000000000010160413010101" + version + "01" +
                                          candidate + "0"));
    return r.status != 0 ? std::to_string(r.status) : r.fields.at(0).substr(5, 4);
  };
  load("01", {"0101"});
  load("02", {"0202", "0203"});
  for (const char* application : {"0101", "0202", "0203"}) EXPECT_EQ(read(application), application);
  load("02", {"0203", "0104"});
  EXPECT_EQ(read("0104"), "70") << "network 01's record in network 02's load";
  EXPECT_EQ(read("0202"), "70") << "replaced by the second load of network 02";
  EXPECT_EQ(read("0203"), "0203");
  EXPECT_EQ(read("0101"), "0101") << "network 01 is not touched";
  load("00", {"0105"});
  EXPECT_EQ(read("0101"), "70");
  EXPECT_EQ(read("0203"), "70");
  EXPECT_EQ(read("0105"), "0105");
}

// The card's AID chooses its application among the AID records (an AID record whose AID begins
// the card's), as the request allows: its candidates in their order, else the records of its
// acquirer ("00": all) whose application type it takes. No match: 70 for a chip, 84 for a
// contactless card. A swipe names no record.
TEST_F(SimTest, GcrNamesTheRecordThatTheCardsApplicationSelects) {
  // Three records at most fit in one TLR.
  const std::string records[] = {
      "02" + AidRecord("01", "01", "A0000000031010") + AidRecord("02", "04", "A000000004", "02"),
      "02" + AidRecord("03", "02", kCardAid) + AidRecord("03", "09", "A0000000043060")};
  struct Case {
    const char* action;  // what the person does
    std::string request, answer;  // acquirer, type and candidates; card type to record, or status
  } cases[] = {
      {"insert", "0099" "00", "03" "0" "02" "0204"},  // A000000004 begins the card's AID
      {"insert", "0001" "00", "03" "0" "01" "0302"},  // of type 01 only
      {"insert", "0399" "00", "03" "0" "01" "0302"},  // of acquirer 03 only
      {"insert", "0199" "00", "70"},
      {"insert", "0099" "02" "0101" "0309", "70"},  // candidates of other AIDs
      {"insert", "0099" "03" "0101" "0302" "0204", "03" "0" "01" "0302"},  // the first that fits
      {"tap", "0001" "00", "06" "0" "01" "0302"},
      {"tap stripe", "0001" "00", "05" "0" "01" "0302"},
      {"tap", "0199" "00", "84"},
      {"swipe", "0099" "00", "00" "0" "01" "0000"},  // no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.request);
    SimProcess s;
    Host h;
    std::vector<std::string> args = QuickOperator();
    args.insert(args.end(), {"--scenario", s.WriteFile("s.txt", std::string("10 ") + c.action)});
    ASSERT_TRUE(s.Start(args));
    ASSERT_TRUE(h.OpenPty(s.address()));
    ASSERT_EQ(h.Exchange("OPN").status, 0);
    ASSERT_EQ(h.Exchange("TLI" + Field("000000000777")).status, 20);
    for (const std::string& some : records) ASSERT_EQ(h.Exchange("TLR" + Field(some)).status, 0);
    ASSERT_EQ(h.Exchange("TLE").status, 0);
    std::string request = c.request.substr(0, 4) + "000000000010160413010101" + "0000000777" +
                          c.request.substr(4);
    Response r = h.Await("GCR" + Field(request));
    if (c.answer.size() == 2) {
      EXPECT_EQ(std::to_string(r.status), c.answer);
      EXPECT_TRUE(r.fields.empty());
    } else {
      ASSERT_EQ(r.status, 0);
      ASSERT_EQ(r.fields.size(), 1u);
      ExpectCardLayout(r.fields[0]);
      EXPECT_EQ(r.fields[0].substr(0, 9), c.answer);
    }
  }
}

// A record the PIN pad does not store gets 21 (table error), and no record of its TLR is kept.
TEST_F(SimTest, TlrRefusesRecordsThePinPadDoesNotStore) {
  StartPty({"--scenario", sim.WriteFile("s.txt", "@0 insert\n")});
  Open();
  std::string good = AidRecord("02", "01");
  auto with = [&good](size_t at, const std::string& text) {
    std::string record = good;
    return record.replace(at, text.size(), text);
  };
  const struct {
    const char* why;
    std::string record;
  } bad[] = {
      {"9 characters", "009102011"},
      {"an AID record of 283", "283" + good.substr(3, 280)},
      {"an unknown table kind", with(3, "7")},
      {"acquirer 00", with(4, "00")},
      {"record index 00", with(6, "00")},
      {"an AID of 0 bytes", with(8, "00")},
      {"an AID of 17 bytes", with(8, "17")},
      {"an AID that is not hexadecimal", with(10, "A00000000G")},
      {"an application type that is not digits", with(42, "0X")},
  };
  ASSERT_EQ(host.Exchange("TLI" + Field("021234567891")).status, 20);
  for (const auto& b : bad) {
    SCOPED_TRACE(b.why);
    EXPECT_EQ(host.Exchange("TLR" + Field("01" + b.record)).status, 21);
    EXPECT_EQ(host.Exchange("TLR" + Field("02" + good + b.record)).status, 21);
  }
  ASSERT_EQ(host.Exchange("TLE").status, 0);
  // The general version after a load of one acquirer: only the missing tables can ask for more.
  std::string request = "0099000000000010160413010101" "0000000000" "00" "0";
  EXPECT_EQ(host.Await("GCR" + Field(request)).status, 20) << "nothing was kept: no tables";
  ASSERT_EQ(host.Exchange("TLI" + Field("021234567891")).status, 0);
  ASSERT_EQ(host.Exchange("TLR" + Field("01" + good)).status, 0);
  ASSERT_EQ(host.Exchange("TLE").status, 0);
  Response r = host.Await("GCR" + Field(request));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.fields.at(0).substr(5, 4), "0201");
}

TEST_F(SimTest, GcrResumeWithNothingSuspendedIsInvalidCall) {
  StartPty();
  Open();
  EXPECT_EQ(host.Await("GCR").status, 10);
}

TEST_F(SimTest, ChipTransactionAnswersFollowTheHostsLengthRules) {
  std::string scenario = sim.WriteFile("s.txt", "@0 insert\n");
  StartPty({"--scenario", scenario});
  Open();
  std::string first = std::string(83, '0') + "004" + "ABCD";
  Response goc = host.Await("GOC" + Field(first) +
                            Field("001"
                                  "9F") +
                            Field("004"
                                  "9F279F26"));
  ASSERT_EQ(goc.status, 0);
  ASSERT_EQ(goc.fields.size(), 1u);
  const std::string& g = goc.fields[0];
  ASSERT_GE(g.size(), 48u);
  size_t c = std::stoul(g.substr(42, 3));
  size_t d = std::stoul(g.substr(45 + 2 * c, 3));
  EXPECT_EQ(g.size(), 48 + 2 * c + d);

  Response fnc = host.Exchange("FNC" +
                               Field("0000"
                                     "002"
                                     "ABCD"
                                     "001"
                                     "X") +
                               Field("001"
                                     "9F"));
  ASSERT_EQ(fnc.status, 0);
  ASSERT_EQ(fnc.fields.size(), 1u);
  const std::string& f = fnc.fields[0];
  size_t a = std::stoul(f.substr(1, 3));
  size_t p = 4 + 2 * a;
  size_t k = std::stoul(f.substr(p, 2));
  p += 2 + 2 * k;
  EXPECT_EQ(f.size(), p + 3 + std::stoul(f.substr(p, 3)));
}

TEST_F(SimTest, ChipTransactionWithoutACardAnswersNoCard) {
  StartPty();
  Open();
  std::string first = std::string(83, '0') + "000";
  EXPECT_EQ(host.Await("GOC" + Field(first) + Field("000") + Field("000")).status, 43);
}

}  // namespace
}  // namespace simtest
