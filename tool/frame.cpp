// SPDX-License-Identifier: MIT
// A PIN pad's console and log primitives, its console dialogue, the waits of its tests and
// the record of its results.
#include "frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"

namespace dravinoscope {

// The library is given the address of this object's own console, so anything it prints goes
// through the same sink as the PIN pad's echo; started receives a UTC timestamp here, once, when
// the Pinpad is built.
Pinpad::Pinpad(const CommandLine& commandLine, const BoundApi& boundApi, ConsoleSink consoleSink,
               BV_Session* session, bool partOfRack)
    : options(commandLine),
      bound(boundApi),
      inRack(partOfRack),
      console(consoleSink),
      library{&boundApi, &console, session},
      keyboard{false, kNoKey},
      log{},
      port{},
      abecs(0),
      ctls(0),
      connectError(0),
      portInUse(false),
      identity{},
      started{},
      running{},
      timeLimited(false),
      deadline(0),
      interrupted(false),
      filesWritten(false),
      end(RunEnd::kPassed),
      exitCode(0),
      centeredText{} {
  UtcTimestamp(started);
}

namespace {

// EchoFormat's buffer: vsnprintf cuts a longer text to 299 characters plus its terminator.
constexpr int kFormatSize = 300;
// After a 30-column label the '[' sits in column 30, so the value starts in column 31.
constexpr int kLabelColumns = 30;
constexpr int kBannerColumns = 79;
// PrintField: a value that reaches column 80 goes on after this indent, on the same line.
constexpr int kValueLastColumn = 79;
constexpr int kValueIndent = 26;
// A PrintField line without newLine is padded with spaces until its count reaches 78, covering a
// longer prompt left on that console line.
constexpr int kPaddedLineColumns = 78;
// How long a test waits between two polls of the PIN pad: an Esc typed meanwhile ends the
// wait at once; the answer is taken at most this late; and the wait for a person costs a
// small fraction of a percent of a core.
constexpr int kPollIntervalMs = 50;
constexpr int kFinishingPauseMs = 1000;
// A card removal that has not come within this time is a card left in the reader.
constexpr uint32_t kRemoveCardHintMs = 500;

// The ASCII that stands for a box character in the log; other characters stand for
// themselves.
int LogCharacter(int ch) {
  // Maps the code page 437 box codes 185 to 206 to plain ASCII, so a table keeps its shape in the
  // log.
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

// With the PIN pad's lock held.
void WriteToLog(Pinpad& pinpad, int ch) {
  SessionLog& log = pinpad.log;
  // Both CR and LF become CR LF, so a row that overwrites the console line with '\r' still stands
  // on its own line in the log.
  if (ch != '\n' && ch != '\r') {
    std::fputc(LogCharacter(ch), log.file);
    // lineOpen records text written since the last line end; EndLogLine relies on it to avoid
    // blank lines.
    log.lineOpen = true;
    return;
  }
  // Every line reaches the file as it ends, so that a run that is killed keeps its lines.
  std::fputs("\r\n", log.file);
  std::fflush(log.file);
  log.lineOpen = false;
}

void WriteToProgramConsole(void*, const char* bytes, int length) { ConsoleWrite(bytes, length); }

void FlushProgramConsole(void*) { ConsoleFlush(); }

void WriteNowhere(void*, const char*, int) {}

void FlushNothing(void*) {}

const ConsoleSink kSilentConsole = {WriteNowhere, FlushNothing, nullptr};

// The next key: the one looked at before, or one from the console (waitMs < 0: until one
// comes); kInterrupted once the run is interrupted.
int TakeKey(Pinpad& pinpad, int waitMs) {
  // A key saved by EscapeWaiting or EscapeWithin is returned before the console is read again.
  int key = pinpad.keyboard.lookahead;
  pinpad.keyboard.lookahead = kNoKey;
  // Flushing before the read makes a pending prompt visible while the program waits.
  pinpad.console.flush(pinpad.console.context);
  // With waitMs 0 this only polls; with a negative waitMs it blocks until a key comes.
  if (key == kNoKey) key = waitMs < 0 ? ConsoleReadKey() : ConsoleKeyWithin(waitMs);
  // The flag latches here, so Interrupted and CheckEscape see it afterwards.
  if (key == kInterrupted) pinpad.interrupted = true;
  return key;
}

// A key for the dialogue outside the tests, where an interruption ends the run.
int DialogueKey(Pinpad& pinpad) {
  const int key = TakeKey(pinpad, -1);
  // EndInterrupted never returns, so a caller never receives kInterrupted.
  if (key == kInterrupted) EndInterrupted(pinpad);
  return key;
}

bool Printable(unsigned char ch) { return ch >= 32 && ch <= 127; }

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

}  // namespace

ConsoleSink ProgramConsole() { return {WriteToProgramConsole, FlushProgramConsole, nullptr}; }

const ConsoleSink& SilentConsole() { return kSilentConsole; }

void KeepNoLog(Pinpad& pinpad) {
  LockGuard guard(pinpad.lock);
  pinpad.log.unavailable = true;
}

void EchoChar(Pinpad& pinpad, int ch, bool toLog) {
  // The log is opened lazily at the first character, even one meant only for the console; once
  // KeepNoLog sets unavailable, no open is tried.
  if (!pinpad.log.file && !pinpad.log.unavailable) OpenSessionLog(pinpad);
  const char byte = static_cast<char>(ch);
  pinpad.console.write(pinpad.console.context, &byte, 1);
  if (!toLog) return;
  LockGuard guard(pinpad.lock);
  // Only the log write is locked; the mask keeps the code in 0 to 255 so box codes match
  // LogCharacter.
  if (pinpad.log.file) WriteToLog(pinpad, ch & 0xFF);
}

void EchoText(Pinpad& pinpad, const char* text, bool toLog) {
  // Bytes go through as unsigned, so a box character such as 186 arrives as a positive code.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    EchoChar(pinpad, *p, toLog);
}

void EchoFormat(Pinpad& pinpad, bool toLog, const char* format, ...) {
  char text[kFormatSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  EchoText(pinpad, text, toLog);
}

void PrintField(Pinpad& pinpad, const char* label, const char* value, int length, bool newLine,
                bool toLog) {
  // This leading line break is always logged, whatever toLog says.
  if (newLine) EchoChar(pinpad, '\n', true);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(label);
  // A single leading control byte in the label stands for an extra line break and is not printed.
  if (*p != '\0' && *p < 32) {
    EchoChar(pinpad, '\n', toLog);
    ++p;
  }
  bool labelEnded = false;
  // The label fills exactly 30 columns: a longer one is cut, and from the first unprintable byte
  // or terminator on, dots fill the rest; "Serial" gives 6 letters and 24 dots.
  for (int column = 0; column < kLabelColumns; ++column) {
    labelEnded = labelEnded || !Printable(*p);
    EchoChar(pinpad, labelEnded ? '.' : *p++, toLog);
  }
  EchoChar(pinpad, '[', toLog);
  int counter = kLabelColumns + 1;
  const unsigned char* v = reinterpret_cast<const unsigned char*>(value);
  // With counter starting at 31, the 50th value character is the first to find counter above 79,
  // so 26 spaces go before it and counting restarts at 26.
  for (int i = 0; (length < 0 || i < length) && v[i] != '\0'; ++i) {
    if (counter > kValueLastColumn) {
      for (int s = 0; s < kValueIndent; ++s) EchoChar(pinpad, ' ', toLog);
      counter = kValueIndent;
    }
    EchoChar(pinpad, Printable(v[i]) ? v[i] : '?', toLog);
    ++counter;
  }
  EchoChar(pinpad, ']', toLog);
  // ']' is not counted, so padding runs from the value's last column up to 77.
  if (!newLine)
    for (; counter < kPaddedLineColumns; ++counter) EchoChar(pinpad, ' ', toLog);
}

void PrintBanner(Pinpad& pinpad, const char* text) {
  char line[kBannerColumns + 1];
  std::memset(line, '=', kBannerColumns);
  line[kBannerColumns] = '\0';
  const int length = static_cast<int>(std::strlen(text));
  // Text is centred on column 40: a 21-character title starts at column 30; characters outside
  // columns 0 to 78 are dropped, and an empty text leaves a plain rule.
  const int start = 40 - length / 2;
  for (int i = 0; i < length; ++i) {
    const int column = start + i;
    if (column >= 0 && column < kBannerColumns) line[column] = text[i];
  }
  EchoText(pinpad, line, true);
  EchoChar(pinpad, '\n', true);
}

void PrintProgramBanner(Pinpad& pinpad) {
  bravik::LocalTime now;
  bravik::LocalTimeNow(&now);
  PrintBanner(pinpad, "");
  PrintBanner(pinpad, "Tarvex - Test PIN-pad");
  char notice[100];
  // The modulo keeps the year at four digits, so the notice fits its 100 bytes.
  std::snprintf(notice, sizeof notice, "%s - Teste de PIN-pads ABECS - Licenca MIT - 2012-%04u",
                kToolVersion, now.year % 10000);
  PrintBanner(pinpad, notice);
  EchoChar(pinpad, '\n', true);
}

void EndLogLine(Pinpad& pinpad) {
  LockGuard guard(pinpad.lock);
  if (pinpad.log.file && pinpad.log.lineOpen) WriteToLog(pinpad, '\n');
}

int ReportError(Pinpad& pinpad, int code, const char* message) {
  // Returning code lets a caller report and pass on a failure in one statement.
  if (code != 0) EchoFormat(pinpad, true, "%s Codigo do erro: (%d)\n", message, code);
  return code;
}

void BuildRule(int left, int fill, int junction, const int* columns, int count, int right,
               char* out, int width) {
  // Needs width of at least 2 and junction columns between 1 and width - 3: with width 80, fill
  // covers 0 to 78, the right corner goes to column 78 and the terminator to column 79.
  std::memset(out, fill, static_cast<size_t>(width - 1));
  out[0] = static_cast<char>(left);
  for (int i = 0; i < count; ++i) out[columns[i]] = static_cast<char>(junction);
  out[width - 2] = static_cast<char>(right);
  out[width - 1] = '\0';
}

void PrintCell(Pinpad& pinpad, int width, const char* text) {
  EchoChar(pinpad, kBoxVertical, true);
  bool ended = false;
  for (int i = 0; i < width; ++i) {
    // Once a byte outside 32-127 (the terminator too) is met, text is read no further and the rest
    // of the cell is spaces; "MK" in width 6 prints "MK" and four spaces.
    const unsigned char ch = ended ? 0 : static_cast<unsigned char>(text[i]);
    ended = !Printable(ch);
    EchoChar(pinpad, ended ? ' ' : ch, true);
  }
}

void WriteKeyRow(Pinpad& pinpad, const char* name, const char* algorithm, const char* type,
                 const char* index, const char* owner, const char* status) {
  // A master-key PIN row overwrites the prompt its test left on the console line.
  const bool overwrites = std::strcmp(name, "MK") == 0 && std::strcmp(type, "PIN") == 0;
  // The cells take 6+4+6+2+17+37 = 72 columns plus 7 bars, a 79-column row.
  EchoChar(pinpad, overwrites ? '\r' : '\n', true);
  PrintCell(pinpad, 6, name);
  PrintCell(pinpad, 4, algorithm);
  PrintCell(pinpad, 6, type);
  PrintCell(pinpad, 2, index);
  PrintCell(pinpad, 17, owner);
  PrintCell(pinpad, 37, status);
  EchoChar(pinpad, kBoxVertical, true);
}

// No terminator is written: the buffer is only padding for a fixed-width output.
void FillSpaces(char* buffer, int size) { std::memset(buffer, ' ', static_cast<size_t>(size)); }

void CopyPrintable(const char* bytes, int n, char* out) {
  // out needs n + 1 bytes: at most n copied bytes and the terminator.
  int i = 0;
  for (; i < n && bytes[i] != '\0'; ++i)
    out[i] = Printable(static_cast<unsigned char>(bytes[i])) ? bytes[i] : '?';
  out[i] = '\0';
}

void CopyTrimmed(const char* bytes, int n, char* out) {
  int first = 0;
  while (first < n && bytes[first] == ' ') ++first;
  // Leading spaces are skipped before the copy and trailing ones removed after it; "  ABC  " with
  // n 7 gives "ABC", while a '?' put in for a byte is kept.
  CopyPrintable(bytes + first, n - first, out);
  for (int end = static_cast<int>(std::strlen(out)); end > 0 && out[end - 1] == ' '; --end)
    out[end - 1] = '\0';
}

void BuildPinEntryInput(char method, const char* slot, const char* workingKey, const char* message,
                        char* input) {
  // Layout: method at 0, slot at 1-2, working key at 3-34, PAN field at 35-55, entry limits at
  // 56-60, message at 61-92, terminator at 93; input needs 94 bytes.
  input[0] = method;
  std::memcpy(input + 1, slot, 2);
  std::memcpy(input + 3, workingKey, 32);
  std::memcpy(input + 35, "191111111111111111111", 21);  // PAN length 19 and the PAN
  std::memcpy(input + 56, "10412", 5);                   // one entry of 04 to 12 digits
  std::memcpy(input + 61, message, kDisplaySize);
  input[kPinEntryInputSize] = '\0';
}

// Nothing in this code clears ignored, so once set it lasts for the rest of the run.
void IgnoreKeyboard(Pinpad& pinpad) { pinpad.keyboard.ignored = true; }

void DiscardTypeAhead(Pinpad& pinpad) {
  // Only a non-negative lookahead, a real key, is dropped, and only when the console discarded its
  // type-ahead.
  if (ConsoleDiscardTypeAhead() && pinpad.keyboard.lookahead >= 0)
    pinpad.keyboard.lookahead = kNoKey;
}

int WaitForKey(Pinpad& pinpad) { return DialogueKey(pinpad); }

int ReadKey(Pinpad& pinpad) {
  const int key = DialogueKey(pinpad);
  // The end of input acts like Esc, so a menu or field reading a pipe leaves instead of looping.
  return key == kEndOfInput ? kEsc : key;
}

bool Interrupted(Pinpad& pinpad) {
  if (ConsoleInterrupted()) pinpad.interrupted = true;
  return pinpad.interrupted;
}

int CheckEscape(Pinpad& pinpad, int cancelled) {
  int key = kNoKey;
  // With the keyboard ignored, the poll interval is still slept, so a loop over CheckEscape never
  // spins.
  if (pinpad.keyboard.ignored)
    Pause(pinpad, kPollIntervalMs);
  else
    key = TakeKey(pinpad, kPollIntervalMs);
  // The end of an interrupted run aborts the command, once.
  if (Interrupted(pinpad)) return cancelled;
  // On interruption, cancelled is returned without PP_Abort; FinishInterruptedRun aborts later. A
  // key other than Esc has already been consumed.
  int stop = 0;
  if (key == kEsc || key == kEndOfInput)
    stop = cancelled;
  else if (pinpad.timeLimited && bravik::TickReached(bravik::TickMs(), pinpad.deadline))
    stop = ST_TIME_LIMIT;
  if (stop == 0) return 0;
  // The time limit is checked only when no Esc came; a communication failure (30-34) from the
  // abort outranks the reason for stopping.
  const int aborted = pinpad.library.PP_Abort();
  return IsCommunicationFailure(aborted) ? aborted : stop;
}

bool EscapeWaiting(Pinpad& pinpad) {
  if (Interrupted(pinpad)) return true;
  if (pinpad.keyboard.ignored) return false;
  Keyboard& keyboard = pinpad.keyboard;
  // A zero wait only polls; the key found is kept for the next TakeKey.
  if (keyboard.lookahead == kNoKey) keyboard.lookahead = TakeKey(pinpad, 0);
  if (keyboard.lookahead == kInterrupted) return true;
  // Left in lookahead, the end of input makes every later call return true as well.
  if (keyboard.lookahead == kEndOfInput) return true;  // and stays for the next read
  if (keyboard.lookahead != kEsc) return false;
  keyboard.lookahead = kNoKey;
  return true;
}

bool EscapeWithin(Pinpad& pinpad, int waitMs) {
  Keyboard& keyboard = pinpad.keyboard;
  // A key already waiting is not overwritten: the wait becomes a plain pause and that key decides
  // the result.
  if (keyboard.ignored || keyboard.lookahead != kNoKey)
    Pause(pinpad, waitMs);
  else
    keyboard.lookahead = TakeKey(pinpad, waitMs);
  return EscapeWaiting(pinpad);
}

void Pause(Pinpad& pinpad, int ms) {
  // Flushing first makes all text up to the pause visible before the sleep.
  pinpad.console.flush(pinpad.console.context);
  PauseMs(ms);
  Interrupted(pinpad);
}

FieldEnd ReadDigitField(Pinpad& pinpad, const char* label, char* field) {
  DiscardTypeAhead(pinpad);
  // The default is shown, then '\r' reprints the line up to it, so the cursor stands after its two
  // digits.
  EchoFormat(pinpad, false, "\n-> %s : [  ]\r-> %s : [%c%c", label, label, field[0], field[1]);
  char digits[2] = {field[0], field[1]};
  int held = 2;
  bool untouched = true;  // the default stands as shown
  for (;;) {
    const int key = ReadKey(pinpad);
    // Enter with no digit is ignored; Esc keeps what is shown: with default "05", Esc untouched
    // returns kLeft and field stays "05".
    if (key == kEsc || ((key == '\r' || key == '\n') && held > 0)) {
      if (held == 0) return FieldEnd::kEmpty;
      // A single digit gets a leading zero: typing 7 over "05" then Enter gives "07"; one
      // Backspace over "05" then Enter gives "00".
      field[0] = held == 2 ? digits[0] : '0';
      field[1] = digits[held - 1];
      field[2] = '\0';
      return key == kEsc ? FieldEnd::kLeft : FieldEnd::kAccepted;
    }
    // Backspace is 8 on Windows consoles and 127 on POSIX terminals.
    if ((key == 8 || key == 127) && held > 0) {
      EchoText(pinpad, "\b \b", false);
      --held;
      untouched = false;
    } else if (IsDigit(key) && (held < 2 || untouched)) {
      // The first digit typed erases both default digits from the console and starts over; with
      // two digits typed, further digits are ignored.
      if (untouched) {
        EchoText(pinpad, "\b\b  \b\b", false);
        held = 0;
        untouched = false;
      }
      EchoChar(pinpad, key, false);
      digits[held++] = static_cast<char>(key);
    }
  }
}

const char* CenterText16(Pinpad& pinpad, const char* text) {
  // Both sides get the same margin: "TESTE" gets 6 spaces on each side; a text of 16 characters or
  // more gets none, and snprintf cuts at the buffer's size.
  int margin = 8 - static_cast<int>(std::strlen(text)) / 2;
  if (margin < 0) margin = 0;
  std::snprintf(pinpad.centeredText, sizeof pinpad.centeredText, "%*s%s%*s", margin, "", text,
                margin, "");
  return pinpad.centeredText;
}

void StartTimeLimit(Pinpad& pinpad) {
  // A limit of 0 or less turns the check off; deadline is still set but CheckEscape ignores it.
  pinpad.timeLimited = pinpad.options.timeLimitS > 0;
  pinpad.deadline = bravik::TickMs() + static_cast<uint32_t>(pinpad.options.timeLimitS) * 1000u;
}

void BeginTest(Pinpad& pinpad, const char* name) {
  {
    LockGuard guard(pinpad.lock);
    std::snprintf(pinpad.running, sizeof pinpad.running, "%s", name);
  }
  StartTimeLimit(pinpad);
}

void RecordResult(Pinpad& pinpad, const char* name, const char* key, const Result& result) {
  // An interrupted test leaves no record, so the report holds only tests that finished.
  if (Interrupted(pinpad)) return;
  TestResult record;
  std::snprintf(record.name, sizeof record.name, "%s", name);
  std::snprintf(record.key, sizeof record.key, "%s", key);
  std::snprintf(record.text, sizeof record.text, "%s", result.text);
  record.cause = result.cause;
  record.code = result.code;
  record.retries = result.retries;
  // An absent key is reported; it fails the run only when required.
  record.passed = result.cause == Cause::kOk ||
                  (result.cause == Cause::kAbsent && !KeyRequired(pinpad.options, key));
  // The record is added and running cleared under one lock, so a reader never sees a test both
  // running and recorded.
  LockGuard guard(pinpad.lock);
  pinpad.results.push_back(record);
  pinpad.running[0] = '\0';
  pinpad.timeLimited = false;
}

int FailedCount(const Pinpad& pinpad) {
  int failed = 0;
  for (const TestResult& result : pinpad.results) failed += result.passed ? 0 : 1;
  return failed;
}

int ShowTestFinished(Pinpad& pinpad) {
  int result = pinpad.library.PP_StartRemoveCard("     TESTE         FINALIZADO   ");
  if (result != PP_OK) return result;
  char message[kDisplaySize];
  // The removal hint is shown once, only when the card is still in after 500 ms.
  const uint32_t hintAt = bravik::TickMs() + kRemoveCardHintMs;
  bool hinted = false;
  while ((result = pinpad.library.PP_RemoveCard(message)) == PP_PROCESSING || result == PP_NOTIFY) {
    if (!hinted && bravik::TickReached(bravik::TickMs(), hintAt)) {
      EchoText(pinpad, "\nRemova o cartao do PIN-pad", false);
      hinted = true;
    }
    // CheckEscape also paces this loop at 50 ms between polls of PP_RemoveCard.
    if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) return stopped;
  }
  return result;
}

void ShowFinishing(Pinpad& pinpad) {
  pinpad.library.PP_Display("  Finalizando       Teste...    ");
  // An interruption cuts this pause short, and the title is shown at once.
  Pause(pinpad, kFinishingPauseMs);
  pinpad.library.PP_Display(kTitleMessage);
}

int FinishRun(Pinpad& pinpad, int exitCode, RunEnd end) {
  CloseSessionLog(pinpad);
  // A failed report turns only a 0 exit code into 1; a non-zero code is kept.
  if (WriteRunFiles(pinpad, end, exitCode, false) != 0 && exitCode == 0) return 1;
  return exitCode;
}

int FinishInterruptedRun(Pinpad& pinpad) {
  // PP_Close refuses to end a session with a command pending.
  pinpad.library.PP_Abort();
  pinpad.library.PP_Close(kTitleMessage);
  EchoText(pinpad, "\n *** Finalizado por interrupcao! ***\n\n", true);
  return FinishRun(pinpad, kInterruptedExitCode, RunEnd::kInterrupted);
}

// The PIN pad lives until the process ends: a second Ctrl-C's writer may still read it.
void EndProgram(Pinpad& pinpad, int exitCode, RunEnd end) {
  std::exit(FinishRun(pinpad, exitCode, end));
}

void EndInterrupted(Pinpad& pinpad) { std::exit(FinishInterruptedRun(pinpad)); }

void EndAtOnce(void* context) {
  Pinpad& pinpad = *static_cast<Pinpad*>(context);
  {
    LockGuard guard(pinpad.lock);
    // Its first line end ends the last line, as when the run ends as interrupted.
    if (pinpad.log.file && !pinpad.filesWritten) {
      for (const char* p = "\n *** Finalizado por interrupcao! ***\n\n"; *p; ++p)
        WriteToLog(pinpad, *p);
    }
  }
  WriteRunFiles(pinpad, RunEnd::kInterrupted, kInterruptedExitCode, true);
}

}  // namespace dravinoscope
