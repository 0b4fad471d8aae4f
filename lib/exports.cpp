// SPDX-License-Identifier: MIT
// The exported functions. Each PP_ function runs its operation on the default session,
// each BV_ form on the caller's, as one call that claims the session (a close claims it
// even from a call in progress). Written by bindings/generate from
// bindings/bravik_api.json: edit the description, not this file.
#include "operations.h"
#include "sessions.h"

using namespace bravik;

extern "C" {

// Every PP_ wrapper has this shape. The default session and a lambda go to OnSession, and the
// lambda captures this call's parameters by reference, so the operation sees the caller's own
// pointers, not copies. Whatever int OnSession returns goes back to the caller unchanged. Here the
// port string is forwarded as given, under Claim::kAlone, the claim that every exported operation
// except a close uses.
BRAVIK_API int BRAVIK_CALL PP_Open(const char* port) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return Open(s, port); });
}

// This is the one PP_ form that claims with Claim::kInterrupting instead of kAlone. Its BV_Close
// twin is the only other such call in the file. message is forwarded to Close untouched.
BRAVIK_API int BRAVIK_CALL PP_Close(const char* message) {
  return OnSession(DefaultSession(), Claim::kInterrupting,
                   [&](Session& s) { return Close(s, message); });
}

// Claims with kAlone like the ordinary operations, not with the interrupting claim PP_Close uses,
// so an abort on the default session goes through the same claim as any other call.
BRAVIK_API int BRAVIK_CALL PP_Abort(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return Abort(s); });
}

// Same port argument and same kAlone claim as PP_Open; the two wrappers differ only in the
// operation the lambda runs.
BRAVIK_API int BRAVIK_CALL PP_OpenFast(const char* port) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return OpenFast(s, port); });
}

// handleVariable is an untyped const pointer. This wrapper never reads it and only forwards it, so
// its meaning is entirely up to OpenHandle.
BRAVIK_API int BRAVIK_CALL PP_OpenHandle(const void* handleVariable) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return OpenHandle(s, handleVariable); });
}

// Carries key material. keyText and privateExponent reach OpenSec only through the lambda's
// by-reference capture, so this wrapper makes no copy of them and has nothing of its own to wipe.
// output is the caller's buffer, and no size for it is passed.
BRAVIK_API int BRAVIK_CALL PP_OpenSec(const char* port, const char* keyText,
                                      const char* privateExponent, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return OpenSec(s, port, keyText, privateExponent, output); });
}

// input and output are the caller's buffers, forwarded in that order; nothing here bounds output,
// so its required room is whatever GetInfo writes.
BRAVIK_API int BRAVIK_CALL PP_GetInfo(const char* input, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetInfo(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL PP_Display(const char* text) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return Display(s, text); });
}

BRAVIK_API int BRAVIK_CALL PP_DisplayEx(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return DisplayEx(s, input); });
}

// Takes no arguments, so the lambda uses nothing but the session. Every Start call and its
// follow-up are separate exported calls, each making its own kAlone claim; nothing in this file
// holds the session between them.
BRAVIK_API int BRAVIK_CALL PP_StartGetKey(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartGetKey(s); });
}

BRAVIK_API int BRAVIK_CALL PP_GetKey(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetKey(s); });
}

BRAVIK_API int BRAVIK_CALL PP_StartGetPIN(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartGetPIN(s, input); });
}

// Two caller buffers, output and message, go through in that order with no sizes attached.
BRAVIK_API int BRAVIK_CALL PP_GetPIN(char* output, char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetPIN(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL PP_StartCheckEvent(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartCheckEvent(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_CheckEvent(char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return CheckEvent(s, output); });
}

// input and output are forwarded as the caller's pointers; as with every wrapper here, neither is
// checked for null before the call.
BRAVIK_API int BRAVIK_CALL PP_EncryptBuffer(const char* input, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return EncryptBuffer(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL PP_StartRemoveCard(const char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartRemoveCard(s, message); });
}

BRAVIK_API int BRAVIK_CALL PP_RemoveCard(char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return RemoveCard(s, message); });
}

