// SPDX-License-Identifier: MIT
// The console on Windows: line input and echo off, output code page 437 for the box
// characters, both restored at exit. Keys come from the console's input events; from a pipe
// or a file they are its bytes. Ctrl-C, Ctrl-Break and closing the console mark the run as
// interrupted; the waits look at the mark between short slices of their wait. Windows runs
// the handler of these events on a thread of its own, which also ends the program at once
// on a second Ctrl-C.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace dravinoscope {
namespace {

constexpr UINT kBoxCodePage = 437;
// How long a wait for bytes in a pipe sleeps between looks (a pipe cannot be waited on):
// a key typed into a pipe is rare, and a wait should cost next to nothing.
constexpr DWORD kPipeLookIntervalMs = 25;
// How often a long wait looks whether an interruption was asked for.
constexpr DWORD kInterruptLookMs = 50;
// Windows ends the process once the handler of a closing console returns, or after about
// five seconds: the handler waits this long while the main thread ends the run.
constexpr DWORD kCloseGraceMs = 4500;

struct Console {
  HANDLE input;
  bool isConsole;  // input is a console whose mode was changed
  DWORD savedMode;
  UINT savedCodePage;  // 0: the code page was not changed
  void (*endAtOnce)(void*);
  void* endContext;
};

Console console;
volatile LONG interrupted;
volatile LONG ctrlCCount;  // Ctrl-C and Ctrl-Break events so far

void Restore() {
  if (console.isConsole) SetConsoleMode(console.input, console.savedMode);
  if (console.savedCodePage != 0) SetConsoleOutputCP(console.savedCodePage);
}

void RestoreAtExit() {
  Restore();
  std::fflush(stdout);
}

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI OnControlEvent(DWORD event) {
  if (event == CTRL_CLOSE_EVENT) {
    // Never escalates: the run ends as interrupted within the grace Windows gives.
    interrupted = 1;
    Sleep(kCloseGraceMs);
    return TRUE;
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const LONG count = InterlockedIncrement(&ctrlCCount);
  if (count < 2) {
    interrupted = 1;
    return TRUE;
  }
  // A second one: what must not be lost is written, then the default handler ends the
  // process at once.
  if (count == 2 && console.endAtOnce) console.endAtOnce(console.endContext);
  Restore();
  return FALSE;
}

// What is left of a wait of waitMs begun at start (GetTickCount values, wrap-safe);
// INFINITE stays INFINITE.
DWORD Remaining(DWORD waitMs, DWORD start) {
  if (waitMs == INFINITE) return INFINITE;
  const DWORD elapsed = GetTickCount() - start;
  return elapsed >= waitMs ? 0 : waitMs - elapsed;
}

DWORD Slice(DWORD remaining) { return remaining < kInterruptLookMs ? remaining : kInterruptLookMs; }

int ReadConsoleKey(DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (interrupted) return kInterrupted;
    const DWORD remaining = Remaining(waitMs, start);
    const DWORD waited = WaitForSingleObject(console.input, Slice(remaining));
    if (waited == WAIT_TIMEOUT) {
      if (remaining <= kInterruptLookMs) return interrupted ? kInterrupted : kNoKey;
      continue;
    }
    if (waited != WAIT_OBJECT_0) return kEndOfInput;
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(console.input, &record, 1, &count) || count == 0) return kEndOfInput;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    // Other events (mouse, focus, key releases, keys without a character) are dropped.
    if (record.EventType == KEY_EVENT && key.bKeyDown && key.uChar.AsciiChar != 0)
      return static_cast<unsigned char>(key.uChar.AsciiChar);
  }
}

int ReadStreamByte() {
  unsigned char byte;
  DWORD count = 0;
  if (!ReadFile(console.input, &byte, 1, &count, nullptr) || count == 0) return kEndOfInput;
  return byte;
}

int ReadStreamKey(DWORD waitMs) {
  if (interrupted) return kInterrupted;
  // A wait without end blocks in the read: an interruption is then seen at the next wait.
  if (waitMs == INFINITE || GetFileType(console.input) != FILE_TYPE_PIPE) return ReadStreamByte();
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD available = 0;
    if (PeekNamedPipe(console.input, nullptr, 0, nullptr, &available, nullptr)) {
      if (available > 0) return ReadStreamByte();
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
      return kEndOfInput;  // the writing end has closed
    } else {
      // A pipe that cannot be looked into (wine's view of a POSIX pipe): its keys are read
      // only where the program waits for one.
      Sleep(waitMs);
      return interrupted ? kInterrupted : kNoKey;
    }
    if (interrupted) return kInterrupted;
    const DWORD remaining = Remaining(waitMs, start);
    if (remaining == 0) return kNoKey;
    Sleep(remaining < kPipeLookIntervalMs ? remaining : kPipeLookIntervalMs);
  }
}

int ReadKey(DWORD waitMs) {
  std::fflush(stdout);
  return console.isConsole ? ReadConsoleKey(waitMs) : ReadStreamKey(waitMs);
}

}  // namespace

void ConsoleBegin() {
  std::atexit(RestoreAtExit);
  console.input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleMode(console.input, &console.savedMode)) {
    // Processed input stays on: Ctrl-C reaches the handler instead of the keys.
    console.isConsole =
        SetConsoleMode(console.input,
                       console.savedMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0;
  }
  const UINT codePage = GetConsoleOutputCP();
  if (codePage != 0 && codePage != kBoxCodePage && SetConsoleOutputCP(kBoxCodePage))
    console.savedCodePage = codePage;
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

bool ConsoleInterrupted() { return interrupted != 0; }

void ConsoleOnSecondInterrupt(void (*end)(void* context), void* context) {
  console.endContext = context;
  console.endAtOnce = end;
}

void ConsoleWrite(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    std::putchar(static_cast<unsigned char>(bytes[i]));
    if (bytes[i] == '\n' || bytes[i] == '\r') std::fflush(stdout);
  }
}

void ConsoleFlush() { std::fflush(stdout); }

bool ConsoleRedrawsInPlace() {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) != 0;
}

void ConsoleCursorUp(int lines) {
  std::fflush(stdout);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(output, &screen)) return;
  COORD start = {0, static_cast<SHORT>(screen.dwCursorPosition.Y - lines)};
  if (start.Y < 0) start.Y = 0;
  SetConsoleCursorPosition(output, start);
}

bool ConsoleDiscardTypeAhead() {
  if (!console.isConsole) return false;
  FlushConsoleInputBuffer(console.input);
  return true;
}

int ConsoleReadKey() { return ReadKey(INFINITE); }

int ConsoleKeyWithin(int waitMs) { return ReadKey(static_cast<DWORD>(waitMs)); }

void PauseMs(int ms) {
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(ms));
}

}  // namespace dravinoscope
