// SPDX-License-Identifier: MIT
// The PIN pad's engine: frames in, commands run, waits for the person, responses and
// notifications out, with the faults asked for on the command line.
#include "device.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

#include "chaos.h"
#include "commands.h"
#include "link.h"
#include "operator.h"
#include "secure_packet.h"
#include "text.h"
#include "trace.h"
#include "transport.h"

namespace sim {
namespace {

// A response waiting in the queue until dueMs. It is kept in the clear so that the long-field
// fault can still change it just before it is enciphered.
struct Outgoing {
  uint64_t dueMs;
  std::vector<uint8_t> plain;  // enciphered only when sent, after the faults that change it
  bool enciphered;
  std::string code;  // the response's code and status, for the fault selectors
  int status;
};

// All of the device's state, in a single instance. DeviceInit resets it, and the functions below
// are its only writers.
struct Engine {
  const Config* config = nullptr;
  const Faults* faults = nullptr;
  Session session;
  Wait wait;
  bool waiting = false;
  uint64_t waitDeadlineMs = 0;
  std::string commandCode;  // the command being served
  bool commandEnciphered = false;
  std::deque<Outgoing> outgoing;
  // The number of good frames still to be answered with NAK because of the nak-first fault. It
  // counts down to zero.
  int naksLeft = 0;
  // Gives each response sent, notifications included, an ordinal starting at 1. The fault
  // selectors match on this ordinal.
  int responsesSent = 0;
  // Codes that have already caused a drop. Each listed code drops the connection only once.
  std::set<std::string> dropped;
  // A good frame whose ACK the random-fault mode holds back; bytes that arrive meanwhile wait
  // in heldInput, unseen by the link, as input a busy device has not read yet.
  bool holding = false;
  uint64_t holdUntilMs = 0;
  std::vector<uint8_t> heldInput;
};

Engine engine;

std::string Hex2(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

bool Listed(const std::vector<std::string>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Ends the secure session, if one is open; the PIN pad goes on answering in the clear.
void ResetSession() { engine.session.secure = false; }

// Calling this while nothing waits does nothing, so the operator is told only once that a real
// wait has ended.
void EndWait() {
  if (!engine.waiting) return;
  engine.waiting = false;
  engine.wait = Wait();
  OperatorWaitEnded();
}

// Queue the response with its fault delay added. The enciphered choice and the status are fixed at
// this moment, not when the response is sent.
void Queue(const Response& response, uint64_t nowMs) {
  if (Listed(engine.faults->never, engine.commandCode)) {
    TraceNote("fault: " + response.code() + " for " + engine.commandCode + " never sent");
    return;
  }
  Outgoing item;
  item.plain.assign(response.bytes(), response.bytes() + response.length());
  item.enciphered = engine.commandEnciphered && engine.session.secure;
  item.code = response.code();
  // The status is the three digits after the three-letter code.
  item.status = ParseDigits(reinterpret_cast<const char*>(response.bytes()) + 3, 3);
  uint64_t delay = static_cast<uint64_t>(engine.faults->delayMs);
  auto late = engine.faults->lateMs.find(engine.commandCode);
  if (late != engine.faults->lateMs.end()) delay += static_cast<uint64_t>(late->second);
  item.dueMs = nowMs + delay;
  // A response is never due before the one queued ahead of it, so the order is kept. For example,
  // if a response is due at 900 and the next is computed at 500, the next goes out at 900.
  if (!engine.outgoing.empty()) item.dueMs = std::max(item.dueMs, engine.outgoing.back().dueMs);
  engine.outgoing.push_back(std::move(item));
}

// --long-field touches answers with status 0 only, and notifications only when NTM is named:
// an ordinal alone does not pick them.
bool WantsLongField(const Outgoing& item, int ordinal) {
  const Selector& chosen = engine.faults->longField;
  if (item.code == "NTM" && !Listed(chosen.codes, "NTM")) return false;
  return item.status == kStOk && chosen.Matches(item.code, ordinal);
}

// The payload as it travels: enciphered when its command came enciphered in a secure session.
std::vector<uint8_t> WirePayload(const Outgoing& item) {
  if (!item.enciphered) return item.plain;
  // Extra room is left for what sealing adds to the plain bytes. If sealing fails, the payload
  // becomes empty.
  std::vector<uint8_t> wire(item.plain.size() + 40);
  int n = SealPayload(engine.session.key, item.plain.data(), static_cast<int>(item.plain.size()),
                      wire.data());
  wire.resize(n < 0 ? 0 : n);
  return wire;
}

void TraceChaos(const std::string& note) {
  if (!note.empty()) TraceNote("chaos: " + note);
}

// Sends every response that is due, in order. The faults are applied per response, using its code
// and its ordinal.
void SendDue(uint64_t nowMs) {
  while (!engine.outgoing.empty() && engine.outgoing.front().dueMs <= nowMs) {
    Outgoing item = std::move(engine.outgoing.front());
    engine.outgoing.pop_front();
    int ordinal = ++engine.responsesSent;
    const Faults& f = *engine.faults;
    if (WantsLongField(item, ordinal)) {
      int padded = PadFirstField(&item.plain);
      TraceNote("fault: first field padded to " + std::to_string(padded) + " bytes");
    }
    FrameFaults faults;
    if (f.corrupt.Matches(item.code, ordinal)) faults.corruptTransmissions = f.repeat;
    if (f.overlong.Matches(item.code, ordinal)) faults.overlongTransmissions = f.repeat;
    faults.strayBytes = f.strayBytes;
    TracePayload("TX", item.plain.data(), static_cast<int>(item.plain.size()), item.enciphered);
    std::vector<uint8_t> wire = WirePayload(item);
    std::string chaosNote;
    int done = LinkSend(wire.data(), static_cast<int>(wire.size()), faults,
                        ChaosDrawTransmission(), &chaosNote);
    TraceChaos(chaosNote);
    if (done == kSendFailed) TraceNote("link: the response could not be written");
    if (done > 0 && (done & kSentStray)) TraceNote("fault: stray bytes before the frame");
    if (done > 0 && (done & kSentCorrupt)) TraceNote("fault: frame sent with a wrong CRC");
    if (done > 0 && (done & kSentOverlong)) TraceNote("fault: over-long frame sent");
  }
}

// Notifications are turned off by the setting, or by a silent wait. The text is cut to 32
// characters.
void Notify(const std::string& text, uint64_t nowMs) {
  if (!engine.config->notify || engine.wait.silent) return;
  Response ntm("NTM", kStOk);
  ntm.AddField(text.substr(0, 32));
  Queue(ntm, nowMs);
}

// The order of steps matters here. The closing answer is queued in the clear, and only then does
// the session reset. OPN's answer is queued before secure is set, so it also goes in the clear.
void Answer(const std::string& code, const Reply& reply, uint64_t nowMs) {
  Response response(reply.unknown ? "ERR" : code.c_str(), reply.status);
  if (!reply.unknown) {
    for (const std::string& field : reply.fields) response.AddField(field);
    for (const Record& record : reply.records) response.AddRecord(record.id, record.value);
  }
  if (reply.closesSession) engine.commandEnciphered = false;  // CLO and CLX answer in the clear
  Queue(response, nowMs);
  if (reply.closesSession) ResetSession();
  if (reply.startsSecure) engine.session.secure = true;
}

// A timeoutS of -1 takes the configured time-out, and 0 sets no deadline (waitDeadlineMs is 0).
// For example, 120 s starting at 5000 ms gives a deadline of 125000 ms.
void StartWait(uint64_t nowMs) {
  Wait& w = engine.wait;
  w.code = engine.commandCode;
  engine.waiting = true;
  int timeoutS = w.timeoutS < 0 ? engine.config->inputTimeoutS : w.timeoutS;
  engine.waitDeadlineMs = timeoutS > 0 ? nowMs + static_cast<uint64_t>(timeoutS) * 1000 : 0;
  TraceNote("waiting for the operator: \"" + w.prompt + "\"");
  Notify(w.notice, nowMs);
  OperatorWaitStarted(w, engine.session, nowMs);
}

// A digit typed into a PIN entry is written nowhere, the trace included: it only says one came.
std::string Described(const Action& action) {
  bool pinDigit = engine.waiting && engine.wait.kind == WaitKind::kPin &&
                  action.kind == ActionKind::kKey && action.key >= 0 && action.key <= 9;
  return pinDigit ? "key (a PIN digit)" : DescribeAction(action);
}

// Card state changes even when no command is waiting. A repeated insert or remove changes nothing
// and does not reach the wait.
void ApplyAction(const Action& action, uint64_t nowMs) {
  Session& s = engine.session;
  if ((action.kind == ActionKind::kInsert && s.cardInserted) ||
      (action.kind == ActionKind::kRemove && !s.cardInserted)) {
    TraceNote("operator: " + Described(action) + " (nothing to do)");
    return;
  }
  TraceNote("operator: " + Described(action));
  if (action.kind == ActionKind::kInsert) {
    s.cardInserted = true;
    s.cardMute = action.mute;
    s.chipCard = CardOf(action, s);
  } else if (action.kind == ActionKind::kRemove) {
    s.cardInserted = s.cardMute = s.cardPowered = false;
  }
  if (!engine.waiting || !engine.wait.onAction) return;
  Reply reply;
  reply.recordForm = engine.wait.recordForm;
  WaitResult result = engine.wait.onAction(&engine.wait, action, &s, &reply);
  if (result == WaitResult::kNotify) {
    Notify(engine.wait.notice, nowMs);
  } else if (result == WaitResult::kDone) {
    std::string code = engine.wait.code;
    EndWait();
    Answer(code, reply, nowMs);
  }
}

// The classic table is searched first; the ABECS 2 table is searched only under that profile. The
// errStatus fault answers ERR even for a known command, and before its handler runs.
void Run(const Command& command, uint64_t nowMs) {
  Reply reply;
  Wait wait;
  const CommandRow* row = FindClassicCommand(command.code);
  if (!row && engine.config->profile == Profile::kAbecs2) row = FindAbecs2Command(command.code);
  auto refused = engine.faults->errStatus.find(engine.commandCode);
  if (refused != engine.faults->errStatus.end()) {
    TraceNote("fault: answered with ERR");
    reply.unknown = true;
    reply.status = refused->second;
  } else if (!row) {
    reply.unknown = true;
    reply.status = kStInvalidCall;
  } else {
    row->handler(command, &engine.session, &reply, &wait);
  }
  if (reply.waits) {
    engine.wait = wait;
    StartWait(nowMs);
  } else {
    Answer(engine.commandCode, reply, nowMs);
  }
}

// Answers ERR with a status, in the clear.
void Refuse(int status, uint64_t nowMs) {
  engine.commandCode = "ERR";
  engine.commandEnciphered = false;
  Reply reply;
  reply.unknown = true;
  reply.status = status;
  Answer("ERR", reply, nowMs);
}

// The secure session's rules: an enciphered packet needs a secure session (else 3); in one,
// every command but OPN comes enciphered and OPN only in the clear (else 9, which ends the
// secure session, as a packet that does not decipher does). kStOk when the packet may run.
int SecureRule(bool marked, bool deciphered, bool decipherFailed, const std::string& code) {
  if (!engine.session.secure) return marked ? kStNoSecureSession : kStOk;
  if (decipherFailed || deciphered == (code == "OPN")) return kStSecurePacketError;
  return kStOk;
}

// Acknowledges and runs the good frame in the link's payload buffer.
void ServeFrame(uint64_t nowMs) {
  const uint8_t* payload = LinkPayload();
  int length = LinkPayloadLength();
  bool marked = length > 0 && payload[0] == kCipherMarker;
  bool enciphered = engine.session.secure && marked;
  std::vector<uint8_t> plain(payload, payload + length);
  bool decipherFailed = false;
  if (enciphered) {
    int n = OpenPayload(engine.session.key, payload, length, plain.data());
    if (n < 0)
      decipherFailed = true;
    else
      plain.resize(n);
  }
  Command command;
  bool parsed = !decipherFailed && !(marked && !enciphered) &&
                ParseCommand(plain.data(), static_cast<int>(plain.size()), &command);
  std::string code = parsed ? std::string(command.code, 3) : std::string();
  if (parsed && Listed(engine.faults->dropOn, code) && !engine.dropped.count(code) &&
      TransportHasHost()) {
    engine.dropped.insert(code);
    TraceNote("fault: connection dropped on " + code);
    TransportDropHost();
    DeviceHostChanged();
    return;
  }
  LinkSendControl(kAck);
  if (engine.waiting) TraceNote("the pending " + engine.wait.code + " is abandoned");
  EndWait();
  engine.outgoing.clear();
  engine.commandEnciphered = enciphered;
  int rule = SecureRule(marked, enciphered, decipherFailed, code);
  if (rule == kStNoSecureSession) {
    TraceNote("RX enciphered packet with no secure session");
    return Refuse(rule, nowMs);
  }
  if (decipherFailed)
    TraceNote("RX [enciphered] payload that does not decipher");
  else
    TracePayload("RX", plain.data(), static_cast<int>(plain.size()), enciphered);
  if (rule == kStSecurePacketError) {
    TraceNote("the secure session ends");
    ResetSession();
    return Refuse(rule, nowMs);
  }
  if (!parsed) return Refuse(kStInvalidParam, nowMs);
  engine.commandCode = code;
  Run(command, nowMs);
}

// The forced NAKs are used up first. Chaos is drawn only after they run out.
void OnFrame(uint64_t nowMs) {
  if (engine.naksLeft > 0) {
    --engine.naksLeft;
    TraceNote("fault: good frame answered with NAK");
    LinkSendControl(kNak);
    return;
  }
  switch (ChaosDrawAcknowledgement()) {
    case ChaosFault::kNak:
      TraceNote("chaos: good frame answered with NAK");
      LinkSendControl(kNak);
      return;
    case ChaosFault::kLateAck:
      // The frame stays in the link's buffer: nothing is fed to the link while holding.
      TraceNote("chaos: ACK and command held back " + std::to_string(kChaosPastWaitMs) +
                " ms, input unread meanwhile");
      // While holding, DeviceFeed saves the incoming bytes instead of passing them to the link.
      engine.holding = true;
      engine.holdUntilMs = nowMs + kChaosPastWaitMs;
      return;
    default:
      ServeFrame(nowMs);
  }
}

// The held frame is served first, then the saved bytes are replayed. The replay goes through
// DeviceFeed, so it can start a new hold.
void ReleaseHeldFrame(uint64_t nowMs) {
  engine.holding = false;
  ServeFrame(nowMs);
  std::vector<uint8_t> held;
  held.swap(engine.heldInput);
  if (!held.empty()) DeviceFeed(held.data(), static_cast<int>(held.size()), nowMs);
}

}  // namespace

// Must be called before any other Device function. Config and faults are kept as pointers, so both
// must stay alive as long as the engine.
void DeviceInit(const Config* config, const Faults* faults) {
  engine = Engine();
  engine.config = config;
  engine.faults = faults;
  engine.naksLeft = faults->nakFirst;
  ChaosInit(faults->chaosRate, faults->chaosSeed);
  Session& s = engine.session;
  s.config = config;
  s.chipCard = config->card;
  InitTables(*config, &s.tables);
  LoadDukptSlots(*config, &s.dukpt);
  LinkReset();
}

// Everything tied to the old host is dropped: the secure session, the wait, queued responses, the
// held frame and any partly received frame.
void DeviceHostChanged() {
  ResetSession();
  EndWait();
  engine.outgoing.clear();
  engine.holding = false;
  engine.heldInput.clear();
  LinkReset();
}

// Once a hold starts, the rest of this buffer is set aside unread. The DeviceTick at the end sends
// whatever the bytes made due.
void DeviceFeed(const uint8_t* bytes, int length, uint64_t nowMs) {
  for (int i = 0; i < length; ++i) {
    if (engine.holding) {
      engine.heldInput.insert(engine.heldInput.end(), bytes + i, bytes + length);
      break;
    }
    switch (LinkFeed(bytes[i], nowMs)) {
      case LinkEvent::kFrame:
        OnFrame(nowMs);
        break;
      case LinkEvent::kBadFrame:
        TraceNote("RX bad frame (CRC or length): NAK");
        LinkSendControl(kNak);
        break;
      case LinkEvent::kCan:
        TraceNote("RX CAN: EOT" +
                  std::string(engine.waiting ? ", " + engine.wait.code + " aborted" : ""));
        EndWait();
        engine.outgoing.clear();
        LinkSendControl(kEot);
        break;
      case LinkEvent::kNak: {
        std::string chaosNote;
        int done = LinkRetransmit(ChaosDrawTransmission(), &chaosNote);
        TraceNote(done == kNothingToSend ? "RX NAK: nothing to repeat"
                                         : "RX NAK: last frame repeated");
        TraceChaos(chaosNote);
        break;
      }
      case LinkEvent::kAck:
        TraceNote("RX ACK (ignored)");
        break;
      case LinkEvent::kStray:
        TraceNote("RX stray byte " + Hex2(bytes[i]));
        break;
      case LinkEvent::kNone:
        break;
    }
  }
  DeviceTick(nowMs);
}

// Order: release a held frame, abandon a silent partial frame, apply the operator's actions, check
// the wait's time-out, send due responses, then flush the link.
void DeviceTick(uint64_t nowMs) {
  if (engine.holding && nowMs >= engine.holdUntilMs) ReleaseHeldFrame(nowMs);
  if (LinkAbandonSilentFrame(nowMs)) {
    TraceNote("RX frame abandoned after a silence: NAK");
    LinkSendControl(kNak);
  }
  Action action;
  while (OperatorTakeAction(nowMs, engine.waiting, &action)) ApplyAction(action, nowMs);
  if (engine.waiting && engine.waitDeadlineMs && nowMs >= engine.waitDeadlineMs) {
    std::string code = engine.wait.code;
    TraceNote("the operator did not act in time");
    Reply reply;
    reply.status = kStTimeout;
    if (engine.wait.onTimeout) {  // a wait for a contactless card ends with an event instead
      reply.status = kStOk;
      engine.wait.onTimeout(&reply);
    }
    EndWait();
    Answer(code, reply, nowMs);
  }
  SendDue(nowMs);
  if (!LinkFlush(nowMs)) TraceNote("link: a piece of a frame could not be written");
}

DeviceView DeviceCurrentView() {
  return DeviceView{&engine.session, engine.waiting ? &engine.wait : nullptr};
}

// Returns the smallest nonzero deadline, where 0 means none. The time argument is not used.
uint64_t DeviceNextDeadline(uint64_t) {
  uint64_t next = 0;
  auto consider = [&next](uint64_t t) {
    if (t && (!next || t < next)) next = t;
  };
  consider(LinkFrameDeadline());
  consider(LinkNextWrite());
  if (engine.holding) consider(engine.holdUntilMs);
  // A response due at 0 is raised to 1, because 0 would read as no deadline.
  if (!engine.outgoing.empty()) consider(std::max<uint64_t>(engine.outgoing.front().dueMs, 1));
  consider(OperatorNextDue(engine.waiting));
  if (engine.waiting) consider(engine.waitDeadlineMs);
  return next;
}

}  // namespace sim
