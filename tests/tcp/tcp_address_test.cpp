// SPDX-License-Identifier: MIT
// The address text of [COM_ETH] IP as the connection start parses it: each number read as a
// plain decimal conversion reads it, and refused where that conversion would wrap. The
// normalised address of the "Connecting to" diagnostic shows what was parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_recorder.h"
#include "loopback.h"
#include "tcp.h"

namespace bravik {
namespace {

using namespace bravik_test;
using Messages = std::vector<std::string>;

// Address texts; "{port}" stands for the port of a listener on 127.0.0.1.
struct AddressCase {
  const char* name;
  const char* text;
  const char* parsed;  // the normalised address, for a text that is taken
};
void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }
std::string CaseName(const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; }

class TcpAddressTest : public ::testing::TestWithParam<AddressCase> {
 protected:
  void TearDown() override { TcpClose(&port_); }
  std::string Text() const { return WithPort(GetParam().text, listener_.port()); }
  LoopbackListener listener_;
  Port port_ = {};
};

class TcpAddressTakenTest : public TcpAddressTest {};
class TcpAddressRefusedTest : public TcpAddressTest {};

TEST_P(TcpAddressTakenTest, StartsAConnectionToTheNumbersRead) {
  DiagRecorder diags;
  // Only the parse is looked at: the connection itself may start or fail.
  EXPECT_NE(TcpStartConnection(&port_, Text().c_str(), 1), TCP_BADADDRESS);
  const Messages messages = diags.Take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Connecting to [" + WithPort(GetParam().parsed, listener_.port()) + "]");
}

INSTANTIATE_TEST_SUITE_P(
    Text, TcpAddressTakenTest,
    ::testing::Values(
        AddressCase{"Plain", "127.0.0.1:{port}", "127.0.0.1:{port}"},
        AddressCase{"LeadingZeros", "0127.000.00.001:00{port}", "127.0.0.1:{port}"},
        // What follows the digits of a number, up to its separator, is not read.
        AddressCase{"TextAfterEachNumber", "127x.0;.0 .1abc:{port}", "127.0.0.1:{port}"},
        AddressCase{"DotsInTheFourthNumber", "127.0.0.1.5:{port}", "127.0.0.1:{port}"},
        // Nothing after the port's digits is read: a comment, the CR of a CR LF line end.
        AddressCase{"CommentAfterThePort", "127.0.0.1:{port} ; site B", "127.0.0.1:{port}"},
        AddressCase{"CarriageReturnAfterThePort", "127.0.0.1:{port}\r", "127.0.0.1:{port}"},
        AddressCase{"FractionOfThePort", "127.0.0.1:{port}.9", "127.0.0.1:{port}"},
        // Blanks before a number are skipped, as the conversion skips them.
        AddressCase{"BlanksBeforeEachNumber", " 127. 0.\t0.  1: {port}", "127.0.0.1:{port}"},
        // The largest values; 127.255.255.255 is the loopback net's broadcast address,
        // which no connection reaches.
        AddressCase{"LargestValues", "127.255.255.255:65535", "127.255.255.255:65535"}),
    CaseName);

TEST_P(TcpAddressRefusedTest, IsABadAddressAndNoConnectionIsTried) {
  DiagRecorder diags;
  EXPECT_EQ(TcpStartConnection(&port_, Text().c_str(), 1), TCP_BADADDRESS);
  EXPECT_TRUE(diags.Take().empty());
  EXPECT_EQ(TcpCurrentState(&port_), TcpState::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TcpAddressRefusedTest,
    ::testing::Values(
        // A missing piece: no digits where a number starts.
        AddressCase{"Empty", "", nullptr}, AddressCase{"OnlyBlanks", "   ", nullptr},
        AddressCase{"NoPort", "127.0.0.1", nullptr},
        AddressCase{"EmptyPort", "127.0.0.1:", nullptr},
        AddressCase{"PortWithoutDigits", "127.0.0.1: ; site B", nullptr},
        AddressCase{"CarriageReturnForThePort", "127.0.0.1:\r", nullptr},
        AddressCase{"TextBeforeThePort", "127.0.0.1:x{port}", nullptr},
        AddressCase{"ThreeNumbers", "127.0.1:{port}", nullptr},
        AddressCase{"EmptyNumber", "127..0.1:{port}", nullptr},
        AddressCase{"BlankNumber", "127. .0.1:{port}", nullptr},
        AddressCase{"TextForANumber", "127.x.0.1:{port}", nullptr},
        AddressCase{"HostName", "localhost:{port}", nullptr},
        // Signs: a conversion that took them would give negative numbers, cut to a byte.
        AddressCase{"NegativeNumber", "127.0.0.-1:{port}", nullptr},
        AddressCase{"SignedNumber", "+127.0.0.1:{port}", nullptr},
        AddressCase{"SignedPort", "127.0.0.1:+{port}", nullptr},
        // Values that a byte or 16 bits would wrap: 383 to 127, 257 to 1, the port to the
        // listener's; 2^32 + 1 to 1 even in 32 bits.
        AddressCase{"FirstNumberAbove255", "383.0.0.1:{port}", nullptr},
        AddressCase{"FourthNumberAbove255", "127.0.0.257:{port}", nullptr},
        AddressCase{"NumberAbove32Bits", "127.0.0.4294967297:{port}", nullptr},
        AddressCase{"PortAbove65535", "127.0.0.1:{port+65536}", nullptr},
        AddressCase{"PortZero", "127.0.0.1:0", nullptr},
        AddressCase{"PortZeroWithZeros", "127.0.0.1:000 ; site B", nullptr}),
    CaseName);

}  // namespace
}  // namespace bravik
