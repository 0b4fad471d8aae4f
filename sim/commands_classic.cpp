// SPDX-License-Identifier: MIT
// The classic ABECS commands. Each handler checks its fields, answers at once or describes the
// wait for the person at the PIN pad; field layouts are those hosts send and read.
#include <cstring>

#include "commands.h"
#include "crypto.h"
#include "keys.h"
#include "text.h"

namespace sim {
namespace {

bool OneField(const Command& c, int minLength, int maxLength) {
  return c.wellFormed && c.fieldCount == 1 && c.fields[0].length >= minLength &&
         c.fields[0].length <= maxLength;
}

bool NoField(const Command& c) { return c.wellFormed && c.fieldCount == 0; }

void Invalid(Reply* r) { r->status = kStInvalidParam; }

std::string Padded(const std::string& text, int width) {
  std::string out(width, ' ');
  PutPadded(&out[0], width, text);
  return out;
}

std::string Digits(unsigned value, int width) {
  std::string out(width, '0');
  FormatDigits(value, width, &out[0]);
  return out;
}

// --- Session and display ---

void DoOpen(const Command& c, Session* s, Reply* r, Wait*) {
  s->secure = false;
  if (!c.wellFormed || c.fieldCount > 1) return Invalid(r);
  if (c.fieldCount == 0 || s->config->profile == Profile::kClassic) return;
  // Public key text: mode (1), L (3), modulus (2L hex), E (1, 1 to 3), exponent (2E hex).
  std::string text = FieldText(c, 0);
  int size = static_cast<int>(text.size());
  int modulusLength = size >= 4 ? ParseDigits(text.data() + 1, 3) : -1;
  int exponentAt = 4 + 2 * modulusLength;
  int exponentLength =
      modulusLength > 0 && exponentAt < size ? ParseDigits(&text[exponentAt], 1) : -1;
  uint8_t modulus[kRsaMaxBytes], exponent[3], block[kRsaMaxBytes];
  if (modulusLength < kRsaMinBytes || modulusLength > kRsaMaxBytes || exponentLength < 1 ||
      exponentLength > 3 || size != 5 + 2 * modulusLength + 2 * exponentLength ||
      !HexToBytes(text.data() + 4, modulusLength, modulus) ||
      !HexToBytes(text.data() + exponentAt + 1, exponentLength, exponent) ||
      !RandomBytes(s->key, kSessionKeySize) ||
      !RsaPublicEncrypt(modulus, modulusLength, exponent, exponentLength, s->key, kSessionKeySize,
                        block))
    return Invalid(r);
  r->fields.push_back(Digits(modulusLength, 3) + BytesToHex(block, modulusLength));
  r->startsSecure = true;
}

void DoClose(const Command& c, Session* s, Reply* r, Wait*) {
  if (!NoField(c) && !OneField(c, 0, 32)) return Invalid(r);
  s->display = FieldText(c, 0);
  r->closesSession = true;
}

void DoDisplay(const Command& c, Session* s, Reply* r, Wait*) {
  if (!NoField(c) && !OneField(c, 0, 32)) return Invalid(r);
  s->display = FieldText(c, 0);
}

void DoDisplayEx(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 3, 999)) return Invalid(r);
  std::string field = FieldText(c, 0);
  if (ParseDigits(field.data(), 3) != static_cast<int>(field.size()) - 3) return Invalid(r);
  s->display = field.substr(3);
}

// --- Identity ---

std::string IdentityField(const Config& config) {
  const Identity& id = config.identity;
  std::string model = Padded(id.model, 20);
  if (config.contactless) model[19] = 'C';  // hosts read a final C as a contactless reader
  return Padded(id.manufacturer, 20) + model + Padded(id.firmware, 20) +
         Padded(id.abecsVersion, 4) + Padded(id.appVersion, 16) + Padded(id.serial, 20);
}

