// SPDX-License-Identifier: MIT
// Many PIN pads driven at once from one process: sixteen simulated PIN pads, half on
// pseudo-terminals and half over TCP, some with faults on their line, each driven by its own
// thread through its own session with a mix of blocking, start/poll and generic commands,
// secure sessions and aborts. Every answer must be that PIN pad's right answer, each
// simulator's trace must hold only its own session's commands, and a call on a session that
// another thread is using must be refused at once with PP_ERR_BUSY.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bravik.h"
#include "demo_keys.h"
#include "peer.h"
#include "simulator.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 16;
constexpr int kCommandsPerSession = 500;
constexpr int kPollGiveUpMs = 10000;
constexpr const char* kCloseText = "   BANCADA          ATE LOGO    ";

// One simulated PIN pad with its own serial number, trace and faults, and the session and
// thread that drive it.
struct Station {
  int number = 0;  // 1..16
  bool tcp = false;
  std::vector<std::string> faults;
  TempFolder folder;
  std::unique_ptr<Simulator> simulator;
  BV_Session* session = nullptr;
  int commands = 0;
  std::vector<std::string> wrong;  // answers that were not this PIN pad's right ones
  std::atomic<long> strayBytes{0};

  std::string Serial() const {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIMRACK%05d", number);
    return serial;
  }
  // The text each of its commands carries, so that its simulator's trace can be read for it.
  std::string Marker() const {
    char marker[16];
    std::snprintf(marker, sizeof marker, "ESTACAO %02d", number);
    return marker;
  }
};

void BRAVIK_CALL CountStrayByte(void* context, uint32_t) {
  ++static_cast<Station*>(context)->strayBytes;
}

std::string Padded(const std::string& text, size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}

// A call that another thread's call on the same session refused (PP_ERR_BUSY: nothing was
// sent, nothing changed) is made again, as a host that shares a session between threads
// does; the refusals are counted.
std::atomic<long> ownerRefusals{0};

