# SPDX-License-Identifier: MIT
"""Pinpad: a session with one PIN pad, every command as one call that takes Python values
and returns a parsed result or raises BravikError. Each Pinpad owns a session of the
library of its own (BV_Create): any number of them may be open at once, each with its port,
settings and trace."""

import contextlib
import ctypes
import dataclasses
import datetime
import os
import threading
import weakref
from typing import (Any, Callable, Collection, FrozenSet, Iterable, Iterator, List, Mapping,
                    Optional, Sequence, Set, Tuple, Type, Union, cast)
from types import TracebackType

from . import _native
from ._library import Library, load_library
from .errors import LOCAL, Busy, Cancelled, LibraryError, PinpadError, error_for
from .fields import (build, digit_text, digits, exact, fixed, hexadecimal, message_text, number,
                     parse, printable, screen, text_argument)
from .keys import KeyPair
from .results import (AbecsResponse, Card, ChipFinish, ChipResult, DeviceInfo, Event, Key,
                      NetworkInfo, PinEntry)

Code = _native.Code
Status = _native.Status
MessageCallback = Callable[[str], None]
AbecsValue = Union[bytes, str]
PathText = Union[str, "os.PathLike[str]"]

# ABECS 2 commands that wait for the person at the PIN pad: `execute` starts and polls them
# (any other with wait=True).
WAITING_COMMANDS: FrozenSet[str] = frozenset(_native.WAITING_COMMANDS)
_KEY_RESULTS = frozenset(int(key) for key in Key)
_MESSAGE_SIZE = int(dict((p[0], p[2]) for p in _native.PARAMS["PP_GetPIN"])["message"] or 0)
_SESSION_PREFIX = "BV_"
# Every Pinpad that is open, for the test fixtures that close what a test left open.
_open_pinpads: "weakref.WeakSet[Pinpad]" = weakref.WeakSet()


def open_pinpads() -> Set["Pinpad"]:
    """The Pinpads of this process that are open now."""
    return set(_open_pinpads)


def _param(function: str, name: str) -> Tuple[Any, ...]:
    for param in _native.PARAMS[function]:
        if param[0] == name:
            return tuple(param)
    raise KeyError("%s has no param %s" % (function, name))


def _output(function: str, name: str = "output") -> "ctypes.Array[ctypes.c_char]":
    """A buffer as large as the most `function` may write into its param `name`."""
    return ctypes.create_string_buffer(_param(function, name)[2])


def _within(function: str, name: str, text: bytes) -> bytes:
    """`text` unchanged, when it is no longer than the param's most."""
    most = _param(function, name)[2]
    if most is not None and len(text) > most:
        raise ValueError("%s takes at most %d bytes in %s, not %d"
                         % (function, most, name, len(text)))
    return text


def port_text(port: Union[int, str]) -> bytes:
    """A port as the library's sessions take it: 0 to 99 (or "0".."99", "00".."99") a port
    number of the settings ("00" the TCP address of [COM_ETH] IP), a device path (a text
    that begins with "/" or "\\"), or a TCP address "host:port"."""
    if isinstance(port, bool) or not isinstance(port, (int, str)):
        raise TypeError("a port is an int or a str, not %s" % type(port).__name__)
    text = str(port)
    if text.isascii() and text.isdigit() and len(text) <= 2:
        return text.rjust(2, "0").encode("ascii")
    if (text[:1] in ("/", "\\") or ":" in text) and "\0" not in text:
        return os.fsencode(text)
    raise ValueError('a port is 0 to 99, a device path or "host:port": %r' % (port,))


def _path(value: Optional[PathText], name: str) -> Optional[bytes]:
    if value is None:
        return None
    if not isinstance(value, (str, os.PathLike)):
        raise TypeError("%s must be a path, not %s" % (name, type(value).__name__))
    return os.fsencode(value)


def _flag(value: bool) -> bytes:
    return b"1" if value else b"0"


def _free_session(library: Library, session: ctypes.c_void_p) -> None:
    """Frees a Pinpad's session (closing it first, if it is open): at close, when the Pinpad
    is collected, or when the interpreter exits."""
    if session.value:
        library.BV_Free(session)
        session.value = None


@dataclasses.dataclass(frozen=True)
class Tables:
    """A table load: the acquirer (0: all), the version the tables get, and the records, each
    a text that begins with its own length (3 digits, those included)."""

    version: str
    records: Sequence[Union[str, bytes]]
    acquirer: int = 0