void DoGetInfo(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 2, 2)) return Invalid(r);
  std::string index = FieldText(c, 0);
  int n = ParseDigits(index.data(), 2);
  if (n < 0) return Invalid(r);
  if (n == 0) {
    r->fields.push_back(IdentityField(*s->config));
    return;
  }
  auto network = s->config->networks.find(n);
  if (network == s->config->networks.end()) return Invalid(r);  // an index it does not know
  const Network& net = network->second;
  int sams = static_cast<int>(net.samData.size()) / 2;
  r->fields.push_back(Padded(net.name, 20) + Padded(net.appVersion, 13) +
                      Padded(net.proprietary, 7) + Digits(sams, 2) + net.samData);
}

// --- Keys ---

WaitResult OnKey(Wait*, const Action& a, Session*, Reply* r) {
  if (a.kind != ActionKind::kKey || KeyStatus(a.key) < 0) return WaitResult::kContinue;
  r->status = KeyStatus(a.key);
  return WaitResult::kDone;
}

void DoGetKey(const Command& c, Session* s, Reply* r, Wait* w) {
  if (!NoField(c)) return Invalid(r);
  r->waits = true;
  w->kind = WaitKind::kKey;
  w->keys = true;
  w->prompt = s->display;
  w->notice = s->display;
  w->onAction = OnKey;
}

struct PinInput {
  char method;
  int slot;
  std::string workingKey, pan;
};

PinInput ParsePinInput(const std::string& input) {
  PinInput p;
  p.method = input[0];
  p.slot = ParseDigits(input.data() + 1, 2);
  p.workingKey = input.substr(3, 32);
  int panLength = ParseDigits(input.data() + 35, 2);
  p.pan = panLength >= 0 && panLength <= 19 ? input.substr(37, panLength) : std::string();
  return p;
}

// The DUKPT table of a PIN method ('2' DES, '3' triple DES), or -1 for a master-key method.
int DukptPinTable(char method) {
  return method == '2' ? kKsnPinDes : method == '3' ? kKsnPin3Des : -1;
}

WaitResult OnPinKey(Wait* w, const Action& a, Session* s, Reply* r) {
  if (a.kind != ActionKind::kKey) return WaitResult::kContinue;
  WaitResult result = TypeDigit(w, a.key, true, r);
  if (result != WaitResult::kDone || r->status != kStOk) return result;
  PinInput p = ParsePinInput(w->input);
  std::string block, ksn;
  int dukptTable = DukptPinTable(p.method);
  if (dukptTable >= 0) {
    r->status =
        DukptPinBlock(*s->config, &s->dukpt, dukptTable, p.slot, p.pan, w->entered, &block, &ksn);
  } else {
    r->status =
        EncipherPinBlock(*s->config, p.method, p.slot, p.workingKey, p.pan, w->entered, &block);
    ksn = std::string(20, '0');  // a master-key PIN block has no key serial number
  }
  Wipe(&w->entered[0], static_cast<int>(w->entered.size()));
  if (r->status == kStOk) r->fields.push_back(block + ksn);
  return WaitResult::kDone;
}

void DoGetPin(const Command& c, Session* s, Reply* r, Wait* w) {
  // method (1), slot (2), working key (32), PAN length (2), PAN (19), n (1), n entries of
  // minimum (2), maximum (2) and message (32).
  if (!OneField(c, 57 + 36, 57 + 36 * 9)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int entries = input[56] - '0';
  if (entries < 1 || entries > 9 || static_cast<int>(input.size()) != 57 + 36 * entries)
    return Invalid(r);
  PinInput p = ParsePinInput(input);
  int minDigits = ParseDigits(input.data() + 57, 2), maxDigits = ParseDigits(input.data() + 59, 2);
  if (p.slot < 0 || p.pan.empty() || !IsDigits(p.pan.data(), static_cast<int>(p.pan.size())) ||
      minDigits < 4 || maxDigits > 12 || minDigits > maxDigits)
    return Invalid(r);
  // Check the key now, so that a missing key is reported before anyone types.
  std::string probe;
  int dukptTable = DukptPinTable(p.method);
  int status = dukptTable >= 0 ? (s->dukpt.next[dukptTable][p.slot].empty() ? kStKeyMissing : kStOk)
                               : EncipherPinBlock(*s->config, p.method, p.slot, p.workingKey, p.pan,
                                                  "0000", &probe);
  if (status != kStOk) {
    r->status = status;
    return;
  }
  r->waits = true;
  w->kind = WaitKind::kPin;
  w->input = input;
  w->minDigits = minDigits;
  w->maxDigits = maxDigits;
  w->silent = entries == 1;  // a single entry shows its own message: nothing to notify
  w->prompt = input.substr(61, 32);
  w->notice = w->prompt;
  w->onAction = OnPinKey;
}

void DoEncryptBuffer(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 51, 51)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int slot = ParseDigits(input.data() + 1, 2);
  std::string block;
  r->status = EncipherDataBlock(*s->config, input[0], slot, input.substr(3, 32),
                                input.substr(35, 16), &block);
  if (r->status == kStOk) r->fields.push_back(block);
}

