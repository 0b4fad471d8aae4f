// SPDX-License-Identifier: MIT
// What every part of Dravinoscope stands on: a PIN pad's console and log primitives that
// print report lines and tables, its session log, the console dialogue, the waits of its
// tests with their time limit, and the record of its results. Every function takes the
// PIN pad it works for.
#pragma once

#include "decimal.h"
#include "pinpad.h"
#include "platform/console.h"
#include "run_report.h"

namespace dravinoscope {

using bravik::FormatDecimal;
using bravik::ParseDecimal;

// Exit code of a run ended by an interruption (Ctrl-C, SIGTERM, SIGHUP, a closed console).
constexpr int kInterruptedExitCode = 130;

// The library's codes for a PIN pad that could not be reached or did not answer (30 to 34):
// never a verdict on the PIN pad, nor a cancellation.
inline bool IsCommunicationFailure(int code) { return code >= 30 && code <= 34; }

constexpr int kEsc = 27;

// Box-drawing characters of code page 437.
enum BoxCharacter {
  kBoxRightJunction = 185,   // ╣
  kBoxVertical = 186,        // ║
  kBoxTopRight = 187,        // ╗
  kBoxBottomRight = 188,     // ╝
  kBoxThin = 196,            // ─
  kBoxBottomLeft = 200,      // ╚
  kBoxTopLeft = 201,         // ╔
  kBoxBottomJunction = 202,  // ╩
  kBoxTopJunction = 203,     // ╦
  kBoxLeftJunction = 204,    // ╠
  kBoxHorizontal = 205,      // ═
  kBoxCross = 206,           // ╬
};

// The program's console, for a run of one PIN pad and for a rack's own lines.
ConsoleSink ProgramConsole();
// Text that goes nowhere: a rack's PIN pads, each shown as a row built from its record, and
// the sessions of a search.
const ConsoleSink& SilentConsole();
// From now on the console alone gets the PIN pad's text, and no log is made: the console of
// a rack, which has a log per PIN pad but none of its own.
void KeepNoLog(Pinpad& pinpad);

// Session log: a new file, Dravinoscope_YYMMDD_HHMMSS.txt in --log-dir (default: the working
// folder), "_2", "_3"... added when another file has the name: never another run's file,
// never a link. Opened at the first line; opened again for appending after a close. Both
// return 0 or the error number.
int OpenSessionLog(Pinpad& pinpad);
int CloseSessionLog(Pinpad& pinpad);
// Adds the port and, once known, the serial number to the log's name
// (..._porta07_SIM200000001.txt), unless a file has that name.
void NameSessionLog(Pinpad& pinpad);

// Prints ch on the PIN pad's console; with toLog also writes it to its log: line ends as
// CR LF, box characters as ASCII. Opens the log first when none is open.
void EchoChar(Pinpad& pinpad, int ch, bool toLog);
void EchoText(Pinpad& pinpad, const char* text, bool toLog);
// EchoText of a printf-style text of at most 299 characters.
void EchoFormat(Pinpad& pinpad, bool toLog, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// One report line: a label of 30 columns with dot leaders, then the value in brackets,
// device bytes outside 32-127 shown as "?". length < 0: the value up to its terminator;
// else at most length characters, never past a terminator. With newLine the line starts
// on a new line (always logged); without, it is padded to overwrite a longer prompt.
void PrintField(Pinpad& pinpad, const char* label, const char* value, int length, bool newLine,
                bool toLog);
// Ends the log's current line when it holds text (the log only), so that a line that
// overwrites the console's last line stands on its own line in the log.
void EndLogLine(Pinpad& pinpad);
// A 79-column line of "=" with the text centred over it; logged.
void PrintBanner(Pinpad& pinpad, const char* text);
// The program's banner: its name, version, notice and years; logged.
void PrintProgramBanner(Pinpad& pinpad);
// For code 0 nothing; else prints and logs "<message> Codigo do erro: (<code>)". Returns code.
int ReportError(Pinpad& pinpad, int code, const char* message);
// A box rule of width - 1 characters and a terminator: left at column 0, junction at each
// of the count columns, right at column width - 2, fill elsewhere.
void BuildRule(int left, int fill, int junction, const int* columns, int count, int right,
               char* out, int width);
// A table cell: a vertical bar, then exactly width columns of text (a character outside
// 32-127 ends it) and spaces; logged.
void PrintCell(Pinpad& pinpad, int width, const char* text);
// One row of the key validation table; logged.
void WriteKeyRow(Pinpad& pinpad, const char* name, const char* algorithm, const char* type,
                 const char* index, const char* owner, const char* status);

// The library writes an output only on success: a buffer filled with spaces before each call
// never shows an earlier call's data.
void FillSpaces(char* buffer, int size);

// Copies n device bytes into out (n + 1 bytes) as PrintField shows them: up to a NUL, "?"
// for a byte outside 32-127, terminated.
void CopyPrintable(const char* bytes, int n, char* out);
// CopyPrintable without the spaces that pad the field at either end.
void CopyTrimmed(const char* bytes, int n, char* out);

// A PIN entry of the test PAN 1111111111111111111, one entry of 4 to 12 digits: method,
// slot (2 characters), working key (32 hex digits), the PIN pad's message (32 characters).
constexpr int kPinEntryInputSize = 93;
void BuildPinEntryInput(char method, const char* slot, const char* workingKey, const char* message,
                        char* input);

// From now on the tests do not read the console: Esc is not looked for (an unattended run).
void IgnoreKeyboard(Pinpad& pinpad);
// Drops the keys typed ahead on a console (not the bytes of a pipe or a file), so that a
// menu, a list or a field takes only what is typed once it is shown: called before it is
// shown, so that a key typed at the sight of it is kept.
void DiscardTypeAhead(Pinpad& pinpad);
// The dialogue outside the tests (menus, fields, the list of PIN pads found) ends the run
// with EndInterrupted once an interruption was asked for.
// Waits for a key on the console: its code, or kEndOfInput.
int WaitForKey(Pinpad& pinpad);
// Waits for a key on the console: its code, or Esc once input has ended.
int ReadKey(Pinpad& pinpad);

// The waits of the tests. An interruption never ends the run inside a test: pinpad.interrupted
// is set and the test returns at once, leaving its command for the end of the run to abort;
// its result is not recorded, and the caller stops.
//
// True once the run was interrupted (it sets pinpad.interrupted).
bool Interrupted(Pinpad& pinpad);
// Waits a little between polls of a running command (blocking, never spinning), looking
// for Esc on the console unless the keyboard is ignored. 0 when the command should go on;
// `cancelled` once the run is interrupted; otherwise the command was aborted with PP_Abort,
// and the result is `cancelled` (Esc or the end of input), ST_TIME_LIMIT when the test
// passed its time limit, or the abort's code when the PIN pad could not be reached. Any
// other waiting key is consumed.
int CheckEscape(Pinpad& pinpad, int cancelled);
// True when Esc is waiting on the console, which is then taken, when input has ended, or
// when the run was interrupted; any other key stays for the next read. Does not wait. For
// steps between commands.
bool EscapeWaiting(Pinpad& pinpad);
// EscapeWaiting after waiting up to waitMs for a key; when the keyboard is ignored or a key
// other than Esc is waiting already, after waiting waitMs (less when the run is
// interrupted).
bool EscapeWithin(Pinpad& pinpad, int waitMs);
// Sleeps for ms milliseconds, less when the run is interrupted.
void Pause(Pinpad& pinpad, int ms);

// How a two-digit field was left.
enum class FieldEnd {
  kAccepted,  // Enter with one or two digits
  kLeft,      // Esc with one or two digits
  kEmpty,     // Esc with no digit
};
// Edits a field of two digits on the console, showing its default: the first digit typed
// replaces the default, Backspace erases, other keys are ignored. The field holds what it
// shows: one digit is that number ("7" is "07"); field (3 bytes) receives it unless the
// field was left empty.
FieldEnd ReadDigitField(Pinpad& pinpad, const char* label, char* field);
// The text (at most 16 characters) between equal runs of spaces, in pinpad.centeredText.
const char* CenterText16(Pinpad& pinpad, const char* text);

// A test begins: it is the one under way, and its time limit starts.
void BeginTest(Pinpad& pinpad, const char* name);
// A wait that is no test (the end sequence's) gets the same time limit.
void StartTimeLimit(Pinpad& pinpad);
// Records the test's result (also as its key, "" for other tests) and ends it; nothing is
// recorded once the run is interrupted.
void RecordResult(Pinpad& pinpad, const char* name, const char* key, const Result& result);
// Results that did not pass, of all recorded.
int FailedCount(const Pinpad& pinpad);

// "TESTE FINALIZADO" on the PIN pad until the card is removed: the last result, or what
// CheckEscape gave when the wait was stopped. When the card stays in, the console says
// why the program waits.
int ShowTestFinished(Pinpad& pinpad);
// "Finalizando Teste..." on the PIN pad for a second, then the title message.
void ShowFinishing(Pinpad& pinpad);

// Ends the PIN pad's run: closes its log and writes its report files. Returns exitCode (1
// instead of 0 when a report could not be written).
int FinishRun(Pinpad& pinpad, int exitCode, RunEnd end);
// Ends a run that was interrupted: aborts the command that may be pending, closes the
// PIN-pad session with the title message, says so, keeps every line in the log, writes
// the report files. Returns kInterruptedExitCode.
int FinishInterruptedRun(Pinpad& pinpad);
// FinishRun and FinishInterruptedRun, then the end of the program with the exit code:
// for the dialogue of a run of one PIN pad, which may end from inside a menu or a field.
[[noreturn]] void EndProgram(Pinpad& pinpad, int exitCode, RunEnd end);
[[noreturn]] void EndInterrupted(Pinpad& pinpad);
// What a second Ctrl-C does before the program ends at once (context: the Pinpad): ends the
// log's last line, says so in the log, and writes the report files as interrupted.
void EndAtOnce(void* pinpad);

}  // namespace dravinoscope
