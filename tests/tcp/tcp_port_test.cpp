// SPDX-License-Identifier: MIT
// The port operations of port number 0 against a loopback peer: the connection and its
// failures, the timing of reads, clear, close, and a peer that goes away.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag_recorder.h"
#include "loopback.h"
#include "peer.h"
#include "port.h"
#include "tcp.h"

namespace bravik {
namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;
using Messages = std::vector<std::string>;

// User plus system CPU time of the whole process, in milliseconds. Tests compare it before and
// after a wait to tell blocking from spinning.
double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Every field not set here stays zero. snprintf cuts an address longer than the field and always
// ends it with a null.
PortSettings TcpSettings(const std::string& address) {
  PortSettings settings = {};
  settings.bitRate = 19200;
  std::snprintf(settings.tcpAddress, sizeof settings.tcpAddress, "%s", address.c_str());
  return settings;
}

// Each test gets its own listener and port. TearDown closes the port whether the test left it
// open, closed it or never opened it.
class TcpPortTest : public ::testing::Test {
 protected:
  void TearDown() override { PortClose(&port_); }

  // Opens port 0 on the listener and accepts the connection as the peer.
  void Open() {
    // The peer's side is accepted only after PortOpen has returned; this works because the
    // connection waits in the listener's queue.
    ASSERT_EQ(PortOpen(&port_, 0, TcpSettings(listener_.address())), PORT_OK);
    EXPECT_TRUE(PortIsOpen(&port_));
    peer_ = std::make_unique<Connection>(listener_.Accept());
    ASSERT_TRUE(peer_->valid()) << "no connection arrived";
  }

  LoopbackListener listener_;
  Port port_ = {};
  std::unique_ptr<Connection> peer_;
};

// The diagnostics are compared word for word, spelling included. After the close, recv on the peer
// gives -1 with ECONNRESET rather than 0, which shows the port resets the connection.
TEST_F(TcpPortTest, OpenConnectsAndCloseResetsTheConnection) {
  DiagRecorder diags;
  Open();
  EXPECT_EQ(TcpCurrentState(&port_), TcpState::Connected);
  EXPECT_EQ(diags.Take(), (Messages{"Connecting to [" + listener_.address() + "]", "Connected!"}));

  EXPECT_EQ(PortClose(&port_), PORT_OK);
  EXPECT_FALSE(PortIsOpen(&port_));
  EXPECT_EQ(TcpCurrentState(&port_), TcpState::Idle);
  EXPECT_EQ(diags.Take(), Messages{"Disconected."});
  uint8_t byte;
  errno = 0;
  EXPECT_EQ(recv(peer_->fd(), &byte, 1, 0), -1) << "the connection is reset, not closed in order";
  EXPECT_EQ(errno, ECONNRESET);
}

// All 256 byte values go out and come back. Reading stops after 256 bytes, or at the first read
// that is not PORT_OK, so a lost byte shows up as a short result.
TEST_F(TcpPortTest, EveryByteValuePassesUnchangedInBothDirections) {
  Open();
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(PortWrite(&port_, all.data(), static_cast<int>(all.size())), PORT_OK);
  PeerLink peer(peer_->fd());
  EXPECT_EQ(peer.Read(all.size()), all);

  peer.Write(all);
  Bytes got;
  uint8_t byte;
  while (got.size() < all.size() && PortReadByte(&port_, 1000, &byte) == PORT_OK)
    got.push_back(byte);
  EXPECT_EQ(got, all);
}

// A wait of 0 returns within 50 ms with a time-out diagnostic. For 30 and 2000 ms the call must
// last at least the wait, less than the wait plus 500 ms, and use less CPU than 20 + wait/10 ms,
// for example 220 ms for the 2000 ms wait.
TEST_F(TcpPortTest, ReadsWaitTheirWholeTimeInTheOsAndAWaitOfZeroLooksOnce) {
  DiagRecorder diags;
  Open();
  diags.Take();
  uint8_t byte = 0;

  auto start = Clock::now();
  EXPECT_EQ(PortReadByte(&port_, 0, &byte), PORT_TIMEOUT);
  EXPECT_LT(MillisecondsSince(start), 50);
  EXPECT_EQ(diags.Take(), Messages{"Reception time-out!"});

  for (uint32_t wait : {30u, 2000u}) {
    start = Clock::now();
    double cpuBefore = ProcessCpuMs();
    EXPECT_EQ(PortReadByte(&port_, wait, &byte), PORT_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), wait);
    EXPECT_LT(MillisecondsSince(start), wait + 500);
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 20 + wait / 10.0) << "the wait spins";
  }

  PeerLink(peer_->fd()).Write(0x5A);
  SleepMs(50);
  EXPECT_EQ(PortReadByte(&port_, 0, &byte), PORT_OK) << "a wait of 0 still looks once";
  EXPECT_EQ(byte, 0x5A);
}