void DoGetDukpt(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 3, 3)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int slot = ParseDigits(input.data() + 1, 2);
  int table = DukptPinTable(input[0]);
  if (slot < 0 || table < 0) return Invalid(r);
  // The serial number of the key the slot uses next.
  const std::string& ksn = s->dukpt.next[table][slot];
  if (ksn.empty()) {
    r->status = kStKeyMissing;
    return;
  }
  r->fields.push_back(ksn);
}

void DoDefineWorkingKey(const Command& c, Session*, Reply* r, Wait*) {
  if (!OneField(c, 36, 263)) return Invalid(r);
  std::string input = FieldText(c, 0);
  if (input[0] == '1' && input.size() == 36) return;
  if (input[0] != '2' || input.size() != 263) return Invalid(r);
  uint8_t random[128];
  if (!RandomBytes(random, sizeof random)) return Invalid(r);
  r->fields.push_back(BytesToHex(random, sizeof random));
}

void DoKeyLoad(const Command& c, Session*, Reply* r, Wait*) {
  if (!OneField(c, 56, 56)) return Invalid(r);
}

void DoChangeParameter(const Command& c, Session*, Reply* r, Wait*) {
  if (!OneField(c, 2, 999)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int n = ParseDigits(input.data(), 2);
  if (n < 0 || static_cast<int>(input.size()) != 2 + 2 * n) return Invalid(r);
}

// --- Cards ---

// What a swipe names in place of an application: no table record.
constexpr char kNoApplication[] = "0000";

// The card as GCR answers it: card type, status, application type, the application's
// acquirer and record index, the tracks and the card's data.
std::string CardOutput(const Card& card, const std::string& type, int tracks,
                       const std::string& appType, const std::string& application) {
  std::string out = type + "0" + appType + application;
  out += CardTrackField(card, 1, tracks) + CardTrackField(card, 2, tracks) +
         CardTrackField(card, 3, tracks);
  out += Digits(static_cast<unsigned>(card.pan.size()), 2) + Padded(card.pan, 19) + "00";
  out += Padded(card.label, 16) + Padded(card.serviceCode, 3) + Padded(card.cardholder, 26) +
         Padded(card.expiry, 6) + "00" + std::string(19, ' ') + "00000000" + "076" + "000";
  return out;
}

// CKE's event field for a reader event; a swipe carries the three tracks.
std::string CkeEvent(const Card& card, CardEvent event, int tracks) {
  std::string field = CardEventCodesOf(event).cke;
  if (event == CardEvent::kSwipe) {
    field += CardTrackField(card, 1, tracks) + CardTrackField(card, 2, tracks) +
             CardTrackField(card, 3, tracks);
  }
  return field;
}

// A swipe the magnetic reader could not read ends a CKE or GCR that watches the reader with 41;
// true when it did (the reply then holds the status).
bool UnreadableSwipe(const Wait& w, const Action& a, Reply* r) {
  if (a.kind != ActionKind::kSwipe || !a.unreadable || !w.mag) return false;
  r->status = kStMagReadError;
  return true;
}

WaitResult OnEvent(Wait* w, const Action& a, Session* s, Reply* r) {
  if (UnreadableSwipe(*w, a, r)) return WaitResult::kDone;
  CardEvent event;
  if (a.kind == ActionKind::kKey && w->keys && KeyStatus(a.key) >= 0)
    r->fields.push_back("0" + Digits(static_cast<unsigned>(KeyStatus(a.key)), 2));
  else if (ReaderEvent(*w, a, &event))
    r->fields.push_back(CkeEvent(CardOf(a, *s), event, a.tracks));
  else
    return WaitResult::kContinue;
  return WaitResult::kDone;
}

void OnEventTimeout(Reply* r) {
  r->fields.push_back(CardEventCodesOf(CardEvent::kContactlessNone).cke);
}

// Selection: keys, magnetic stripe, chip card ('1' insertion, '2' removal), and optionally
// the contactless reader; any other character counts as '0'.
void DoCheckEvent(const Command& c, Session* s, Reply* r, Wait* w) {
  if (!OneField(c, 3, 4)) return Invalid(r);
  std::string selection = FieldText(c, 0);
  w->keys = SelectionFlag(selection, 0, false) == '1';
  w->mag = SelectionFlag(selection, 1, false) == '1';
  char chip = SelectionFlag(selection, 2, true);
  w->chip = chip == '1' ? ChipWatch::kInsertion : chip == '2' ? ChipWatch::kRemoval : ChipWatch::kNone;
  w->ctls = SelectionFlag(selection, 3, false) == '1' && s->config->contactless;
  if (!w->keys && !w->mag && w->chip == ChipWatch::kNone && !w->ctls) return Invalid(r);
  CardEvent event;
  if (ChipEventAtStart(*w, *s, &event)) {
    r->fields.push_back(CkeEvent(s->chipCard, event, 0));
    return;
  }
  r->waits = true;
  w->kind = WaitKind::kEvent;
  w->prompt = s->display;
  w->notice = s->display;
  w->onAction = OnEvent;
  if (w->ctls) w->onTimeout = OnEventTimeout;
}

WaitResult OnRemove(Wait*, const Action& a, Session*, Reply*) {
  return a.kind == ActionKind::kRemove ? WaitResult::kDone : WaitResult::kContinue;
}

void DoRemoveCard(const Command& c, Session* s, Reply* r, Wait* w) {
  if (!OneField(c, 0, 32)) return Invalid(r);
  s->display = FieldText(c, 0);
  if (!s->cardInserted) return;
  r->waits = true;
  w->kind = WaitKind::kRemove;
  w->prompt = s->display;
  w->notice = s->display;
  w->onAction = OnRemove;
}

// The candidate list of a card request: n (2) at offset 38, then n entries of acquirer (2)
// and record index (2).
int CandidateCount(const std::string& request) { return ParseDigits(request.data() + 38, 2); }

// The card types of GCR.
constexpr char kMagneticCard[] = "00", kChipCard[] = "03", kContactlessStripeCard[] = "05",
               kContactlessChipCard[] = "06";

// The answer of a chip or contactless read: the card with the AID record its application
// selects, or the status of no matching application (70 for a chip, 84 contactless).
void ReadApplicationCard(const Session& s, const Card& card, const char* type,
                         const std::string& request, Reply* r) {
  std::string application, appType;
  if (!ChooseApplication(s.tables, request, card.aids, &application, &appType)) {
    r->status =
        std::strcmp(type, kChipCard) == 0 ? kStNoCardApplication : kStNoContactlessApplication;
    return;
  }
  r->fields.push_back(CardOutput(card, type, 3, appType, application));
}

// A swipe names no application: its type is the request's, credit when the request takes any.
std::string SwipeOutput(const Card& card, const std::string& request, int tracks) {
  std::string appType = request.substr(2, 2);
  if (appType == "99" || appType == "00") appType = "01";
  return CardOutput(card, kMagneticCard, tracks, appType, kNoApplication);
}

WaitResult OnCard(Wait* w, const Action& a, Session* s, Reply* r) {
  if (UnreadableSwipe(*w, a, r)) return WaitResult::kDone;
  if (a.kind == ActionKind::kKey && a.key == kKeyCancel) {
    r->status = kStCancel;
    return WaitResult::kDone;
  }
  if (a.kind == ActionKind::kSwipe) {
    r->fields.push_back(SwipeOutput(CardOf(a, *s), w->input, a.tracks));
    return WaitResult::kDone;
  }
  if (a.kind == ActionKind::kInsert && a.mute) {
    r->status = kStMuteCard;
    return WaitResult::kDone;
  }
  if (a.kind == ActionKind::kInsert) {
    ReadApplicationCard(*s, s->chipCard, kChipCard, w->input, r);
    return WaitResult::kDone;
  }
  if (a.kind == ActionKind::kTap && w->ctls) {
    ReadApplicationCard(*s, CardOf(a, *s),
                        a.stripeOnly ? kContactlessStripeCard : kContactlessChipCard, w->input, r);
    return WaitResult::kDone;
  }
  return WaitResult::kContinue;
}

bool ValidCardRequest(const std::string& in) {
  int size = static_cast<int>(in.size());
  if (size < 40) return false;
  int n = CandidateCount(in);
  if (!IsDigits(in.data(), 28) || n < 0) return false;
  if (size == 40 + 4 * n) return true;
  return size == 41 + 4 * n && in[40 + 4 * n] == '0';
}

void StartCardWait(const std::string& request, Session* s, Reply* r, Wait* w) {
  bool ctlsAllowed = static_cast<int>(request.size()) == 40 + 4 * CandidateCount(request);
  if (s->cardInserted) {  // a card already in the reader is read at once
    if (s->cardMute)
      r->status = kStMuteCard;
    else
      ReadApplicationCard(*s, s->chipCard, kChipCard, request, r);
    return;
  }
  r->waits = true;
  w->kind = WaitKind::kCard;
  w->input = request;
  w->mag = true;
  w->chip = ChipWatch::kInsertion;
  w->ctls = ctlsAllowed && s->config->contactless;
  w->prompt = w->ctls ? "APROXIME, INSIRA OU PASSE CARTAO" : "INSIRA OU PASSE O CARTAO";
  w->notice = w->ctls ? DisplayLines("APROXIME, INSIRA", "OU PASSE CARTAO")
                      : DisplayLines("INSIRA OU PASSE", "O CARTAO");
  w->onAction = OnCard;
}

void DoGetCard(const Command& c, Session* s, Reply* r, Wait* w) {
  if (NoField(c)) {  // resume after a table load
    if (!s->gcrSuspended) {
      r->status = kStInvalidCall;
      return;
    }
    if (!s->loadedSinceSuspend) {
      r->status = kStTablesDiffer;
      return;
    }
    s->gcrSuspended = false;
    return StartCardWait(s->gcrInput, s, r, w);
  }
  if (!OneField(c, 40, 999)) return Invalid(r);
  std::string request = FieldText(c, 0);
  if (!ValidCardRequest(request)) return Invalid(r);
  int index = ParseDigits(request.data(), 2);
  const Tables& t = s->tables;
  const std::string& held = index == 0 ? t.generalVersion : t.versions[index];
  // A PIN pad without tables (as from the factory) asks for them, whatever the version.
  if (t.stale || TablesEmpty(t) || held != request.substr(28, 10)) {
    s->gcrSuspended = true;
    s->gcrInput = request;
    s->loadedSinceSuspend = false;
    r->status = kStTablesDiffer;
    return;
  }
  s->gcrSuspended = false;
  StartCardWait(request, s, r, w);
}

void DoGoOnChip(const Command& c, Session* s, Reply* r, Wait*) {
  if (!c.wellFormed || c.fieldCount != 3) return Invalid(r);
  std::string first = FieldText(c, 0), second = FieldText(c, 1), third = FieldText(c, 2);
  int a = first.size() >= 86 ? ParseDigits(first.data() + 83, 3) : -1;
  int b = second.size() >= 3 ? ParseDigits(second.data(), 3) : -1;
  int tags = third.size() >= 3 ? ParseDigits(third.data(), 3) : -1;
  if (a < 0 || b < 0 || tags < 0 || static_cast<int>(first.size()) != 86 + a ||
      static_cast<int>(second.size()) != 3 + 2 * b ||
      static_cast<int>(third.size()) != 3 + 2 * tags)
    return Invalid(r);
  if (!s->cardInserted) {
    r->status = kStNoCard;
    return;
  }
  uint8_t cryptogram[8];
  RandomBytes(cryptogram, sizeof cryptogram);
  // Decision 2 (go online), no signature, no offline PIN, no PIN block or KSN, then the
  // cryptogram information, the cryptogram and the transaction counter as TLV.
  std::string tlv = "9F2701809F2608" + BytesToHex(cryptogram, 8) + "9F36020001";
  r->fields.push_back("200000" + std::string(16, ' ') + std::string(20, ' ') +
                      Digits(static_cast<unsigned>(tlv.size() / 2), 3) + tlv + "000");
}

void DoFinishChip(const Command& c, Session* s, Reply* r, Wait*) {
  if (!c.wellFormed || c.fieldCount != 2) return Invalid(r);
  std::string first = FieldText(c, 0), second = FieldText(c, 1);
  int size = static_cast<int>(first.size());
  int a = size >= 10 ? ParseDigits(first.data() + 4, 3) : -1;
  int b = a >= 0 && size >= 10 + 2 * a ? ParseDigits(first.data() + 7 + 2 * a, 3) : -1;
  int cc = second.size() >= 3 ? ParseDigits(second.data(), 3) : -1;
  if (b < 0 || cc < 0 || size != 10 + 2 * a + b || static_cast<int>(second.size()) != 3 + 2 * cc)
    return Invalid(r);
  if (!s->cardInserted) {
    r->status = kStNoCard;
    return;
  }
  // Approved, with the cryptogram information data; no issuer scripts, no acquirer data.
  r->fields.push_back(
      "0004"
      "9F270140"
      "00"
      "000");
}

// Reader '0' is the card reader: the card must be in to be powered on or off, and powered on
// for an APDU (operations 2 and 3); otherwise the answer is 43, as for a reader with no card. A
// mute card does not answer the power-on (60). The other readers (the SAM slots) answer as
// present SAMs do.
void DoChipDirect(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 5, 999)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int n = ParseDigits(input.data() + 2, 3);
  int size = static_cast<int>(input.size());
  if (n < 0) return Invalid(r);
  if (input[1] == '3') {
    if (n != 4 || size != 46) return Invalid(r);
  } else if (size != 5 + 2 * n) {
    return Invalid(r);
  }
  if (input[1] < '0' || input[1] > '3') return Invalid(r);
  bool cardReader = input[0] == '0';
  bool powering = input[1] == '0' || input[1] == '1';
  if (cardReader && (!s->cardInserted || (!powering && !s->cardPowered))) {
    r->status = kStNoCard;
    return;
  }
  if (cardReader && input[1] == '1' && s->cardMute) {
    r->status = kStMuteCard;
    return;
  }
  if (cardReader && powering) s->cardPowered = input[1] == '1';
  // Operations: 0 power off (nothing to answer), 1 power on (the ATR), 2 an APDU and 3 a
  // PIN-related operation (the status word 9000).
  static const char* const kAnswers[] = {"000",
                                         "009"
                                         "3B6500002063CB6A00",
                                         "002"
                                         "9000",
                                         "002"
                                         "9000"};
  r->fields.push_back(kAnswers[input[1] - '0']);
}

