// SPDX-License-Identifier: MIT
// Steps shared by the command functions: the state checks before a command begins, the
// building of a command from fields of the caller's text, the response data, and the
// polling of a command that the PIN pad completes after a person acts.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "link.h"
#include "operations.h"
#include "session.h"

namespace bravik {

// Bytes of the caller's text that make one field.
struct Field {
  const void* data;
  int length;
};

// The first field of the response in the command buffer; length -1 when there is none.
struct ResponseData {
  const uint8_t* data;
  int length;
};

// Before any command begins: PP_ERR_NOTOPEN, or PP_ERR_INVCALL while a started command
// awaits its response (it stays pending); else PP_OK, and a generic command's response is
// no longer readable.
int CheckReadyForCommand(Session& session);

// Begins command `index` (a row of the code table) and adds the fields in order:
// PP_ERR_OVERFLOW when one does not fit or is longer than 999 bytes, else PP_OK.
int BuildCommand(Session& session, int index, std::initializer_list<Field> fields);

// False when any of the caller's pointers is null (the function then returns
// PP_ERR_INVPARM and sends nothing).
bool Present(std::initializer_list<const void*> pointers);

ResponseData FirstResponseField(const Session& session);

// Sends the command and, once the PIN pad acknowledged it, records it as pending.
int StartPending(Session& session, int row);

// Before a poll: PP_ERR_NOTOPEN, or PP_ERR_INVCALL unless `row` is the pending command;
// else PP_OK with nothing pending any more.
int BeginPoll(Session& session, int row);

// Fills the 32-byte message with the notification's first field, padded with spaces:
// PP_NOTIFY, or PP_ERR_RESPONSE when the notification has no field.
int CopyNotifyMessage(const Session& session, char* message);

// Poll of a command whose notifications are copied to `message`. While nothing has
// arrived, or after a notification (or a status 1 or 2), the command stays pending and
// PP_PROCESSING or PP_NOTIFY is returned. A final status-0 response of the command itself
// is handed to onFinal, whose code is returned; any other final result ends the command.
template <typename OnFinal>
int PollNotifying(Session& session, int row, char* message, OnFinal onFinal) {
  int result = BeginPoll(session, row);
  if (result != PP_OK) return result;
  int index = -1;
  result = ReceiveResponse(session, 0, &index);
  if (result == PP_OK && index == kNtm) result = CopyNotifyMessage(session, message);
  if (result == PP_PROCESSING || result == PP_NOTIFY) {
    session.pendingCommand = row;
    return result;
  }
  if (result != PP_OK) return result;
  if (index != row) return PP_ERR_RESPONSE;
  return onFinal(FirstResponseField(session));
}

// Copies `length` bytes of the response to the caller's output.
void CopyOut(void* output, const ResponseData& response, int length);

}  // namespace bravik
