// SPDX-License-Identifier: MIT
// Program-wide state, the session log, and the console and log primitives.
#include "frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "platform/console.h"
#include "platform/system.h"

namespace dravinoscope {

ToolState gTool;

namespace {

constexpr int kLogNameSize = 260;
constexpr int kFormatSize = 300;
constexpr int kLabelColumns = 30;
constexpr int kBannerColumns = 79;
// PrintField: a value that reaches column 80 goes on after this indent, on the same line.
constexpr int kValueLastColumn = 79;
constexpr int kValueIndent = 26;
constexpr int kPaddedLineColumns = 78;
// How long CheckEscape waits for a key: short enough not to slow the polls down, long
// enough that a polling loop sleeps most of the time.
constexpr int kEscapeWaitMs = 10;
constexpr int kFinishingPauseMs = 1000;
// A card removal that has not come within this time is a card left in the reader.
constexpr uint32_t kRemoveCardHintMs = 500;
constexpr int kShownValueSize = 256;

struct SessionLog {
  std::FILE* file;
  char name[kLogNameSize];  // made at the first open; later opens append to the same file
  bool unavailable;         // it could not be opened again: the console alone gets the text
  bool lineOpen;            // the log's last line has text and no line end yet
};

SessionLog sessionLog;

struct Keyboard {
  bool ignored;   // an unattended run: the tests do not look for Esc
  int lookahead;  // a key EscapeWaiting looked at and left for the next read, or kNoKey
};

Keyboard keyboard = {false, kNoKey};

// The ASCII that stands for a box character in the log; other characters stand for
// themselves.
int LogCharacter(int ch) {
  switch (ch) {
    case kBoxRightJunction:
    case kBoxBottomJunction:
    case kBoxTopJunction:
    case kBoxLeftJunction:
    case kBoxCross:
      return '+';
    case kBoxVertical:
      return '|';
    case kBoxTopRight:
    case kBoxBottomRight:
    case kBoxBottomLeft:
    case kBoxTopLeft:
      return '.';
    case kBoxThin:
    case kBoxHorizontal:
      return '-';
    default:
      return ch;
  }
}

void WriteToLog(int ch) {
  if (ch != '\n' && ch != '\r') {
    std::fputc(LogCharacter(ch), sessionLog.file);
    sessionLog.lineOpen = true;
    return;
  }
  // Every line reaches the file as it ends, so that a run that is killed keeps its lines.
  std::fputs("\r\n", sessionLog.file);
  std::fflush(sessionLog.file);
  sessionLog.lineOpen = false;
}

// The next key: the one looked at before, or one from the console (waitMs < 0: until one
// comes). An interruption ends the run here.
int NextKey(int waitMs) {
  int key = keyboard.lookahead;
  keyboard.lookahead = kNoKey;
  if (key == kNoKey) key = waitMs < 0 ? ConsoleReadKey() : ConsoleKeyWithin(waitMs);
  if (key == kInterrupted) EndInterrupted();
  return key;
}

// A pause that an interruption cuts short, ending the run.
void Pause(int ms) {
  PauseMs(ms);
  if (ConsoleInterrupted()) EndInterrupted();
}

bool Printable(unsigned char ch) { return ch >= 32 && ch <= 127; }

}  // namespace

void InitToolState() {
  bravik::LocalTime now;
  bravik::LocalTimeNow(&now);
  std::snprintf(gTool.yearText, sizeof gTool.yearText, "%04u", now.year % 10000);
  gTool.currentPort[0] = '\0';
  gTool.centeredText[0] = '\0';
  gTool.abecsPinpad = 0;
  gTool.ctlsSupported = 0;
  std::snprintf(gTool.titleMessage, sizeof gTool.titleMessage, "  Dravinoscope       %s      ",
                kToolVersion);
}

int OpenSessionLog() {
  if (sessionLog.name[0] == '\0') {
    bravik::LocalTime now;
    bravik::LocalTimeNow(&now);
    std::snprintf(sessionLog.name, sizeof sessionLog.name, "Dravinoscope_%02u%02u%02u_%02u%02u.txt",
                  now.year % 100, now.month, now.day, now.hour, now.minute);
  }
  sessionLog.file = OpenForAppend(sessionLog.name);
  return sessionLog.file ? 0 : errno;
}

const char* SessionLogName() { return sessionLog.name; }

int CloseSessionLog() {
  if (!sessionLog.file) return 0;
  const bool closed = std::fclose(sessionLog.file) == 0;
  const int error = errno;
  sessionLog.file = nullptr;
  return closed ? 0 : error;
}

void EndProgram(int exitCode, RunEnd end) {
  CloseSessionLog();
  if (WriteReport(end, exitCode) != 0 && exitCode == 0) exitCode = 1;
  std::exit(exitCode);
}

void EndInterrupted() {
  // PP_Close refuses to end a session with a command pending.
  api::PP_Abort();
  api::PP_Close(gTool.titleMessage);
  EchoText("\n *** Finalizado por interrupcao! ***\n\n", true);
  EndProgram(kInterruptedExitCode, RunEnd::kInterrupted);
}

void EchoChar(int ch, bool toLog) {
  if (!sessionLog.file && !sessionLog.unavailable && OpenSessionLog() != 0)
    sessionLog.unavailable = true;
  const char byte = static_cast<char>(ch);
  ConsoleWrite(&byte, 1);
  if (toLog && sessionLog.file) WriteToLog(ch & 0xFF);
}

void EchoText(const char* text, bool toLog) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    EchoChar(*p, toLog);
}