void DoGeneric(const Command& c, Session*, Reply* r, Wait*) {
  if (!OneField(c, 5, 999)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int n = ParseDigits(input.data() + 2, 3);
  if (n < 0 || static_cast<int>(input.size()) != 5 + n) return Invalid(r);
  r->fields.push_back(input.substr(2));  // the data, echoed with its length
}

// --- Tables ---

// The version held for an acquirer index ("00": the version of the last load of all).
std::string& HeldVersion(Tables* t, int index) {
  return index == 0 ? t->generalVersion : t->versions[index];
}

// TLI always starts a load; status 20 only tells that the version differs from the held one.
void DoTableLoadInit(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 12, 12)) return Invalid(r);
  std::string input = FieldText(c, 0);
  if (!IsDigits(input.data(), 12)) return Invalid(r);
  Tables& t = s->tables;
  t.loading = true;
  t.loadAcquirer = input.substr(0, 2);
  t.loadVersion = input.substr(2, 10);
  t.loadRecords.clear();
  if (HeldVersion(&t, ParseDigits(input.data(), 2)) != t.loadVersion) r->status = kStTablesDiffer;
}

// Records: n (2), then n records of length (3, counting itself), table kind (1), acquirer (2),
// record index (2) and data. A list that does not add up answers 11; a record the PIN pad does
// not store (see ValidTableRecord) answers 21, and none of the command's records is kept. A
// record of another acquirer than TLI's (unless "00") is dropped.
void DoTableLoadRec(const Command& c, Session* s, Reply* r, Wait*) {
  Tables& t = s->tables;
  if (!t.loading) {
    r->status = kStInvalidCall;
    return;
  }
  if (!OneField(c, 2, 999)) return Invalid(r);
  std::string input = FieldText(c, 0);
  int count = ParseDigits(input.data(), 2);
  int position = 2, size = static_cast<int>(input.size());
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    int length = position + 3 <= size ? ParseDigits(input.data() + position, 3) : -1;
    if (length < 3 || position + length > size) return Invalid(r);
    records.push_back(input.substr(position, length));
    position += length;
  }
  if (count < 0 || position != size) return Invalid(r);
  for (const std::string& record : records)
    if (!ValidTableRecord(record)) {
      r->status = kStTableError;
      return;
    }
  for (const std::string& record : records)
    if (t.loadAcquirer == "00" || record.compare(4, 2, t.loadAcquirer) == 0)
      t.loadRecords.push_back(record);
}

