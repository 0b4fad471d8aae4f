// SPDX-License-Identifier: MIT
// The ABECS 2 generic commands of the abecs2 profile: their parameters and answers are records
// (2-byte identifier, 2-byte length, value).
#include <cstdio>
#include <cstring>

#include "abecs2_params.h"
#include "commands.h"
#include "dukpt.h"
#include "keys.h"
#include "text.h"

namespace sim {
namespace {

// Request parameters.
constexpr uint16_t kParIdList = 0x0001, kParMethod = 0x0003, kParCexOptions = 0x0006,
                   kParKeyIndex = 0x0009, kParMessageIndex = 0x000B, kParTimeout = 0x000C,
                   kParMinDigits = 0x000D, kParMaxDigits = 0x000E, kParData = 0x000F,
                   kParDisplayText = 0x001B, kParMenuOption = 0x0020;
// Response parameters.
constexpr uint16_t kRespPartNumber = 0x8002, kRespEvent = 0x8040, kRespKsn = 0x804C,
                   kRespValue = 0x804D, kRespDataOut = 0x804E;

// GCD's messages are the standard's fixed table, indexes 0001h to 0035h.
constexpr int kFirstMessageIndex = 0x0001, kLastMessageIndex = 0x0035;
constexpr int kMaxEntryDigits = 32;
constexpr size_t kMaxMenuOptions = 20;
constexpr size_t kCapabilitiesLength = 10;
constexpr char kLineBreak = '\x0D';  // inside a display text

void Invalid(Reply* r) { r->status = kStInvalidParam; }
void Missing(Reply* r) { r->status = kStMandatoryMissing; }

std::string TwoDigits(int value) {
  std::string out(2, '0');
  FormatDigits(static_cast<unsigned>(value), 2, &out[0]);
  return out;
}

// Identity parameters in the order a GIX without a list answers them.
struct IdentityRow {
  uint16_t id;
  std::string Identity::*text;  // nullptr: computed
  bool contactlessOnly;
};

const IdentityRow kIdentityRows[] = {
    {0x8001, &Identity::serial, false},
    {kRespPartNumber, &Identity::partNumber, false},
    {0x8003, &Identity::model, false},
    {0x8004, &Identity::manufacturer, false},
    {0x8005, nullptr, false},
    {0x8006, &Identity::firmware, false},
    {0x8007, &Identity::abecsVersion, false},
    {0x8008, &Identity::appVersion, false},
    {0x8009, &Identity::abecsAppVersion, false},
    {0x800A, &Identity::extAppVersion, false},
    {0x8010, &Identity::emvKernel, false},
    {0x8011, &Identity::ctlsKernel, true},
    {0x8012, &Identity::ctlsKernelMastercard, true},
    {0x8013, &Identity::ctlsKernelVisa, true},
    {0x8014, &Identity::ctlsKernelAmex, true},
    {0x8020, &Identity::displaySize, false},
    {0x8021, &Identity::displayResolution, false},
    {0x8022, &Identity::imageFormats, false},
};

bool IdentityValue(const Config& config, const IdentityRow& row, std::string* value) {
  if (row.contactlessOnly && !config.contactless) return false;
  if (row.id == kRespPartNumber && !config.identity.hasPartNumber) return false;
  if (row.text) {
    *value = config.identity.*row.text;
  } else {  // capabilities: contactless reader, display kind, then reserved positions
    *value = std::string(1, config.contactless ? '1' : '0') + config.identity.displayKind;
    value->resize(kCapabilitiesLength, '0');
  }
  return true;
}

// A request parameter as the table of parameters has it: taken by this command, of its length.
// Identifiers the table does not have are left to the command (which ignores them).
bool FitsTable(const char* code, const Record& record) {
  const Abecs2Param* row = FindAbecs2Param(record.id);
  if (!row) return true;
  int length = static_cast<int>(record.value.size());
  return record.id < kFirstAnswerParam && std::strstr(row->commands, code) != nullptr &&
         length >= row->minLength && (row->maxLength == 0 || length <= row->maxLength) &&
         length % row->multiple == 0 &&
         (row->form != ParamForm::kDisplayText || record.value.find('\n') == std::string::npos);
}

bool ParseParams(const Command& c, std::vector<Record>* records, Reply* r) {
  r->recordForm = true;
  bool ok = c.wellFormed && ParseRecords(c, records);
  for (size_t i = 0; ok && i < records->size(); ++i) ok = FitsTable(c.code, (*records)[i]);
  if (!ok) Invalid(r);
  return ok;
}

// A value of one or two bytes, most significant first; -1 for any other length.
int BinaryValue(const Record& record) {
  if (record.value.empty() || record.value.size() > 2) return -1;
  int value = 0;
  for (char byte : record.value) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

void DoGix(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* list = FindRecord(params, kParIdList);
  if (!list && s->config->gixListRequired) return Missing(r);
  for (const IdentityRow& row : kIdentityRows) {
    if (list) {
      bool wanted = false;
      for (size_t i = 0; i + 1 < list->value.size(); i += 2)
        wanted |= (static_cast<uint8_t>(list->value[i]) << 8 |
                   static_cast<uint8_t>(list->value[i + 1])) == row.id;
      if (!wanted) continue;
    }
    std::string value;
    if (IdentityValue(*s->config, row, &value)) r->records.push_back(Record{row.id, value});
  }
}

// PP_TIMEOUT in seconds (one byte); without it the wait takes absentMeans.
int TimeoutParam(const std::vector<Record>& params, int absentMeans) {
  const Record* timeout = FindRecord(params, kParTimeout);
  return timeout ? static_cast<uint8_t>(timeout->value[0]) : absentMeans;
}

WaitResult OnDigits(Wait* w, const Action& a, Session*, Reply* r) {
  if (a.kind != ActionKind::kKey) return WaitResult::kContinue;
  WaitResult result = TypeDigit(w, a.key, false, r);
  if (result == WaitResult::kDone && r->status == kStOk)
    r->records.push_back(Record{kRespValue, w->entered});
  return result;
}

// The message is the standard's message of PP_MSGIDX, which this PIN pad shows by its index;
// digits are PP_MINDIG (0) to PP_MAXDIG (32); without PP_TIMEOUT the entry waits for ever.
void DoGcd(const Command& c, Session*, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* index = FindRecord(params, kParMessageIndex);
  if (!index) return Missing(r);
  int message = BinaryValue(*index);
  const Record* minimum = FindRecord(params, kParMinDigits);
  const Record* maximum = FindRecord(params, kParMaxDigits);
  int minDigits = minimum ? BinaryValue(*minimum) : 0;
  int maxDigits = maximum ? BinaryValue(*maximum) : kMaxEntryDigits;
  if (message < kFirstMessageIndex || message > kLastMessageIndex || minDigits < 0 ||
      maxDigits < 1 || maxDigits > kMaxEntryDigits || minDigits > maxDigits)
    return Invalid(r);
  r->waits = true;
  w->kind = WaitKind::kDigits;
  w->recordForm = true;
  w->minDigits = minDigits;
  w->maxDigits = maxDigits;
  w->timeoutS = TimeoutParam(params, 0);
  char shown[16];
  std::snprintf(shown, sizeof shown, "MENSAGEM %04X", message);
  w->prompt = shown;
  w->notice = DisplayLines(w->prompt, "");
  w->onAction = OnDigits;
}

WaitResult OnMenu(Wait* w, const Action& a, Session*, Reply* r) {
  int choice = 0;
  if (a.kind == ActionKind::kMenu)
    choice = a.choice;
  else if (a.kind == ActionKind::kKey && a.key >= 1 && a.key <= 9)
    choice = a.key;
  else if (a.kind == ActionKind::kKey && a.key == kKeyCancel) {
    r->status = kStCancel;
    return WaitResult::kDone;
  }
  if (choice < 1 || choice > static_cast<int>(w->options.size())) return WaitResult::kContinue;
  r->records.push_back(Record{kRespValue, TwoDigits(choice)});
  return WaitResult::kDone;
}

// Up to 20 options of up to 24 characters; a title splits into two display lines at 0Dh.
void DoMnu(const Command& c, Session*, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  std::vector<std::string> options;
  for (const Record& p : params)
    if (p.id == kParMenuOption) options.push_back(p.value);
  if (options.empty()) return Missing(r);
  if (options.size() > kMaxMenuOptions) return Invalid(r);
  const Record* title = FindRecord(params, kParDisplayText);
  r->waits = true;
  w->kind = WaitKind::kMenu;
  w->recordForm = true;
  w->options = options;
  w->timeoutS = TimeoutParam(params, 0);
  w->prompt = title ? title->value : std::string();
  size_t lineBreak = w->prompt.find(kLineBreak);
  w->notice = lineBreak == std::string::npos
                  ? DisplayLines(w->prompt, w->prompt.size() > 16 ? w->prompt.substr(16) : "")
                  : DisplayLines(w->prompt.substr(0, lineBreak), w->prompt.substr(lineBreak + 1));
  w->onAction = OnMenu;
}

WaitResult OnCex(Wait* w, const Action& a, Session*, Reply* r) {
  std::string event;
  CardEvent cardEvent;
  if (a.kind == ActionKind::kKey && w->keys && KeyStatus(a.key) >= 0) {
    event = TwoDigits(KeyStatus(a.key));
  } else if (a.kind == ActionKind::kKey && a.key == kKeyCancel) {
    r->status = kStCancel;
    return WaitResult::kDone;
  } else if (ReaderEvent(*w, a, &cardEvent)) {
    event = CardEventCodesOf(cardEvent).cex;  // a swipe, readable or not, carries no tracks here
  } else {
    return WaitResult::kContinue;
  }
  r->records.push_back(Record{kRespEvent, event});
  return WaitResult::kDone;
}

void OnCexTimeout(Reply* r) {
  r->recordForm = true;
  r->records.push_back(Record{kRespEvent, CardEventCodesOf(CardEvent::kContactlessNone).cex});
}

// Options, one position each: keys, magnetic card, chip card ('1' insertion, '2' removal),
// contactless card; any other character counts as '0'.
void DoCex(const Command& c, Session* s, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* options = FindRecord(params, kParCexOptions);
  if (!options) return Missing(r);
  const std::string& o = options->value;
  w->keys = SelectionFlag(o, 0, false) == '1';
  w->mag = SelectionFlag(o, 1, false) == '1';
  char chip = SelectionFlag(o, 2, true);
  w->chip = chip == '1' ? ChipWatch::kInsertion : chip == '2' ? ChipWatch::kRemoval : ChipWatch::kNone;
  w->ctls = SelectionFlag(o, 3, false) == '1' && s->config->contactless;
  CardEvent event;
  if (ChipEventAtStart(*w, *s, &event)) {
    r->records.push_back(Record{kRespEvent, CardEventCodesOf(event).cex});
    return;
  }
  r->waits = true;
  w->kind = WaitKind::kCex;
  w->recordForm = true;
  w->timeoutS = TimeoutParam(params, -1);
  w->prompt = s->display;
  w->notice = w->ctls ? DisplayLines("APROXIME", "O CARTAO") : s->display;
  w->onAction = OnCex;
  if (w->ctls) w->onTimeout = OnCexTimeout;
}

// The methods of encipherment EBX offers here (PP_METHOD): DUKPT triple DES for data, ECB.
// Every other value, including the standard's master-key and CBC methods, answers 11.
const char* const kEbxMethods[] = {"51"};

// PP_DATAIN is raw bytes, a multiple of 8 and at most 256. The answer is PP_DATAOUT and, as the
// method is a DUKPT one, PP_KSN: the serial number of the key used, after which the slot's
// counter moves on.
void DoEbx(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* data = FindRecord(params, kParData);
  const Record* method = FindRecord(params, kParMethod);
  const Record* index = FindRecord(params, kParKeyIndex);
  if (!data || !method || !index) return Missing(r);
  int slot = index->value.size() == 2 ? ParseDigits(index->value.data(), 2) : -1;
  bool offered = false;
  for (const char* m : kEbxMethods) offered |= method->value == m;
  if (!offered || slot < 0) return Invalid(r);
  std::string out, ksn;
  r->status = DukptData(*s->config, &s->dukpt, slot, data->value, &out, &ksn);
  if (r->status != kStOk) return;
  uint8_t serial[kKsnSize];
  HexToBytes(ksn.data(), kKsnSize, serial);
  r->records.push_back(Record{kRespDataOut, out});
  r->records.push_back(Record{kRespKsn, std::string(reinterpret_cast<char*>(serial), kKsnSize)});
}

void DoClx(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* text = FindRecord(params, kParDisplayText);
  if (text) s->display = text->value;
  r->closesSession = true;
}

const CommandRow kAbecs2Commands[] = {
    {"GIX", DoGix}, {"GCD", DoGcd}, {"MNU", DoMnu}, {"CEX", DoCex}, {"EBX", DoEbx}, {"CLX", DoClx},
};

}  // namespace

const CommandRow* FindAbecs2Command(const char* code) {
  for (const CommandRow& row : kAbecs2Commands)
    if (std::strncmp(row.code, code, 3) == 0) return &row;
  return nullptr;
}

}  // namespace sim
