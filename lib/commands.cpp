// SPDX-License-Identifier: MIT
// Steps shared by the blocking, start/poll and generic command functions.
#include "commands.h"

#include <cstring>

namespace bravik {

int CheckReadyForCommand() {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (gSession.pendingCommand != kNoCommand) return PP_ERR_INVCALL;
  gSession.abecsCmdState = 0;
  return PP_OK;
}

int BuildCommand(int index, std::initializer_list<Field> fields) {
  StartCommand(index);
  for (const Field& field : fields) {
    int result = AddField(field.data, field.length);
    if (result != PP_OK) return result;
  }
  return PP_OK;
}

bool Present(std::initializer_list<const void*> pointers) {
  for (const void* pointer : pointers)
    if (!pointer) return false;
  return true;
}

ResponseData FirstResponseField() {
  ResponseData response = {nullptr, 0};
  response.length = GetResponseField(0, &response.data);
  return response;
}

int StartPending(int row) {
  int result = SendCommand();
  if (result == PP_OK) gSession.pendingCommand = row;
  return result;
}

int BeginPoll(int row) {
  if (gSession.state == SessionState::Closed) return PP_ERR_NOTOPEN;
  if (gSession.pendingCommand != row) return PP_ERR_INVCALL;
  gSession.pendingCommand = kNoCommand;
  return PP_OK;
}

int CopyNotifyMessage(char* message) {
  constexpr int kMessageSize = 32;
  ResponseData notification = FirstResponseField();
  if (notification.length < 0) return PP_ERR_RESPONSE;
  if (notification.length < kMessageSize) std::memset(message, ' ', kMessageSize);
  CopyOut(message, notification,
          notification.length < kMessageSize ? notification.length : kMessageSize);
  return PP_NOTIFY;
}

void CopyOut(void* output, const ResponseData& response, int length) {
  if (length > 0) std::memcpy(output, response.data, static_cast<size_t>(length));
}

}  // namespace bravik