// The load's records replace every table of TLI's acquirer ("00": of every acquirer).
void DoTableLoadEnd(const Command& c, Session* s, Reply* r, Wait*) {
  if (!NoField(c)) return Invalid(r);
  Tables& t = s->tables;
  if (!t.loading) {
    r->status = kStInvalidCall;
    return;
  }
  t.loading = false;
  int index = ParseDigits(t.loadAcquirer.data(), 2);
  for (int acquirer = 1; acquirer < kAcquirerCount; ++acquirer) {
    if (index != 0 && acquirer != index) continue;
    t.records[acquirer].clear();
    t.versions[acquirer] = t.loadVersion;
  }
  for (std::string& record : t.loadRecords)
    t.records[ParseDigits(record.data() + 4, 2)].push_back(std::move(record));
  t.loadRecords.clear();
  t.generalVersion = index == 0 ? t.loadVersion : kNoTablesVersion;
  if (t.loadVersion != kNoTablesVersion) {
    t.stale = false;
    s->loadedSinceSuspend = true;
  }
}

void DoGetTimeStamp(const Command& c, Session* s, Reply* r, Wait*) {
  if (!OneField(c, 2, 2)) return Invalid(r);
  int index = ParseDigits(c.fields[0].data, 2);
  if (index < 0) return Invalid(r);
  r->fields.push_back(HeldVersion(&s->tables, index));
}

