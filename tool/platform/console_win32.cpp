// SPDX-License-Identifier: MIT
// The console on Windows: line input and echo off, output code page 437 for the box
// characters, both restored at exit and on Ctrl-C. Keys come from the console's input
// events; from a pipe or a file they are its bytes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace dravinoscope {
namespace {

constexpr UINT kBoxCodePage = 437;
// How long a wait for bytes in a pipe sleeps between looks (a pipe cannot be waited on).
constexpr DWORD kPipeLookIntervalMs = 5;

struct Console {
  HANDLE input;
  bool isConsole;  // input is a console whose mode was changed
  DWORD savedMode;
  UINT savedCodePage;  // 0: the code page was not changed
};

Console console;

void Restore() {
  if (console.isConsole) SetConsoleMode(console.input, console.savedMode);
  if (console.savedCodePage != 0) SetConsoleOutputCP(console.savedCodePage);
}

void RestoreAtExit() {
  Restore();
  std::fflush(stdout);
}

BOOL WINAPI OnControlEvent(DWORD) {
  Restore();
  return FALSE;  // the default handler ends the process
}

// What is left of a wait of waitMs begun at start (GetTickCount values, wrap-safe);
// INFINITE stays INFINITE.
DWORD Remaining(DWORD waitMs, DWORD start) {
  if (waitMs == INFINITE) return INFINITE;
  const DWORD elapsed = GetTickCount() - start;
  return elapsed >= waitMs ? 0 : waitMs - elapsed;
}

int ReadConsoleKey(DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(console.input, Remaining(waitMs, start)) != WAIT_OBJECT_0)
      return kNoKey;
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
      return kNoKey;
    }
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
    console.isConsole =
        SetConsoleMode(console.input,
                       console.savedMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0;
  }
  const UINT codePage = GetConsoleOutputCP();
  if (codePage != 0 && codePage != kBoxCodePage && SetConsoleOutputCP(kBoxCodePage))
    console.savedCodePage = codePage;
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

void ConsoleWrite(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    std::putchar(static_cast<unsigned char>(bytes[i]));
    if (bytes[i] == '\n' || bytes[i] == '\r') std::fflush(stdout);
  }
}

void ConsoleFlush() { std::fflush(stdout); }

int ConsoleReadKey() { return ReadKey(INFINITE); }

int ConsoleKeyWithin(int waitMs) { return ReadKey(static_cast<DWORD>(waitMs)); }

void PauseMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

}  // namespace dravinoscope
