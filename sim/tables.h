// SPDX-License-Identifier: MIT
// The tables the PIN pad holds per acquirer network: their versions, the records of the last
// load, the checks a record passes before it is kept, and the choice of a card's application
// among the AID records.
#pragma once

#include <string>
#include <vector>

#include "config.h"

namespace sim {

constexpr int kAcquirerCount = 100;  // acquirer indexes 00 (all) to 99
constexpr char kNoTablesVersion[] = "0000000000";

struct Tables {
  std::string generalVersion;  // PP_GetTimeStamp "00": the version of the last load of all
  std::string versions[kAcquirerCount];
  std::vector<std::string> records[kAcquirerCount];  // each record whole, from its length digits on
  bool stale = false;
  bool loading = false;
  std::string loadAcquirer, loadVersion;
  std::vector<std::string> loadRecords;
};

// The tables as the PIN pad starts: none, every version ten zeros, as from the factory; or,
// with [tables] preload, in every network of the settings one AID record for each of the card's
// applications (record indexes from 01), every version [tables] version.
void InitTables(const Config& config, Tables* tables);

// True when the PIN pad holds no record at all.
bool TablesEmpty(const Tables& tables);

// True when a TLR record is one the PIN pad stores: its length digits match its kind's length
// (AID 284, public key 611), its acquirer and record index are 01 to 99, and an AID record's
// AID length (1 to 16 bytes), AID and application type are well formed.
bool ValidTableRecord(const std::string& record);

// The AID record a chip or contactless read of a card with these AIDs chooses for a GCR
// request: among the request's candidates (acquirer and record index) in their order, or
// without candidates among the records of its acquirer ("00": every acquirer), the first AID
// record whose AID begins one of the card's and whose application type the request takes
// ("99": any).
// False when there is none. *application receives acquirer and record index (4 digits) and
// *type the record's application type.
bool ChooseApplication(const Tables& tables, const std::string& request,
                       const std::vector<std::string>& aids, std::string* application,
                       std::string* type);

}  // namespace sim
