// SPDX-License-Identifier: MIT
// The simulated PIN pad's settings: profile, identity texts, key table, acquirer networks,
// table versions, the test card and the operator's habits. Defaults need no file; a small
// INI-like settings file changes any of them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sim {

enum class Profile { kClassic, kAbecs2 };

constexpr int kSlotCount = 100;

// The base derivation key of the standard's published DUKPT examples, every slot's default.
constexpr char kDukptTestBdk[] = "0123456789ABCDEFFEDCBA9876543210";

// Master-key tables: the master key of a slot deciphers the working key a command carries.
enum KeyTable { kPinDes, kPin3Des, kDataDes, kData3Des, kKeyTableCount };
// DUKPT key serial numbers per slot.
enum KsnTable { kKsnPinDes, kKsnPin3Des, kKsnData3Des, kKsnTableCount };

struct Network {
  std::string name;         // 20
  std::string appVersion;   // 13
  std::string proprietary;  // 7
  std::string samData;      // 2n characters, n SAMs
};

struct Identity {
  std::string manufacturer, model, firmware, abecsVersion, appVersion, serial, partNumber;
  std::string abecsAppVersion, extAppVersion, emvKernel;
  std::string ctlsKernel, ctlsKernelMastercard, ctlsKernelVisa, ctlsKernelAmex;
  std::string displaySize, displayResolution, imageFormats;
  char displayKind = '1';     // '0' no graphic display, '1' monochrome, '2' colour
  bool hasPartNumber = true;  // GIX answers PP_PARTNBR (an optional parameter)
};

struct Card {
  std::string pan, track1, track2, track3, cardholder, expiry, label, serviceCode;
  std::vector<std::string> aids;  // the chip's applications, hexadecimal, the card's first first
};

struct Config {
  Profile profile = Profile::kAbecs2;
  bool contactless = true;
  bool gixListRequired = false;  // GIX without an identifier list answers 19, not everything
  Identity identity;
  std::string masterKeys[kKeyTableCount][kSlotCount];  // hexadecimal; empty: no key
  // DUKPT slots: the key serial number where the slot's counter stands (20 hexadecimal
  // digits; empty: no key) and the base derivation key its initial key comes from.
  std::string ksns[kKsnTableCount][kSlotCount];
  std::string bdks[kKsnTableCount][kSlotCount];
  std::map<int, Network> networks;                     // GIN indexes 01..99
  bool preloadTables = false;               // start with tables loaded, not as from the factory
  std::string tableVersion = "0000000100";  // the version of preloaded tables
  bool tablesStale = false;
  int inputTimeoutS = 120;
  bool notify = true;
  // The operator.
  bool cooperative = true;
  int operatorDelayMs = 400;
  int keyIntervalMs = 150;
  std::string pin = "1234";
  std::string gcdDigits = "4831907265";
  Card card;
  std::string uiAddress;  // where the page of the PIN pad is served; empty: no page
};

// The defaults: abecs2 profile with a contactless reader and the documented key table.
Config DefaultConfig();

// Fills the identity texts left empty with the defaults of the profile.
void FinishConfig(Config* config);

// Reads a settings file over *config. False with *error ("file:line: reason") on failure.
bool LoadConfigFile(const std::string& path, Config* config, std::string* error);

// Names of the tables as written in the settings file (pin_des, ksn_pin_3des, ...).
const char* KeyTableName(int table);
const char* KsnTableName(int table);

}  // namespace sim
