// SPDX-License-Identifier: MIT
// Blocking commands: the fields each one takes from the caller's text, the checks of the
// response data, and what reaches the caller's output.
#include <cstring>
#include <functional>
#include <string>

#include "session_fixture.h"

namespace {

using namespace bravik_test;

// Adds nothing to the session fixture; it only groups the blocking commands' tests under one name.
class BlockingTest : public PinpadSessionTest {};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A 32-character display text followed by text the library must not send.
const std::string kDisplayText = "  LINE ONE TEXT  LINE TWO TEXT  " + std::string("OVERRUN");

// Each input carries bytes past its layout ("EXTRA", "zz", "OVERRUN"); the expected command holds
// exactly the layout's bytes, so any of those trailing bytes in the sent text fails the case.
TEST_F(BlockingTest, EachCommandSendsExactlyTheFieldsItsLayoutNames) {
  char out[300];
  // Mode 1 takes 36 characters in all (the mode and 35 more), which the command announces as 036.
  const std::string wk1 = "1" + Repeat('A', 35) + "EXTRA";
  // Mode 2 takes 263 characters, hence the 263 in the expected length field.
  const std::string wk2 = "2" + Repeat('B', 262) + "EXTRA";
  // Fifteen characters (a 3-character prefix and 32 more), then 16 more, so 51 characters are sent
  // and "EXTRA" is not.
  const std::string enb = "012" + Repeat('C', 32) + "3030303030303030" + "EXTRA";
  // 56 characters are sent under the length 056.
  const std::string kld = Repeat('K', 56) + "EXTRA";
  // Four fixed characters, then a 002 field whose "ABCD" has two characters per unit, then a 003
  // field of three characters: 4+3+4+3+3 = 17, the 017 of the expected FNC command.
  const std::string fnc1 =
      "0000"
      "002"
      "ABCD"
      "003"
      "xyz"
      "EXTRA";
  // Sent behind the first part as a field of its own: "001EF" is 5 characters, so it goes out as
  // 005001EF.
  const std::string fnc2 =
      "001"
      "EF"
      "EXTRA";
  // Two records whose three digits count the record including themselves: 005 covers "005ab" and
  // 007 covers "007cdef", so the "g" is dropped and 2+5+7 = 14 goes out as TLR014.
  const std::string tlr =
      "02"
      "005ab"
      "007cdefg"
      "EXTRA";
  // Pairs each call with the exact text the device must receive.
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string command;
  } cases[] = {
      {"GetInfo", [&] { return PP_GetInfo("00zz", out); }, "GIN00200"},
      {"DefineWKPAN 1", [&] { return PP_DefineWKPAN(wk1.c_str(), out); },
       "DWK036" + wk1.substr(0, 36)},
      {"DefineWKPAN 2", [&] { return PP_DefineWKPAN(wk2.c_str(), out); },
       "DWK263" + wk2.substr(0, 263)},
      {"Display", [&] { return PP_Display(kDisplayText.c_str()); },
       "DSP032" + kDisplayText.substr(0, 32)},
      {"DisplayEx empty", [&] { return PP_DisplayEx("000zzz"); }, "DEX003000"},
      {"DisplayEx", [&] { return PP_DisplayEx("005HELLOzzz"); }, "DEX008005HELLO"},
      {"EncryptBuffer", [&] { return PP_EncryptBuffer(enb.c_str(), out); },
       "ENB051" + enb.substr(0, 51)},
      {"GetDUKPT", [&] { return PP_GetDUKPT("308zz", out); }, "GDU003308"},
      {"ChangeParameter", [&] { return PP_ChangeParameter("02AABBzz"); }, "CNG00602AABB"},
      {"FinishChip", [&] { return PP_FinishChip(fnc1.c_str(), fnc2.c_str(), out); },
       "FNC0170000002ABCD003xyz005001EF"},
      {"TableLoadInit", [&] { return PP_TableLoadInit("021234567891zz"); }, "TLI012021234567891"},
      {"TableLoadRec none", [&] { return PP_TableLoadRec("00zz"); }, "TLR00200"},
      {"TableLoadRec", [&] { return PP_TableLoadRec(tlr.c_str()); }, "TLR01402005ab007cdef"},
      {"TableLoadEnd", [&] { return PP_TableLoadEnd(); }, "TLE"},
      {"GetTimeStamp", [&] { return PP_GetTimeStamp("01zz", out); }, "GTS00201"},
      {"SendPropCmd empty", [&] { return PP_SendPropCmd("XYZW", "", out); }, "XYZ"},
      {"SendPropCmd", [&] { return PP_SendPropCmd("XYZ", "hello", out); }, "XYZ005hello"},
      {"KeyLoad", [&] { return PP_KeyLoad(kld.c_str()); }, "KLD056" + kld.substr(0, 56)},
  };
  // The fixture's device answers each command with the error status 40.
  for (const Case& c : cases) {
    std::string command;
    // An error answer ends every command the same way, whatever the response rules.
    EXPECT_EQ(Exchange(c.call, "ERR040", &command), PP_ERR_PINPAD_BASE + 40) << c.name;
    // Cases such as SendPropCmd with "XYZW" show that only the first three characters of the code
    // are used and that empty data adds no length field.
    EXPECT_EQ(command, c.command) << c.name;
  }
}

