// SPDX-License-Identifier: MIT
// One command round trip (OPN, ACK, response) over a loopback TCP connection with a PIN pad
// that answers at once, beside the floor: the same bytes ping-ponged over another loopback
// connection with no protocol logic. The round trip is measured as the link runs it, with
// the 100 ms clear before every frame that the protocol asks for, and again without that
// clear (the frame written and the answer read through the same port operations and
// ReceiveResponse), so that the transport's own cost shows. Also the CPU that a silent
// 2-second first-byte wait burns.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "instant_peer.h"
#include "link.h"
#include "loopback.h"
#include "peer.h"
#include "port.h"
#include "ratio_reporter.h"
#include "session.h"
#include "silent_wait.h"

namespace {

using namespace bravik_test;
using bravik_bench::AckAndResponse;
using bravik_bench::InstantPeer;
using bravik_bench::kOpnFrame;

// Opens the library's connection on port "00" and accepts it: the peer's end.
int OpenAndAccept(bravik::Session& session, LoopbackListener& listener) {
  if (bravik::OpenPortFromSettings(session, "00") != PP_OK) std::abort();
  int fd = listener.Accept();
  if (fd < 0) std::abort();
  return fd;
}

// The library's connection to a loopback listener, and the peer's end of it.
struct TcpSession {
  LoopbackListener listener;
  SettingsFile settings{"[COM_ETH]\nIP=" + listener.address() + "\n"};
  bravik::Session session;
  Connection peerEnd{OpenAndAccept(session, listener)};
  ~TcpSession() { bravik::ClosePort(session); }
};

void BM_TcpCommandRoundTrip(benchmark::State& state) {
  TcpSession session;
  InstantPeer peer(session.peerEnd.fd());
  for (auto _ : state) {
    bravik::StartCommand(session.session, bravik::kOpn);
    if (bravik::SendAndReceive(session.session, 2000) != PP_OK)
      state.SkipWithError("exchange failed");
  }
}
BENCHMARK(BM_TcpCommandRoundTrip)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same exchange through the same port operations and ReceiveResponse, without the clear.
void BM_TcpExchangeWithoutClear(benchmark::State& state) {
  TcpSession session;
  InstantPeer peer(session.peerEnd.fd());
  bravik::Port* port = &session.session.link.port;
  for (auto _ : state) {
    uint8_t answer = 0;
    int index = -1;
    if (bravik::PortWrite(port, kOpnFrame.data(), static_cast<int>(kOpnFrame.size())) !=
            bravik::PORT_OK ||
        bravik::PortReadByte(port, bravik::kByteWaitMs, &answer) != bravik::PORT_OK ||
        answer != kAck || bravik::ReceiveResponse(session.session, 2000, &index) != PP_OK)
      state.SkipWithError("exchange failed");
  }
}
BENCHMARK(BM_TcpExchangeWithoutClear)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: a blocking loopback socket writes the frame and reads the reply.
void BM_TcpRawPingPong(benchmark::State& state) {
  LoopbackListener listener;
  Connection client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(listener.port());
  if (connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    std::abort();
  Connection peerEnd(listener.Accept());
  InstantPeer peer(peerEnd.fd());
  const size_t replySize = AckAndResponse().size();
  uint8_t reply[64];
  for (auto _ : state) {
    if (write(client.fd(), kOpnFrame.data(), kOpnFrame.size()) !=
        static_cast<ssize_t>(kOpnFrame.size()))
      state.SkipWithError("write failed");
    size_t got = 0;
    while (got < replySize) {
      ssize_t n = read(client.fd(), reply + got, sizeof reply - got);
      if (n <= 0) {
        state.SkipWithError("no reply");
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
}
BENCHMARK(BM_TcpRawPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The CPU the process burns during a silent first-byte wait.
void BM_TcpSilentFirstByteWait(benchmark::State& state) {
  TcpSession session;
  bravik_bench::MeasureSilentFirstByteWait(state, session.session);
}
BENCHMARK(BM_TcpSilentFirstByteWait)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bravik_bench::RunWithRatios(
      argc, argv,
      {std::make_pair("BM_TcpCommandRoundTrip/iterations:20/real_time",
                      "BM_TcpRawPingPong/real_time"),
       std::make_pair("BM_TcpExchangeWithoutClear/real_time", "BM_TcpRawPingPong/real_time")});
}
