// SPDX-License-Identifier: MIT
// The technician's console: keys read one at a time, without echo and without Enter, and
// output in which the box-drawing characters of code page 437 show as boxes. When standard
// input is not a console (a pipe or a file) keys are its bytes, one at a time, so that
// scripts can drive the program. The console also takes the operator's interruptions.
#pragma once

namespace dravinoscope {

constexpr int kNoKey = -1;        // no key arrived within the wait
constexpr int kEndOfInput = -2;   // standard input has ended
constexpr int kInterrupted = -3;  // an interruption was asked for (ConsoleInterrupted)

// Puts the console in key-at-a-time mode and shows box-drawing characters; the console's
// previous state comes back at exit. Takes over the interruptions: Ctrl-C, SIGTERM and
// SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the console) only mark the run as
// interrupted, which every wait then reports. Only a second Ctrl-C (or Ctrl-Break) ends the
// program at once; SIGTERM, SIGHUP and closing the console never do, however often they
// come (a closing terminal sends SIGHUP twice). On a terminal, a stop (Ctrl-Z) gives the
// terminal its own mode back, and a continue in the foreground takes key mode again.
void ConsoleBegin();

// True once an interruption was asked for.
bool ConsoleInterrupted();

// What a second Ctrl-C does before the program ends at once: end(context) runs on a thread
// of its own while the program's threads may be inside a library call; it writes what must
// not be lost (the end of the logs, the reports) and returns, and the program ends by the
// signal (130 in a shell). Set once, after ConsoleBegin.
void ConsoleOnSecondInterrupt(void (*end)(void* context), void* context);

// Writes bytes of code page 437. Output is flushed at every line end or carriage return,
// and before every wait for a key.
void ConsoleWrite(const char* bytes, int length);
void ConsoleFlush();

// True when standard output is a terminal (a console window on Windows) whose cursor can go
// back to lines already written, so that rows can be redrawn in place.
bool ConsoleRedrawsInPlace();
// Moves the cursor to the start of the line `lines` above the current one (with
// ConsoleRedrawsInPlace only).
void ConsoleCursorUp(int lines);

// Drops the keys typed ahead when input is a console, and returns true; input from a pipe
// or a file keeps every byte (false).
bool ConsoleDiscardTypeAhead();

// Waits for a key: its code (0-255), kEndOfInput or kInterrupted.
int ConsoleReadKey();

// A key that is waiting or arrives within waitMs, kNoKey, kEndOfInput or kInterrupted.
// Blocks in the operating system, so that polling loops around it do not spin.
int ConsoleKeyWithin(int waitMs);

// Sleeps for ms milliseconds, or less when an interruption comes first.
void PauseMs(int ms);

}  // namespace dravinoscope
