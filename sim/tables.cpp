// SPDX-License-Identifier: MIT
// Table records as TLR brings them: length (3 digits, counting itself), table kind (1),
// acquirer (2), record index (2), then the kind's fields. Of an AID record the PIN pad reads
// the AID length (2, in bytes), the AID (32 hexadecimal digits, padded), the application type
// (2) and the label (16); the terminal parameters after them are kept as they came.
#include "tables.h"

#include "text.h"

namespace sim {
namespace {

constexpr char kAidTable = '1';
constexpr int kAidRecordLength = 284;
constexpr char kPublicKeyTable = '2';
constexpr int kPublicKeyRecordLength = 611;

// Offsets within a record.
constexpr int kKindAt = 3, kAcquirerAt = 4, kIndexAt = 6, kAidLengthAt = 8, kAidAt = 10,
              kAidDigits = 32, kTypeAt = 42, kLabelAt = 44, kLabelLength = 16;
constexpr int kMaxAidBytes = 16;

const struct {
  char kind;
  int length;
} kRecordKinds[] = {{kAidTable, kAidRecordLength}, {kPublicKeyTable, kPublicKeyRecordLength}};

constexpr int kRequestTypeAt = 2, kCandidateCountAt = 38, kCandidatesAt = 40, kCandidateLength = 4;
constexpr char kAnyType[] = "99";

bool IsHexDigits(const std::string& text, size_t at, size_t n) {
  for (size_t i = at; i < at + n; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A preloaded AID record of network `acquirer` for one of the card's applications: a credit
// application, its terminal parameters zeros.
std::string PreloadedRecord(int acquirer, int index, const std::string& cardAid,
                            const std::string& label) {
  std::string record(kAidRecordLength, '0');
  FormatDigits(kAidRecordLength, 3, &record[0]);
  record[kKindAt] = kAidTable;
  FormatDigits(static_cast<unsigned>(acquirer), 2, &record[kAcquirerAt]);
  FormatDigits(static_cast<unsigned>(index), 2, &record[kIndexAt]);
  FormatDigits(static_cast<unsigned>(cardAid.size() / 2), 2, &record[kAidLengthAt]);
  std::string aid = cardAid;
  aid.resize(kAidDigits, '0');
  record.replace(kAidAt, kAidDigits, aid);
  record.replace(kTypeAt, 2, "01");
  PutPadded(&record[kLabelAt], kLabelLength, label);
  return record;
}

// An AID record that one of the card's AIDs selects (partial selection: the record's AID
// begins the card's) and whose type the request takes.
bool Selects(const std::string& record, const std::vector<std::string>& aids,
             const std::string& type) {
  if (record[kKindAt] != kAidTable) return false;
  if (type != kAnyType && record.compare(kTypeAt, 2, type) != 0) return false;
  int aidDigits = 2 * ParseDigits(record.data() + kAidLengthAt, 2);
  for (const std::string& aid : aids)
    if (aidDigits <= static_cast<int>(aid.size()) &&
        record.compare(kAidAt, aidDigits, aid, 0, aidDigits) == 0)
      return true;
  return false;
}

// Gives the chosen record's acquirer and record index and its application type.
bool Choose(const std::string& record, std::string* application, std::string* type) {
  *application = record.substr(kAcquirerAt, 4);
  *type = record.substr(kTypeAt, 2);
  return true;
}

}  // namespace

void InitTables(const Config& config, Tables* tables) {
  *tables = Tables();
  const std::string& version = config.preloadTables ? config.tableVersion : kNoTablesVersion;
  tables->generalVersion = version;
  for (std::string& v : tables->versions) v = version;
  tables->stale = config.tablesStale;
  if (!config.preloadTables) return;
  for (const auto& network : config.networks)
    for (size_t i = 0; i < config.card.aids.size(); ++i)
      tables->records[network.first].push_back(PreloadedRecord(
          network.first, static_cast<int>(i) + 1, config.card.aids[i], config.card.label));
}

bool TablesEmpty(const Tables& tables) {
  for (const std::vector<std::string>& records : tables.records)
    if (!records.empty()) return false;
  return true;
}

bool ValidTableRecord(const std::string& record) {
  int size = static_cast<int>(record.size());
  if (size <= kIndexAt + 2 || ParseDigits(record.data(), 3) != size) return false;
  bool known = false;
  for (const auto& kind : kRecordKinds) known |= kind.kind == record[kKindAt] && kind.length == size;
  if (!known || ParseDigits(record.data() + kAcquirerAt, 2) < 1 ||
      ParseDigits(record.data() + kIndexAt, 2) < 1)
    return false;
  if (record[kKindAt] != kAidTable) return true;
  int aidBytes = ParseDigits(record.data() + kAidLengthAt, 2);
  return aidBytes >= 1 && aidBytes <= kMaxAidBytes && IsHexDigits(record, kAidAt, 2 * aidBytes) &&
         IsDigits(record.data() + kTypeAt, 2);
}

bool ChooseApplication(const Tables& tables, const std::string& request,
                       const std::vector<std::string>& aids, std::string* application,
                       std::string* type) {
  std::string wanted = request.substr(kRequestTypeAt, 2);
  int candidates = ParseDigits(request.data() + kCandidateCountAt, 2);
  for (int i = 0; i < candidates; ++i) {
    std::string entry = request.substr(kCandidatesAt + kCandidateLength * i, kCandidateLength);
    int acquirer = ParseDigits(entry.data(), 2);
    if (acquirer < 1) continue;
    for (const std::string& record : tables.records[acquirer])
      if (record.compare(kIndexAt, 2, entry, 2, 2) == 0 && Selects(record, aids, wanted))
        return Choose(record, application, type);
  }
  if (candidates > 0) return false;
  int only = ParseDigits(request.data(), 2);
  for (int acquirer = 1; acquirer < kAcquirerCount; ++acquirer) {
    if (only != 0 && acquirer != only) continue;
    for (const std::string& record : tables.records[acquirer])
      if (Selects(record, aids, wanted)) return Choose(record, application, type);
  }
  return false;
}

}  // namespace sim
