// SPDX-License-Identifier: MIT
// Sessions on port "00": the PIN pad is a scripted peer on a loopback TCP connection to the
// address of [COM_ETH] IP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bravik.h"
#include "diag_recorder.h"
#include "loopback.h"
#include "peer.h"

namespace bravik {
namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;
using Messages = std::vector<std::string>;

const char kMessage[] = "  TCP SESSION       GOODBYE     ";  // 32 characters
const std::string kClo = std::string("CLO032") + kMessage;
const char kText[] = "  TCP TRANSPORT     DISPLAY     ";  // 32 characters
const std::string kDsp = std::string("DSP032") + kText;

double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

class TcpSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PP_SetDebugFunc(nullptr);
    std::remove(TracePath().c_str());
  }

  std::string TracePath() const {
    return "/tmp/bravik-tcp-trace-" + std::to_string(getpid()) + ".txt";
  }
  std::string Settings(const std::string& ip) const {
    return "[Debug]\nLogFile=" + TracePath() + "\n[COM_ETH]\nIP=" + ip + "\n";
  }

  // Runs a peer script on the next connection to the listener, which the script's end
  // closes unless the script takes it.
  std::unique_ptr<PeerThread> Serve(std::function<void(PeerLink&, Connection&)> script) {
    return std::make_unique<PeerThread>(-1, [this, script](PeerLink&) {
      Connection connection(listener_.Accept());
      ASSERT_TRUE(connection.valid()) << "no connection arrived";
      PeerLink link(connection.fd());
      script(link, connection);
    });
  }
  std::unique_ptr<PeerThread> Serve(std::function<void(PeerLink&)> script) {
    return Serve([script](PeerLink& p, Connection&) { script(p); });
  }

  void Open() {
    auto device = Serve([](PeerLink& p) {
      p.ServeOpen();
      p.ServeCommand(kClo, "CLO000");
    });
    ASSERT_EQ(PP_Open("00"), PP_OK);
    device_ = std::move(device);
  }
  void Close() {
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
    device_.reset();
  }

  LoopbackListener listener_;
  SettingsFile settings_{Settings(listener_.address())};
  std::unique_ptr<PeerThread> device_;
};

// After the close nothing more comes: the connection has ended.
void ExpectEnd(PeerLink& p) { EXPECT_TRUE(p.ReadUntilQuiet(2000).empty()); }

TEST_F(TcpSessionTest, OpenDisplayAbortAndCloseExchangeExactlyTheseBytes) {
  DiagRecorder diags;
  auto device = Serve([](PeerLink& p) {
    EXPECT_EQ(Hex(p.Read(1)), "18");
    p.Write(kEot);
    EXPECT_EQ(Hex(p.Read(7)), "16 4F 50 4E 17 A8 A9");
    p.Write(kAck);
    p.SendResponse("OPN000");
    EXPECT_EQ(p.ReadFrame().wire, EncodeFrame(ToBytes(kDsp)));
    p.Write(kAck);
    p.SendResponse("DSP000");
    EXPECT_EQ(Hex(p.Read(1)), "18");
    p.Write(kEot);
    EXPECT_EQ(p.ReadFrame().wire, EncodeFrame(ToBytes(kClo)));
    p.Write(kAck);
    p.SendResponse("CLO000");
    ExpectEnd(p);
  });
  EXPECT_EQ(PP_Open("00"), PP_OK);
  EXPECT_EQ(PP_Display(kText), PP_OK);
  EXPECT_EQ(PP_Abort(), PP_OK);
  EXPECT_EQ(PP_Close(kMessage), PP_OK);
  device->Join();

  // One clear before each frame sent; each ends on a reception time-out.
  const std::string timeOut = "Reception time-out!";
  EXPECT_EQ(diags.Take(), (Messages{"Connecting to [" + listener_.address() + "]", "Connected!",
                                    timeOut, timeOut, timeOut, "Disconected."}));
  const std::string lines = ReadFile(TracePath());
  std::vector<TraceLine> trace;
  EXPECT_TRUE(ParseTrace(lines, &trace)) << "diagnostics stay out of the trace:\n" << lines;
  EXPECT_EQ(trace.size(), 6u) << lines;
}

TEST_F(TcpSessionTest, ASecondOpenIsRefusedWithoutANewConnection) {
  Open();
  EXPECT_EQ(PP_Open("00"), PP_ERR_ALREADYOPEN);
  EXPECT_FALSE(listener_.ConnectionArrives(100));
  Close();
}

// IP settings that open; "{port}" stands for the listener's port.
struct AcceptedAddress {
  const char* name;
  const char* ip;
};
void PrintTo(const AcceptedAddress& row, std::ostream* out) { *out << row.name; }

class TcpAcceptedAddressTest : public TcpSessionTest,
                               public ::testing::WithParamInterface<AcceptedAddress> {};

TEST_P(TcpAcceptedAddressTest, Opens) {
  std::string ip = WithPort(GetParam().ip, listener_.port());
  const size_t fill = ip.find('!');
  if (fill != std::string::npos) {  // zeros up to 24 characters, then more digits
    ip.replace(fill, 1, std::string(24 - (ip.size() - 1), '0'));
    ip += "99";
  }
  settings_.Rewrite(Settings(ip));
  DiagRecorder diags;
  Open();
  EXPECT_EQ(diags.Take().at(0), "Connecting to [" + listener_.address() + "]");
  Close();
}

