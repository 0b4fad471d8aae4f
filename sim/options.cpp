// SPDX-License-Identifier: MIT
// Command-line options, each a row of one table that also gives its --help line.
#include "options.h"

#include <cstdlib>
#include <cstring>

#include "text.h"

namespace sim {
namespace {

using Setter = std::string (*)(Options* o, const std::string& value);

// set returns an empty string on success, otherwise a reason that ParseOptions writes after the
// option's name.
struct OptionRow {
  const char* name;
  const char* argument;  // nullptr: a flag
  const char* help;
  Setter set;
};

// Nine digits at most keeps the value under one billion. Signs, spaces and empty text fail, and
// *out is written only on success.
bool ToInt(const std::string& text, int* out) {
  int n = static_cast<int>(text.size());
  if (n == 0 || n > 9 || !IsDigits(text.data(), n)) return false;
  *out = ParseDigits(text.data(), n);
  return true;
}

// Exactly three ASCII capitals, so "gin" or "GINX" is rejected.
bool IsCode(const std::string& text) {
  if (text.size() != 3) return false;
  for (char c : text)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

std::string NeedInt(const std::string& value, int* out) {
  return ToInt(value, out) ? "" : "expects a number, not '" + value + "'";
}

// Items go to codes or ordinals and are appended, so a repeated option accumulates. Example:
// "GIN,3,NTM" gives codes GIN and NTM and ordinal 3. An empty item, from an empty value or a
// trailing comma, and 0 are rejected.
std::string ParseSelector(const std::string& value, Selector* selector) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    // With no comma left, substr with npos takes the rest of the text.
    std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
    int ordinal;
    if (IsCode(item))
      selector->codes.push_back(item);
    else if (ToInt(item, &ordinal) && ordinal > 0)
      selector->ordinals.push_back(ordinal);
    else
      return "expects command codes or response numbers, not '" + item + "'";
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return "";
}

// The code is appended, so each repetition of --never or --drop-on adds one more.
std::string NeedCode(const std::string& value, std::vector<std::string>* codes) {
  if (!IsCode(value)) return "expects a 3-letter command code, not '" + value + "'";
  codes->push_back(value);
  return "";
}

// Row order is the order of --help. ParseOptions matches names exactly, so every name must differ.
const OptionRow kOptions[] = {
    {"--pty", nullptr, "Listen on a new pseudo-terminal (the default); its slave path is printed.",
     [](Options* o, const std::string&) {
       // --pty only clears tcp, so the last of --pty and --tcp given decides the transport.
       o->transport.tcp = false;
       return std::string();
     }},
    {"--pty-link", "PATH",
     "Also create a symbolic link PATH to the pty's slave; it is removed at exit.",
     [](Options* o, const std::string& v) {
       o->transport.ptyLink = v;
       return std::string();
     }},
    {"--tcp", "PORT",
     "Listen on 127.0.0.1:PORT instead of a pty (0 picks a free port); one host at a time.",
     [](Options* o, const std::string& v) {
       o->transport.tcp = true;
       return NeedInt(v, &o->transport.tcpPort);
     }},
    {"--ready-file", "PATH",
     "When listening, write the slave path or 127.0.0.1:PORT to PATH (removed at exit).",
     [](Options* o, const std::string& v) {
       o->readyFile = v;
       return std::string();
     }},
    {"--config", "FILE", "Read settings (profile, identity, keys, networks...) from FILE.",
     [](Options* o, const std::string& v) {
       o->configFile = v;
       return std::string();
     }},
    {"--profile", "NAME",
     "classic (OPN answered without key, classic commands only) or abecs2 (secure open and the "
     "ABECS 2 commands). Default abecs2.",
     [](Options* o, const std::string& v) {
       o->profile = v;
       // The value is stored before it is checked; on failure ParseOptions returns false at once.
       return v == "classic" || v == "abecs2" ? "" : std::string("is classic or abecs2");
     }},
    {"--contactless", "yes|no", "With or without a contactless reader (default yes).",
     [](Options* o, const std::string& v) {
       o->contactless = v;
       return v == "yes" || v == "no" ? "" : std::string("is yes or no");
     }},
    {"--scenario", "FILE",
     "Play the operator actions of FILE; when they are used up, the --operator mode acts.",
     [](Options* o, const std::string& v) {
       o->scenarioFile = v;
       return std::string();
     }},
    {"--operator", "MODE",
     "cooperative (default): does what the display asks; passive: does nothing.",
     [](Options* o, const std::string& v) {
       o->operatorMode = v;
       return v == "cooperative" || v == "passive" ? "" : std::string("is cooperative or passive");
     }},
    {"--operator-delay", "MS", "Time the operator takes to react to a prompt (default 400).",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->operatorDelayMs); }},
    {"--key-interval", "MS", "Time between two keys the operator types (default 150).",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->keyIntervalMs); }},
    {"--input-timeout", "S",
     "Seconds a command waits for the operator before answering status 12 (default 120, 0 "
     "waits forever); a CKE or CEX watching the contactless reader answers its no-card event "
     "instead, and GCD and MNU wait as their PP_TIMEOUT says (for ever without it).",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->inputTimeoutS); }},
    {"--no-notify", nullptr, "Send no NTM notifications while the operator is expected to act.",
     [](Options* o, const std::string&) {
       o->noNotify = true;
       return std::string();
     }},
    {"--preload-tables", nullptr,
     "Start with tables loaded (an AID record for the card in every network, version "
     "[tables] version) instead of none, as from the factory, when a card read answers 20 "
     "until the host loads tables.",
     [](Options* o, const std::string&) {
       o->preloadTables = true;
       return std::string();
     }},
    {"--ui", "127.0.0.1:PORT",
     "Serve a page that draws the PIN pad (display, keys, cards, trace) on this loopback "
     "address (PORT 0 picks a free port); its address is printed after the PIN pad's. While "
     "a page is open, the person on it is the operator.",
     [](Options* o, const std::string& v) {
       o->uiAddress = v;
       return std::string();
     }},
    {"--trace", "FILE",
     "Write a decoded trace of what is received and sent to FILE (- for standard error).",
     [](Options* o, const std::string& v) {
       o->traceFile = v;
       return std::string();
     }},
    {"--nak-first", "K", "Answer the first K good frames with NAK instead of ACK.",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->faults.nakFirst); }},
    {"--corrupt-crc", "WHICH",
     "Send the chosen responses with a wrong CRC. WHICH is a comma list of response codes (GIN, "
     "NTM, ERR...) and numbers N (the N-th response frame sent, notifications counted).",
     [](Options* o, const std::string& v) { return ParseSelector(v, &o->faults.corrupt); }},
    {"--overlong", "WHICH",
     "Send the chosen responses as a frame of 2100 payload bytes, longer than a host takes.",
     [](Options* o, const std::string& v) { return ParseSelector(v, &o->faults.overlong); }},
    {"--long-field", "WHICH",
     "Pad the first field of the chosen responses with spaces to 999 bytes (a response without "
     "a field gets one of 999 spaces). Only answers with status 0 are touched, and "
     "notifications only when NTM is named.",
     [](Options* o, const std::string& v) { return ParseSelector(v, &o->faults.longField); }},
    {"--fault-repeat", "N",
     "How many transmissions of a chosen response carry the fault before a NAK gets it right "
     "(default 1).",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->faults.repeat); }},
    {"--stray-bytes", "HEX", "Write these bytes (hexadecimal, no 16) before every response.",
     [](Options* o, const std::string& v) {
       // n is half the length; the odd-length test below rejects a dangling digit. Example: "0D0A"
       // gives two bytes.
       int n = static_cast<int>(v.size()) / 2;
       std::string bytes(n, '\0');
       if (v.empty() || v.size() % 2 != 0 ||
           !HexToBytes(v.data(), n, reinterpret_cast<uint8_t*>(&bytes[0])))
         return std::string("expects pairs of hexadecimal digits");
       // Byte 0x16 is refused because the peer would take it as the start of a frame.
       if (bytes.find('\x16') != std::string::npos)
         return std::string("cannot hold 16 (SYN starts a frame)");
       o->faults.strayBytes = bytes;
       return std::string();
     }},
    {"--delay", "MS", "Wait MS milliseconds before every response.",
     [](Options* o, const std::string& v) { return NeedInt(v, &o->faults.delayMs); }},
    {"--late", "CODE:MS", "Wait MS milliseconds before answering commands CODE (repeatable).",
     [](Options* o, const std::string& v) {
       int ms;
       // Example: "GIN:500" passes with code GIN and 500 ms. A size of at least five guarantees
       // one digit after the colon, and a later --late for the same code replaces the earlier
       // value.
       if (v.size() < 5 || v[3] != ':' || !IsCode(v.substr(0, 3)) || !ToInt(v.substr(4), &ms))
         return std::string("expects CODE:MS");
       o->faults.lateMs[v.substr(0, 3)] = ms;
       return std::string();
     }},
    {"--err", "CODE:N",
     "Answer commands CODE with ERR and status N (0-999), as a PIN pad that refuses them "
     "(repeatable).",
     [](Options* o, const std::string& v) {
       int status;
       // A size of at most seven limits N to three digits, so 0 to 999.
       if (v.size() < 5 || v.size() > 7 || v[3] != ':' || !IsCode(v.substr(0, 3)) ||
           !ToInt(v.substr(4), &status))
         return std::string("expects CODE:N");
       o->faults.errStatus[v.substr(0, 3)] = status;
       return std::string();
     }},
    {"--never", "CODE", "Acknowledge commands CODE but never answer them (repeatable).",
     [](Options* o, const std::string& v) { return NeedCode(v, &o->faults.never); }},
    {"--drop-on", "CODE",
     "With --tcp, close the connection when the first command CODE arrives, before "
     "acknowledging it (repeatable).",
     [](Options* o, const std::string& v) { return NeedCode(v, &o->faults.dropOn); }},
    {"--chaos", "RATE",
     "Random faults: each ACK and each response frame sent (retransmissions too) carries a "
     "fault with probability RATE (0 to 1). An ACK becomes a NAK, or is held back 2250 ms with "
     "the command (past the host's 2000 ms ACK wait; input is not read meanwhile); a frame gets "
     "one byte changed after its CRC, is written in 2 to 4 pieces with pauses of 1 to 1500 ms, "
     "has 2250 ms of silence inside it (past the host's byte wait), or comes after 1 to 4 stray "
     "bytes. Held-back ACKs and silences are a fifth and a tenth of their kinds. Every fault is "
     "traced as a \"chaos:\" line.",
     [](Options* o, const std::string& v) {
       char* end = nullptr;
       double rate = v.empty() ? -1 : std::strtod(v.c_str(), &end);
       // An empty value sets rate to -1, which fails before *end is read while end is still null.
       // *end non-zero rejects trailing text such as "0.5x".
       if (rate < 0 || rate > 1 || *end != '\0')
         return "expects a number from 0 to 1, not '" + v + "'";
       o->faults.chaosRate = rate;
       return std::string();
     }},
    {"--seed", "N",
     "Seed of the --chaos draws (default 1): the same seed and the same host give the same "
     "faults.",
     [](Options* o, const std::string& v) {
       char* end = nullptr;
       unsigned long long seed = v.empty() ? 0 : std::strtoull(v.c_str(), &end, 10);
       // IsDigits rejects the signs and leading spaces that strtoull accepts. The empty test comes
       // first so *end is never read through a null end.
       if (v.empty() || *end != '\0' || !IsDigits(v.data(), static_cast<int>(v.size())))
         return "expects a number, not '" + v + "'";
       o->faults.chaosSeed = seed;
       return std::string();
     }},
    {"--calc-pinblock", "M:SS:WK:PAN:PIN",
     "Print the 16 hexadecimal characters GPN answers for method M, slot SS, enciphered working "
     "key WK, PAN and PIN with the configured key table, and exit. For the DUKPT methods 2 and "
     "3, WK is the key serial number (20 hexadecimal digits) of the key used.",
     [](Options* o, const std::string& v) {
       o->calcPinBlock = v;
       return std::string();
     }},
    {"--calc-enb", "M:SS:WK:DATA",
     "Print the 16 hexadecimal characters ENB answers for method M, slot SS, working key WK "
     "and DATA, and exit.",
     [](Options* o, const std::string& v) {
       o->calcEnb = v;
       return std::string();
     }},
    {"--calc-ebx", "SS:KSN:DATA",
     "Print PP_DATAOUT of EBX (method 51, hexadecimal) for the DUKPT data slot SS, the key "
     "serial number KSN of the key used and DATA (hexadecimal, a multiple of 8 bytes), and exit.",
     [](Options* o, const std::string& v) {
       o->calcEbx = v;
       return std::string();
     }},
    {"--help", nullptr, "Print this help and exit.",
     [](Options* o, const std::string&) {
       o->help = true;
       return std::string();
     }},
};

}  // namespace