// A byte sent after 200 ms must end the 5000 ms wait well before it runs out; the bounds of 150
// and 1500 ms allow for scheduling.
TEST_F(TcpPortTest, AByteThatArrivesDuringTheWaitEndsItAtOnce) {
  Open();
  std::thread late([this] {
    SleepMs(200);
    PeerLink(peer_->fd()).Write(0x06);
  });
  auto start = Clock::now();
  uint8_t byte = 0;
  EXPECT_EQ(PortReadByte(&port_, 5000, &byte), PORT_OK);
  EXPECT_EQ(byte, 0x06);
  EXPECT_GE(MillisecondsSince(start), 150);
  EXPECT_LT(MillisecondsSince(start), 1500);
  late.join();
}

// Stray bytes arrive about 40, 80, 120 and 160 ms after the thread starts, so the clear cannot
// return before the last of them plus a quiet time; the bound used is 260 ms. Afterwards only the
// new 'F' is read, which shows every earlier byte was discarded.
TEST_F(TcpPortTest, ClearEndsOnlyAfterAQuietTimeAndDiscardsAllBeforeIt) {
  Open();
  PeerLink peer(peer_->fd());
  peer.Write(ToBytes("stale bytes"));
  SleepMs(50);
  // More stray bytes keep coming, each within the quiet time that ends the clear.
  std::thread stray([&peer] {
    for (int i = 0; i < 4; ++i) {
      SleepMs(40);
      peer.Write(ToBytes("x"));
    }
  });
  auto start = Clock::now();
  EXPECT_EQ(PortClear(&port_), PORT_OK);
  EXPECT_GE(MillisecondsSince(start), 160 + 100);
  stray.join();

  peer.Write(ToBytes("F"));
  uint8_t byte = 0;
  EXPECT_EQ(PortReadByte(&port_, 1000, &byte), PORT_OK);
  EXPECT_EQ(byte, 'F');
  EXPECT_EQ(PortReadByte(&port_, 100, &byte), PORT_TIMEOUT);
}

struct PeerGoes {
  const char* name;
  bool reset;            // the peer resets the connection instead of closing it in order
  const char* readDiag;  // what the failed read reports
};
void PrintTo(const PeerGoes& row, std::ostream* out) { *out << row.name; }

class TcpPortPeerGoesTest : public TcpPortTest, public ::testing::WithParamInterface<PeerGoes> {};

// After the peer goes, a read with a 2000 ms wait must fail with PORT_TCPERR within 1 s. At least
// two of three writes must fail, and every diagnostic they log starts "ERROR! send() -> ". The
// process surviving the writes shows no SIGPIPE was raised.
TEST_P(TcpPortPeerGoesTest, TheNextReadFailsAtOnceAndWritesFailWithoutASignal) {
  DiagRecorder diags;
  Open();
  diags.Take();
  if (GetParam().reset)
    peer_->Reset();
  else
    peer_->Close();
  SleepMs(50);

  auto start = Clock::now();
  uint8_t byte;
  EXPECT_EQ(PortReadByte(&port_, 2000, &byte), PORT_TCPERR) << "not a time-out";
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_EQ(diags.Take(), Messages{GetParam().readDiag});

  // The first send after an orderly close may still be taken; later ones meet the reset
  // and must fail rather than raise SIGPIPE.
  const uint8_t can = 0x18;
  int failures = 0;
  for (int i = 0; i < 3; ++i) {
    int result = PortWrite(&port_, &can, 1);
    if (result != PORT_OK) {
      EXPECT_EQ(result, PORT_TCPERR);
      ++failures;
    }
    SleepMs(50);
  }
  EXPECT_GE(failures, 2);
  for (const std::string& message : diags.Take())
    EXPECT_EQ(message.rfind("ERROR! send() -> ", 0), 0u) << message;

  EXPECT_EQ(PortClear(&port_), PORT_OK) << "clear always succeeds";
  EXPECT_EQ(PortClose(&port_), PORT_OK);
}

