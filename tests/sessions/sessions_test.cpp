// SPDX-License-Identifier: MIT
// Sessions of the caller's own through the exported BV_ functions: their handles, their own
// settings, trace and debug callback, opens by device path and TCP address, the lock on a
// serial port, and calls from several threads (busy, a close from another thread).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bravik.h"
#include "loopback.h"
#include "peer.h"
#include "process.h"

namespace {

using namespace bravik_test;
using Clock = std::chrono::steady_clock;

// Exactly 32 characters, which is why the CLO and DSP frames built from it carry the length field
// 032.
constexpr const char* kMessage = "SESSAO PROPRIA  DO CHAMADOR     ";

// A settings file of a session's own, in a private folder: not the process's BRAVIK_INI.
class OwnSettings {
 public:
  // folder_ is declared before path_, so it is constructed first and path_'s initializer can
  // already write pinpad.ini into it; swapping the two members would call Write on an
  // unconstructed folder.
  explicit OwnSettings(const std::string& contents)
      : path_(folder_.Write("pinpad.ini", contents)) {}
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return folder_.File(name); }

 private:
  TempFolder folder_;
  std::string path_;
};

// A file that cannot be opened reads as an empty string, which the trace tests use to show that a
// trace was never written.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A session made for the test and freed at its end.
class OwnSession {
 public:
  // The result is checked with EXPECT rather than ASSERT, so a failed create still builds the
  // object with a null handle, and the destructor then skips BV_Free.
  explicit OwnSession(const char* settingsFile = nullptr) {
    EXPECT_EQ(BV_Create(&session_, settingsFile), PP_OK);
  }
  ~OwnSession() {
    if (session_) BV_Free(session_);
  }
  BV_Session* get() const { return session_; }
  // Frees it now; the handle stays for tests that use it afterwards.
  BV_Session* Free() {
    BV_Session* freed = session_;
    EXPECT_EQ(BV_Free(session_), PP_OK);
    session_ = nullptr;
    return freed;
  }

 private:
  BV_Session* session_ = nullptr;
};

// Opens `session` on `port` while the PIN pad on `fd` serves the open.
void OpenServed(BV_Session* session, const std::string& port, int fd) {
  // The PIN pad side runs on its own thread because BV_Open blocks until the whole open exchange
  // with the device is over.
  PeerThread device(fd, [](PeerLink& p) { p.ServeOpen(); });
  ASSERT_EQ(BV_Open(session, port.c_str()), PP_OK) << port;
}

// Closes `session` while the PIN pad on `fd` answers CLO.
void CloseServed(BV_Session* session, int fd) {
  PeerThread device(fd, [](PeerLink& p) {
    p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
  });
  EXPECT_EQ(BV_Close(session, kMessage), PP_OK);
}

TEST(SessionHandles, CreateChecksItsArguments) {
  EXPECT_EQ(BV_Create(nullptr, nullptr), PP_ERR_INVPARM);
  // The handle is preset to a non-null value (its own address) so the next check can see that a
  // failed create writes nullptr into it.
  BV_Session* session = reinterpret_cast<BV_Session*>(&session);
  EXPECT_EQ(BV_Create(&session, "/no/such/folder/bravik.ini"), PP_ERR_INVPARM);
  EXPECT_EQ(session, nullptr) << "no handle after a failure";
  // A 300-character settings path is refused as an invalid parameter, like the missing folder
  // above.
  const std::string tooLong(300, 'a');
  EXPECT_EQ(BV_Create(&session, tooLong.c_str()), PP_ERR_INVPARM);
  EXPECT_EQ(BV_SetTraceFile(nullptr, "trace.txt"), PP_ERR_SESSION);
}