// Forwarded like PP_EncryptBuffer: one input and one output pointer, unchanged and in order, under
// kAlone.
BRAVIK_API int BRAVIK_CALL PP_GetDUKPT(const char* input, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetDUKPT(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL PP_StartGenericCmd(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartGenericCmd(s, input); });
}

// Same two-buffer shape as PP_GetPIN: output, then message.
BRAVIK_API int BRAVIK_CALL PP_GenericCmd(char* output, char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GenericCmd(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL PP_DefineWKPAN(const char* input, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return DefineWKPAN(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL PP_StartChipDirect(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartChipDirect(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_ChipDirect(char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return ChipDirect(s, output); });
}

BRAVIK_API int BRAVIK_CALL PP_StartCheckEventV108(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartCheckEventV108(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_StartGetCard(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartGetCard(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_GetCard(char* output, char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetCard(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL PP_ResumeGetCard(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return ResumeGetCard(s); });
}

// The three inputs are forwarded in the order received; swapping them here would silently change
// what StartGoOnChip reads.
BRAVIK_API int BRAVIK_CALL PP_StartGoOnChip(const char* input1, const char* input2,
                                            const char* input3) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return StartGoOnChip(s, input1, input2, input3); });
}

BRAVIK_API int BRAVIK_CALL PP_GoOnChip(char* output, char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GoOnChip(s, output, message); });
}

// Two inputs, then one output buffer, all forwarded unchanged.
BRAVIK_API int BRAVIK_CALL PP_FinishChip(const char* input1, const char* input2, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return FinishChip(s, input1, input2, output); });
}

BRAVIK_API int BRAVIK_CALL PP_ChangeParameter(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return ChangeParameter(s, input); });
}

// TableLoadInit, TableLoadRec and TableLoadEnd are three separate exported calls, each claiming
// the default session on its own. Nothing in this file keeps other calls from running on that
// session between them.
BRAVIK_API int BRAVIK_CALL PP_TableLoadInit(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return TableLoadInit(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_TableLoadRec(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return TableLoadRec(s, input); });
}

BRAVIK_API int BRAVIK_CALL PP_TableLoadEnd(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return TableLoadEnd(s); });
}

BRAVIK_API int BRAVIK_CALL PP_GetTimeStamp(const char* input, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return GetTimeStamp(s, input, output); });
}

// Takes a PP_DebugFunc and no context pointer, whereas BV_SetDebugFunc also passes a void*
// context. The two wrappers therefore reach different SetDebugFunc overloads.
BRAVIK_API int BRAVIK_CALL PP_SetDebugFunc(PP_DebugFunc callback) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return SetDebugFunc(s, callback); });
}

// code, data and output are forwarded in order; output is the only buffer written through, and no
// size for it is passed.
BRAVIK_API int BRAVIK_CALL PP_SendPropCmd(const char* code, const char* data, char* output) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return SendPropCmd(s, code, data, output); });
}

BRAVIK_API int BRAVIK_CALL PP_KeyLoad(const char* input) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return KeyLoad(s, input); });
}

// AbecsStartCmd, AbecsSetParam, the three exec calls and the two response readers are all separate
// claims on the default session. Any state carried from one to the next lives in the Session, not
// in this file.
BRAVIK_API int BRAVIK_CALL PP_AbecsStartCmd(const char* code) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsStartCmd(s, code); });
}

// length is unsigned while the response readers use int sizes. value is untyped, and nothing here
// checks length against it before forwarding.
BRAVIK_API int BRAVIK_CALL PP_AbecsSetParam(int identifier, unsigned int length,
                                            const void* value) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsSetParam(s, identifier, length, value); });
}

BRAVIK_API int BRAVIK_CALL PP_AbecsExecNBlk(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsExecNBlk(s); });
}

BRAVIK_API int BRAVIK_CALL PP_AbecsStartExec(void) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsStartExec(s); });
}

BRAVIK_API int BRAVIK_CALL PP_AbecsFinishExec(char* message) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsFinishExec(s, message); });
}

// Takes a position and forwards identifier, length and value as the caller's out-pointers.
// maxLength is the only size passed alongside value.
BRAVIK_API int BRAVIK_CALL PP_AbecsLookResp(int position, int maxLength, int* identifier,
                                            int* length, void* value) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsLookResp(s, position, maxLength, identifier, length, value); });
}

