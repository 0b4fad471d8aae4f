# SPDX-License-Identifier: MIT
"""The exceptions of the binding, and which side a failed call's value came from.

The library's codes and the PIN pad's statuses share one range of numbers (bravik.h, "Return
codes and the PIN pad's statuses"), so a value alone does not say who produced it. The
binding knows more than the value, and decides so:

- 1000 + n is the PIN pad's "ERR" answer with status n: PinpadError with code n, err True.
- A value that is none of the library's codes is the PIN pad's status, passed through.
- From a call that does no I/O (reading a generic response, building a generic command,
  PP_SetDebugFunc) every value is the library's.
- 10 and 11 from a command the library sent are the PIN pad's ("command out of order",
  "invalid parameter"): before each call the binding checks the parameters (width,
  characters, ranges) and whether a command is pending, so the library has no cause to
  return them.
- 35 from a command the library sent is the PIN pad's (the library gives it only when
  reading a generic response).
- Every other code (14, 15, 16, 30, 31, 33, 34) is the library's: the session, the port,
  the line, a response it could not use, a response that did not come. The standard's
  list of statuses has none of these values; a PIN pad that sends one anyway is reported
  as the library's code.
"""

from . import _native

LIBRARY = "library"
PINPAD = "pinpad"

# The phases of a call, for `error_for`.
LOCAL = "local"          # no I/O: every value is the library's
EXCHANGE = "exchange"    # a command sent (or to be sent), or a poll's final answer

_PINPAD_AFTER_CHECKS = {_native.Code.PP_ERR_INVCALL, _native.Code.PP_ERR_INVPARM,
                        _native.Code.PP_ERR_NOPARAM}


class BravikError(Exception):
    """A call that failed.

    code     the library's code or the PIN pad's status (for an "ERR" answer, its status)
    name     the code's name: the library's macro (PP_ERR_COMM) or the status's (CANCEL)
    meaning  what it means, in words
    source   "library" or "pinpad": who produced the value
    function the PP_ function that returned it, or None
    result   what that function returned (1000 + n for an "ERR" answer)
    """

    def __init__(self, code, name, meaning, source, function=None, result=None):
        self.code = code
        self.name = name
        self.meaning = meaning
        self.source = source
        self.function = function
        self.result = code if result is None else result
        where = "%s: " % function if function else ""
        super().__init__("%s%s %d %s: %s" % (where, source, code, name, meaning))


class LibraryError(BravikError):
    """The library's own code: the port, the line, a refused call, a response it could not
    use."""

    def __init__(self, code, function=None, meaning=None):
        code = int(code)
        try:
            name = _native.Code(code).name
        except ValueError:
            name = "PP_%d" % code
        super().__init__(code, name, meaning or _native.CODE_MEANINGS.get(code, "unknown code"),
                         LIBRARY, function)


class PinpadError(BravikError):
    """The PIN pad's status: it answered, and not with success. `err` is True when it
    answered "ERR" (it could not take the command at all)."""

    def __init__(self, status, function=None, err=False):
        status = int(status)
        try:
            name = _native.Status(status).name
        except ValueError:
            name = "STATUS_%03d" % status
        meaning = _native.STATUS_MEANINGS.get(status, "a status this binding does not know")
        self.err = err
        super().__init__(status, name, meaning, PINPAD, function,
                         _native.Code.PP_ERR_PINPAD_BASE + status if err else status)


class Cancelled(Exception):
    """The host cancelled a wait (Pinpad.cancel); the PIN pad was told to stop, and the
    session stays open."""


def error_for(function, result, phase=EXCHANGE):
    """The exception for a nonzero `result` of `function` (by the rules above)."""
    base = _native.Code.PP_ERR_PINPAD_BASE
    if result >= base:
        return PinpadError(result - base, function, err=True)
    if result not in _native.CODE_MEANINGS:
        return PinpadError(result, function)
    if phase == EXCHANGE and result in _PINPAD_AFTER_CHECKS:
        return PinpadError(result, function)
    return LibraryError(result, function)
