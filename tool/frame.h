// SPDX-License-Identifier: MIT
// What every part of Dravinoscope stands on: the program-wide state, the session log, the
// console and log primitives that print report lines and tables, and the console dialogue.
#pragma once

#include "bound_api.h"
#include "decimal.h"
#include "run_report.h"

namespace dravinoscope {

using bravik::FormatDecimal;
using bravik::ParseDecimal;

constexpr char kToolVersion[] = "v2.05";

// Test statuses of the tool's own, beside the library's codes.
constexpr int ST_CANCELLED = 32767;     // the operator pressed Esc during a test
constexpr int ST_NUMERIC_KEYS = 32761;  // the numeric keypad test read a wrong result
constexpr int ST_SPECIAL_KEYS = 32760;  // a function-key test read a different key

// Exit code of a run ended by an interruption (Ctrl-C, SIGTERM, SIGHUP, a closed console).
constexpr int kInterruptedExitCode = 130;

// The library's codes for a PIN pad that could not be reached or did not answer (30 to 34):
// never a verdict on the PIN pad, nor a cancellation.
inline bool IsCommunicationFailure(int code) { return code >= 30 && code <= 34; }

constexpr int kEsc = 27;
constexpr int kDisplaySize = 32;  // two lines of 16 characters on the PIN pad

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

struct ToolState {
  char currentPort[3];                  // two digits of the PIN pad's port ("00": none), terminated
  int abecsPinpad;                      // 1: the PIN pad took the secure session and speaks ABECS 2
  int ctlsSupported;                    // 1: the PIN pad has a contactless reader
  char titleMessage[kDisplaySize + 1];  // shown on the PIN pad, and its closing message
  char yearText[5];
  char centeredText[100];  // CenterText16's result
};

extern ToolState gTool;

// Start-up state: the clock's year, no port, no flags, the title message.
void InitToolState();

// Session log: Dravinoscope_YYMMDD_HHMM.txt in the current folder, named once per run
// from the local clock when first opened, appended to in binary mode; a symbolic link in
// its place is refused. Both return 0 or the error number.
int OpenSessionLog();
int CloseSessionLog();
const char* SessionLogName();
// Closes the log, writes the run's report and ends the program with exitCode (1 instead of
// 0 when the report could not be written).
[[noreturn]] void EndProgram(int exitCode, RunEnd end);
// Ends a run that was interrupted: aborts the command that may be pending, closes the
// PIN-pad session with the title message, says so, keeps every line in the log and ends
// with kInterruptedExitCode.
[[noreturn]] void EndInterrupted();

// Prints ch; with toLog also writes it to the log: line ends as CR LF, box characters as
// ASCII. Opens the log first when none is open.
void EchoChar(int ch, bool toLog);
void EchoText(const char* text, bool toLog);
// EchoText of a printf-style text of at most 299 characters.
void EchoFormat(bool toLog, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// One report line: a label of 30 columns with dot leaders, then the value in brackets,
// device bytes outside 32-127 shown as "?". length < 0: the value up to its terminator;
// else at most length characters, never past a terminator. With newLine the line starts
// on a new line (always logged); without, it is padded to overwrite a longer prompt.
// While the identity report is recorded (ReportIdentity), the line is one of its fields.
void PrintField(const char* label, const char* value, int length, bool newLine, bool toLog);
// Ends the log's current line when it holds text (the log only), so that a line that
// overwrites the console's last line stands on its own line in the log.
void EndLogLine();
// A 79-column line of "=" with the text centred over it; logged.
void PrintBanner(const char* text);
// For code 0 nothing; else prints and logs "<message> Codigo do erro: (<code>)". Returns code.
int ReportError(int code, const char* message);
// A box rule of width - 1 characters and a terminator: left at column 0, junction at each
// of the count columns, right at column width - 2, fill elsewhere.
void BuildRule(int left, int fill, int junction, const int* columns, int count, int right,
               char* out, int width);
// A table cell: a vertical bar, then exactly width columns of text (a character outside
// 32-127 ends it) and spaces; logged.
void PrintCell(int width, const char* text);
// One row of the key validation table; logged.
void WriteKeyRow(const char* name, const char* algorithm, const char* type, const char* index,
                 const char* owner, const char* status);

// The library writes an output only on success: a buffer filled with spaces before each call
// never shows an earlier call's data.
void FillSpaces(char* buffer, int size);

// Copies n device bytes into out (n + 1 bytes) as PrintField shows them: up to a NUL, "?"
// for a byte outside 32-127, terminated.
void CopyPrintable(const char* bytes, int n, char* out);

// A PIN entry of the test PAN 1111111111111111111, one entry of 4 to 12 digits: method,
// slot (2 characters), working key (32 hex digits), the PIN pad's message (32 characters).
constexpr int kPinEntryInputSize = 93;
void BuildPinEntryInput(char method, const char* slot, const char* workingKey, const char* message,
                        char* input);

// Every wait below ends the run with EndInterrupted once an interruption was asked for.

// From now on the tests do not read the console: Esc is not looked for (an unattended run).
void IgnoreKeyboard();
// Drops the keys typed ahead on a console (not the bytes of a pipe or a file), so that a
// menu, a list or a field takes only what is typed once it is shown.
void DiscardTypeAhead();
// Waits for a key on the console: its code, or kEndOfInput.
int WaitForKey();
// Waits for a key on the console: its code, or Esc once input has ended.
int ReadKey();
// Looks for Esc between polls of a running command, waiting a few milliseconds for a key
// so that polling loops do not spin; any other waiting key is consumed. 0 when there was
// no Esc; after Esc (or the end of input) the command is aborted with PP_Abort, and the
// result is `cancelled`, or the abort's code when the PIN pad could not be reached.
int CheckEscape(int cancelled);
// True when Esc is waiting on the console, which is then taken, or when input has ended;
// any other key stays for the next read. Does not wait. For steps between commands.
bool EscapeWaiting();
// Edits the two characters of field (holding a default) on the console: 1 when Enter
// accepts two characters, 0 after Esc. While the default stands untouched, the first
// character typed replaces it.
int ReadTwoCharField(const char* label, char* field);
// The text (at most 16 characters) between equal runs of spaces, in gTool.centeredText.
const char* CenterText16(const char* text);

// "TESTE FINALIZADO" on the PIN pad until the card is removed: the last result, or what
// CheckEscape gave when the operator stopped the wait with Esc. When the card stays in,
// the console says why the program waits.
int ShowTestFinished();
// "Finalizando Teste..." on the PIN pad for a second, then the title message.
void ShowFinishing();

}  // namespace dravinoscope
