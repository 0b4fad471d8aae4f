// SPDX-License-Identifier: MIT
// Steps shared by the blocking, start/poll and generic command functions.
#include "commands.h"

#include <cstring>

namespace bravik {

// Both checks come before the reset, so a refused call leaves any generic command's state as it
// was.
int CheckReadyForCommand(Session& session) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (session.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  session.abecsCmdState = 0;
  return PP_OK;
}

int BuildCommand(Session& session, int index, std::initializer_list<Field> fields) {
  // The command is begun before any field is checked. With an empty list it carries no fields. The
  // first field that fails stops the loop, and its code is returned.
  StartCommand(session, index);
  for (const Field& field : fields) {
    int result = AddField(session, field.data, field.length);
    if (result != PP_OK) return result;
  }
  return PP_OK;
}

bool Present(std::initializer_list<const void*> pointers) {
  for (const void* pointer : pointers)
    if (!pointer) return false;
  return true;
}

ResponseData FirstResponseField(const Session& session) {
  // The pointer starts as null, so it has a known value when there is no field to point at.
  ResponseData response = {nullptr, 0};
  response.length = GetResponseField(session, 0, &response.data);
  return response;
}

int StartPending(Session& session, int row) {
  int result = SendCommand(session);
  // Only a send that succeeded marks the row as pending. After a failure, the next command can
  // begin at once.
  if (result == PP_OK) session.pendingCommand = row;
  return result;
}

int BeginPoll(Session& session, int row) {
  if (session.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (session.pendingCommand != row) return PP_ERR_INVCALL;
  // Pending is cleared before the receive. A poll that finds the command still running must set it
  // again.
  session.pendingCommand = kNoCommand;
  return PP_OK;
}

int CopyNotifyMessage(const Session& session, char* message) {
  constexpr int kMessageSize = 32;
  ResponseData notification = FirstResponseField(session);
  if (notification.length < 0) return PP_ERR_RESPONSE;
  // Spaces are written only when the field is short. For a 10-byte field, bytes 10 to 31 stay as
  // spaces. A field of 32 bytes or more overwrites all 32, and no terminator is written.
  if (notification.length < kMessageSize) std::memset(message, ' ', kMessageSize);
  CopyOut(message, notification,
          notification.length < kMessageSize ? notification.length : kMessageSize);
  return PP_NOTIFY;
}

void CopyOut(void* output, const ResponseData& response, int length) {
  // A length of zero or below copies nothing, so response.data is never read when there is no
  // field.
  if (length > 0) std::memcpy(output, response.data, static_cast<size_t>(length));
}

}  // namespace bravik