const CommandRow kClassicCommands[] = {
    {"OPN", DoOpen},
    {"CLO", DoClose},
    {"GIN", DoGetInfo},
    {"DSP", DoDisplay},
    {"DEX", DoDisplayEx},
    {"GKY", DoGetKey},
    {"GPN", DoGetPin},
    {"ENB", DoEncryptBuffer},
    {"CKE", DoCheckEvent},
    {"TLI", DoTableLoadInit},
    {"TLR", DoTableLoadRec},
    {"TLE", DoTableLoadEnd},
    {"RMC", DoRemoveCard},
    {"GCR", DoGetCard},
    {"GOC", DoGoOnChip},
    {"FNC", DoFinishChip},
    {"GTS", DoGetTimeStamp},
    {"GDU", DoGetDukpt},
    {"GEN", DoGeneric},
    {"CHP", DoChipDirect},
    {"CNG", DoChangeParameter},
    {"DWK", DoDefineWorkingKey},
    {"KLD", DoKeyLoad},
};

// Key codes reported by GKY (as status) and by events.
const struct {
  int key;
  int code;
} kKeyCodes[] = {{kKeyEnter, 0}, {kKeyF1, 4},    {kKeyF2, 5},     {kKeyF3, 6},
                 {kKeyF4, 7},    {kKeyClear, 8}, {kKeyCancel, 13}};

}  // namespace