INSTANTIATE_TEST_SUITE_P(
    Setting, TcpAcceptedAddressTest,
    ::testing::Values(AcceptedAddress{"Plain", "127.0.0.1:{port}"},
                      AcceptedAddress{"LeadingZeros", "127.000.000.001:000{port}"},
                      // Each number is its leading digits, as a plain decimal conversion
                      // reads it; the rest up to its separator, and after the port, is not
                      // read. A CR before the LF ends a line of a Windows-made file.
                      AcceptedAddress{"CommentAfterThePortOnACrLfLine",
                                      "127.0.0.1:{port} ; site B\r"},
                      AcceptedAddress{"TextAfterTheFourthNumber", "127.0.0.1x:{port}"},
                      AcceptedAddress{"FifthNumberIsPartOfTheFourth", "127.0.0.1.5:{port}"},
                      AcceptedAddress{"TextAfterThePort", "127.0.0.1:{port}x"},
                      // Whatever follows the 24th character is not read.
                      AcceptedAddress{"CutAfter24Characters", "127.0.0.1:!{port}"}),
    [](const auto& info) { return std::string(info.param.name); });

// IP settings that fail the open without any connection attempt.
struct RefusedAddress {
  const char* name;
  const char* settings;  // the whole [COM_ETH] section, if any
};
void PrintTo(const RefusedAddress& row, std::ostream* out) { *out << row.name; }

class TcpRefusedAddressTest : public TcpSessionTest,
                              public ::testing::WithParamInterface<RefusedAddress> {};

TEST_P(TcpRefusedAddressTest, FailsTheOpenWithoutCreatingASocket) {
  settings_.Rewrite(WithPort(GetParam().settings, listener_.port()));
  const int socketsBefore = OpenSocketCount();
  DiagRecorder diags;
  auto start = Clock::now();
  EXPECT_EQ(PP_Open("00"), PP_ERR_PORTOPEN);
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_EQ(OpenSocketCount(), socketsBefore);
  EXPECT_TRUE(diags.Take().empty()) << "no connection attempt";
  EXPECT_FALSE(listener_.ConnectionArrives(200));
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN);
}