// One response played against one call: the code it must return and the bytes it must leave in the
// output.
struct ResponseCase {
  const char* name;
  std::function<int(char* out)> call;
  std::string response;
  int result;
  std::string output;  // what the caller's output holds afterwards; "" when untouched
};

// Forty fixed characters, the SAM count as two digits, then `extra` more bytes; the cases below
// accept 2 SAMs with 4 trailing bytes and refuse them with 3.
std::string Network(int samCount, size_t extra) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", samCount);
  return Repeat('N', 40) + digits + Repeat('s', extra);
}

// The output is compared byte for byte and checked one byte past the expected data, so both short
// and extra copies show.
TEST_F(BlockingTest, ResponseDataIsCheckedBeforeAnythingIsCopied) {
  // 1 character, a = 2, 4 characters, k = 1, 2 characters, d = 3, 3 characters.
  const std::string chip =
      "X"
      "002"
      "ABCD"
      "01"
      "EF"
      "003"
      "GHI";
  // GetInfo "00" needs exactly 100 bytes; 99 or 101 bytes, a missing field or another command code
  // give PP_ERR_RESPONSE and leave the output alone, while a nonzero status such as 22 comes back
  // as the result itself.
  ResponseCase cases[] = {
      {"GetInfo 00 exact", [](char* o) { return PP_GetInfo("00", o); },
       "GIN000" + Field(Repeat('g', 100)), PP_OK, Repeat('g', 100)},
      {"GetInfo 00 short", [](char* o) { return PP_GetInfo("00", o); },
       "GIN000" + Field(Repeat('g', 99)), PP_ERR_RESPONSE, ""},
      {"GetInfo 00 long", [](char* o) { return PP_GetInfo("00", o); },
       "GIN000" + Field(Repeat('g', 101)), PP_ERR_RESPONSE, ""},
      {"GetInfo network", [](char* o) { return PP_GetInfo("01", o); },
       "GIN000" + Field(Network(2, 4)), PP_OK, Network(2, 4)},
      {"GetInfo network short", [](char* o) { return PP_GetInfo("01", o); },
       "GIN000" + Field(Network(2, 3)), PP_ERR_RESPONSE, ""},
      {"GetInfo network no SAM", [](char* o) { return PP_GetInfo("0A", o); },
       "GIN000" + Field(Network(0, 0)), PP_OK, Network(0, 0)},
      {"GetInfo under 42", [](char* o) { return PP_GetInfo("01", o); },
       "GIN000" + Field(Repeat('g', 41)), PP_ERR_RESPONSE, ""},
      {"GetInfo no field", [](char* o) { return PP_GetInfo("00", o); }, "GIN000", PP_ERR_RESPONSE,
       ""},
      {"GetInfo status", [](char* o) { return PP_GetInfo("05", o); }, "GIN022", 22, ""},
      {"GetInfo other code", [](char* o) { return PP_GetInfo("00", o); },
       "GTS000" + Field(Repeat('g', 100)), PP_ERR_RESPONSE, ""},
      {"DefineWKPAN 1", [](char* o) { return PP_DefineWKPAN(("1" + Repeat('A', 35)).c_str(), o); },
       "DWK000" + Field("ignored"), PP_OK, ""},
      {"DefineWKPAN 2", [](char* o) { return PP_DefineWKPAN(("2" + Repeat('A', 262)).c_str(), o); },
       "DWK000" + Field(Repeat('k', 256)), PP_OK, Repeat('k', 256)},
      {"DefineWKPAN 2 short",
       [](char* o) { return PP_DefineWKPAN(("2" + Repeat('A', 262)).c_str(), o); },
       "DWK000" + Field(Repeat('k', 255)), PP_ERR_RESPONSE, ""},
      {"EncryptBuffer", [](char* o) { return PP_EncryptBuffer(Repeat('0', 51).c_str(), o); },
       "ENB000" + Field("0123456789ABCDEF"), PP_OK, "0123456789ABCDEF"},
      {"EncryptBuffer 15", [](char* o) { return PP_EncryptBuffer(Repeat('0', 51).c_str(), o); },
       "ENB000" + Field("0123456789ABCDE"), PP_ERR_RESPONSE, ""},
      {"GetDUKPT", [](char* o) { return PP_GetDUKPT("301", o); },
       "GDU000" + Field("FFFF0000010000000001"), PP_OK, "FFFF0000010000000001"},
      {"GetDUKPT missing", [](char* o) { return PP_GetDUKPT("301", o); }, "GDU000", PP_ERR_RESPONSE,
       ""},
      {"GetTimeStamp", [](char* o) { return PP_GetTimeStamp("00", o); },
       "GTS000" + Field("1234567891"), PP_OK, "1234567891"},
      {"FinishChip", [](char* o) { return PP_FinishChip("0000000000", "000", o); },
       "FNC000" + Field(chip), PP_OK, chip},
      {"FinishChip one more", [](char* o) { return PP_FinishChip("0000000000", "000", o); },
       "FNC000" + Field(chip + "J"), PP_ERR_RESPONSE, ""},
      {"FinishChip one less", [](char* o) { return PP_FinishChip("0000000000", "000", o); },
       "FNC000" + Field(chip.substr(0, chip.size() - 1)), PP_ERR_RESPONSE, ""},
      {"FinishChip cut in a", [](char* o) { return PP_FinishChip("0000000000", "000", o); },
       "FNC000" + Field("X999AB"), PP_ERR_RESPONSE, ""},
      {"FinishChip too short", [](char* o) { return PP_FinishChip("0000000000", "000", o); },
       "FNC000" + Field("X00"), PP_ERR_RESPONSE, ""},
      {"SendPropCmd no field", [](char* o) { return PP_SendPropCmd("XYZ", "", o); }, "XYZ000",
       PP_OK, std::string(1, '\0')},
      {"SendPropCmd field", [](char* o) { return PP_SendPropCmd("XYZ", "q", o); },
       "XYZ000" + Field("answer"), PP_OK, std::string("answer") + '\0'},
      {"SendPropCmd table code", [](char* o) { return PP_SendPropCmd("DSP", "", o); }, "DSP000",
       PP_ERR_RESPONSE, ""},
      {"SendPropCmd status", [](char* o) { return PP_SendPropCmd("XYZ", "", o); }, "XYZ012", 12,
       ""},
  };
  for (const ResponseCase& c : cases) {
    // 400 bytes leave room for the longest expected output, 256 bytes.
    char out[400];
    // Filling with '#' marks every byte the call did not write.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Exchange([&] { return c.call(out); }, c.response), c.result) << c.name;
    // For the cases whose output is "" this compares nothing; the check below then demands that
    // the first byte is still '#'.
    EXPECT_EQ(std::string(out, c.output.size()), c.output) << c.name;
    // SendPropCmd cases expect a trailing NUL after the data, so the checked byte is the one after
    // that NUL.
    EXPECT_EQ(out[c.output.size()], '#') << c.name << ": copied past the data";
  }
}

