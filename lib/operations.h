// SPDX-License-Identifier: MIT
// The operations of a session, one for each exported function: the PP_ function X and
// its BV_ form both run X(session, ...). Written by bindings/generate from
// bindings/bravik_api.json: edit the description, not this file.
#pragma once

#include "bravik.h"

namespace bravik {

// Only declared here: each operation takes the session by reference, so this header needs no
// definition of Session and its users see none of its members.
struct Session;

int Open(Session& session, const char* port);
int Close(Session& session, const char* message);
int Abort(Session& session);
int OpenFast(Session& session, const char* port);
int OpenHandle(Session& session, const void* handleVariable);
int OpenSec(Session& session, const char* port, const char* keyText, const char* privateExponent,
            char* output);
int GetInfo(Session& session, const char* input, char* output);
int Display(Session& session, const char* text);
int DisplayEx(Session& session, const char* input);
int StartGetKey(Session& session);
int GetKey(Session& session);
int StartGetPIN(Session& session, const char* input);
int GetPIN(Session& session, char* output, char* message);
int StartCheckEvent(Session& session, const char* input);
int CheckEvent(Session& session, char* output);
int EncryptBuffer(Session& session, const char* input, char* output);
int StartRemoveCard(Session& session, const char* message);
int RemoveCard(Session& session, char* message);
int GetDUKPT(Session& session, const char* input, char* output);
int StartGenericCmd(Session& session, const char* input);
int GenericCmd(Session& session, char* output, char* message);
int DefineWKPAN(Session& session, const char* input, char* output);
int StartChipDirect(Session& session, const char* input);
int ChipDirect(Session& session, char* output);
int StartCheckEventV108(Session& session, const char* input);
int StartGetCard(Session& session, const char* input);
int GetCard(Session& session, char* output, char* message);
int ResumeGetCard(Session& session);
int StartGoOnChip(Session& session, const char* input1, const char* input2, const char* input3);
int GoOnChip(Session& session, char* output, char* message);
int FinishChip(Session& session, const char* input1, const char* input2, char* output);
int ChangeParameter(Session& session, const char* input);
int TableLoadInit(Session& session, const char* input);
int TableLoadRec(Session& session, const char* input);
int TableLoadEnd(Session& session);
int GetTimeStamp(Session& session, const char* input, char* output);
int SetDebugFunc(Session& session, PP_DebugFunc callback);
int SendPropCmd(Session& session, const char* code, const char* data, char* output);
int KeyLoad(Session& session, const char* input);
int AbecsStartCmd(Session& session, const char* code);
int AbecsSetParam(Session& session, int identifier, unsigned int length, const void* value);
int AbecsExecNBlk(Session& session);
int AbecsStartExec(Session& session);
int AbecsFinishExec(Session& session, char* message);
int AbecsLookResp(Session& session, int position, int maxLength, int* identifier, int* length,
                  void* value);
int AbecsGetResp(Session& session, int identifier, int maxLength, int* length, void* value);
// Shares its name with the SetDebugFunc above; the two differ only in the callback's type and the
// extra context pointer, so the argument types pick which one a call reaches.
int SetDebugFunc(Session& session, BV_DebugFunc callback, void* context);

// The sessions' own functions, with the exported arguments.
int Create(BV_Session** session, const char* settingsFile);
int Free(BV_Session* session);
int SetTraceFile(BV_Session* session, const char* fileName);

}  // namespace bravik