// Whatever a handle that names no session is, every function refuses it and touches nothing.
TEST(SessionHandles, AHandleThatNamesNoSessionIsRefused) {
  // The first case takes a handle that was valid and has since been freed.
  OwnSession freed;
  BV_Session* stale = freed.Free();
  int local = 0;
  const struct {
    const char* what;
    BV_Session* handle;
  } cases[] = {{"null", nullptr},
               {"freed", stale},
               {"a pointer to something else", reinterpret_cast<BV_Session*>(&local)},
               {"all bits set", reinterpret_cast<BV_Session*>(~static_cast<uintptr_t>(0))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char output[100];
    EXPECT_EQ(BV_Display(c.handle, kMessage), PP_ERR_SESSION);
    EXPECT_EQ(BV_GetInfo(c.handle, "00", output), PP_ERR_SESSION);
    EXPECT_EQ(BV_Open(c.handle, "07"), PP_ERR_SESSION);
    EXPECT_EQ(BV_Close(c.handle, kMessage), PP_ERR_SESSION);
    EXPECT_EQ(BV_Abort(c.handle), PP_ERR_SESSION);
    EXPECT_EQ(BV_SetTraceFile(c.handle, nullptr), PP_ERR_SESSION);
    EXPECT_EQ(BV_SetDebugFunc(c.handle, nullptr, nullptr), PP_ERR_SESSION);
    EXPECT_EQ(BV_Free(c.handle), PP_ERR_SESSION);
  }
  // local still holding 0 shows that no function wrote through the pointer to it.
  EXPECT_EQ(local, 0);
}

// A freed handle is told from the session that takes its place in the library's table.
TEST(SessionHandles, AFreedHandleStaysRefusedWhenItsPlaceIsTakenAgain) {
  OwnSession first;
  BV_Session* stale = first.Free();
  // Two handles whose low 13 bits are equal are treated as the same place in the table. The loop
  // creates up to 5000 sessions, freeing each one that does not match, until a new session takes
  // the freed one's place.
  constexpr uintptr_t kPlaceBits = 0x1FFF;
  BV_Session* successor = nullptr;
  std::vector<BV_Session*> others;
  for (int i = 0; i < 5000 && !successor; ++i) {
    BV_Session* session = nullptr;
    ASSERT_EQ(BV_Create(&session, nullptr), PP_OK);
    if ((reinterpret_cast<uintptr_t>(session) & kPlaceBits) ==
        (reinterpret_cast<uintptr_t>(stale) & kPlaceBits))
      successor = session;
    else
      EXPECT_EQ(BV_Free(session), PP_OK);
  }
  ASSERT_NE(successor, nullptr) << "the freed place was never taken again";
  // The successor shares the place's low bits but must differ from the stale handle in its other
  // bits, so the two stay distinguishable.
  EXPECT_NE(successor, stale);
  EXPECT_EQ(BV_Display(stale, kMessage), PP_ERR_SESSION);
  // PP_ERR_NOTOPEN rather than PP_ERR_SESSION proves the successor is accepted as a live session
  // while the stale handle is not.
  EXPECT_EQ(BV_Display(successor, kMessage), PP_ERR_NOTOPEN) << "the new session is closed";
  EXPECT_EQ(BV_Free(stale), PP_ERR_SESSION);
  EXPECT_EQ(BV_Free(successor), PP_OK);
}

TEST(SessionHandles, ANewSessionIsClosedLikeTheDefaultOne) {
  OwnSession session;
  char output[100];
  EXPECT_EQ(BV_Display(session.get(), kMessage), PP_ERR_NOTOPEN);
  EXPECT_EQ(BV_GetInfo(session.get(), "00", output), PP_ERR_NOTOPEN);
  EXPECT_EQ(BV_Close(session.get(), kMessage), PP_ERR_NOTOPEN);
  EXPECT_EQ(BV_Abort(session.get()), PP_ERR_NOTOPEN);
  EXPECT_EQ(BV_GetKey(session.get()), PP_ERR_NOTOPEN);
}

// Two sessions, each with a settings file that maps port 07 to its own PIN pad and names
// its own trace; the default session beside them with the process's settings.
TEST(SessionSettings, EachSessionReadsItsOwnSettingsAndWritesItsOwnTrace) {
  PseudoTerminal ptyA, ptyB, ptyDefault;
  // The settings end at "LogFile=", and the append on the next line completes that line with the
  // path of the trace file in the session's own folder.
  OwnSettings settingsA("[Ports]\nCOM7=" + ptyA.slavePath() + "\n[Debug]\nLogFile=");
  OwnSettings settingsB("[Ports]\nCOM7=" + ptyB.slavePath() + "\n[Debug]\nLogFile=");
  std::ofstream(settingsA.path(), std::ios::app) << settingsA.File("trace.txt") << "\n";
  std::ofstream(settingsB.path(), std::ios::app) << settingsB.File("trace.txt") << "\n";
  // The default session, driven by the PP_ functions, takes port 07 from these process-wide
  // settings and so reaches ptyDefault.
  SettingsFile process(SettingsForPort7(ptyDefault, ""));
  OwnSession a(settingsA.path().c_str()), b(settingsB.path().c_str());

  OpenServed(a.get(), "07", ptyA.master());
  OpenServed(b.get(), "07", ptyB.master());
  {
    // The braces confine this PIN pad thread to the open, before the display loop starts new
    // threads on the same master.
    PeerThread device(ptyDefault.master(), [](PeerLink& p) { p.ServeOpen(); });
    ASSERT_EQ(PP_Open("07"), PP_OK);
  }
  const struct {
    BV_Session* session;
    int fd;
    const char* text;
  } displays[] = {{a.get(), ptyA.master(), "SESSAO A                        "},
                  {b.get(), ptyB.master(), "SESSAO B                        "},
                  {nullptr, ptyDefault.master(), "SESSAO PADRAO                   "}};
  for (const auto& d : displays) {
    PeerThread device(d.fd, [&](PeerLink& p) {
      p.ServeCommand(std::string("DSP032") + d.text, "DSP000");
    });
    // A null session in the table selects the default session's PP_Display instead of BV_Display.
    EXPECT_EQ(d.session ? BV_Display(d.session, d.text) : PP_Display(d.text), PP_OK) << d.text;
  }
  CloseServed(a.get(), ptyA.master());
  CloseServed(b.get(), ptyB.master());
  {
    PeerThread device(ptyDefault.master(), [](PeerLink& p) {
      p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
    });
    EXPECT_EQ(PP_Close(kMessage), PP_OK);
  }

  const std::string traceA = ReadAll(settingsA.File("trace.txt"));
  const std::string traceB = ReadAll(settingsB.File("trace.txt"));
  // Each trace must hold its own display and nothing of the other session's or the default
  // session's.
  EXPECT_NE(traceA.find("DSP032SESSAO A"), std::string::npos) << traceA;
  EXPECT_EQ(traceA.find("SESSAO B"), std::string::npos) << traceA;
  EXPECT_NE(traceB.find("DSP032SESSAO B"), std::string::npos) << traceB;
  EXPECT_EQ(traceB.find("SESSAO A"), std::string::npos) << traceB;
  EXPECT_EQ(traceA.find("PADRAO"), std::string::npos);
  EXPECT_EQ(traceB.find("PADRAO"), std::string::npos);
}

TEST(SessionSettings, TheTraceFileChosenForASessionWinsOverItsSettings) {
  PseudoTerminal pty;
  OwnSettings settings("[Ports]\nCOM7=" + pty.slavePath() + "\n");
  std::ofstream(settings.path(), std::ios::app)
      << "[Debug]\nLogFile=" << settings.File("from-settings.txt") << "\n";
  OwnSession session(settings.path().c_str());
  const std::string chosen = settings.File("chosen.txt");
  // The trace file is chosen before the open, so the OPN line already goes to chosen.txt and the
  // settings' file stays empty.
  ASSERT_EQ(BV_SetTraceFile(session.get(), chosen.c_str()), PP_OK);
  OpenServed(session.get(), "07", pty.master());
  CloseServed(session.get(), pty.master());
  EXPECT_NE(ReadAll(chosen).find("[TX]OPN"), std::string::npos);
  EXPECT_EQ(ReadAll(settings.File("from-settings.txt")), "");

  // nullptr goes back to the settings' LogFile, while "" turns tracing off; the checks below show
  // OPN traced and CLO not.
  ASSERT_EQ(BV_SetTraceFile(session.get(), nullptr), PP_OK) << "back to the settings";
  OpenServed(session.get(), "07", pty.master());
  ASSERT_EQ(BV_SetTraceFile(session.get(), ""), PP_OK) << "no trace from here on";
  CloseServed(session.get(), pty.master());
  const std::string fromSettings = ReadAll(settings.File("from-settings.txt"));
  EXPECT_NE(fromSettings.find("[TX]OPN"), std::string::npos) << fromSettings;
  EXPECT_EQ(fromSettings.find("CLO"), std::string::npos) << fromSettings;
  // A 300-character trace path is refused with PP_ERR_INVPARM.
  EXPECT_EQ(BV_SetTraceFile(session.get(), std::string(300, 'x').c_str()), PP_ERR_INVPARM);
}

TEST(SessionTargets, ASessionOpensADevicePathWithoutAnySetting) {
  PseudoTerminal pty;
  OwnSession session;
  // The device path itself is given as the port, with no [Ports] entry mapping it.
  OpenServed(session.get(), pty.slavePath(), pty.master());
  PeerThread device(pty.master(), [](PeerLink& p) {
    p.ServeCommand(std::string("DSP032") + kMessage, "DSP000");
  });
  EXPECT_EQ(BV_Display(session.get(), kMessage), PP_OK);
  // Joining here ends this PIN pad thread before CloseServed starts another one reading the same
  // master.
  device.Join();
  CloseServed(session.get(), pty.master());
}

TEST(SessionTargets, ASessionOpensATcpAddressByNumberOrByName) {
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    LoopbackListener listener;
    OwnSession session;
    std::thread pinpad([&] {
      // Accept blocks until BV_OpenFast connects; a failing ASSERT here returns only from this
      // lambda, not from the test.
      const int fd = listener.Accept();
      ASSERT_GE(fd, 0);
      PeerLink p(fd);
      p.ServeOpen();
      p.ServeCommand(std::string("CLO032") + kMessage, "CLO000");
      close(fd);
    });
    const std::string address = host + ":" + std::to_string(listener.port());
    EXPECT_EQ(BV_OpenFast(session.get(), address.c_str()), PP_OK);
    EXPECT_EQ(BV_Close(session.get(), kMessage), PP_OK);
    pinpad.join();
  }
}

