// SPDX-License-Identifier: MIT
// Defaults and the settings file. The file is a list of "name = value" lines under [section]
// headers; '#' or ';' at the start of a line or after a blank starts a comment; a value in double
// quotes keeps its spaces.
#include "config.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dukpt.h"
#include "text.h"

namespace sim {
namespace {

// Builds the simulator's Config and reads the settings file over it. DefaultConfig fills master
// keys, key serial numbers, base derivation keys, networks and a card. LoadConfigFile then applies
// the file line by line: each line loses its comment and blanks, a [section] header sets the
// current section, and a name = value pair is looked up first in the text, number and yes/no
// tables, which write through member pointers, and then in ApplyRuledSetting for settings with
// checks of their own. FinishConfig then fills listed identity fields still empty from the chosen
// profile, so it must run after loading, since the file may change the profile.
const char* const kKeyTableNames[kKeyTableCount] = {"pin_des", "pin_3des", "data_des", "data_3des"};
const char* const kKsnTableNames[kKsnTableCount] = {"ksn_pin_des", "ksn_pin_3des", "ksn_data_3des"};
// Sized by kKsnTableCount because base derivation keys share the KSN tables' index: bdks[t][slot]
// belongs with ksns[t][slot].
const char* const kBdkTableNames[kKsnTableCount] = {"bdk_pin_des", "bdk_pin_3des", "bdk_data_3des"};

// Default key table: the slots each acquirer uses, with keys that embed the slot number.
struct DefaultSlots {
  // Index into masterKeys for kDefaultKeys rows, into ksns for kDefaultKsns rows.
  int table;
  const char* prefix;  // the key or KSN without its slot part
  const char* suffix;
  // The 0 terminator means slot 0 never gets a default, and a row holds at most 15 slots.
  int slots[16];  // ends at 0
};

// A key ends in the bytes T0 U0 for slot TU: the slot lands in bits that DES uses (the lowest
// bit of each key byte is parity), so every slot has a key of its own.
const DefaultSlots kDefaultKeys[] = {
    {kPinDes, "0123456789AB", "", {3, 8, 9}},
    {kPin3Des, "0123456789ABCDEFFEDCBA987654", "", {2, 3, 10, 12, 14}},
    {kDataDes, "FEDCBA987654", "", {8}},
    {kData3Des, "FEDCBA98765432100123456789AB", "", {2, 10, 12, 14, 17}},
};

// Initial key serial numbers (counter 0): the slot's first key is counter 1.
const DefaultSlots kDefaultKsns[] = {
    {kKsnPinDes, "FFFF01110000", "E00000", {1}},
    {kKsnPin3Des, "FFFF02220000", "E00000", {1, 2, 3, 5, 8, 12, 14, 16, 17, 19, 20, 22}},
    {kKsnData3Des, "FFFF03330000", "E00000", {1, 2, 3, 5, 8, 12, 14, 16, 17, 19, 20}},
};

// Two characters for the slot, the tens digit then the units digit, which SetDefaultKeys splits
// into T and U.
std::string SlotText(int slot) {
  char digits[2];
  FormatDigits(static_cast<unsigned>(slot), 2, digits);
  return std::string(digits, 2);
}

// Clears every key and KSN, sets every base derivation key to kDukptTestBdk, then fills the listed
// slots. For a key in slot 12 the text is the prefix + "1020", so a 12-digit prefix gives the 16
// hex digits of a single-DES key and a 28-digit prefix the 32 of a triple-DES key. A KSN for slot
// 5 is the prefix + "05" + the suffix, 20 digits in all.
void SetDefaultKeys(Config* config) {
  for (auto& table : config->masterKeys)
    for (auto& key : table) key.clear();
  for (auto& table : config->ksns)
    for (auto& ksn : table) ksn.clear();
  for (auto& table : config->bdks)
    for (auto& bdk : table) bdk = kDukptTestBdk;
  for (const DefaultSlots& row : kDefaultKeys)
    for (int i = 0; row.slots[i] != 0; ++i) {
      std::string slot = SlotText(row.slots[i]);
      config->masterKeys[row.table][row.slots[i]] =
          row.prefix + slot.substr(0, 1) + "0" + slot.substr(1, 1) + "0" + row.suffix;
    }
  for (const DefaultSlots& row : kDefaultKsns)
    for (int i = 0; row.slots[i] != 0; ++i)
      config->ksns[row.table][row.slots[i]] = row.prefix + SlotText(row.slots[i]) + row.suffix;
}

// Replaces any networks with three; only network 3 has SAM data.
void SetDefaultNetworks(Config* config) {
  config->networks.clear();
  config->networks[1] = Network{"REDE SIMULADA 01", "01.00.000", "SIM0001", ""};
  config->networks[2] = Network{"REDE SIMULADA 02", "02.10.001", "SIM0002", ""};
  config->networks[3] = Network{"REDE SIMULADA 03", "03.05.002", "SIM0003", "01"};
}

// Strips blanks, tabs and carriage returns, so files with CRLF line ends read the same. It then
// drops one pair of surrounding double quotes, which keeps inner spaces: "\" a b \"" becomes " a b
// ". A lone quote character is left as it is.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  std::string value = text.substr(begin, end - begin + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// The line without its comment: '#' or ';' at the start or after a blank, outside double quotes.
std::string WithoutComment(const std::string& line) {
  // Toggled by each double quote, so a quote mark cannot be escaped inside a value.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    // A '#' inside a word is kept: "a#b" stays whole, "a #b" is cut to "a ".
    bool afterBlank = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    if (!quoted && afterBlank && (c == '#' || c == ';')) return line.substr(0, i);
  }
  return line;
}

// Exact, case-sensitive match against the eight words; "Yes" or " yes" is refused and *out is left
// unchanged.
bool ParseBool(const std::string& value, bool* out) {
  static const struct {
    const char* text;
    bool value;
  } kWords[] = {{"yes", true}, {"true", true},   {"on", true},   {"1", true},
                {"no", false}, {"false", false}, {"off", false}, {"0", false}};
  for (const auto& word : kWords)
    if (value == word.text) {
      *out = word.value;
      return true;
    }
  return false;
}

bool ParseInt(const std::string& value, int* out) {
  // At most 9 digits, so the largest value, 999999999, fits in an int without overflow. Signs and
  // blanks are refused.
  if (value.empty() || value.size() > 9 || !IsDigits(value.data(), static_cast<int>(value.size())))
    return false;
  *out = ParseDigits(value.data(), static_cast<int>(value.size()));
  return true;
}

// An empty string counts as hex, so callers check the length first.
bool IsHex(const std::string& text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A text setting: section, name and member.
struct TextSetting {
  const char* section;
  const char* name;
  // Exactly one of the three member pointers is set per row; LoadConfigFile tries identity, then
  // card, then group.
  std::string Config::*group;  // unused when member is in Identity or Card
  std::string Identity::*identity;
  std::string Card::*card;
};

const TextSetting kTextSettings[] = {
    {"identity", "manufacturer", nullptr, &Identity::manufacturer, nullptr},
    {"identity", "model", nullptr, &Identity::model, nullptr},
    {"identity", "firmware", nullptr, &Identity::firmware, nullptr},
    {"identity", "abecs_version", nullptr, &Identity::abecsVersion, nullptr},
    {"identity", "app_version", nullptr, &Identity::appVersion, nullptr},
    {"identity", "serial", nullptr, &Identity::serial, nullptr},
    {"identity", "abecs_app_version", nullptr, &Identity::abecsAppVersion, nullptr},
    {"identity", "ext_app_version", nullptr, &Identity::extAppVersion, nullptr},
    {"identity", "emv_kernel", nullptr, &Identity::emvKernel, nullptr},
    {"identity", "ctls_kernel", nullptr, &Identity::ctlsKernel, nullptr},
    {"identity", "ctls_kernel_mastercard", nullptr, &Identity::ctlsKernelMastercard, nullptr},
    {"identity", "ctls_kernel_visa", nullptr, &Identity::ctlsKernelVisa, nullptr},
    {"identity", "ctls_kernel_amex", nullptr, &Identity::ctlsKernelAmex, nullptr},
    {"identity", "display_size", nullptr, &Identity::displaySize, nullptr},
    {"identity", "display_resolution", nullptr, &Identity::displayResolution, nullptr},
    {"identity", "image_formats", nullptr, &Identity::imageFormats, nullptr},
    {"card", "pan", nullptr, nullptr, &Card::pan},
    {"card", "track1", nullptr, nullptr, &Card::track1},
    {"card", "track2", nullptr, nullptr, &Card::track2},
    {"card", "track3", nullptr, nullptr, &Card::track3},
    {"card", "cardholder", nullptr, nullptr, &Card::cardholder},
    {"card", "expiry", nullptr, nullptr, &Card::expiry},
    {"card", "label", nullptr, nullptr, &Card::label},
    {"card", "service_code", nullptr, nullptr, &Card::serviceCode},
    {"operator", "pin", &Config::pin, nullptr, nullptr},
    {"operator", "gcd_digits", &Config::gcdDigits, nullptr, nullptr},
    {"ui", "address", &Config::uiAddress, nullptr, nullptr},
};

struct IntSetting {
  const char* section;
  const char* name;
  int Config::*member;
};

const IntSetting kIntSettings[] = {
    {"device", "input_timeout_s", &Config::inputTimeoutS},
    {"operator", "delay_ms", &Config::operatorDelayMs},
    {"operator", "key_interval_ms", &Config::keyIntervalMs},
};

struct BoolSetting {
  const char* section;
  const char* name;
  bool Config::*member;
};

const BoolSetting kBoolSettings[] = {
    {"device", "contactless", &Config::contactless},
    {"device", "notify", &Config::notify},
    {"device", "gix_list_required", &Config::gixListRequired},
    {"tables", "stale", &Config::tablesStale},
    {"tables", "preload", &Config::preloadTables},
};

// Settings that need their own rule. Returns "" when taken, else the reason it is refused.
std::string ApplyRuledSetting(const std::string& section, const std::string& name,
                              const std::string& value, Config* config, bool* known) {
  *known = true;
  // Each branch sets *known through the default above and returns; only a name that no branch
  // takes reaches the end, where *known becomes false.
  if (section == "device" && name == "profile") {
    if (value == "classic")
      config->profile = Profile::kClassic;
    else if (value == "abecs2")
      config->profile = Profile::kAbecs2;
    else
      return "profile must be classic or abecs2";
    return "";
  }
  if (section == "identity" && name == "part_number") {  // empty: the PIN pad has none
    config->identity.partNumber = value;
    // An empty value leaves hasPartNumber false, even though FinishConfig later writes the
    // profile's default into partNumber.
    config->identity.hasPartNumber = !value.empty();
    return "";
  }
  if (section == "identity" && name == "display_kind") {
    if (value.size() != 1 || value[0] < '0' || value[0] > '2') return "display_kind is 0, 1 or 2";
    // Stored as the character '0', '1' or '2', not as a number.
    config->identity.displayKind = value[0];
    return "";
  }
  if (section == "operator" && name == "mode") {
    if (value == "cooperative")
      config->cooperative = true;
    else if (value == "passive")
      config->cooperative = false;
    else
      return "mode must be cooperative or passive";
    return "";
  }
  if (section == "card" && name == "aids") {  // separated by blanks
    std::istringstream words(value);
    // The old list is cleared before parsing, so a refused AID leaves the AIDs parsed so far. For
    // example, "A0000000041010 B" keeps the first AID and fails on "B", which has an odd length.
    config->card.aids.clear();
    for (std::string aid; words >> aid;) {
      if (aid.size() < 2 || aid.size() > 32 || aid.size() % 2 != 0 || !IsHex(aid))
        return "an AID is 1 to 16 bytes in hexadecimal";
      config->card.aids.push_back(aid);
    }
    if (config->card.aids.empty()) return "the card has at least one AID";
    return "";
  }
  if (section == "tables" && name == "version") {
    if (value.size() != 10) return "version has 10 characters";
    config->tableVersion = value;
    return "";
  }
  if (section == "keys" && name == "defaults") {
    bool keep;
    if (!ParseBool(value, &keep)) return "defaults is yes or no";
    // Only master keys and KSNs are cleared; base derivation keys keep their values. Lines are
    // applied in file order, so keys set above "defaults = no" are wiped, and those below it stay.
    if (!keep) {
      for (auto& table : config->masterKeys)
        for (auto& key : table) key.clear();
      for (auto& table : config->ksns)
        for (auto& ksn : table) ksn.clear();
    }
    return "";
  }
  if (section == "networks" && name == "defaults") {
    bool keep;
    if (!ParseBool(value, &keep)) return "defaults is yes or no";
    if (!keep) config->networks.clear();
    return "";
  }
  // Names are table.SS, e.g. "pin_3des.12". A name without a dot uses the whole name as the table
  // and gets slot -1, which is refused once the table is known. A table matching none of the three
  // lists falls through to the unknown-setting result.
  if (section == "keys") {
    size_t dot = name.find('.');
    int slot = -1;
    if (dot != std::string::npos && name.size() - dot - 1 == 2)
      slot = ParseDigits(name.data() + dot + 1, 2);
    std::string table = name.substr(0, dot);
    for (int t = 0; t < kKeyTableCount; ++t)
      if (table == kKeyTableNames[t]) {
        if (slot < 0) return "the slot is two digits after the dot";
        // Single-DES tables take 16 hex digits, triple-DES tables 32; an empty value clears the
        // slot.
        size_t want = (t == kPinDes || t == kDataDes) ? 16 : 32;
        if (!value.empty() && (value.size() != want || !IsHex(value)))
          return "the key is " + std::to_string(want) + " hexadecimal digits";
        config->masterKeys[t][slot] = value;
        return "";
      }
    for (int t = 0; t < kKsnTableCount; ++t)
      if (table == kKsnTableNames[t]) {
        if (slot < 0) return "the slot is two digits after the dot";
        uint8_t serial[kKsnSize];
        if (!value.empty() && (value.size() != 2 * kKsnSize || !IsHex(value)))
          return "the key serial number is 20 hexadecimal digits";
        // The counter check only runs on a value that passed the length and hex test, and an empty
        // value skips it.
        if (!value.empty() && HexToBytes(value.data(), kKsnSize, serial) &&
            CounterOneBits(KsnCounter(serial)) > kMaxCounterOneBits)
          return "the counter (the last 21 bits) has more than ten one-bits";
        config->ksns[t][slot] = value;
        return "";
      }
    for (int t = 0; t < kKsnTableCount; ++t)
      if (table == kBdkTableNames[t]) {
        if (slot < 0) return "the slot is two digits after the dot";
        // Unlike keys and KSNs, an empty value is refused, so a slot's base derivation key cannot
        // be cleared.
        if (value.size() != 2 * kDukptKeySize || !IsHex(value))
          return "the base derivation key is 32 hexadecimal digits";
        config->bdks[t][slot] = value;
        return "";
      }
  }
  if (section == "networks") {
    // Index 00 gives 0 and is refused, as is any name not two characters long.
    int index = name.size() == 2 ? ParseDigits(name.data(), 2) : -1;
    if (index < 1) return "the network index is 01 to 99";
    // An empty value removes the network, so a file can drop one default network without "defaults
    // = no".
    if (value.empty()) {
      config->networks.erase(index);
      return "";
    }
    std::string parts[4];
    size_t start = 0;
    // Splits at up to three bars into name, version, code and SAM data; the fourth part takes the
    // rest, bars included. Missing parts stay empty: "A | B" gives "A", "B", "", "".
    for (int i = 0; i < 4; ++i) {
      size_t bar = i < 3 ? value.find('|', start) : std::string::npos;
      parts[i] =
          Trim(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (parts[3].size() % 2 != 0 || parts[3].size() > 198)
      return "the SAM data has an even number of characters, at most 198";
    config->networks[index] = Network{parts[0], parts[1], parts[2], parts[3]};
    return "";
  }
  *known = false;
  return "";
}

}  // namespace

// table must be in 0 to kKeyTableCount-1, and for KsnTableName in 0 to kKsnTableCount-1; neither
// checks it.
const char* KeyTableName(int table) { return kKeyTableNames[table]; }
const char* KsnTableName(int table) { return kKsnTableNames[table]; }

Config DefaultConfig() {
  Config config;
  SetDefaultKeys(&config);
  SetDefaultNetworks(&config);
  // The fields follow Card's member order; the card has one AID, which a file's card aids setting
  // replaces.
  config.card = Card{"4761739001010010",
                     "B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000",
                     "4761739001010010=30122011143804400000",
                     "",
                     "SIMULADOR/CARTAO",
                     "301231",
                     "CREDITO SIMULADO",
                     "201",
                     {"A0000000041010"}};
  return config;
}

void FinishConfig(Config* config) {
  bool abecs2 = config->profile == Profile::kAbecs2;
  Identity& id = config->identity;
  struct Default {
    std::string Identity::*member;
    const char* classic;
    const char* abecs2;
  };
  // One row per identity text field, with a value for each profile. partNumber is here too, so an
  // empty part_number still gets text.
  static const Default kDefaults[] = {
      {&Identity::manufacturer, "BRAVIK SIMULADOR", "BRAVIK SIMULADOR"},
      {&Identity::model, "SIMPAD-100", "SIMPAD-200"},
      {&Identity::firmware, "SIMOS 1.4.2", "SIMOS 2.0.7"},
      {&Identity::abecsVersion, "1.08", "2.12"},
      {&Identity::appVersion, "SIMAPP 1.08.00", "SIMAPP 2.12.00"},
      {&Identity::serial, "SIM100000001", "SIM200000001"},
      {&Identity::partNumber, "PN-SIMPAD-100", "PN-SIMPAD-200"},
      {&Identity::abecsAppVersion, "1.08", "2.12"},
      {&Identity::extAppVersion, "1.00", "1.00"},
      {&Identity::emvKernel, "EMV ICC 4.3I", "EMV ICC 4.3I"},
      {&Identity::ctlsKernel, "EMV CTLS 2.10", "EMV CTLS 2.10"},
      {&Identity::ctlsKernelMastercard, "PAYPASS 3.1.4", "PAYPASS 3.1.4"},
      {&Identity::ctlsKernelVisa, "PAYWAVE 2.2.1", "PAYWAVE 2.2.1"},
      {&Identity::ctlsKernelAmex, "EXPRESSPAY 3.1", "EXPRESSPAY 3.1"},
      {&Identity::displaySize, "0216", "0816"},
      {&Identity::displayResolution, "00640128", "00640128"},  // lines, then columns
      {&Identity::imageFormats, "00", "10"},
  };
  for (const Default& d : kDefaults)
    if ((id.*d.member).empty()) id.*d.member = abecs2 ? d.abecs2 : d.classic;
}

// Reads the file over whatever *config holds, so call it on DefaultConfig's result. It stops at
// the first bad line with "path:line: reason" in *error. Settings applied before that line stay in
// *config.
bool LoadConfigFile(const std::string& path, Config* config, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line, section;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    line = WithoutComment(line);
    std::string text = Trim(line);
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (text.empty()) continue;
    // Checked on the trimmed text, so "  [card]  " is a header. Lines before any header have the
    // empty section and match no setting.
    if (text.front() == '[' && text.back() == ']') {
      section = text.substr(1, text.size() - 2);
      continue;
    }
    // Split at the first '=', so a value may itself contain '='.
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = where + "expected name = value";
      return false;
    }
    std::string name = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    bool done = false;
    // The loops do not break, and a later line for the same name overwrites an earlier one.
    for (const TextSetting& s : kTextSettings)
      if (section == s.section && name == s.name) {
        if (s.identity)
          config->identity.*s.identity = value;
        else if (s.card)
          config->card.*s.card = value;
        else
          config->*s.group = value;
        done = true;
      }
    for (const IntSetting& s : kIntSettings)
      if (section == s.section && name == s.name) {
        if (!ParseInt(value, &(config->*s.member))) {
          *error = where + name + " must be a number";
          return false;
        }
        done = true;
      }
    for (const BoolSetting& s : kBoolSettings)
      if (section == s.section && name == s.name) {
        if (!ParseBool(value, &(config->*s.member))) {
          *error = where + name + " must be yes or no";
          return false;
        }
        done = true;
      }
    // ApplyRuledSetting runs only for names that none of the three tables took.
    if (done) continue;
    bool known = false;
    std::string reason = ApplyRuledSetting(section, name, value, config, &known);
    if (!known) {
      *error = where + "unknown setting [" + section + "] " + name;
      return false;
    }
    if (!reason.empty()) {
      *error = where + reason;
      return false;
    }
  }
  return true;
}

}  // namespace sim
