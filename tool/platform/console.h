// SPDX-License-Identifier: MIT
// The technician's console: keys read one at a time, without echo and without Enter, and
// output in which the box-drawing characters of code page 437 show as boxes. When standard
// input is not a console (a pipe or a file) keys are its bytes, one at a time, so that
// scripts can drive the program.
#pragma once

namespace dravinoscope {

constexpr int kNoKey = -1;       // no key arrived within the wait
constexpr int kEndOfInput = -2;  // standard input has ended

// Puts the console in key-at-a-time mode and shows box-drawing characters. The console's
// previous state comes back at exit, and on Ctrl-C or a termination signal too.
void ConsoleBegin();

// Writes bytes of code page 437. Output is flushed at every line end or carriage return,
// and before every wait for a key.
void ConsoleWrite(const char* bytes, int length);
void ConsoleFlush();

// Waits for a key: its code (0-255), or kEndOfInput.
int ConsoleReadKey();

// A key that is waiting or arrives within waitMs, kNoKey, or kEndOfInput. Blocks in the
// operating system, so that polling loops around it do not spin.
int ConsoleKeyWithin(int waitMs);

// Sleeps for ms milliseconds.
void PauseMs(int ms);

}  // namespace dravinoscope
