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
- 17 is always the library's: Busy, another call on the session had not ended.
- Every other code (14, 15, 16, 30, 31, 33, 34, 36, 37) is the library's: the session, the
  port, the line, a response it could not use, a response that did not come, a close from
  another thread. The standard's list of statuses has none of these values; a PIN pad that
  sends one anyway is reported as the library's code.

Every exception of the binding pickles, so that it crosses from a worker process (a
ProcessPoolExecutor's) with its code and attributes.
"""

from typing import Any, Dict, Optional, Tuple, Type, TypeVar

from . import _native

LIBRARY = "library"
PINPAD = "pinpad"
HOST = "host"

# The phases of a call, for `error_for`.
LOCAL = "local"          # no I/O: every value is the library's
EXCHANGE = "exchange"    # a command sent (or to be sent), or a poll's final answer

_PINPAD_AFTER_CHECKS = {_native.Code.PP_ERR_INVCALL, _native.Code.PP_ERR_INVPARM,
                        _native.Code.PP_ERR_NOPARAM}

_Error = TypeVar("_Error", bound="BravikError")


def _rebuild(cls: Type[_Error], message: Tuple[Any, ...], state: Dict[str, Any]) -> _Error:
    """An exception unpickled: its message and its attributes, without its constructor."""
    error = cls.__new__(cls)
    Exception.__init__(error, *message)
    error.__dict__.update(state)
    return error


class BravikError(Exception):
    """A call that failed.

    code     the library's code or the PIN pad's status (for an "ERR" answer, its status)
    name     the code's name: the library's macro (PP_ERR_COMM) or the status's (CANCEL)
    meaning  what it means, in words
    source   "library", "pinpad", or "host" (the host cancelled the wait)
    function the PP_ function that returned it (or that the call would have run), or None
    result   what that function returned (1000 + n for an "ERR" answer)
    """

    code: int
    name: str
    meaning: str
    source: str
    function: Optional[str]
    result: int

    def __init__(self, code: int, name: str, meaning: str, source: str,
                 function: Optional[str] = None, result: Optional[int] = None) -> None:
        self.code = code
        self.name = name
        self.meaning = meaning
        self.source = source
        self.function = function
        self.result = code if result is None else result
        where = "%s: " % function if function else ""
        super().__init__("%s%s %d %s: %s" % (where, source, code, name, meaning))

    def __reduce__(self) -> Tuple[Any, ...]:
        return _rebuild, (type(self), self.args, dict(self.__dict__))


class LibraryError(BravikError):
    """The library's own code: the port, the line, a refused call, a response it could not
    use."""

    def __init__(self, code: int, function: Optional[str] = None,
                 meaning: Optional[str] = None) -> None:
        code = int(code)
        try:
            name = _native.Code(code).name
        except ValueError:
            name = "PP_%d" % code
        known = _native.CODE_MEANINGS.get(code)
        super().__init__(code, name, meaning or known or "unknown code", LIBRARY, function)


class Busy(LibraryError):
    """Another call on the Pinpad had not ended (from another thread, or from a handler that
    runs inside a call): refused at once, nothing was sent."""

    def __init__(self, function: Optional[str] = None) -> None:
        super().__init__(_native.Code.PP_ERR_BUSY, function)


class PinpadError(BravikError):
    """The PIN pad's status: it answered, and not with success. `err` is True when it
    answered "ERR" (it could not take the command at all)."""

    err: bool

    def __init__(self, status: int, function: Optional[str] = None, err: bool = False) -> None:
        status = int(status)
        try:
            name = _native.Status(status).name
        except ValueError:
            name = "STATUS_%03d" % status
        meaning = _native.STATUS_MEANINGS.get(status, "a status this binding does not know")
        self.err = err
        super().__init__(status, name, meaning, PINPAD, function,
                         _native.Code.PP_ERR_PINPAD_BASE + status if err else status)


class Cancelled(BravikError):
    """The host cancelled a wait (Pinpad.cancel); the PIN pad was told to stop, and the
    session stays open."""

    def __init__(self, function: Optional[str] = None) -> None:
        code, name, meaning = _native.CANCEL
        super().__init__(code, name, meaning, HOST, function)


def error_for(function: str, result: int, phase: str = EXCHANGE) -> BravikError:
    """The exception for a nonzero `result` of `function` (by the rules above)."""
    base = _native.Code.PP_ERR_PINPAD_BASE
    if result >= base:
        return PinpadError(result - base, function, err=True)
    if result == _native.Code.PP_ERR_BUSY:
        return Busy(function)
    if result not in _native.CODE_MEANINGS:
        return PinpadError(result, function)
    if phase == EXCHANGE and result in _PINPAD_AFTER_CHECKS:
        return PinpadError(result, function)
    return LibraryError(result, function)
