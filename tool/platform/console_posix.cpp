// SPDX-License-Identifier: MIT
// The console on POSIX: the terminal in non-canonical mode without echo (signals stay on,
// so Ctrl-C and Ctrl-Z still reach the program), its own mode given back at exit, on a
// stop and before a second interruption ends the program. Code page 437 box-drawing
// characters are written as their Unicode glyphs in UTF-8.
//
// The signal handlers do only what is safe there: an interruption sets a flag and writes a
// byte to a pipe that every wait also watches, so that no wait misses it; a second Ctrl-C
// writes a byte to another pipe, which a thread of its own waits on to end the program; a
// stop and a continue change the terminal's mode.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "console.h"

namespace dravinoscope {
namespace {

constexpr int kStdin = 0;
// The bytes of an escape sequence (an arrow or function key) arrive together; a lone Esc
// has nothing behind it within this time.
constexpr int kEscapeSequenceGapMs = 15;

struct Console {
  bool terminal;  // standard input is a terminal whose mode was changed
  termios saved;  // the terminal's own mode
  termios keys;   // key at a time, no echo
  int wakeRead;   // readable once an interruption was asked for; -1 before ConsoleBegin
  int wakeWrite;
  int urgentRead;  // readable after a second Ctrl-C; -1 until ConsoleOnSecondInterrupt
  int urgentWrite;
  void (*endAtOnce)(void*);
  void* endContext;
};

Console console = {false, {}, {}, -1, -1, -1, -1, nullptr, nullptr};
volatile sig_atomic_t interrupted;
volatile sig_atomic_t ctrlCCount;  // SIGINTs so far

// Code page 437 characters 179-218, the box-drawing block, as Unicode code points.
const uint16_t kBoxGlyphs[] = {
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
};
constexpr int kFirstBoxCharacter = 179;
constexpr int kBoxGlyphCount = sizeof kBoxGlyphs / sizeof kBoxGlyphs[0];

// Async-signal-safe: called from the signal handlers too.
void RestoreTerminal() {
  if (console.terminal) tcsetattr(kStdin, TCSANOW, &console.saved);
}

void RestoreAtExit() {
  RestoreTerminal();
  std::fflush(stdout);
}

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

// The signal's default action, at once (it is delivered when the handler returns).
void EndBySignal(int signalNumber) {
  RestoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Writes a byte to a pipe that a wait or a thread watches.
void Signal(int pipeWrite) {
  const int savedErrno = errno;
  const char byte = 0;
  if (write(pipeWrite, &byte, 1) < 0) {
    // The flag alone still ends the next wait that looks at it.
  }
  errno = savedErrno;
}

void OnInterrupt(int signalNumber) {
  const int ctrlC = signalNumber == SIGINT ? ++ctrlCCount : ctrlCCount;
  if (!interrupted) {
    interrupted = 1;
    Signal(console.wakeWrite);
    return;
  }
  // Only the person's second Ctrl-C escalates: a closing terminal's second SIGHUP, or a
  // SIGTERM after a SIGHUP, must let the run end as interrupted with its files whole.
  if (signalNumber != SIGINT || ctrlC < 2) return;
  if (ctrlC == 2 && console.urgentWrite >= 0)
    Signal(console.urgentWrite);
  else
    EndBySignal(signalNumber);
}

// Waits for a second Ctrl-C, has what must not be lost written, then ends the program by
// the signal.
void* WatchForSecondInterrupt(void*) {
  char byte;
  while (read(console.urgentRead, &byte, 1) < 0 && errno == EINTR) {
  }
  console.endAtOnce(console.endContext);
  RestoreTerminal();
  signal(SIGINT, SIG_DFL);
  kill(getpid(), SIGINT);
  for (;;) pause();
}

void OnQuit(int signalNumber) { EndBySignal(signalNumber); }

void OnStop(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  // Stops the process the way the default action does, and goes on here on continue.
  signal(signalNumber, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signalNumber);
  Install(signalNumber, OnStop);
  errno = savedErrno;
}

// Key mode again, unless the program was continued in the background, where a change of
// mode would stop it once more; it gets another continue when brought to the foreground.
void OnContinue(int) {
  const int savedErrno = errno;
  if (console.terminal && tcgetpgrp(kStdin) == getpgrp()) tcsetattr(kStdin, TCSANOW, &console.keys);
  errno = savedErrno;
}

// One byte of standard input, kNoKey when a wait of waitMs (negative: no limit) ends
// first, kEndOfInput at its end or on an error, kInterrupted once an interruption was asked
// for.
int ReadByte(int waitMs) {
  pollfd entries[2] = {{kStdin, POLLIN, 0}, {console.wakeRead, POLLIN, 0}};
  int ready;
  do {
    if (interrupted) return kInterrupted;
    ready = poll(entries, 2, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (interrupted) return kInterrupted;
  if (ready == 0) return kNoKey;
  unsigned char byte;
  ssize_t n;
  do {
    n = read(kStdin, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : kEndOfInput;
}

// A key that has begun to arrive. An escape sequence is swallowed whole and gives kNoKey,
// so that an arrow key is not taken for Esc.
int TakeKey(int first) {
  if (first != 27 || !console.terminal) return first;
  int next = ReadByte(kEscapeSequenceGapMs);
  if (next == kNoKey) return 27;
  while (next >= 0) next = ReadByte(0);
  return next == kInterrupted ? next : kNoKey;
}

}  // namespace

void ConsoleBegin() {
  std::atexit(RestoreAtExit);
  int wake[2];
  if (pipe(wake) == 0) {
    fcntl(wake[0], F_SETFD, FD_CLOEXEC);
    fcntl(wake[1], F_SETFD, FD_CLOEXEC);
    fcntl(wake[1], F_SETFL, O_NONBLOCK);  // a handler never blocks on it
    console.wakeRead = wake[0];
    console.wakeWrite = wake[1];
  }
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) Install(signalNumber, OnInterrupt);
  Install(SIGQUIT, OnQuit);
  if (!isatty(kStdin) || tcgetattr(kStdin, &console.saved) != 0) return;
  console.keys = console.saved;
  console.keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  console.keys.c_cc[VMIN] = 1;
  console.keys.c_cc[VTIME] = 0;
  console.terminal = tcsetattr(kStdin, TCSANOW, &console.keys) == 0;
  if (!console.terminal) return;
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
}

bool ConsoleInterrupted() { return interrupted != 0; }

void ConsoleOnSecondInterrupt(void (*end)(void* context), void* context) {
  int urgent[2];
  if (pipe(urgent) != 0) return;  // a second Ctrl-C then ends at once, writing nothing
  fcntl(urgent[0], F_SETFD, FD_CLOEXEC);
  fcntl(urgent[1], F_SETFD, FD_CLOEXEC);
  fcntl(urgent[1], F_SETFL, O_NONBLOCK);
  console.endAtOnce = end;
  console.endContext = context;
  console.urgentRead = urgent[0];
  // The signal handlers run on any thread: this one takes none of them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, WatchForSecondInterrupt, nullptr) == 0) {
    pthread_detach(watcher);
    console.urgentWrite = urgent[1];
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ConsoleWrite(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    const int ch = static_cast<unsigned char>(bytes[i]);
    const int box = ch - kFirstBoxCharacter;
    if (box >= 0 && box < kBoxGlyphCount) {
      const unsigned glyph = kBoxGlyphs[box];  // U+2500-U+257F: three bytes in UTF-8
      std::putchar(0xE0 | (glyph >> 12));
      std::putchar(0x80 | ((glyph >> 6) & 0x3F));
      std::putchar(0x80 | (glyph & 0x3F));
    } else {
      std::putchar(ch);
    }
    if (ch == '\n' || ch == '\r') std::fflush(stdout);
  }
}

void ConsoleFlush() { std::fflush(stdout); }

bool ConsoleRedrawsInPlace() { return isatty(1) == 1; }

void ConsoleCursorUp(int lines) {
  std::printf("\x1b[%dA\r", lines);
  std::fflush(stdout);
}

bool ConsoleDiscardTypeAhead() {
  if (!console.terminal) return false;
  tcflush(kStdin, TCIFLUSH);
  return true;
}

int ConsoleReadKey() {
  ConsoleFlush();
  for (;;) {
    int key = ReadByte(-1);
    if (key < 0) return key;
    key = TakeKey(key);
    if (key != kNoKey) return key;
  }
}

int ConsoleKeyWithin(int waitMs) {
  ConsoleFlush();
  const int key = ReadByte(waitMs);
  return key >= 0 ? TakeKey(key) : key;
}

void PauseMs(int ms) {
  ConsoleFlush();
  pollfd wake = {console.wakeRead, POLLIN, 0};
  if (!interrupted) poll(&wake, 1, ms);
}

}  // namespace dravinoscope