// True when either the command code or the response number is listed.
bool Selector::Matches(const std::string& commandCode, int ordinal) const {
  for (const std::string& code : codes)
    if (code == commandCode) return true;
  for (int n : ordinals)
    if (n == ordinal) return true;
  return false;
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    size_t equals = arg.find('=');
    // Only words starting with "--" are split, at the first '='. "--tcp=0" and "--tcp 0" give the
    // same result.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptions)
      if (arg == r.name) row = &r;
    if (!row) {
      *error = "unknown option " + arg + " (see --help)";
      return false;
    }
    // With no "=value", the next word is taken as the value whatever it looks like. Example:
    // "--trace --help" traces to a file named "--help".
    if (row->argument && !hasValue) {
      if (i + 1 >= argc) {
        *error = arg + " needs " + row->argument;
        return false;
      }
      value = argv[++i];
    }
    std::string reason = row->set(options, value);
    if (!reason.empty()) {
      *error = arg + " " + reason;
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: pinpad-sim [options]\n"
      "A simulated ABECS PIN pad for developing and testing host software. It listens on a new\n"
      "pseudo-terminal (or a 127.0.0.1 TCP port), serves one host at a time, session after\n"
      "session, and ends cleanly on SIGINT or SIGTERM. A simulated operator answers prompts.\n"
      "\nOptions:\n";
  for (const OptionRow& row : kOptions) {
    std::string head = std::string("  ") + row.name;
    if (row.argument) head += std::string(" ") + row.argument;
    text += head + "\n";
    // Wrap the help at about 90 columns, indented.
    std::string words = row.help, line = "      ";
    size_t start = 0;
    while (start < words.size()) {
      size_t space = words.find(' ', start);
      std::string word = words.substr(start, space == std::string::npos ? space : space - start);
      // Lines start with six spaces of indent and wrap before passing 92 characters. The size test
      // above 6 lets an overlong word sit alone on a line instead of emitting an empty one.
      if (line.size() + word.size() > 92 && line.size() > 6) {
        text += line + "\n";
        line = "      ";
      }
      // The separating space goes only before the second and later words of a line.
      line += (line.size() > 6 ? " " : "") + word;
      if (space == std::string::npos) break;
      start = space + 1;
    }
    text += line + "\n";
  }
  text +=
      "\nScenario file: one action per line, \"[@|+]MS ACTION [ARGUMENT]\". MS counts from the\n"
      "moment the PIN pad waits for the operator (or from the previous action in the same wait).\n"
      "With @ it counts from the start of the simulator, with + from the previous action (or\n"
      "the start), and the action happens whether or not a command waits. Actions: key\n"
      "ENTER|CLEAR|CANCEL|F1..F4|0..9, digits D..D (typed, then ENTER), cancel, swipe [TRACKS,\n"
      "e.g. 2 or 123, or error for a card the reader cannot read], insert [mute], remove, tap\n"
      "[stripe: a contactless card read as a magnetic stripe, card type 05], menu N. Lines\n"
      "starting with # are comments.\n"
      "\nThe settings file, the key table and the expected values for test tools are described\n"
      "in sim/README.md.\n";
  return text;
}

}  // namespace sim