// A reset makes the read report recv's error number, 104 being ECONNRESET on Linux; an orderly
// close is reported as a lost connection.
INSTANTIATE_TEST_SUITE_P(Peer, TcpPortPeerGoesTest,
                         ::testing::Values(PeerGoes{"ClosesInOrder", false, "Connection lost!"},
                                           PeerGoes{"Resets", true, "ERROR! recv() -> 104"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpPortTest, AFailedOpenLeavesAClosedPortThatFailsAtOnce) {
  ASSERT_EQ(PortOpen(&port_, 0, TcpSettings("127.0.0.1")), PORT_TCPERR);
  EXPECT_FALSE(PortIsOpen(&port_));
  uint8_t byte = 0;
  auto start = Clock::now();
  EXPECT_EQ(PortReadByte(&port_, 1000, &byte), PORT_IOERR);
  EXPECT_LT(MillisecondsSince(start), 500);
  EXPECT_EQ(PortWrite(&port_, &byte, 1), PORT_WRITEERR);
  EXPECT_EQ(PortClear(&port_), PORT_CLOSEERR);
  EXPECT_EQ(PortClose(&port_), PORT_CLOSEERR);
  EXPECT_FALSE(listener_.ConnectionArrives(100));
}

// Closing twice, as a caller's clean-up may, must not reach any descriptor of the process.
TEST_F(TcpPortTest, ASecondCloseTouchesNoDescriptor) {
  // The second close must report PORT_CLOSEERR, and descriptors 0, 1 and 2 must still be open, so
  // a stale descriptor value was not closed again.
  Open();
  EXPECT_EQ(PortClose(&port_), PORT_OK);
  EXPECT_EQ(PortClose(&port_), PORT_CLOSEERR);
  struct stat status;
  for (int fd : {0, 1, 2}) EXPECT_EQ(fstat(fd, &status), 0) << "descriptor " << fd << " closed";
}

// The connection steps with a 1-second deadline instead of the 5 seconds of an open.
struct FailedAttempt {
  const char* name;
  bool refused;  // refused at once, else never answered
};
void PrintTo(const FailedAttempt& row, std::ostream* out) { *out << row.name; }

class TcpFailedAttemptTest : public TcpPortTest,
                             public ::testing::WithParamInterface<FailedAttempt> {};

TEST_P(TcpFailedAttemptTest, IsReportedAtItsDeadlineWithoutSpinningAndClosedByTheNextOpen) {
  RefusingPort refusing;
  std::unique_ptr<SilentPort> silent;
  if (!GetParam().refused) silent = std::make_unique<SilentPort>();
  const std::string address = GetParam().refused ? refusing.address() : silent->address();
  const int socketsBefore = OpenSocketCount();
  DiagRecorder diags;

  // A time-out of 0 is refused as a bad address, and the socket count shows that no socket was
  // opened for it.
  EXPECT_EQ(TcpStartConnection(&port_, address.c_str(), 0), TCP_BADADDRESS) << "a time-out below 1 s";
  EXPECT_EQ(OpenSocketCount(), socketsBefore);
  ASSERT_EQ(TcpStartConnection(&port_, address.c_str(), 1), 0);
  EXPECT_EQ(TcpCurrentState(&port_), TcpState::Connecting);
  auto start = Clock::now();
  double cpuBefore = ProcessCpuMs();
  TcpState state;
  // The test loops without sleeping, so the CPU bound of 150 ms holds only if TcpPollConnection
  // itself blocks. The attempt must end as Failed after about 1 s, whether it was refused or never
  // answered, and stay Failed.
  while ((state = TcpPollConnection(&port_)) == TcpState::Connecting) {
  }
  EXPECT_EQ(state, TcpState::Failed) << "never reported as connected";
  EXPECT_GE(MillisecondsSince(start), 950);
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_LT(ProcessCpuMs() - cpuBefore, 150) << "the wait spins";
  EXPECT_EQ(TcpPollConnection(&port_), TcpState::Failed) << "the state stays";
  EXPECT_EQ(diags.Take(), (Messages{"Connecting to [" + address + "]", "Connection time-out!"}));

  // The next open closes the attempt's socket first, even one that fails on its setting.
  EXPECT_EQ(PortOpen(&port_, 0, TcpSettings("")), PORT_TCPERR);
  EXPECT_EQ(diags.Take(), Messages{"Disconected."});
  EXPECT_EQ(OpenSocketCount(), socketsBefore);
  EXPECT_EQ(TcpCurrentState(&port_), TcpState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Attempt, TcpFailedAttemptTest,
                         ::testing::Values(FailedAttempt{"Refused", true},
                                           FailedAttempt{"Unanswered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bravik
