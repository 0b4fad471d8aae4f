// SPDX-License-Identifier: MIT
// The generic commands' record walk: a command run with PP_AbecsExecNBlk (or started and
// polled) against an arbitrary response, then read with PP_AbecsGetResp and
// PP_AbecsLookResp at fuzzed identifiers, positions and maximum lengths, into value
// buffers of exactly maxLength bytes. Each answer is compared with a walk of the
// response's records written here.
//
// Input: a flags byte (bit 0 secure, bit 1 start and poll, bit 2 one parameter sent), the
// command code (3 bytes), a count byte (0-3 responses, each a length word and the payload,
// sent in a good frame after the ACK), then queries of 5 bytes: a kind byte (bit 0
// PP_AbecsLookResp, bit 1 a negative maxLength, bit 2 an identifier or position out of
// range), a word identifier or position, a word maxLength.
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "bravik.h"
#include "decimal.h"
#include "fuzz_script.h"
#include "operations.h"
#include "session.h"

namespace {

using namespace bravik_fuzz;
using bravik::Session;

struct Record {
  int identifier;
  int length;
  const uint8_t* value;
};

// The response's records in order across its fields; *malformed when a field cut them
// short, after the last one listed.
std::vector<Record> ResponseRecords(const Session& session, bool* malformed) {
  const uint8_t* response = session.link.response;
  const int length = session.link.responseLength;
  std::vector<Record> records;
  *malformed = false;
  for (int offset = 6; length >= 9 && offset + 3 <= length;) {
    const int size = bravik::ParseDecimal(response + offset, 3);
    if (offset + 3 + size > length) break;
    const uint8_t* field = response + offset + 3;
    for (int at = 0; at < size;) {
      if (size - at < 4) {
        *malformed = true;
        return records;
      }
      const Record record = {field[at] << 8 | field[at + 1], field[at + 2] << 8 | field[at + 3],
                             field + at + 4};
      at += 4;
      if (record.length > size - at) {
        *malformed = true;
        return records;
      }
      records.push_back(record);
      at += record.length;
    }
    offset += 3 + size;
  }
  return records;
}

// The answer a query should get: PP_OK or PP_ERR_OVERFLOW with *found, PP_ERR_RESPONSE or
// PP_ERR_NOPARAM.
template <typename Chooses>
int ExpectedAnswer(const Session& session, int maxLength, Record* found, Chooses chooses) {
  bool malformed = false;
  const std::vector<Record> records = ResponseRecords(session, &malformed);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!chooses(records[i], i)) continue;
    *found = records[i];
    return records[i].length > maxLength ? PP_ERR_OVERFLOW : PP_OK;
  }
  return malformed ? PP_ERR_RESPONSE : PP_ERR_NOPARAM;
}

void Query(Session& session, FuzzInput* input, bool answered) {
  const uint8_t kind = input->Byte();
  const bool byPosition = kind & 1;
  int key = input->Word();
  if (kind & 4) key = (key & 1) ? -key - 1 : key + 0x10000;
  int maxLength = input->Word() % (bravik::kResponseBufferSize + 1);
  if (kind & 2) maxLength = maxLength == 0 ? INT_MIN : -maxLength;

  const size_t valueSize = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  std::unique_ptr<uint8_t[]> value(new uint8_t[valueSize]);
  std::memset(value.get(), 0xA5, valueSize);
  int identifier = -7, length = -7;
  const int result = byPosition
                         ? bravik::AbecsLookResp(session, key, maxLength, &identifier, &length, value.get())
                         : bravik::AbecsGetResp(session, key, maxLength, &length, value.get());

  Record expected = {-7, -7, nullptr};
  int expectedResult = PP_ERR_INVCALL;
  if (answered && byPosition && key < 0) {
    expectedResult = PP_ERR_NOPARAM;  // no record comes before the first
  } else if (answered) {
    expectedResult = ExpectedAnswer(session, maxLength, &expected, [&](const Record& record, size_t i) {
      return byPosition ? static_cast<long>(i) >= key : record.identifier == key;
    });
  }
  FUZZ_CHECK(result == expectedResult);
  FUZZ_CHECK(length == expected.length);
  if (byPosition)
    FUZZ_CHECK(identifier ==
               (result == PP_OK || result == PP_ERR_OVERFLOW ? expected.identifier : -7));
  size_t written = 0;
  if (result == PP_OK) {
    written = static_cast<size_t>(expected.length);
    if (written > 0) FUZZ_CHECK(std::memcmp(value.get(), expected.value, written) == 0);
  }
  for (size_t i = written; i < valueSize; ++i) FUZZ_CHECK(value[i] == 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const bool secure = flags & 1;
  Bytes code = input.Take(3);
  code.resize(3, 'X');
  const char codeText[4] = {static_cast<char>(code[0]), static_cast<char>(code[1]),
                            static_cast<char>(code[2]), '\0'};

  MemorySession memorySession(secure);
  MemoryPort& memory = memorySession.memory();
  Session& session = memorySession.session();
  memory.input.push_back(bravik_test::kAck);
  for (int count = input.Byte() % 4; count > 0; --count) {
    const Bytes frame = ResponseFrame(input.Take(input.Word()), secure);
    memory.input.insert(memory.input.end(), frame.begin(), frame.end());
  }

  FUZZ_CHECK(bravik::AbecsStartCmd(session, codeText) == PP_OK);
  if (flags & 4) FUZZ_CHECK(bravik::AbecsSetParam(session, 0x0001, 2, "AB") == PP_OK);
  int result;
  if (flags & 2) {
    result = bravik::AbecsStartExec(session);
    if (result == PP_OK) {
      char message[32];
      int polls = 0;
      do {
        result = bravik::AbecsFinishExec(session, message);
      } while ((result == PP_NOTIFY ||
                (result == PP_PROCESSING && memory.readPosition < memory.input.size())) &&
               ++polls < 8);
      if (result == PP_PROCESSING || result == PP_NOTIFY) bravik::Abort(session);
    }
  } else {
    result = bravik::AbecsExecNBlk(session);
  }
  while (!input.Empty()) Query(session, &input, result == PP_OK);
  return 0;
}
