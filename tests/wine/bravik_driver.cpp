// SPDX-License-Identifier: MIT
// A Windows host program for the wine tests: runs the steps given on its command line
// against BRAVIK.DLL and prints one line per call, "<function> <result> [output]".
// It calls through the import library, as a host linked against the DLL does, and the
// "exports" step checks names and ordinals with GetProcAddress, as a host that loads the
// DLL at run time does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bravik.h"

namespace {

// exports NAME:ORDINAL...: every name resolves, undecorated, to the entry of its ordinal.
int CheckExports(int argc, char** argv, int next) {
  HMODULE library = GetModuleHandleA("BRAVIK.DLL");
  int failures = 0;
  for (; next < argc && std::strchr(argv[next], ':'); ++next) {
    std::string name(argv[next], std::strchr(argv[next], ':'));
    int ordinal = std::atoi(std::strchr(argv[next], ':') + 1);
    FARPROC byName = GetProcAddress(library, name.c_str());
    FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    if (!byName || byName != byOrdinal) {
      std::printf("export %s @%d missing or misplaced\n", name.c_str(), ordinal);
      ++failures;
    }
  }
  std::printf("exports %d\n", failures);
  return next;
}

void Print(const char* function, int result) { std::printf("%s %d\n", function, result); }

// Prints the result and, on success, the text the call wrote to a zeroed buffer.
void PrintWithOutput(const char* function, int result, const char* output) {
  if (result == PP_OK)
    std::printf("%s %d [%s]\n", function, result, output);
  else
    Print(function, result);
}

// Polls until the command is no longer pending (PP_PROCESSING) or 20 s have passed.
template <typename Poll>
int PollUntilDone(Poll poll) {
  DWORD start = GetTickCount();
  int result;
  while ((result = poll()) == PP_PROCESSING && GetTickCount() - start < 20000) Sleep(1);
  return result;
}

const char kCloseMessage[] = "   WINE TEST        GOODBYE     ";

struct WaitingCall {
  BV_Session* session;
  int result;
};

DWORD WINAPI CallThatWaits(LPVOID data) {
  WaitingCall* call = static_cast<WaitingCall*>(data);
  char info[100];
  call->result = BV_GetInfo(call->session, "00", info);
  return 0;
}

// A session whose call on another thread waits for an answer the PIN pad never sends: a
// call from here is refused busy, and a close from here ends the wait.
void CloseWhileWaiting(const char* port) {
  BV_Session* session = nullptr;
  Print("BV_Create", BV_Create(&session, nullptr));
  Print("BV_Open", BV_Open(session, port));
  WaitingCall call = {session, -1};
  HANDLE thread = CreateThread(nullptr, 0, CallThatWaits, &call, 0, nullptr);
  Sleep(2000);  // long enough for the call to be sent and acknowledged, even under load
  Print("BV_Display", BV_Display(session, kCloseMessage));
  const DWORD start = GetTickCount();
  Print("BV_Close", BV_Close(session, kCloseMessage));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Print("BV_GetInfo", call.result);
  std::printf("the wait ended %s\n", GetTickCount() - start < 5000 ? "early" : "late");
  Print("BV_Free", BV_Free(session));
}

}  // namespace

int main(int argc, char** argv) {
  static char output[2100];
  for (int i = 1; i < argc;) {
    std::string step = argv[i++];
    const char* arg = i < argc ? argv[i] : "";
    const char* arg2 = i + 1 < argc ? argv[i + 1] : "";
    std::memset(output, 0, sizeof output);
    if (step == "open") {
      Print("PP_Open", PP_Open(arg));
      ++i;
    } else if (step == "opensec") {  // opensec PORT KEYTEXT PRIVATEEXPONENT
      char secure = '?';
      int result = PP_OpenSec(arg, arg2, i + 2 < argc ? argv[i + 2] : "", &secure);
      std::printf("PP_OpenSec %d %c\n", result, secure);
      i += 3;
    } else if (step == "openhandle") {  // openhandle COM<n>|FILE: the caller's own handle
      HANDLE handle = INVALID_HANDLE_VALUE;
      if (std::strncmp(arg, "COM", 3) == 0) {
        std::string device = std::string("\\\\.\\") + arg;
        handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 5000};
        SetCommTimeouts(handle, &timeouts);
      } else {
        handle = CreateFileA(arg, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      }
      intptr_t variable = reinterpret_cast<intptr_t>(handle);
      Print("PP_OpenHandle", PP_OpenHandle(&variable));
      ++i;
    } else if (step == "openfast") {
      Print("PP_OpenFast", PP_OpenFast(arg));
      ++i;
    } else if (step == "close") {
      Print("PP_Close", PP_Close(arg));
      ++i;
    } else if (step == "abort") {
      Print("PP_Abort", PP_Abort());
    } else if (step == "getinfo") {
      PrintWithOutput("PP_GetInfo", PP_GetInfo(arg, output), output);
      ++i;
    } else if (step == "display") {
      Print("PP_Display", PP_Display(arg));
      ++i;
    } else if (step == "sendprop") {
      PrintWithOutput("PP_SendPropCmd", PP_SendPropCmd(arg, arg2, output), output);
      i += 2;
    } else if (step == "finishchip") {
      PrintWithOutput("PP_FinishChip", PP_FinishChip(arg, arg2, output), output);
      i += 2;
    } else if (step == "getkey") {
      Print("PP_StartGetKey", PP_StartGetKey());
      Print("PP_GetKey", PollUntilDone([] { return PP_GetKey(); }));
    } else if (step == "getcard") {
      Print("PP_StartGetCard", PP_StartGetCard(arg));
      char message[33] = {};
      int result;
      while ((result = PollUntilDone([&] { return PP_GetCard(output, message); })) == PP_NOTIFY)
        std::printf("message [%s]\n", message);
      PrintWithOutput("PP_GetCard", result, output);
      ++i;
    } else if (step == "abecs") {  // abecs CODE: start a generic command
      Print("PP_AbecsStartCmd", PP_AbecsStartCmd(arg));
      ++i;
    } else if (step == "param") {  // param HEXID VALUE
      Print("PP_AbecsSetParam", PP_AbecsSetParam(static_cast<int>(std::strtol(arg, nullptr, 16)),
                                                 static_cast<unsigned>(std::strlen(arg2)), arg2));
      i += 2;
    } else if (step == "exec") {
      Print("PP_AbecsExecNBlk", PP_AbecsExecNBlk());
    } else if (step == "getresp") {  // getresp HEXID MAX
      int length = -1;
      int result = PP_AbecsGetResp(static_cast<int>(std::strtol(arg, nullptr, 16)), std::atoi(arg2),
                                   &length, output);
      std::printf("PP_AbecsGetResp %d %d [%s]\n", result, length, output);
      i += 2;
    } else if (step == "lookresp") {  // lookresp POSITION MAX
      int identifier = -1, length = -1;
      int result = PP_AbecsLookResp(std::atoi(arg), std::atoi(arg2), &identifier, &length, output);
      std::printf("PP_AbecsLookResp %d %04X %d [%s]\n", result, identifier, length, output);
      i += 2;
    } else if (step == "closewhilewaiting") {  // closewhilewaiting PORT
      CloseWhileWaiting(arg);
      ++i;
    } else if (step == "exports") {
      i = CheckExports(argc, argv, i);
    } else {
      std::printf("unknown step %s\n", step.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