// A serial port belongs to one session at a time: another session of this process, and
// another process, are refused while it is open, and take it once it is closed.
TEST(SessionPortLock, AnOpenSerialPortIsRefusedToEveryOtherSessionAndProcess) {
  PseudoTerminal pty;
  SettingsFile process(SettingsForPort7(pty, ""));
  OwnSession first, second;
  OpenServed(first.get(), pty.slavePath(), pty.master());

  // Both refusals are timed together and must come back within 1 s, without waiting on the device.
  auto start = Clock::now();
  EXPECT_EQ(BV_Open(second.get(), pty.slavePath().c_str()), PP_ERR_PORTOPEN);
  EXPECT_EQ(PP_Open("07"), PP_ERR_PORTOPEN) << "the default session maps port 07 to it";
  EXPECT_LT(MillisecondsSince(start), 1000) << "refused at once";
  PeerLink peer(pty.master());
  // Nothing arriving within 100 ms of quiet on the master shows that neither refused open wrote to
  // the device.
  EXPECT_TRUE(peer.ReadUntilQuiet(100).empty()) << "the refused opens sent nothing";

  // flock with --nonblock exits with 1 when the lock is already held, so this shows the open
  // session holds a flock on the device.
  ChildProcess otherProcess({"/usr/bin/flock", "--nonblock", pty.slavePath(), "true"});
  std::string output;
  EXPECT_EQ(otherProcess.Wait(&output, 10000), 1) << "another process cannot lock it";

  CloseServed(first.get(), pty.master());
  // Once the first session has closed, the second one can open the same device.
  OpenServed(second.get(), pty.slavePath(), pty.master());
  CloseServed(second.get(), pty.master());

  // Held by another process: refused here.
  ChildProcess holder({"/usr/bin/flock", pty.slavePath(), "sleep", "30"});
  // The probe loop waits until the holder really has the lock (a nonblocking probe fails with 1),
  // up to 100 tries 20 ms apart, so the open below cannot run before the holder takes it.
  for (int i = 0; i < 100; ++i) {
    ChildProcess probe({"/usr/bin/flock", "--nonblock", pty.slavePath(), "true"});
    if (probe.Wait(&output, 10000) == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(BV_Open(second.get(), pty.slavePath().c_str()), PP_ERR_PORTOPEN);
}

struct StrayBytes {
  std::vector<uint32_t> bytes;
};

// Appends each byte reported to the callback to the StrayBytes named by the context pointer.
void BRAVIK_CALL RecordStrayByte(void* context, uint32_t byte) {
  static_cast<StrayBytes*>(context)->bytes.push_back(byte);
}

TEST(SessionDebugCallback, EachSessionsCallbackGetsItsOwnContextAndBytes) {
  PseudoTerminal ptyA, ptyB;
  OwnSession a, b;
  StrayBytes strayA, strayB;
  ASSERT_EQ(BV_SetDebugFunc(a.get(), RecordStrayByte, &strayA), PP_OK);
  ASSERT_EQ(BV_SetDebugFunc(b.get(), RecordStrayByte, &strayB), PP_OK);
  OpenServed(a.get(), ptyA.slavePath(), ptyA.master());
  OpenServed(b.get(), ptyB.slavePath(), ptyB.master());
  const struct {
    BV_Session* session;
    int fd;
    uint8_t stray;
  } cases[] = {{a.get(), ptyA.master(), 'a'}, {b.get(), ptyB.master(), 'b'}};
  for (const auto& c : cases) {
    PeerThread device(c.fd, [&](PeerLink& p) {
      EXPECT_EQ(p.ReceiveCommand(), std::string("DSP032") + kMessage);
      // Two bytes outside any frame come before the response; the session reports them to its own
      // callback and still takes the DSP000 answer.
      p.Write(Bytes{c.stray, c.stray});
      p.SendResponse("DSP000");
    });
    EXPECT_EQ(BV_Display(c.session, kMessage), PP_OK);
  }
  // Each context got exactly its own two bytes, none of the other session's.
  EXPECT_EQ(strayA.bytes, (std::vector<uint32_t>{'a', 'a'}));
  EXPECT_EQ(strayB.bytes, (std::vector<uint32_t>{'b', 'b'}));
  CloseServed(a.get(), ptyA.master());
  CloseServed(b.get(), ptyB.master());
}

// A session open on a pseudo-terminal whose PIN pad acknowledges GIN and then says nothing,
// so that a call stays in its 10 s wait for the answer.
class SessionThreadsTest : public ::testing::Test {
 protected:
  // The session is opened on the device path, with no settings needed.
  void SetUp() override { OpenServed(session_.get(), pty_.slavePath(), pty_.master()); }

  // Starts BV_GetInfo on another thread and returns once the PIN pad has acknowledged it.
  void StartWaitingCall() {
    // The call blocks in its wait for an answer; the thread records its result and how long it
    // took.
    waiting_ = std::thread([this] {
      char output[100];
      const auto start = Clock::now();
      waitingResult_ = BV_GetInfo(session_.get(), "00", output);
      waitingMs_ = MillisecondsSince(start);
    });
    PeerLink peer(pty_.master());
    // StartWaitingCall returns once the GIN00200 frame arrives. The PIN pad acknowledges it and
    // never answers, so the call stays in its wait.
    EXPECT_EQ(peer.ReceiveCommand(), "GIN00200");
  }

  // What the PIN pad sees while the call is cut short: CAN, answered with EOT, then CLO.
  std::string ServeAbortAndClose(PeerLink& p) {
    uint8_t byte = 0;
    // The CAN must come within 3 s of the close or free starting.
    EXPECT_TRUE(p.ReadByte(&byte, 3000));
    EXPECT_EQ(byte, kCan) << "the PIN pad is told to drop the command first";
    p.Write(kEot);
    const std::string close = p.ReceiveCommand();
    p.SendResponse("CLO000");
    return close;
  }

  PseudoTerminal pty_;
  OwnSession session_;
  std::thread waiting_;
  int waitingResult_ = -1;
  int64_t waitingMs_ = -1;
};

TEST_F(SessionThreadsTest, ACallOnASessionAnotherThreadIsUsingIsRefusedAtOnce) {
  StartWaitingCall();
  char output[100];
  const auto start = Clock::now();
  // Each call is refused busy, and the four together must take under 500 ms, so none of them waits
  // for the pending GetInfo.
  EXPECT_EQ(BV_Display(session_.get(), kMessage), PP_ERR_BUSY);
  EXPECT_EQ(BV_GetInfo(session_.get(), "00", output), PP_ERR_BUSY);
  EXPECT_EQ(BV_Abort(session_.get()), PP_ERR_BUSY);
  EXPECT_EQ(BV_SetTraceFile(session_.get(), ""), PP_ERR_BUSY);
  EXPECT_LT(MillisecondsSince(start), 500);
  PeerLink peer(pty_.master());
  EXPECT_TRUE(peer.ReadUntilQuiet(100).empty()) << "the refused calls sent nothing";

  // The close ends the wait; the session then closes as PP_Close closes.
  std::string close;
  PeerThread device(pty_.master(), [&](PeerLink& p) { close = ServeAbortAndClose(p); });
  // BV_Close, unlike the calls above, is not refused: it cuts the waiting call short, then closes.
  EXPECT_EQ(BV_Close(session_.get(), kMessage), PP_OK);
  waiting_.join();
  device.Join();
  // The waiting call ends with PP_ERR_CLOSED well under its 10 s wait.
  EXPECT_EQ(waitingResult_, PP_ERR_CLOSED);
  EXPECT_LT(waitingMs_, 5000) << "the 10 s wait was cut short";
  EXPECT_EQ(close, std::string("CLO032") + kMessage);
  // PP_ERR_NOTOPEN, not PP_ERR_SESSION: after the close the handle is still a valid session.
  EXPECT_EQ(BV_Display(session_.get(), kMessage), PP_ERR_NOTOPEN);
}

TEST_F(SessionThreadsTest, AFreeFromAnotherThreadEndsTheWaitThenFreesTheSession) {
  StartWaitingCall();
  std::string close;
  PeerThread device(pty_.master(), [&](PeerLink& p) { close = ServeAbortAndClose(p); });
  // Free from this thread ends the waiting call and sends a close before the session goes.
  BV_Session* freed = session_.Free();
  waiting_.join();
  device.Join();
  EXPECT_EQ(waitingResult_, PP_ERR_CLOSED);
  EXPECT_LT(waitingMs_, 5000);
  // The close sent by a free carries blank text in place of a message.
  EXPECT_EQ(close, "CLO032                                ");
  // After the free the handle names no session, so it is refused.
  EXPECT_EQ(BV_Display(freed, kMessage), PP_ERR_SESSION);
}

// Calls on different sessions wait at the same time: two PIN pads that each take 1 s to
// answer are served in about 1 s, not 2.
TEST(SessionConcurrency, CallsOnDifferentSessionsWaitAtTheSameTime) {
  PseudoTerminal ptyA, ptyB;
  OwnSession a, b;
  OpenServed(a.get(), ptyA.slavePath(), ptyA.master());
  OpenServed(b.get(), ptyB.slavePath(), ptyB.master());
  auto slowPinpad = [](PeerLink& p) {
    EXPECT_EQ(p.ReceiveCommand(), std::string("DSP032") + kMessage);
    // Each PIN pad holds its answer for 1 s, so serving the two calls one after the other would
    // take at least 2 s; the 1900 ms limit below allows only overlapping waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    p.SendResponse("DSP000");
  };
  PeerThread deviceA(ptyA.master(), slowPinpad), deviceB(ptyB.master(), slowPinpad);
  int resultA = -1, resultB = -1;
  const auto start = Clock::now();
  // Both calls start together on their own threads, each on its own session.
  std::thread callerA([&] { resultA = BV_Display(a.get(), kMessage); });
  std::thread callerB([&] { resultB = BV_Display(b.get(), kMessage); });
  callerA.join();
  callerB.join();
  EXPECT_LT(MillisecondsSince(start), 1900) << "one session waited for the other";
  EXPECT_EQ(resultA, PP_OK);
  EXPECT_EQ(resultB, PP_OK);
  deviceA.Join();
  deviceB.Join();
  CloseServed(a.get(), ptyA.master());
  CloseServed(b.get(), ptyB.master());
}

}  // namespace