class Pinpad:
    """A session with one PIN pad, opened by the constructor.

        with Pinpad("07", key=KeyPair.generate()) as pinpad:
            pinpad.display("OLA")
            card = pinpad.read_card(1000, on_message=print)

    port           where the PIN pad is: 0 to 99 (or "00".."99") a port number of the
                   settings ("00": the TCP address of [COM_ETH] IP; "01".."99" a serial port,
                   [Ports] COM<n>), a device path ("/dev/ttyACM0", "\\\\.\\COM12"), or a TCP
                   address "host:port"
    key            a KeyPair: a secure open (`secure` then tells whether the PIN pad took the
                   secure session)
    handle         instead of a port: a serial device the caller opened and configured (a
                   file descriptor, or a Win32 HANDLE); the library never closes it
    fast           a shorter wait for a silent line at the open (one CAN)
    settings       the settings file of this session (bravik.ini's format: [Config],
                   [Debug], [COM_ETH], [Ports]); None: the process's usual bravik.ini
    trace          the trace file of this session, in place of the settings' [Debug]
                   LogFile; "" none. It holds card data in the clear: for the bench only
    library        the library's path or a loaded Library; None: $BRAVIK_LIBRARY, else
                   libbravik.so.1 (BRAVIK.DLL on Windows)
    on_message     called with the PIN pad's messages while a call waits (the display's
                   lines, joined by "\\n"), unless the call has its own
    close_message  what close() shows when it is given none
    poll_pause     the pause between two polls of a wait, in seconds (0.02)

    Any number of Pinpads may be open at once, each on its own session of the library.
    One call at a time on a Pinpad: a call made while another has not ended (from another
    thread, or from a handler that runs inside a call) raises Busy at once and sends
    nothing. From another thread only cancel() and close() are taken during a call: cancel()
    ends the wait (the call raises Cancelled), close() ends it too and closes (the call
    raises LibraryError PP_ERR_CLOSED). A call that waits for the person (read_key, get_pin,
    check_event, read_card, remove_card, the chip steps, execute of a command that waits)
    polls with a pause and reports the PIN pad's messages to `on_message`. A Pinpad that is
    dropped without close() is closed when it is collected or when the interpreter exits.
    """

    def __init__(self, port: Union[int, str, None] = None, *, key: Optional[KeyPair] = None,
                 handle: Optional[int] = None, fast: bool = False,
                 settings: Optional[PathText] = None, trace: Optional[PathText] = None,
                 library: Union[None, str, Library] = None,
                 on_message: Optional[MessageCallback] = None, close_message: str = "",
                 poll_pause: Optional[float] = None) -> None:
        if (port is None) == (handle is None):
            raise ValueError("open on a port or on a handle")
        if handle is not None and (key is not None or fast):
            raise ValueError("a handle opens neither secure nor fast")
        port_field = port_text(port) if port is not None else b""
        settings_field = _path(settings, "settings")
        trace_field = _path(trace, "trace")
        if key is not None and not isinstance(key, KeyPair):
            raise TypeError("key must be a KeyPair, not %s" % type(key).__name__)
        screen(close_message, "close_message")
        self._library = library if isinstance(library, Library) else load_library(library)
        if "BV_Create" in self._library.missing:
            raise LibraryError(Code.PP_ERR_SESSION, "BV_Create", "%s has no sessions: the "
                               "binding needs the library 1.2.0 or later" % self._library.path)
        self._state = threading.Lock()      # guards the call's claim and the flags below
        self._io = threading.Lock()         # held across each library call of a call
        self._cancel = threading.Event()
        self._handlers = threading.local()  # set while a stray-byte handler runs
        self._busy = False
        self._pending = False
        self._closed = False
        self._open = False
        self._secure = False
        self._debug_callback: Optional[Any] = None
        self.on_message = on_message
        self.close_message = close_message
        self.poll_pause = _native.POLL_PAUSE_MS / 1000 if poll_pause is None else poll_pause
        lib = self._library
        self._session = ctypes.c_void_p()
        # The session is freed whatever becomes of the Pinpad; the library writes its handle
        # straight into the finalizer's holder, so that no interruption can lose it.
        self._finalizer = weakref.finalize(self, _free_session, lib, self._session)
        try:
            self._check("BV_Create", lib.BV_Create(ctypes.byref(self._session), settings_field),
                        LOCAL)
            if trace_field is not None:
                self._check("BV_SetTraceFile", lib.BV_SetTraceFile(self._session, trace_field),
                            LOCAL)
            if handle is not None:
                self._handle = ctypes.c_void_p(handle)
                self._check("PP_OpenHandle", lib.BV_OpenHandle(self._session,
                                                               ctypes.byref(self._handle)))
            elif key is not None:
                output = _output("PP_OpenSec")
                self._check("PP_OpenSec", lib.BV_OpenSec(
                    self._session, port_field, key.public_key_text(), key.private_exponent_text(),
                    output))
                self._secure = output.raw[:1] == b"1"
            else:
                name = "PP_OpenFast" if fast else "PP_Open"
                self._check(name, getattr(lib, _session_form(name))(self._session, port_field))
        except BaseException:
            # A failed open, or an interruption (Ctrl-C) during it, leaves no session.
            self._finalizer()
            raise
        self._open = True
        _open_pinpads.add(self)

    # ---- The session

    def __enter__(self) -> "Pinpad":
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        try:
            self.close()
        except Exception:
            if exc_type is None:
                raise  # a failure of the body is the one to report

    @property
    def is_open(self) -> bool:
        return self._open and not self._closed

    @property
    def secure(self) -> bool:
        """True after a secure open that the PIN pad took: every packet is enciphered."""
        return self._secure

    @property
    def library(self) -> Library:
        return self._library

    def close(self, message: Optional[str] = None) -> None:
        """Shows `message` (else `close_message`) and ends the session. The session ends even
        when the PIN pad's answer fails, which is then raised. Closing twice does nothing.
        From another thread during a call: the call's wait ends (it raises LibraryError
        PP_ERR_CLOSED), the PIN pad drops its command, and the session closes."""
        text = screen(self.close_message if message is None else message, "message")
        self._refuse_in_handler("PP_Close")
        with self._state:
            if self._closed or not self._open:
                return
            self._closed = True
            interrupting = self._busy
            self._busy = True
        _open_pinpads.discard(self)
        lib = self._library
        try:
            if interrupting:
                self._cancel.set()
            # A close ends the wait of a library call in progress (PP_ERR_CLOSED there).
            result = lib.BV_Close(self._session, text)
            if result == Code.PP_ERR_INVCALL and interrupting:
                # The other call's command is pending between two polls: end it first.
                with self._io:
                    lib.BV_Abort(self._session)
                    result = lib.BV_Close(self._session, text)
        finally:
            with self._io:
                self._finalizer()
            if self._debug_callback is not None:
                self._debug_callback = None
            if not interrupting:
                with self._state:
                    self._busy = False
        if result != Code.PP_OK:
            raise error_for("PP_Close", result)

    def cancel(self) -> bool:
        """From any thread: ends the wait of the call in progress (it raises Cancelled once
        the PIN pad has been told to stop); a call whose wait has not begun yet ends before
        its command is sent. False when no call was in progress (nothing is remembered)."""
        with self._state:
            if not self._busy or self._closed:
                return False
            self._cancel.set()
            return True

    def abort(self) -> None:
        """Tells the PIN pad to stop whatever it is doing (CAN until EOT)."""
        with self._call("PP_Abort"):
            self._run("PP_Abort")

    def set_debug_callback(self, callback: Optional[Callable[[int], None]]) -> None:
        """`callback(byte)` for every byte that arrives outside a response (line noise, a PIN
        pad's stray bytes), on the thread of the call that receives, inside that call: it
        cannot call this Pinpad (Busy). None removes it."""
        def stray(_context: Optional[int], value: int) -> None:
            assert callback is not None
            self._handlers.inside = True
            try:
                callback(value & 0xFF)
            finally:
                self._handlers.inside = False

        with self._call("PP_SetDebugFunc"):
            native = (ctypes.cast(0, _native.SessionDebugFunc) if callback is None
                      else _native.SessionDebugFunc(stray))
            self._run("PP_SetDebugFunc", native, None, phase=LOCAL)
            self._debug_callback = native

    # ---- Plumbing

    def _check(self, function: str, result: int, phase: Optional[str] = None) -> None:
        if result != Code.PP_OK:
            raise error_for(function, result) if phase is None else error_for(function, result,
                                                                             phase)

    def _refuse_in_handler(self, function: str) -> None:
        if getattr(self._handlers, "inside", False):
            raise Busy(function)

    @contextlib.contextmanager
    def _call(self, function: str) -> Iterator[None]:
        """One call of the caller's: claims the Pinpad (Busy when another call has not ended,
        LibraryError PP_ERR_NOTOPEN when it is closed) and forgets any earlier cancel."""
        self._refuse_in_handler(function)
        with self._state:
            if not self.is_open:
                raise LibraryError(Code.PP_ERR_NOTOPEN, function)
            if self._busy:
                raise Busy(function)
            self._busy = True
            self._cancel.clear()
        try:
            yield
        finally:
            with self._state:
                if not self._closed:
                    self._busy = False
                    self._cancel.clear()

    def _on_session(self, function: str, *arguments: Any) -> int:
        """The session form of a PP_ function, called on this Pinpad's session; a close from
        another thread ends it with PP_ERR_CLOSED."""
        with self._io:
            if self._closed:
                return int(Code.PP_ERR_CLOSED)
            result = int(getattr(self._library, _session_form(function))(self._session, *arguments))
        return int(Code.PP_ERR_CLOSED) if self._closed and result != Code.PP_OK else result

    def _run(self, function: str, *arguments: Any, phase: Optional[str] = None) -> None:
        """A blocking command: raises unless it returns PP_OK."""
        self._check(function, self._on_session(function, *arguments), phase)

    def _cancelled(self, function: str) -> None:
        """Raises when the call was cancelled or the Pinpad closed from another thread."""
        if self._closed:
            raise LibraryError(Code.PP_ERR_CLOSED, function)
        if self._cancel.is_set():
            raise Cancelled(function)

    def _wait(self, start: str, arguments: Sequence[Any], output: Optional[Any] = None,
              on_message: Optional[MessageCallback] = None,
              finals: Collection[int] = frozenset()) -> int:
        """Starts a command and polls it to its end; returns the poll's final result (PP_OK, or
        one of `finals`), else raises. A cancel that came before sends nothing."""
        self._cancelled(start)
        self._run(start, *arguments)
        return self._poll(_native.POLLS[start], output, on_message, finals)

    def _poll(self, poll: str, output: Optional[Any], on_message: Optional[MessageCallback],
              finals: Collection[int]) -> int:
        has_message = any(p[0] == "message" for p in _native.PARAMS[poll])
        message = ctypes.create_string_buffer(_MESSAGE_SIZE) if has_message else None
        arguments = [buffer for buffer in (output, message) if buffer is not None]
        notify = on_message or self.on_message
        self._pending = True
        try:
            while True:
                if self._cancel.is_set():
                    self._cancelled(poll)
                result = self._on_session(poll, *arguments)
                if result == Code.PP_PROCESSING:
                    self._cancel.wait(self.poll_pause)
                elif result == Code.PP_NOTIFY and message is not None:
                    if notify is not None:
                        notify(message_text(message.raw))
                else:
                    self._pending = False
                    if result == Code.PP_OK or result in finals:
                        return result
                    raise error_for(poll, result)
        finally:
            if self._pending:  # cancelled, a callback raised, or the thread was interrupted
                self._pending = False
                if not self._closed:
                    self._on_session("PP_Abort")

    # ---- Blocking commands

    def info(self) -> DeviceInfo:
        """The PIN pad's identity."""
        with self._call("PP_GetInfo"):
            output = _output("PP_GetInfo")
            self._run("PP_GetInfo", b"00", output)
            return DeviceInfo.parse(output.raw)

    def network_info(self, index: int) -> NetworkInfo:
        """An acquirer network's data (index 1 to 99)."""
        if not 1 <= number(index, "index") <= 99:
            raise ValueError("a network index is 1 to 99: %r" % (index,))
        with self._call("PP_GetInfo"):
            output = _output("PP_GetInfo")
            self._run("PP_GetInfo", digits(index, 2, "index"), output)
            return NetworkInfo.parse(output.raw)

    def display(self, text: str) -> None:
        """Shows `text` on the display: lines split at "\\n" (else the text flows from the
        first line into the second), each cut and padded; accents dropped."""
        field = screen(text)
        with self._call("PP_Display"):
            self._run("PP_Display", field)

    def display_ex(self, text: str) -> None:
        """Shows a text with display controls; "\\n" is the PIN pad's line break."""
        data = printable(text, line_breaks=True)
        field = _within("PP_DisplayEx", "input", build("display_ex", {"text": data}))
        with self._call("PP_DisplayEx"):
            self._run("PP_DisplayEx", field)

    def table_version(self, acquirer: int = 0) -> str:
        """The version of the tables the PIN pad holds for an acquirer (0: the general one)."""
        field = digits(acquirer, 2, "acquirer")
        with self._call("PP_GetTimeStamp"):
            return self._table_version(field)

    def _table_version(self, acquirer: bytes) -> str:
        output = _output("PP_GetTimeStamp")
        self._run("PP_GetTimeStamp", acquirer, output)
        return output.raw.decode("latin-1")

    def load_tables(self, records: Iterable[Union[str, bytes]], *, version: str,
                    acquirer: int = 0) -> None:
        """Loads table records for an acquirer (0: all) under a table version: PP_TableLoadInit,
        as many PP_TableLoadRec as the records need, PP_TableLoadEnd. Each record begins with
        its own length (3 digits, those included). Status 20 from PP_TableLoadInit (the
        version differs) is how a load usually begins."""
        load = self._table_load(Tables(version=version, records=list(records),
                                       acquirer=acquirer))
        with self._call("PP_TableLoadInit"):
            self._load_tables(*load)

    def _table_load(self, tables: Tables) -> Tuple[bytes, List[bytes]]:
        """The PP_TableLoadInit input and the PP_TableLoadRec inputs of a load, checked."""
        start = build("table_load_init", {
            "acquirer": digits(tables.acquirer, 2, "acquirer"),
            "table_version": digit_text(tables.version, 10, "version")})
        return start, self._table_batches(tables.records)

    def _load_tables(self, start: bytes, batches: Sequence[bytes]) -> None:
        result = self._on_session("PP_TableLoadInit", start)
        if result not in (Code.PP_OK, Status.TABVERDIF):
            raise error_for("PP_TableLoadInit", result)
        for batch in batches:
            self._run("PP_TableLoadRec", batch)
        self._run("PP_TableLoadEnd")

    @staticmethod
    def _table_batches(records: Iterable[Union[str, bytes]]) -> List[bytes]:
        """The PP_TableLoadRec inputs that carry `records`: as many records in each as fit."""
        most = int(_param("PP_TableLoadRec", "input")[2])
        count_digits = cast(int, _native.LAYOUTS["table_load_rec"][0][2])
        batches: List[List[Mapping[str, bytes]]] = []
        current: List[Mapping[str, bytes]] = []
        size = count_digits
        for record in records:
            if isinstance(record, str):
                data = exact(record, "record")
            elif isinstance(record, (bytes, bytearray)):
                data = bytes(record)
            else:
                raise TypeError("a table record is str or bytes, not %s"
                                % type(record).__name__)
            if not (data[:3].isdigit() and int(data[:3]) == len(data)):
                raise ValueError("a table record begins with its own length (3 digits): %r"
                                 % data[:16])
            if count_digits + len(data) > most:
                raise ValueError("a table record of %d bytes does not fit" % len(data))
            if current and (size + len(data) > most or len(current) == 10 ** count_digits - 1):
                batches.append(current)
                current, size = [], count_digits
            current.append({"record": data[3:]})
            size += len(data)
        if current:
            batches.append(current)
        return [build("table_load_rec", {"records": batch}) for batch in batches]

    def encrypt_buffer(self, data: Union[bytes, str], *, key_index: int,
                       working_key: Union[bytes, str], method: int = 1) -> str:
        """8 bytes (or 16 hexadecimal digits) enciphered under a working key, which is
        itself enciphered under the master key of `key_index`; 16 hexadecimal digits."""
        request = build("encrypt_buffer", {
            "method": digits(method, 1, "method"),
            "master_key_index": digits(key_index, 2, "key_index"),
            "working_key": working_key_field(working_key),
            "data": hexadecimal(data, 16, "data")})
        with self._call("PP_EncryptBuffer"):
            output = _output("PP_EncryptBuffer")
            self._run("PP_EncryptBuffer", request, output)
            return output.raw.decode("latin-1")

    def dukpt_ksn(self, *, key_index: int, method: int = 3) -> str:
        """The key serial number of a DUKPT key (method 2 DES, 3 triple DES)."""
        request = build("get_dukpt", {"method": digits(method, 1, "method"),
                                      "key_index": digits(key_index, 2, "key_index")})
        with self._call("PP_GetDUKPT"):
            output = _output("PP_GetDUKPT")
            self._run("PP_GetDUKPT", request, output)
            return output.raw.decode("latin-1")

    def define_wkpan(self, mode: int, data: str) -> Optional[str]:
        """Defines the working key for PAN encipherment: mode 1 with 36 characters (no
        answer), mode 2 with 263 (answers 256 characters)."""
        widths = {1: 36, 2: 263}
        text = exact(data, "data")
        if number(mode, "mode") not in widths or len(text) != widths[mode]:
            raise ValueError("mode 1 takes 36 characters, mode 2 takes 263")
        with self._call("PP_DefineWKPAN"):
            output = _output("PP_DefineWKPAN")
            self._run("PP_DefineWKPAN", digits(mode, 1, "mode") + text, output)
            return output.raw.decode("latin-1") if mode == 2 else None

    def change_parameter(self, data: str) -> None:
        """Changes PIN pad parameters: `data` is pairs of characters."""
        request = _within("PP_ChangeParameter", "input", build(
            "change_parameter", {"data": printable(data, name="data")}))
        with self._call("PP_ChangeParameter"):
            self._run("PP_ChangeParameter", request)

    def key_load(self, data: str) -> None:
        """Loads a key: `data` is the 56 characters of the KLD field."""
        text = exact(data, "data")
        if len(text) != _param("PP_KeyLoad", "input")[2]:
            raise ValueError("a key load is 56 characters")
        with self._call("PP_KeyLoad"):
            self._run("PP_KeyLoad", text)

    def finish_chip(self, lead: str, data_a: str, data_b: str, data_c: str) -> ChipFinish:
        """Ends a chip transaction with the host's answer: `lead` (4 characters), then the
        three data parts (a and c in pairs of hexadecimal digits)."""
        input1 = _within("PP_FinishChip", "input1", build("finish_chip_1", {
            "lead": exact(lead, "lead"), "data_a": text_argument(data_a, "data_a"),
            "data_b": text_argument(data_b, "data_b")}))
        input2 = _within("PP_FinishChip", "input2", build(
            "finish_chip_2", {"data_c": text_argument(data_c, "data_c")}))
        with self._call("PP_FinishChip"):
            output = _output("PP_FinishChip")
            self._run("PP_FinishChip", input1, input2, output)
            return ChipFinish.parse(output.raw)

    def send_prop_cmd(self, code: str, data: str = "") -> str:
        """A command of the caller's own code with one field; the answer's first field."""
        code_field = _code(code)
        text = _within("PP_SendPropCmd", "data", printable(data, name="data").encode("ascii"))
        with self._call("PP_SendPropCmd"):
            output = _output("PP_SendPropCmd")
            self._run("PP_SendPropCmd", code_field, text or None, output)
            return output.raw.split(b"\0", 1)[0].decode("latin-1")

    # ---- Commands that wait for the person

    def read_key(self) -> Key:
        """One key: ENTER, F1 to F4, CLEAR or CANCEL. (The PIN pad sends no messages while it
        waits for a key.)"""
        with self._call("PP_StartGetKey"):
            return Key(self._wait("PP_StartGetKey", (), finals=_KEY_RESULTS))

    def get_pin(self, pan: str, *, key_index: int, working_key: Union[bytes, str],
                method: int = 1, min_digits: int = 4, max_digits: int = 12,
                message: str = "DIGITE A SENHA", on_message: Optional[MessageCallback] = None
                ) -> PinEntry:
        """A PIN entry for a card's PAN, under a working key enciphered under the master key
        of `key_index` (method 0 DES, 1 triple DES, 2 and 3 DUKPT)."""
        pan = text_argument(pan, "pan")
        if not (pan.isdigit() and pan.isascii() and 1 <= len(pan) <= 19):
            raise ValueError("a PAN is 1 to 19 digits: %r" % pan)
        request = build("start_get_pin", {
            "method": digits(method, 1, "method"),
            "master_key_index": digits(key_index, 2, "key_index"),
            "working_key": working_key_field(working_key),
            "pan_length": digits(len(pan), 2),
            "pan": fixed(pan, 19),
            "entries": [{"min_digits": digits(min_digits, 2, "min_digits"),
                         "max_digits": digits(max_digits, 2, "max_digits"),
                         "message": screen(message, "message")}],
        })
        with self._call("PP_StartGetPIN"):
            output = _output("PP_GetPIN")
            self._wait("PP_StartGetPIN", (request,), output, on_message)
            return PinEntry.parse(output.raw)

    def check_event(self, *, keys: bool = True, magnetic: bool = True,
                    chip: Union[bool, str] = True, contactless: Optional[bool] = None) -> Event:
        """Waits for the first of the watched events: a key, a swipe, the chip card (True: a
        card inserted or already present; "removal": the card removed or already absent), a
        contactless card (watching the contactless reader uses PP_StartCheckEventV108). (The
        PIN pad sends no messages while it waits for an event.)"""
        chip_flags = {False: b"0", True: b"1", "removal": b"2"}
        if chip not in chip_flags:
            raise ValueError('chip is True, False or "removal": %r' % (chip,))
        request = _flag(keys) + _flag(magnetic) + chip_flags[chip]
        start = "PP_StartCheckEvent"
        if contactless is not None:
            request += _flag(contactless)
            start = "PP_StartCheckEventV108"
        with self._call(start):
            output = _output("PP_CheckEvent")
            self._wait(start, (request,), output)
            return Event.parse(output.raw)

    def read_card(self, amount: int = 0, *, acquirer: int = 0, application_type: int = 99,
                  when: Optional[datetime.datetime] = None, table_version: Optional[str] = None,
                  candidates: Sequence[str] = (), contactless: bool = True,
                  tables: Optional[Tables] = None,
                  on_message: Optional[MessageCallback] = None) -> Card:
        """Waits for a card (swiped, inserted, tapped when `contactless`) and reads it.
        `amount` in cents, a whole number; `table_version` defaults to the one the PIN pad
        holds. When the PIN pad answers that its tables are out of date and `tables` is
        given, they are loaded and the read goes on (PP_ResumeGetCard); without them
        PinpadError TABVERDIF is raised."""
        when = when or datetime.datetime.now()
        acquirer_field = digits(acquirer, 2, "acquirer")
        fields = {
            "acquirer": acquirer_field,
            "application_type": digits(application_type, 2, "application_type"),
            "amount": digits(amount, 12, "amount"),
            "date": when.strftime("%y%m%d").encode("ascii"),
            "time": when.strftime("%H%M%S").encode("ascii"),
            "table_version": (b"0" * 10 if table_version is None
                              else digit_text(table_version, 10, "table_version")),
            "entries": [{"entry": exact(entry, "candidate")} for entry in candidates],
            "contactless": _flag(contactless),
        }
        build("start_get_card", fields)  # every argument checked before anything is sent
        load = self._table_load(tables) if tables is not None else None
        with self._call("PP_StartGetCard"):
            if table_version is None:
                fields["table_version"] = self._table_version(acquirer_field).encode("latin-1")
            output = _output("PP_GetCard")
            try:
                self._wait("PP_StartGetCard", (build("start_get_card", fields),), output,
                           on_message)
            except PinpadError as error:
                if error.code != Status.TABVERDIF or load is None or error.err:
                    raise
                self._cancelled("PP_TableLoadInit")
                self._load_tables(*load)
                self._wait("PP_ResumeGetCard", (), output, on_message)
            return Card.parse(output.raw)

    def resume_card(self, *, on_message: Optional[MessageCallback] = None) -> Card:
        """Goes on with the card read that ended with TABVERDIF, once tables are loaded."""
        with self._call("PP_ResumeGetCard"):
            output = _output("PP_GetCard")
            self._wait("PP_ResumeGetCard", (), output, on_message)
            return Card.parse(output.raw)

    def remove_card(self, message: str = "RETIRE O CARTAO", *,
                    on_message: Optional[MessageCallback] = None) -> None:
        """Shows `message` until the card is out of the reader."""
        field = screen(message, "message")
        with self._call("PP_StartRemoveCard"):
            self._wait("PP_StartRemoveCard", (field,), on_message=on_message)

    def go_on_chip(self, head: str, data_a: str = "", data_b: str = "", data_c: str = "", *,
                   on_message: Optional[MessageCallback] = None) -> ChipResult:
        """Goes on with a chip transaction: `head` (83 characters), then the three data
        parts (b and c in pairs of hexadecimal digits)."""
        inputs = [build("start_go_on_chip_1", {"head": exact(head, "head"),
                                               "data_a": text_argument(data_a, "data_a")}),
                  build("start_go_on_chip_2", {"data_b": text_argument(data_b, "data_b")}),
                  build("start_go_on_chip_3", {"data_c": text_argument(data_c, "data_c")})]
        for index, text in enumerate(inputs, 1):
            _within("PP_StartGoOnChip", "input%d" % index, text)
        with self._call("PP_StartGoOnChip"):
            output = _output("PP_GoOnChip")
            self._wait("PP_StartGoOnChip", inputs, output, on_message)
            return ChipResult.parse(output.raw)

    def chip_direct(self, operation: int, data: Union[bytes, str] = b"", *, lead: str = "0"
                    ) -> str:
        """A direct exchange with the chip card (operation 0 to 2, data as bytes or
        hexadecimal digits; operation 3, the PIN-related one, takes the 41 characters that
        follow its length: its 4 bytes in hexadecimal and 33 more); the card's answer in
        hexadecimal."""
        lead_field = exact(lead, "lead")
        if digits(operation, 1, "operation") == b"3":
            # The library reads 46 characters for this operation, whatever its length says.
            if not isinstance(data, str) or len(data) != 41 or len(lead_field) != 1:
                raise ValueError("operation 3 takes a lead of 1 character and a text of 41: "
                                 "%r, %r" % (lead, data))
            request = lead_field + b"3004" + exact(data, "data")
        else:
            text = bytes(data).hex() if isinstance(data, (bytes, bytearray)) else data
            request = build("start_chip_direct", {
                "lead": lead_field, "operation": digits(operation, 1, "operation"),
                "data": hexadecimal(text, len(text_argument(text, "data")), "data")})
        request = _within("PP_StartChipDirect", "input", request)
        with self._call("PP_StartChipDirect"):
            output = _output("PP_ChipDirect")
            self._wait("PP_StartChipDirect", (request,), output)
            return str(parse("chip_direct", output.raw, "PP_ChipDirect")["data"])

    def generic_command(self, data: str, *, lead: str = "00",
                        on_message: Optional[MessageCallback] = None) -> str:
        """The generic command (PP_StartGenericCmd) with `data`; the data of its answer."""
        request = _within("PP_StartGenericCmd", "input", build("start_generic_cmd", {
            "lead": exact(lead, "lead"), "data": printable(data, name="data")}))
        with self._call("PP_StartGenericCmd"):
            output = _output("PP_GenericCmd")
            self._wait("PP_StartGenericCmd", (request,), output, on_message)
            return str(parse("generic_cmd", output.raw, "PP_GenericCmd")["data"])

    # ---- ABECS 2 commands

    def execute(self, code: str,
                params: Optional[Mapping[int, Union[AbecsValue, Sequence[AbecsValue]]]] = None,
                *, wait: Optional[bool] = None,
                on_message: Optional[MessageCallback] = None) -> AbecsResponse:
        """An ABECS 2 command with parameter records (a list of values gives one record
        each, in order) and its whole response. Text values are checked as display texts
        ("\\n" the PIN pad's line break); bytes go as they are. A command that waits for the
        person (`wait`, by default the known ones, whatever their case: %s) is polled like
        the other waits.
        """
        code_text = _code(code)
        records = []
        for identifier, values in (params or {}).items():
            if not 0 <= number(identifier, "identifier") <= 0xFFFF:
                raise ValueError("an identifier is 0 to 65535: %r" % (identifier,))
            listed: Sequence[AbecsValue] = (
                [values] if isinstance(values, (bytes, bytearray, str)) else values)
            for value in listed:
                if isinstance(value, str):
                    data = printable(value, line_breaks=True, name="value").encode("ascii")
                elif isinstance(value, (bytes, bytearray)):
                    data = bytes(value)
                else:
                    raise TypeError("a parameter's value is str or bytes, not %s"
                                    % type(value).__name__)
                _within("PP_AbecsSetParam", "length", data)
                records.append((identifier, data))
        if wait is None:
            wait = waits_for_person(code)
        with self._call("PP_AbecsStartCmd"):
            self._run("PP_AbecsStartCmd", code_text, phase=LOCAL)
            for identifier, data in records:
                self._run("PP_AbecsSetParam", identifier, len(data), data or None, phase=LOCAL)
            if wait:
                self._wait("PP_AbecsStartExec", (), on_message=on_message)
            else:
                self._cancelled("PP_AbecsExecNBlk")
                self._run("PP_AbecsExecNBlk")
            return AbecsResponse(self._response_records())

    if execute.__doc__:
        execute.__doc__ = execute.__doc__ % ", ".join(sorted(WAITING_COMMANDS))

    def _response_records(self) -> Iterator[Tuple[int, bytes]]:
        value = _output("PP_AbecsLookResp", "value")
        identifier, length = ctypes.c_int(), ctypes.c_int()
        position = 0
        while True:
            result = self._on_session("PP_AbecsLookResp", position, len(value),
                                  ctypes.byref(identifier), ctypes.byref(length), value)
            if result == Code.PP_ERR_NOPARAM:
                return
            self._check("PP_AbecsLookResp", result, LOCAL)
            yield identifier.value, value.raw[:length.value]
            position += 1