const CommandRow* FindClassicCommand(const char* code) {
  for (const CommandRow& row : kClassicCommands)
    if (std::strncmp(row.code, code, 3) == 0) return &row;
  return nullptr;
}

int KeyStatus(int key) {
  for (const auto& k : kKeyCodes)
    if (k.key == key) return k.code;
  return -1;
}

std::string DisplayLines(const std::string& line1, const std::string& line2) {
  std::string out(32, ' ');
  PutPadded(&out[0], 16, line1);
  PutPadded(&out[16], 16, line2);
  return out;
}

WaitResult TypeDigit(Wait* w, int key, bool secret, Reply* r) {
  int count = static_cast<int>(w->entered.size());
  if (key >= 0 && key <= 9) {
    if (count >= w->maxDigits) return WaitResult::kContinue;
    w->entered += static_cast<char>('0' + key);
  } else if (key == kKeyClear) {
    w->entered.clear();
  } else if (key == kKeyCancel) {
    r->status = kStCancel;
    return WaitResult::kDone;
  } else if (key == kKeyEnter) {
    return count >= w->minDigits ? WaitResult::kDone : WaitResult::kContinue;
  } else {
    return WaitResult::kContinue;
  }
  std::string shown = secret ? std::string(w->entered.size(), '*') : w->entered;
  w->notice = DisplayLines(w->prompt.substr(0, 16), shown);
  return WaitResult::kNotify;
}