// Like PP_AbecsLookResp, but keyed by the identifier passed in rather than by a position; length
// and value are again the caller's out-pointers.
BRAVIK_API int BRAVIK_CALL PP_AbecsGetResp(int identifier, int maxLength, int* length,
                                           void* value) {
  return OnSession(DefaultSession(), Claim::kAlone,
                   [&](Session& s) { return AbecsGetResp(s, identifier, maxLength, length, value); });
}

// Not routed through OnSession: it receives a BV_Session** rather than a session, so there is
// nothing to claim. settingsFile goes to Create as given.
BRAVIK_API int BRAVIK_CALL BV_Create(BV_Session** session, const char* settingsFile) {
  return Create(session, settingsFile);
}

// Also bypasses OnSession, so this wrapper makes no claim before Free runs. It neither waits for
// nor interrupts a call still running on that session.
BRAVIK_API int BRAVIK_CALL BV_Free(BV_Session* session) {
  return Free(session);
}

// Bypasses OnSession like BV_Create and BV_Free, so it runs on the session without claiming it.
BRAVIK_API int BRAVIK_CALL BV_SetTraceFile(BV_Session* session, const char* fileName) {
  return SetTraceFile(session, fileName);
}

// From here each BV_ form mirrors its PP_ twin argument for argument and claim for claim. The only
// difference is that the caller's handle replaces DefaultSession(), and OnSession supplies the
// Session& the lambda runs on. BV_SetDebugFunc is the one exception.
BRAVIK_API int BRAVIK_CALL BV_Open(BV_Session* session, const char* port) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return Open(s, port); });
}

// kInterrupting, as in PP_Close; it is the only BV_ form whose claim differs from kAlone.
BRAVIK_API int BRAVIK_CALL BV_Close(BV_Session* session, const char* message) {
  return OnSession(session, Claim::kInterrupting,
                   [&](Session& s) { return Close(s, message); });
}

// kAlone, matching PP_Abort; only a close takes the interrupting claim.
BRAVIK_API int BRAVIK_CALL BV_Abort(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return Abort(s); });
}

BRAVIK_API int BRAVIK_CALL BV_OpenFast(BV_Session* session, const char* port) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return OpenFast(s, port); });
}

BRAVIK_API int BRAVIK_CALL BV_OpenHandle(BV_Session* session, const void* handleVariable) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return OpenHandle(s, handleVariable); });
}

// As in PP_OpenSec, keyText and privateExponent pass only by reference, so no copy of the key is
// made in this wrapper.
BRAVIK_API int BRAVIK_CALL BV_OpenSec(BV_Session* session, const char* port, const char* keyText,
                                      const char* privateExponent, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return OpenSec(s, port, keyText, privateExponent, output); });
}

BRAVIK_API int BRAVIK_CALL BV_GetInfo(BV_Session* session, const char* input, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetInfo(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL BV_Display(BV_Session* session, const char* text) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return Display(s, text); });
}

BRAVIK_API int BRAVIK_CALL BV_DisplayEx(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return DisplayEx(s, input); });
}

// As with the PP_ forms, the Start call and its follow-up each claim the caller's session
// separately.
BRAVIK_API int BRAVIK_CALL BV_StartGetKey(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartGetKey(s); });
}

BRAVIK_API int BRAVIK_CALL BV_GetKey(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetKey(s); });
}