def _session_form(function: str) -> str:
    """The BV_ form of a PP_ function."""
    return _SESSION_PREFIX + function[len("PP_"):]


def working_key_field(key: Union[bytes, bytearray, str]) -> bytes:
    """A working key as its 32 hexadecimal digits: 32 digits (16 bytes), or 16 (8 bytes,
    single DES) followed by 16 zeros; any other length is refused (ValueError)."""
    if isinstance(key, (bytes, bytearray)):
        text = bytes(key).hex()
    else:
        text = text_argument(key, "working_key")
    widths = _native.WORKING_KEY_DIGITS
    if len(text) not in widths:
        raise ValueError("a working key is %s hexadecimal digits, not %d: %r"
                         % (" or ".join(str(w) for w in widths), len(text), key))
    return hexadecimal(text, len(text), "working_key") + b"0" * (max(widths) - len(text))


def waits_for_person(code: str) -> bool:
    """Whether execute polls the ABECS 2 command `code` as a wait (its case does not
    matter)."""
    return _code(code).decode("ascii") in WAITING_COMMANDS


def _code(code: str) -> bytes:
    """A three-letter command code, in upper case."""
    text = text_argument(code, "code")
    if not (len(text) == 3 and text.isascii() and text.isalnum()):
        raise ValueError("a command code is three letters: %r" % (text,))
    return text.upper().encode("ascii")