// Each call is run through WithoutTraffic and must return its refusal code; the output buffer is
// checked once after all of them.
TEST_F(BlockingTest, RefusalsSendNothingAndLeaveTheOutputAlone) {
  char out[16];
  std::memset(out, '#', sizeof out);
  const std::string huge = "997" + Repeat('h', 997);  // 1000 bytes: three digits cannot say so
  // A 999-byte record and a 3-byte one behind the count: 1004 bytes, more than a three-digit
  // length can announce.
  const std::string records =
      "02"
      "999" +
      Repeat('r', 996) + "003";  // 2 + 999 + 3 bytes
  // 499 stands for 998 characters, two per unit as 002 stands for "ABCD" elsewhere, so the whole
  // text is 1010 bytes.
  const std::string bigChip =
      "0000"
      "499" +
      Repeat('a', 998) +
      "002"
      "bb";  // 10 + 998 + 2
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
  } cases[] = {
      {"DefineWKPAN mode 3", [&] { return PP_DefineWKPAN("3xxxxxxxx", out); }, PP_ERR_INVPARM},
      {"DisplayEx of 1000", [&] { return PP_DisplayEx(huge.c_str()); }, PP_ERR_OVERFLOW},
      {"TableLoadRec of 1004", [&] { return PP_TableLoadRec(records.c_str()); }, PP_ERR_OVERFLOW},
      {"FinishChip of 1010", [&] { return PP_FinishChip(bigChip.c_str(), "000", out); },
       PP_ERR_OVERFLOW},
      {"SendPropCmd of 1000", [&] { return PP_SendPropCmd("XYZ", Repeat('d', 1000).c_str(), out); },
       PP_ERR_OVERFLOW},
      {"null input", [&] { return PP_GetInfo(nullptr, out); }, PP_ERR_INVPARM},
      {"null output", [&] { return PP_GetInfo("00", nullptr); }, PP_ERR_INVPARM},
      {"null text", [&] { return PP_Display(nullptr); }, PP_ERR_INVPARM},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutTraffic(c.call), c.result) << c.name;
  // None of the refused calls may have touched the 16 bytes.
  EXPECT_EQ(std::string(out, sizeof out), Repeat('#', sizeof out));

  // The session is still usable.
  EXPECT_EQ(Exchange([] { return PP_Display(kDisplayText.c_str()); }, "DSP000"), PP_OK);
}