BRAVIK_API int BRAVIK_CALL BV_StartGetPIN(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartGetPIN(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_GetPIN(BV_Session* session, char* output, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetPIN(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL BV_StartCheckEvent(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartCheckEvent(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_CheckEvent(BV_Session* session, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return CheckEvent(s, output); });
}

BRAVIK_API int BRAVIK_CALL BV_EncryptBuffer(BV_Session* session, const char* input, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return EncryptBuffer(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL BV_StartRemoveCard(BV_Session* session, const char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartRemoveCard(s, message); });
}

BRAVIK_API int BRAVIK_CALL BV_RemoveCard(BV_Session* session, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return RemoveCard(s, message); });
}

BRAVIK_API int BRAVIK_CALL BV_GetDUKPT(BV_Session* session, const char* input, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetDUKPT(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL BV_StartGenericCmd(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartGenericCmd(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_GenericCmd(BV_Session* session, char* output, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GenericCmd(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL BV_DefineWKPAN(BV_Session* session, const char* input, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return DefineWKPAN(s, input, output); });
}

BRAVIK_API int BRAVIK_CALL BV_StartChipDirect(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartChipDirect(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_ChipDirect(BV_Session* session, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return ChipDirect(s, output); });
}

BRAVIK_API int BRAVIK_CALL BV_StartCheckEventV108(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartCheckEventV108(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_StartGetCard(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartGetCard(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_GetCard(BV_Session* session, char* output, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetCard(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL BV_ResumeGetCard(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return ResumeGetCard(s); });
}

BRAVIK_API int BRAVIK_CALL BV_StartGoOnChip(BV_Session* session, const char* input1,
                                            const char* input2, const char* input3) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return StartGoOnChip(s, input1, input2, input3); });
}

BRAVIK_API int BRAVIK_CALL BV_GoOnChip(BV_Session* session, char* output, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GoOnChip(s, output, message); });
}

BRAVIK_API int BRAVIK_CALL BV_FinishChip(BV_Session* session, const char* input1,
                                         const char* input2, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return FinishChip(s, input1, input2, output); });
}

BRAVIK_API int BRAVIK_CALL BV_ChangeParameter(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return ChangeParameter(s, input); });
}

// The three table-load calls claim the caller's session one at a time, as their PP_ twins do the
// default one.
BRAVIK_API int BRAVIK_CALL BV_TableLoadInit(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return TableLoadInit(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_TableLoadRec(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return TableLoadRec(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_TableLoadEnd(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return TableLoadEnd(s); });
}

BRAVIK_API int BRAVIK_CALL BV_GetTimeStamp(BV_Session* session, const char* input, char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return GetTimeStamp(s, input, output); });
}

// The one BV_ form with an argument its PP_ twin lacks: context is forwarded alongside a callback
// of type BV_DebugFunc rather than PP_DebugFunc.
BRAVIK_API int BRAVIK_CALL BV_SetDebugFunc(BV_Session* session, BV_DebugFunc callback,
                                           void* context) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return SetDebugFunc(s, callback, context); });
}

BRAVIK_API int BRAVIK_CALL BV_SendPropCmd(BV_Session* session, const char* code, const char* data,
                                          char* output) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return SendPropCmd(s, code, data, output); });
}

BRAVIK_API int BRAVIK_CALL BV_KeyLoad(BV_Session* session, const char* input) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return KeyLoad(s, input); });
}

BRAVIK_API int BRAVIK_CALL BV_AbecsStartCmd(BV_Session* session, const char* code) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsStartCmd(s, code); });
}

// length stays unsigned and value untyped, forwarded unchanged as in PP_AbecsSetParam.
BRAVIK_API int BRAVIK_CALL BV_AbecsSetParam(BV_Session* session, int identifier,
                                            unsigned int length, const void* value) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsSetParam(s, identifier, length, value); });
}

BRAVIK_API int BRAVIK_CALL BV_AbecsExecNBlk(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsExecNBlk(s); });
}

BRAVIK_API int BRAVIK_CALL BV_AbecsStartExec(BV_Session* session) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsStartExec(s); });
}

BRAVIK_API int BRAVIK_CALL BV_AbecsFinishExec(BV_Session* session, char* message) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsFinishExec(s, message); });
}

// Same out-pointer contract as PP_AbecsLookResp, against the caller's session.
BRAVIK_API int BRAVIK_CALL BV_AbecsLookResp(BV_Session* session, int position, int maxLength,
                                            int* identifier, int* length, void* value) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsLookResp(s, position, maxLength, identifier, length, value); });
}

// Identifier-keyed twin of BV_AbecsLookResp; length and value are the caller's out-pointers,
// bounded only by maxLength.
BRAVIK_API int BRAVIK_CALL BV_AbecsGetResp(BV_Session* session, int identifier, int maxLength,
                                           int* length, void* value) {
  return OnSession(session, Claim::kAlone,
                   [&](Session& s) { return AbecsGetResp(s, identifier, maxLength, length, value); });
}

}  // extern "C"