template <typename Call>
int Retried(Call call) {
  for (;;) {
    const int result = call();
    if (result != PP_ERR_BUSY) return result;
    ++ownerRefusals;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Polls `poll` until the command ends, resting between polls; -1 when it never does.
template <typename Poll>
int PollUntilDone(Poll poll) {
  const auto start = Clock::now();
  for (;;) {
    const int result = Retried(poll);
    if (result != PP_PROCESSING && result != PP_NOTIFY) return result;
    if (MillisecondsSince(start) > kPollGiveUpMs) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Drives one station: opens, runs commands of every family until kCommandsPerSession were
// sent, reopening now and then (plain and secure in turn), and closes.
class Driver {
 public:
  explicit Driver(Station* station) : s_(*station), session_(station->session) {}

  void Run() {
    bool secure = s_.number % 2 == 0;
    Check("open", Open(secure), PP_OK);
    for (int cycle = 0; s_.commands < kCommandsPerSession; ++cycle) {
      if (cycle % 12 == 11) {
        Check("close", Call(BV_Close, kCloseText), PP_OK);
        secure = !secure;
        Check("reopen", Open(secure), PP_OK);
      }
      RunCycle(cycle);
    }
    Check("close", Call(BV_Close, kCloseText), PP_OK);
  }

 private:
  // One call of `function` on the station's session, made again while it is refused busy.
  template <typename Function, typename... Arguments>
  int Call(Function function, Arguments... arguments) {
    return Retried([&] { return function(session_, arguments...); });
  }

  int Open(bool secure) {
    ++s_.commands;
    const std::string where = s_.simulator->where();
    if (!secure) return Call(BV_Open, where.c_str());
    char output = '?';
    const int result =
        Call(BV_OpenSec, where.c_str(), kDemoPublicKey, kDemoPrivateExponent, &output);
    return result == PP_OK && output != '1' ? -2 : result;
  }

  void Check(const std::string& what, int result, int expected, bool outputRight = true) {
    if (result != expected || !outputRight)
      s_.wrong.push_back(what + ": " + std::to_string(result) + (outputRight ? "" : ", wrong data"));
  }

  void RunCycle(int cycle) {
    const std::string marker = s_.Marker() + " CICLO " + std::to_string(cycle);
    char output[1000];

    ++s_.commands;
    Check("display", Call(BV_Display, Padded(marker, 32).c_str()), PP_OK);

    ++s_.commands;
    int result = Call(BV_GetInfo, "00", output);
    Check("identity", result, PP_OK, result != PP_OK || std::string(output + 80, 20) ==
                                                             Padded(s_.Serial(), 20));

    ++s_.commands;
    result = Call(BV_StartGetKey);
    if (result == PP_OK) result = PollUntilDone([&] { return BV_GetKey(session_); });
    Check("key", result, 0);

    ++s_.commands;
    char genericInput[64];
    std::snprintf(genericInput, sizeof genericInput, "01%03d%s",
                  static_cast<int>(marker.size()), marker.c_str());
    char message[32];
    result = Call(BV_StartGenericCmd, genericInput);
    if (result == PP_OK)
      result = PollUntilDone([&] { return BV_GenericCmd(session_, output, message); });
    Check("generic echo", result, PP_OK,
          result != PP_OK || std::string(output, 3 + marker.size()) == genericInput + 2);

    ++s_.commands;
    const char serialIdentifier[2] = {'\x80', '\x01'};
    result = Call(BV_AbecsStartCmd, "GIX");
    if (result == PP_OK) result = Call(BV_AbecsSetParam, 0x0001, 2, serialIdentifier);
    if (result == PP_OK) result = Call(BV_AbecsExecNBlk);
    int length = 0;
    if (result == PP_OK) result = Call(BV_AbecsGetResp, 0x8001, sizeof output, &length, output);
    Check("GIX serial number", result, PP_OK,
          result != PP_OK || std::string(output, length) == s_.Serial());

    // The simulator never answers CHP: the command stays pending until it is aborted.
    ++s_.commands;
    result = Call(BV_StartChipDirect, "01000");
    if (result == PP_OK) result = Call(BV_ChipDirect, output);
    Check("chip command pending", result, PP_PROCESSING);
    Check("abort", Call(BV_Abort), PP_OK);

    ++s_.commands;
    result = Call(BV_StartCheckEvent, "100");
    if (result == PP_OK) result = PollUntilDone([&] { return BV_CheckEvent(session_, output); });
    Check("key event", result, PP_OK, result != PP_OK || std::string(output, 3) == "000");
  }

  Station& s_;
  BV_Session* session_;
};

TEST(ManyPinpads, SixteenSessionsFromSixteenThreadsEachGetOnlyTheirOwnPinpadsRightAnswers) {
  // Faults on the line that a PIN pad's link recovers from: every answer stays right.
  const std::vector<std::vector<std::string>> faults = {
      {}, {"--nak-first", "2"}, {"--stray-bytes", "55AA"}, {"--corrupt-crc", "3,9,GIN"},
      {"--delay", "15"}, {"--late", "GIN:300"}};
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < kStations; ++i) {
    auto station = std::make_unique<Station>();
    station->number = i + 1;
    station->tcp = i % 2 == 1;
    station->faults = faults[i % faults.size()];
    const std::string config = station->folder.Write(
        "sim.ini", "[device]\nprofile = abecs2\n[identity]\nserial = " + station->Serial() + "\n");
    std::vector<std::string> options = {"--config", config, "--trace",
                                        station->folder.File("trace.txt"), "--operator-delay",
                                        "1", "--key-interval", "1", "--never", "CHP"};
    if (station->tcp) options.insert(options.end(), {"--tcp", "0"});
    options.insert(options.end(), station->faults.begin(), station->faults.end());
    station->simulator = std::make_unique<Simulator>(options);
    ASSERT_EQ(BV_Create(&station->session, nullptr), PP_OK);
    ASSERT_EQ(BV_SetDebugFunc(station->session, CountStrayByte, station.get()), PP_OK);
    stations.push_back(std::move(station));
  }

  std::atomic<bool> running{true};
  std::atomic<long> busy{0}, accepted{0}, refusedOtherwise{0}, slowestRefusalMs{0};
  // Another thread keeps calling on sessions that their own threads are using: it must be
  // refused at once, or served when the session happens to be between calls.
  std::thread intruder([&] {
    for (unsigned turn = 0; running; ++turn) {
      Station& station = *stations[turn % kStations];
      const auto start = Clock::now();
      const int result = BV_SetDebugFunc(station.session, CountStrayByte, &station);
      const long took = static_cast<long>(MillisecondsSince(start));
      if (result == PP_ERR_BUSY) {
        ++busy;
        if (took > slowestRefusalMs) slowestRefusalMs = took;
      } else if (result == PP_OK) {
        ++accepted;
      } else {
        ++refusedOtherwise;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::vector<std::thread> threads;
  for (auto& station : stations) threads.emplace_back([&] { Driver(station.get()).Run(); });
  for (std::thread& thread : threads) thread.join();
  running = false;
  intruder.join();

  std::printf("calls refused busy: %ld of the intruder's, %ld of the sessions' own threads; "
              "%ld of the intruder's served between calls\n",
              busy.load(), ownerRefusals.load(), accepted.load());
  EXPECT_GT(busy, 0) << "no call ever met a session in use";
  EXPECT_EQ(refusedOtherwise, 0) << "a call was refused with another code than PP_ERR_BUSY";
  // A refusal does not wait for the call in progress (which may wait seconds for its PIN pad).
  EXPECT_LT(slowestRefusalMs, 1000);
  for (auto& station : stations) {
    SCOPED_TRACE(station->Marker());
    EXPECT_GE(station->commands, kCommandsPerSession);
    for (const std::string& wrong : station->wrong) ADD_FAILURE() << wrong;
    const bool strays = !station->faults.empty() && station->faults[0] == "--stray-bytes";
    if (strays) {
      EXPECT_GT(station->strayBytes, 0) << "the session's own callback saw its stray bytes";
    } else {
      EXPECT_EQ(station->strayBytes, 0) << "stray bytes of another PIN pad";
    }
    EXPECT_EQ(BV_Free(station->session), PP_OK);

    // The simulator's trace: this station's commands and no other's.
    const std::string trace = ReadFile(station->folder.File("trace.txt"));
    EXPECT_NE(trace.find(station->Marker() + " CICLO 0"), std::string::npos);
    for (auto& other : stations) {
      if (other != station) {
        EXPECT_EQ(trace.find(other->Marker()), std::string::npos) << other->Marker();
      }
    }
  }
}

}  // namespace
