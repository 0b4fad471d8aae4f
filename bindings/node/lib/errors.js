// SPDX-License-Identifier: MIT
// The errors of the binding, and which side a failed call's value came from.
//
// The library's codes and the PIN pad's statuses share one range of numbers, so a value
// alone does not say who produced it. The binding knows more than the value:
// - 1000 + n is the PIN pad's "ERR" answer with status n: PinpadError with code n, err true.
// - A value that is none of the library's codes is the PIN pad's status, passed through.
// - From a call that does no I/O (reading a generic response, building a generic command,
//   setting the debug callback) every value is the library's.
// - 10, 11 and 35 from a command the library sent are the PIN pad's: the binding checks the
//   parameters and whether a command is pending before each call, so the library has no
//   cause to return them then.
// - 17 is always the library's: Busy, another call on the session had not ended.
// - Every other code is the library's: the session, the port, the line, a response it could
//   not use, a response that did not come, a close that cut the call short.
'use strict';

const native = require('./native');

const LIBRARY = 'library';
const PINPAD = 'pinpad';
const HOST = 'host';
// The phases of a call, for errorFor.
const LOCAL = 'local';        // no I/O: every value is the library's
const EXCHANGE = 'exchange';  // a command sent (or to be sent), or a poll's final answer

const PINPAD_AFTER_CHECKS = new Set([native.Code.PP_ERR_INVCALL, native.Code.PP_ERR_INVPARM,
  native.Code.PP_ERR_NOPARAM]);
const CODE_NAMES = new Map(Object.entries(native.Code).map(([name, value]) => [value, name]));
const STATUS_NAMES = new Map(Object.entries(native.Status).map(([name, value]) => [value, name]));

/**
 * A call that failed. `code`: the library's code or the PIN pad's status; `name`: the code's
 * name (PP_ERR_COMM, CANCEL); `meaning`: in words; `source`: "library", "pinpad" or "host";
 * `function`: the PP_ function that returned it (or that the call would have run);
 * `result`: what that function returned (1000 + n for an "ERR" answer).
 */
class BravikError extends Error {
  constructor(code, name, meaning, source, fn = null, result = code, options = undefined) {
    super(`${fn ? `${fn}: ` : ''}${source} ${code} ${name}: ${meaning}`, options);
    this.code = code;
    this.name = name;
    this.meaning = meaning;
    this.source = source;
    this.function = fn;
    this.result = result;
  }
}

/** The library's own code: the port, the line, a refused call, a response it could not use. */
class LibraryError extends BravikError {
  constructor(code, fn = null, meaning = null) {
    super(code, CODE_NAMES.get(code) ?? `PP_${code}`,
      meaning ?? native.CODE_MEANINGS[code] ?? 'unknown code', LIBRARY, fn);
  }
}

/** Another call on the Pinpad had not ended: refused at once, nothing was sent. */
class Busy extends LibraryError {
  constructor(fn = null) {
    super(native.Code.PP_ERR_BUSY, fn);
  }
}

/**
 * The PIN pad's status: it answered, and not with success. `err` is true when it answered
 * "ERR" (it could not take the command at all).
 */
class PinpadError extends BravikError {
  constructor(status, fn = null, err = false) {
    super(status, STATUS_NAMES.get(status) ?? `STATUS_${String(status).padStart(3, '0')}`,
      native.STATUS_MEANINGS[status] ?? 'a status this binding does not know', PINPAD, fn,
      err ? native.Code.PP_ERR_PINPAD_BASE + status : status);
    this.err = err;
  }
}

/**
 * The host cancelled a wait (an AbortSignal, or cancel()); the PIN pad was told to stop and
 * the session stays open. `cause` is the signal's reason.
 */
class Cancelled extends BravikError {
  constructor(fn = null, cause = undefined) {
    const [code, name, meaning] = native.CANCEL;
    super(code, name, meaning, HOST, fn, code, cause === undefined ? undefined : { cause });
  }
}

/** The error for a nonzero `result` of `fn`, by the rules above. */
function errorFor(fn, result, phase = EXCHANGE) {
  const base = native.Code.PP_ERR_PINPAD_BASE;
  if (result >= base) return new PinpadError(result - base, fn, true);
  if (result === native.Code.PP_ERR_BUSY) return new Busy(fn);
  if (!(result in native.CODE_MEANINGS)) return new PinpadError(result, fn);
  if (phase === EXCHANGE && PINPAD_AFTER_CHECKS.has(result)) return new PinpadError(result, fn);
  return new LibraryError(result, fn);
}

module.exports = {
  BravikError, LibraryError, Busy, PinpadError, Cancelled, errorFor, LIBRARY, PINPAD, HOST,
  LOCAL, EXCHANGE,
};
