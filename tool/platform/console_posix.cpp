// SPDX-License-Identifier: MIT
// The console on POSIX: the terminal in non-canonical mode without echo (signals stay on,
// so Ctrl-C still interrupts), restored at exit and on the termination signals; code page
// 437 box-drawing characters written as their Unicode glyphs in UTF-8.
#include <errno.h>
#include <poll.h>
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
  termios saved;
};

Console console;

// Code page 437 characters 179-218, the box-drawing block, as Unicode code points.
const uint16_t kBoxGlyphs[] = {
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
};
constexpr int kFirstBoxCharacter = 179;
constexpr int kBoxGlyphCount = sizeof kBoxGlyphs / sizeof kBoxGlyphs[0];

// Async-signal-safe: called from the signal handler too.
void RestoreTerminal() {
  if (console.terminal) tcsetattr(kStdin, TCSANOW, &console.saved);
}

void RestoreAtExit() {
  RestoreTerminal();
  std::fflush(stdout);
}

void OnTerminationSignal(int signalNumber) {
  RestoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// One byte of standard input, kNoKey when a wait of waitMs (negative: no limit) ends
// first, kEndOfInput at its end or on an error.
int ReadByte(int waitMs) {
  pollfd entry = {kStdin, POLLIN, 0};
  int ready;
  do {
    ready = poll(&entry, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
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
  if (ReadByte(kEscapeSequenceGapMs) == kNoKey) return 27;
  while (ReadByte(0) >= 0) {
  }
  return kNoKey;
}

}  // namespace

void ConsoleBegin() {
  std::atexit(RestoreAtExit);
  if (!isatty(kStdin) || tcgetattr(kStdin, &console.saved) != 0) return;
  termios keys = console.saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  console.terminal = tcsetattr(kStdin, TCSANOW, &keys) == 0;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    signal(signalNumber, OnTerminationSignal);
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

int ConsoleReadKey() {
  ConsoleFlush();
  for (;;) {
    int key = ReadByte(-1);
    if (key == kEndOfInput) return key;
    key = TakeKey(key);
    if (key != kNoKey) return key;
  }
}

int ConsoleKeyWithin(int waitMs) {
  ConsoleFlush();
  const int key = ReadByte(waitMs);
  return key >= 0 ? TakeKey(key) : key;
}

void PauseMs(int ms) { poll(nullptr, 0, ms); }

}  // namespace dravinoscope
