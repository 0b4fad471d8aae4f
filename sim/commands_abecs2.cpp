// SPDX-License-Identifier: MIT
// The ABECS 2 generic commands of the abecs2 profile: their parameters and answers are records
// (2-byte identifier, 2-byte length, value).
#include <cstring>

#include "commands.h"
#include "text.h"

namespace sim {
namespace {

// Request parameters.
constexpr uint16_t kParIdList = 0x0001, kParMethod = 0x0003, kParCexOptions = 0x0006,
                   kParKeyIndex = 0x0009, kParMessageIndex = 0x000B, kParTimeout = 0x000C,
                   kParData = 0x000F, kParDisplayText = 0x001B, kParMenuOption = 0x0020;
// Response parameters.
constexpr uint16_t kRespEvent = 0x8040, kRespKsn = 0x804C, kRespValue = 0x804D;

void Invalid(Reply* r) { r->status = kStInvalidParam; }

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
    {0x8002, &Identity::partNumber, false},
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
  if (row.text) {
    *value = config.identity.*row.text;
  } else {  // capabilities: contactless reader, display kind
    *value = std::string(1, config.contactless ? '1' : '0') + config.identity.displayKind;
  }
  return true;
}

bool ParseParams(const Command& c, std::vector<Record>* records, Reply* r) {
  if (!c.wellFormed || !ParseRecords(c, records)) {
    Invalid(r);
    return false;
  }
  r->recordForm = true;
  return true;
}

void DoGix(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* list = FindRecord(params, kParIdList);
  if (list && list->value.size() % 2 != 0) return Invalid(r);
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

int TimeoutParam(const std::vector<Record>& params) {
  const Record* timeout = FindRecord(params, kParTimeout);
  return timeout && timeout->value.size() == 1 ? static_cast<uint8_t>(timeout->value[0]) : 0;
}

WaitResult OnDigits(Wait* w, const Action& a, Session*, Reply* r) {
  if (a.kind != ActionKind::kKey) return WaitResult::kContinue;
  WaitResult result = TypeDigit(w, a.key, false, r);
  if (result == WaitResult::kDone && r->status == kStOk)
    r->records.push_back(Record{kRespValue, w->entered});
  return result;
}

void DoGcd(const Command& c, Session*, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* index = FindRecord(params, kParMessageIndex);
  if (index && index->value.size() != 2) return Invalid(r);
  const Record* text = FindRecord(params, kParDisplayText);
  r->waits = true;
  w->kind = WaitKind::kDigits;
  w->recordForm = true;
  w->minDigits = 1;
  w->maxDigits = 32;
  w->timeoutS = TimeoutParam(params);
  w->prompt = text ? text->value : "DIGITE O CODIGO";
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
  if (choice < 1 || choice > w->optionCount) return WaitResult::kContinue;
  r->records.push_back(Record{kRespValue, TwoDigits(choice)});
  return WaitResult::kDone;
}

void DoMnu(const Command& c, Session*, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  int options = 0;
  for (const Record& p : params) options += p.id == kParMenuOption;
  if (options == 0 || options > 99) return Invalid(r);
  const Record* title = FindRecord(params, kParDisplayText);
  r->waits = true;
  w->kind = WaitKind::kMenu;
  w->recordForm = true;
  w->optionCount = options;
  w->timeoutS = TimeoutParam(params);
  w->prompt = title ? title->value : std::string();
  size_t newline = w->prompt.find('\n');
  w->notice = newline == std::string::npos
                  ? DisplayLines(w->prompt, w->prompt.size() > 16 ? w->prompt.substr(16) : "")
                  : DisplayLines(w->prompt.substr(0, newline), w->prompt.substr(newline + 1));
  w->onAction = OnMenu;
}

// Events of CEX: key codes as two digits, then the card events.
constexpr const char* kEventSwipe = "90";
constexpr const char* kEventChipIn = "91";
constexpr const char* kEventChipOut = "92";
constexpr const char* kEventContactless = "94";

WaitResult OnCex(Wait* w, const Action& a, Session*, Reply* r) {
  std::string event;
  if (a.kind == ActionKind::kKey && w->keys && KeyStatus(a.key) >= 0)
    event = TwoDigits(KeyStatus(a.key));
  else if (a.kind == ActionKind::kKey && a.key == kKeyCancel) {
    r->status = kStCancel;
    return WaitResult::kDone;
  } else if (a.kind == ActionKind::kSwipe && w->mag && !a.unreadable)  // read stripes only
    event = kEventSwipe;
  else if (a.kind == ActionKind::kInsert && w->chip)
    event = kEventChipIn;
  else if (a.kind == ActionKind::kRemove && w->chip)
    event = kEventChipOut;
  else if (a.kind == ActionKind::kTap && w->ctls)
    event = kEventContactless;
  if (event.empty()) return WaitResult::kContinue;
  r->records.push_back(Record{kRespEvent, event});
  return WaitResult::kDone;
}

void DoCex(const Command& c, Session* s, Reply* r, Wait* w) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* options = FindRecord(params, kParCexOptions);
  if (!options || options->value.size() < 4) return Invalid(r);
  const std::string& o = options->value;
  for (char ch : o)
    if (ch < '0' || ch > '9') return Invalid(r);
  // Positions: keys, magnetic card, chip insertion and removal, contactless card.
  r->waits = true;
  w->kind = WaitKind::kCex;
  w->recordForm = true;
  w->keys = o[0] != '0';
  w->mag = o[1] != '0';
  w->chip = o[2] != '0';
  w->ctls = o[3] != '0' && s->config->contactless;
  w->timeoutS = TimeoutParam(params);
  w->prompt = s->display;
  w->notice = w->ctls ? DisplayLines("APROXIME", "O CARTAO") : s->display;
  w->onAction = OnCex;
}

void DoEbx(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* data = FindRecord(params, kParData);
  const Record* method = FindRecord(params, kParMethod);
  const Record* index = FindRecord(params, kParKeyIndex);
  int slot = index && index->value.size() == 2 ? ParseDigits(index->value.data(), 2) : -1;
  if (!data || data->value.empty() || data->value.size() % 16 != 0 || !method ||
      method->value.size() != 2 || slot < 0)
    return Invalid(r);
  const std::string& ksn = s->config->ksns[kKsnData3Des][slot];
  if (ksn.empty()) {
    r->status = kStKeyMissing;
    return;
  }
  uint8_t bytes[10];
  HexToBytes(ksn.data(), 10, bytes);
  r->records.push_back(Record{kRespKsn, std::string(reinterpret_cast<char*>(bytes), 10)});
}

void DoClx(const Command& c, Session* s, Reply* r, Wait*) {
  std::vector<Record> params;
  if (!ParseParams(c, &params, r)) return;
  const Record* text = FindRecord(params, kParDisplayText);
  if (text) s->display = text->value;
  r->closesSession = true;
}

const CommandRow kAbecs2Commands[] = {
    {"GIX", DoGix, false}, {"GCD", DoGcd, false}, {"MNU", DoMnu, false},
    {"CEX", DoCex, false}, {"EBX", DoEbx, false}, {"CLX", DoClx, false},
};

}  // namespace

const CommandRow* FindAbecs2Command(const char* code) {
  for (const CommandRow& row : kAbecs2Commands)
    if (std::strncmp(row.code, code, 3) == 0) return &row;
  return nullptr;
}

}  // namespace sim