bool ReaderEvent(const Wait& w, const Action& a, CardEvent* event) {
  if (a.kind == ActionKind::kSwipe && w.mag)
    *event = CardEvent::kSwipe;
  else if (a.kind == ActionKind::kInsert && w.chip == ChipWatch::kInsertion)
    *event = CardEvent::kChipPresent;
  else if (a.kind == ActionKind::kRemove && w.chip == ChipWatch::kRemoval)
    *event = CardEvent::kChipAbsent;
  else if (a.kind == ActionKind::kTap && w.ctls)
    *event = CardEvent::kContactlessCard;
  else
    return false;
  return true;
}

bool ChipEventAtStart(const Wait& w, const Session& s, CardEvent* event) {
  if (w.chip == ChipWatch::kInsertion && s.cardInserted)
    *event = CardEvent::kChipPresent;
  else if (w.chip == ChipWatch::kRemoval && !s.cardInserted)
    *event = CardEvent::kChipAbsent;
  else
    return false;
  return true;
}

char SelectionFlag(const std::string& selection, size_t position, bool removalAllowed) {
  char flag = position < selection.size() ? selection[position] : '0';
  return flag == '1' || (flag == '2' && removalAllowed) ? flag : '0';
}

const Card& CardOf(const Action& action, const Session& session) {
  return action.card ? *action.card : session.config->card;
}

std::string CardTrackField(const Card& card, int track, int tracksPresent) {
  static const struct {
    std::string Card::*data;
    int lengthDigits, width;
  } kTracks[] = {{&Card::track1, 2, 76}, {&Card::track2, 2, 37}, {&Card::track3, 3, 104}};
  const auto& t = kTracks[track - 1];
  std::string data = (tracksPresent >> (track - 1)) & 1 ? card.*t.data : std::string();
  if (static_cast<int>(data.size()) > t.width) data.resize(t.width);
  return Digits(static_cast<unsigned>(data.size()), t.lengthDigits) + Padded(data, t.width);
}

}  // namespace sim
