// SPDX-License-Identifier: MIT
// The result of a test: the text the tool shows for it, one cause from a small fixed set,
// and the code behind it (the library's, the PIN pad's or the tool's own), so that a
// report says why a test failed, not only that it did.
#pragma once

namespace dravinoscope {

// Codes of the tool's own, beside the library's and the PIN pad's.
constexpr int kMissingFunction = 18;    // a function the loaded library does not provide
constexpr int ST_TIME_LIMIT = 32759;    // the test ran past its time limit (--timeout)
constexpr int ST_SPECIAL_KEYS = 32760;  // text only: a function-key test read another key
constexpr int ST_NUMERIC_KEYS = 32761;  // text only: the numeric keypad test read other digits
constexpr int ST_CANCELLED = 32767;     // the operator pressed Esc during a test

// Why a test ended as it did.
enum class Cause {
  kOk,             // the PIN pad did what the test asked
  kFailed,         // it answered, but not as a sound PIN pad does
  kTimeout,        // nobody acted in time, or the test ran past its limit
  kCancelled,      // cancelled at the PIN pad or with Esc
  kCommunication,  // the PIN pad could not be reached or did not answer
  kAbsent,         // the key the test needs is not loaded
};

constexpr int kResultTextSize = 64;  // the longest status text, and a key row's status

struct Result {
  int code;
  Cause cause;
  char text[kResultTextSize];
  int retries;  // times the person was asked to try again
};

// A result judged by its code alone: the status text the tool shows for that code, and the
// cause the code means.
Result ResultOf(int code);
// A result the test judged itself, shown with text (cut to fit).
Result Judged(int code, Cause cause, const char* text);

// The cause a code means when nothing else is known.
Cause CauseOf(int code);
// The cause's name in reports: "ok", "failed", "timeout", "cancelled", "communication",
// "absent".
const char* CauseName(Cause cause);

// The result text of a test status: a table of the library's, the PIN pad's and the
// tool's codes; "*** Status <code> ***" for others, in buffer (kResultTextSize bytes).
const char* StatusMessage(int status, char* buffer);

// Who a code comes from: "library", "pinpad" (its statuses and ERR answers) or "tool".
const char* CodeSource(int code);
// The code's name: the library's constant (PP_ERR_COMM), the PIN pad's status as the ABECS
// standard names it (TIMEOUT), "ERR" and the status of an ERR answer (ERR005), the tool's
// constant (ST_CANCELLED); null when it has none. buffer: kCodeNameSize bytes.
constexpr int kCodeNameSize = 16;
const char* CodeName(int code, char* buffer);

}  // namespace dravinoscope