// An empty response makes the display call end in PP_ERR_TIMEOUT; the next command must still be
// exchanged and succeed.
TEST_F(BlockingTest, AFailedExchangeKeepsTheSessionOpen) {
  EXPECT_EQ(Exchange([] { return PP_Display(kDisplayText.c_str()); }, ""), PP_ERR_TIMEOUT);
  EXPECT_EQ(Exchange([] { return PP_TableLoadEnd(); }, "TLE000"), PP_OK);
}

TEST_F(BlockingTest, CommandsNeedAnOpenSession) {
  // PP_Close blocks until answered, so the device side runs on its own thread over the terminal's
  // master end and is joined before the checks.
  PeerThread device(pty_.master(), [](PeerLink& p) {
    p.ServeCommand(std::string("CLO032") + kCloseMessage, "CLO000");
  });
  ASSERT_EQ(PP_Close(kCloseMessage), PP_OK);
  device.Join();
  char out[300];
  // Once closed, every kind of command (with output, without, generic) is refused with
  // PP_ERR_NOTOPEN.
  EXPECT_EQ(WithoutTraffic([&] { return PP_GetInfo("00", out); }), PP_ERR_NOTOPEN);
  EXPECT_EQ(WithoutTraffic([] { return PP_TableLoadEnd(); }), PP_ERR_NOTOPEN);
  EXPECT_EQ(WithoutTraffic([&] { return PP_SendPropCmd("XYZ", "", out); }), PP_ERR_NOTOPEN);
}

}  // namespace