INSTANTIATE_TEST_SUITE_P(
    Setting, TcpRefusedAddressTest,
    ::testing::Values(RefusedAddress{"NoSection", ""}, RefusedAddress{"NoKey", "[COM_ETH]\n"},
                      RefusedAddress{"Empty", "[COM_ETH]\nIP=\n"},
                      RefusedAddress{"NoPort", "[COM_ETH]\nIP=127.0.0.1\n"},
                      RefusedAddress{"EmptyPort", "[COM_ETH]\nIP=127.0.0.1:\n"},
                      RefusedAddress{"ThreeNumbers", "[COM_ETH]\nIP=127.0.1:{port}\n"},
                      RefusedAddress{"EmptyNumber", "[COM_ETH]\nIP=127..0.1:{port}\n"},
                      RefusedAddress{"HostName", "[COM_ETH]\nIP=localhost:{port}\n"},
                      RefusedAddress{"NumberWithoutDigits", "[COM_ETH]\nIP=127.x.0.1:{port}\n"},
                      RefusedAddress{"SignedPort", "[COM_ETH]\nIP=127.0.0.1:+{port}\n"},
                      RefusedAddress{"PortZero", "[COM_ETH]\nIP=127.0.0.1:0\n"},
                      // Cut to a byte, 257 would be 1 and so reach the listener.
                      RefusedAddress{"NumberAbove255", "[COM_ETH]\nIP=127.0.0.257:{port}\n"},
                      // Cut to 16 bits, the port would be the listener's.
                      RefusedAddress{"PortAbove65535", "[COM_ETH]\nIP=127.0.0.1:{port+65536}\n"},
                      // The 24 characters end inside the fourth number: the port is cut away.
                      RefusedAddress{"PortBeyond24Characters",
                                     "[COM_ETH]\nIP=127.0000000000000000.0.1:{port}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection that fails: refused at once, or never answered. Either is reported after
// the 5 seconds, and the next open closes the failed attempt's socket first.
struct FailedConnection {
  const char* name;
  bool refused;
};
void PrintTo(const FailedConnection& row, std::ostream* out) { *out << row.name; }

class TcpFailedConnectionTest : public TcpSessionTest,
                                public ::testing::WithParamInterface<FailedConnection> {};

TEST_P(TcpFailedConnectionTest, FailsTheOpenAfterFiveSecondsAndTheNextOpenWorks) {
  RefusingPort refusing;
  std::unique_ptr<SilentPort> silent;
  if (!GetParam().refused) silent = std::make_unique<SilentPort>();
  const std::string address = GetParam().refused ? refusing.address() : silent->address();
  settings_.Rewrite(Settings(address));
  const int socketsBefore = OpenSocketCount();
  DiagRecorder diags;

  auto start = Clock::now();
  double cpuBefore = ProcessCpuMs();
  EXPECT_EQ(PP_Open("00"), PP_ERR_PORTOPEN);
  EXPECT_GE(MillisecondsSince(start), 5000);
  EXPECT_LT(MillisecondsSince(start), 7500);
  EXPECT_LT(ProcessCpuMs() - cpuBefore, 500) << "the wait spins";
  EXPECT_EQ(diags.Take(), (Messages{"Connecting to [" + address + "]", "Connection time-out!"}));

  settings_.Rewrite(Settings(listener_.address()));
  Open();
  EXPECT_EQ(diags.Take(), (Messages{"Disconected.", "Connecting to [" + listener_.address() + "]",
                                    "Connected!", "Reception time-out!"}));
  Close();
  EXPECT_EQ(OpenSocketCount(), socketsBefore) << "no socket is left behind";
}

INSTANTIATE_TEST_SUITE_P(Connection, TcpFailedConnectionTest,
                         ::testing::Values(FailedConnection{"Refused", true},
                                           FailedConnection{"Unanswered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The peer goes away in the middle of a session.
struct PeerGoes {
  const char* name;
  bool reset;  // the peer resets the connection instead of closing it in order
};
void PrintTo(const PeerGoes& row, std::ostream* out) { *out << row.name; }

class TcpSessionPeerGoesTest : public TcpSessionTest,
                               public ::testing::WithParamInterface<PeerGoes> {};

TEST_P(TcpSessionPeerGoesTest, ExchangesFailWithCommErrorAndTheSessionCanBeOpenedAgain) {
  int kept = -1;
  auto device = Serve([&kept](PeerLink& p, Connection& connection) {
    p.ServeOpen();
    kept = connection.Release();
  });
  ASSERT_EQ(PP_Open("00"), PP_OK);
  device->Join();
  Connection peer(kept);
  if (GetParam().reset)
    peer.Reset();
  else
    peer.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  auto start = Clock::now();
  EXPECT_EQ(PP_Abort(), PP_ERR_COMM);
  EXPECT_LT(MillisecondsSince(start), 1000) << "a failure, not a time-out";
  EXPECT_EQ(PP_Display(kText), PP_ERR_COMM);
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_COMM);
  EXPECT_EQ(PP_Close(kMessage), PP_ERR_NOTOPEN) << "the session has ended";

  Open();
  Close();
}

INSTANTIATE_TEST_SUITE_P(Peer, TcpSessionPeerGoesTest,
                         ::testing::Values(PeerGoes{"ClosesInOrder", false},
                                           PeerGoes{"Resets", true}),
                         [](const auto& info) { return std::string(info.param.name); });

uint8_t gStrayBytes[64];
int gStrayCount = 0;
void BRAVIK_CALL RecordStrayByte(uint32_t byte) {
  if (gStrayCount < 64) gStrayBytes[gStrayCount++] = static_cast<uint8_t>(byte);
}

TEST_F(TcpSessionTest, ClearDiscardsWhatThePeerSentAfterTheLastResponse) {
  auto device = Serve([](PeerLink& p) {
    p.ServeOpen();
    EXPECT_EQ(p.ReceiveCommand(), kDsp);
    // The response, then a stale acknowledgement, a stale response and noise, in one write.
    Bytes burst = EncodeFrame(ToBytes("DSP000"));
    burst.push_back(kAck);
    Bytes stale = EncodeFrame(ToBytes("DSP000"));
    burst.insert(burst.end(), stale.begin(), stale.end());
    Bytes noise = ToBytes("noise");
    burst.insert(burst.end(), noise.begin(), noise.end());
    p.Write(burst);
    p.ServeCommand(kClo, "CLO000");
  });
  ASSERT_EQ(PP_Open("00"), PP_OK);
  gStrayCount = 0;
  PP_SetDebugFunc(RecordStrayByte);
  EXPECT_EQ(PP_Display(kText), PP_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(PP_Close(kMessage), PP_OK) << "the stale bytes were read as the answer";
  EXPECT_EQ(gStrayCount, 0) << "the stale bytes reached the debug callback";
}

TEST_F(TcpSessionTest, DiagnosticsPrintNothingByDefault) {
  // Standard output and error go to a file while a session is opened and closed.
  const std::string capture = TracePath() + ".out";
  fflush(stdout);
  fflush(stderr);
  int savedOut = dup(1), savedErr = dup(2);
  int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  dup2(file, 2);
  close(file);
  {
    auto device = Serve([](PeerLink& p) {
      p.ServeOpen();
      p.ServeCommand(kClo, "CLO000");
    });
    int opened = PP_Open("00");
    int closed = PP_Close(kMessage);
    device->Join();
    settings_.Rewrite(Settings("127.0.0.1"));
    int refused = PP_Open("00");
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    EXPECT_EQ(opened, PP_OK);
    EXPECT_EQ(closed, PP_OK);
    EXPECT_EQ(refused, PP_ERR_PORTOPEN);
  }
  EXPECT_EQ(ReadFile(capture), "");
  std::remove(capture.c_str());
}

}  // namespace
}  // namespace bravik
