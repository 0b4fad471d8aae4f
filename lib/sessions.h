// SPDX-License-Identifier: MIT
// Sessions as the exported functions reach them: the default session of the PP_ functions,
// the checked handles of the sessions BV_Create makes, and the claim by which one call at a
// time drives a session.
#pragma once

#include "bravik.h"
#include "session.h"

namespace bravik {

constexpr int kMaxSessions = 4096;

// How a call claims its session.
enum class Claim {
  kAlone,        // refused with PP_ERR_BUSY while another call holds the session
  kInterrupting  // a close: ends the waits of the call in progress, waits for it, then runs
};

// The session of the PP_ functions.
Session& DefaultSession();

// Claims a session for one call: PP_OK, or the refusal (PP_ERR_SESSION for a handle that
// names no session, PP_ERR_BUSY). After PP_OK the call ends with ReleaseSession. A claim
// that interrupted a call leaves the PIN pad told to drop what it was doing.
int ClaimSession(Session& session, Claim claim);
int ClaimSession(BV_Session* handle, Claim claim, Session** session);

// Ends a claimed call: its result, or PP_ERR_CLOSED when a close from another thread cut
// the call short. A handle's session is not touched afterwards (it may be freed then).
int ReleaseSession(Session& session, int result);
int ReleaseSession(BV_Session* handle, Session& session, int result);

// Runs operation(session) as one call on the session.
template <typename Operation>
int OnSession(Session& session, Claim claim, Operation operation) {
  const int refusal = ClaimSession(session, claim);
  if (refusal != PP_OK) return refusal;
  return ReleaseSession(session, operation(session));
}

template <typename Operation>
int OnSession(BV_Session* handle, Claim claim, Operation operation) {
  Session* session = nullptr;
  const int refusal = ClaimSession(handle, claim, &session);
  if (refusal != PP_OK) return refusal;
  return ReleaseSession(handle, *session, operation(*session));
}

}  // namespace bravik