void EchoFormat(bool toLog, const char* format, ...) {
  char text[kFormatSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  EchoText(text, toLog);
}

void PrintField(const char* label, const char* value, int length, bool newLine, bool toLog) {
  if (newLine) EchoChar('\n', true);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(label);
  if (*p != '\0' && *p < 32) {
    EchoChar('\n', toLog);
    ++p;
  }
  if (ReportingIdentity()) {
    char shown[kShownValueSize];
    const int shownLength = length < 0 || length >= kShownValueSize ? kShownValueSize - 1 : length;
    CopyPrintable(value, shownLength, shown);
    for (int end = static_cast<int>(std::strlen(shown)); end > 0 && shown[end - 1] == ' '; --end)
      shown[end - 1] = '\0';
    RecordIdentityField(reinterpret_cast<const char*>(p), shown);
  }
  bool labelEnded = false;
  for (int column = 0; column < kLabelColumns; ++column) {
    labelEnded = labelEnded || !Printable(*p);
    EchoChar(labelEnded ? '.' : *p++, toLog);
  }
  EchoChar('[', toLog);
  int counter = kLabelColumns + 1;
  const unsigned char* v = reinterpret_cast<const unsigned char*>(value);
  for (int i = 0; (length < 0 || i < length) && v[i] != '\0'; ++i) {
    if (counter > kValueLastColumn) {
      for (int s = 0; s < kValueIndent; ++s) EchoChar(' ', toLog);
      counter = kValueIndent;
    }
    EchoChar(Printable(v[i]) ? v[i] : '?', toLog);
    ++counter;
  }
  EchoChar(']', toLog);
  if (!newLine)
    for (; counter < kPaddedLineColumns; ++counter) EchoChar(' ', toLog);
}

void PrintBanner(const char* text) {
  char line[kBannerColumns + 1];
  std::memset(line, '=', kBannerColumns);
  line[kBannerColumns] = '\0';
  const int length = static_cast<int>(std::strlen(text));
  const int start = 40 - length / 2;
  for (int i = 0; i < length; ++i) {
    const int column = start + i;
    if (column >= 0 && column < kBannerColumns) line[column] = text[i];
  }
  EchoText(line, true);
  EchoChar('\n', true);
}

void EndLogLine() {
  if (sessionLog.file && sessionLog.lineOpen) WriteToLog('\n');
}

int ReportError(int code, const char* message) {
  if (code != 0) EchoFormat(true, "%s Codigo do erro: (%d)\n", message, code);
  return code;
}

void BuildRule(int left, int fill, int junction, const int* columns, int count, int right,
               char* out, int width) {
  std::memset(out, fill, static_cast<size_t>(width - 1));
  out[0] = static_cast<char>(left);
  for (int i = 0; i < count; ++i) out[columns[i]] = static_cast<char>(junction);
  out[width - 2] = static_cast<char>(right);
  out[width - 1] = '\0';
}

void PrintCell(int width, const char* text) {
  EchoChar(kBoxVertical, true);
  bool ended = false;
  for (int i = 0; i < width; ++i) {
    const unsigned char ch = ended ? 0 : static_cast<unsigned char>(text[i]);
    ended = !Printable(ch);
    EchoChar(ended ? ' ' : ch, true);
  }
}

void WriteKeyRow(const char* name, const char* algorithm, const char* type, const char* index,
                 const char* owner, const char* status) {
  // A master-key PIN row overwrites the prompt its test left on the console line.
  const bool overwrites = std::strcmp(name, "MK") == 0 && std::strcmp(type, "PIN") == 0;
  EchoChar(overwrites ? '\r' : '\n', true);
  PrintCell(6, name);
  PrintCell(4, algorithm);
  PrintCell(6, type);
  PrintCell(2, index);
  PrintCell(17, owner);
  PrintCell(37, status);
  EchoChar(kBoxVertical, true);
}

void FillSpaces(char* buffer, int size) { std::memset(buffer, ' ', static_cast<size_t>(size)); }

void CopyPrintable(const char* bytes, int n, char* out) {
  int i = 0;
  for (; i < n && bytes[i] != '\0'; ++i)
    out[i] = Printable(static_cast<unsigned char>(bytes[i])) ? bytes[i] : '?';
  out[i] = '\0';
}

void BuildPinEntryInput(char method, const char* slot, const char* workingKey, const char* message,
                        char* input) {
  input[0] = method;
  std::memcpy(input + 1, slot, 2);
  std::memcpy(input + 3, workingKey, 32);
  std::memcpy(input + 35, "191111111111111111111", 21);  // PAN length 19 and the PAN
  std::memcpy(input + 56, "10412", 5);                   // one entry of 04 to 12 digits
  std::memcpy(input + 61, message, kDisplaySize);
  input[kPinEntryInputSize] = '\0';
}

void IgnoreKeyboard() { keyboard.ignored = true; }

void DiscardTypeAhead() {
  if (ConsoleDiscardTypeAhead() && keyboard.lookahead >= 0) keyboard.lookahead = kNoKey;
}

int WaitForKey() { return NextKey(-1); }

int ReadKey() {
  const int key = NextKey(-1);
  return key == kEndOfInput ? kEsc : key;
}

int CheckEscape(int cancelled) {
  int key = kNoKey;
  if (keyboard.ignored)
    Pause(kEscapeWaitMs);
  else
    key = NextKey(kEscapeWaitMs);
  if (key != kEsc && key != kEndOfInput) return 0;
  const int aborted = api::PP_Abort();
  return IsCommunicationFailure(aborted) ? aborted : cancelled;
}

bool EscapeWaiting() {
  if (ConsoleInterrupted()) EndInterrupted();
  if (keyboard.ignored) return false;
  if (keyboard.lookahead == kNoKey) keyboard.lookahead = NextKey(0);
  if (keyboard.lookahead == kEndOfInput) return true;  // and stays for the next read
  if (keyboard.lookahead != kEsc) return false;
  keyboard.lookahead = kNoKey;
  return true;
}

int ReadTwoCharField(const char* label, char* field) {
  EchoFormat(false, "\n-> %s : [  ]\r-> %s : [%c%c", label, label, field[0], field[1]);
  DiscardTypeAhead();
  int held = 2;
  bool untouched = true;  // the default stands as shown
  for (;;) {
    const int key = ReadKey();
    if (key == kEsc) return 0;
    if ((key == '\r' || key == '\n') && held == 2) return 1;
    // Backspace is 8 on Windows consoles and 127 on POSIX terminals.
    if ((key == 8 || key == 127) && held > 0) {
      EchoText("\b \b", false);
      --held;
      untouched = false;
    } else if (key >= 32 && key != 127 && (held < 2 || untouched)) {
      if (untouched) {
        EchoText("\b\b  \b\b", false);
        held = 0;
        untouched = false;
      }
      EchoChar(key, false);
      field[held++] = static_cast<char>(key);
    }
  }
}

const char* CenterText16(const char* text) {
  int margin = 8 - static_cast<int>(std::strlen(text)) / 2;
  if (margin < 0) margin = 0;
  std::snprintf(gTool.centeredText, sizeof gTool.centeredText, "%*s%s%*s", margin, "", text, margin,
                "");
  return gTool.centeredText;
}

int ShowTestFinished() {
  int result = api::PP_StartRemoveCard("     TESTE         FINALIZADO   ");
  if (result != PP_OK) return result;
  char message[kDisplaySize];
  const uint32_t hintAt = bravik::TickMs() + kRemoveCardHintMs;
  bool hinted = false;
  while ((result = api::PP_RemoveCard(message)) == PP_PROCESSING || result == PP_NOTIFY) {
    if (!hinted && bravik::TickReached(bravik::TickMs(), hintAt)) {
      EchoText("\nRemova o cartao do PIN-pad", false);
      hinted = true;
    }
    if (const int stopped = CheckEscape(ST_CANCELLED)) return stopped;
  }
  return result;
}

void ShowFinishing() {
  api::PP_Display("  Finalizando       Teste...    ");
  Pause(kFinishingPauseMs);
  api::PP_Display(gTool.titleMessage);
}

}  // namespace dravinoscope
