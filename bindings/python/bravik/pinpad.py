# SPDX-License-Identifier: MIT
"""Pinpad: a session with the PIN pad, every command as one call that takes Python values
and returns a parsed result or raises BravikError."""

import ctypes
import dataclasses
import datetime
import threading
from typing import Callable, Iterable, Mapping, Optional, Sequence, Union

from . import _native
from ._library import Library, load_library
from .errors import LOCAL, Cancelled, LibraryError, PinpadError, error_for
from .fields import build, digits, exact, fixed, hexadecimal, parse, printable, screen
from .keys import KeyPair
from .results import (AbecsResponse, Card, ChipFinish, ChipResult, DeviceInfo, Event, Key,
                      NetworkInfo, PinEntry)

Code = _native.Code
Status = _native.Status
MessageCallback = Callable[[str], None]
AbecsValue = Union[bytes, str]

# ABECS 2 commands that wait for the person at the PIN pad: `execute` starts and polls them
# (any other with wait=True).
WAITING_COMMANDS = frozenset({"CEX", "GCD", "MNU"})
_KEY_RESULTS = frozenset(int(key) for key in Key)
_MESSAGE_SIZE = dict((p[0], p[2]) for p in _native.PARAMS["PP_GetPIN"])["message"]


def _param(function, name):
    for param in _native.PARAMS[function]:
        if param[0] == name:
            return param
    raise KeyError("%s has no param %s" % (function, name))


def _output(function, name="output"):
    """A buffer as large as the most `function` may write into its param `name`."""
    return ctypes.create_string_buffer(_param(function, name)[2])


def _within(function, name, text):
    """`text` unchanged, when it is no longer than the param's most."""
    most = _param(function, name)[2]
    if most is not None and len(text) > most:
        raise ValueError("%s takes at most %d bytes in %s, not %d"
                         % (function, most, name, len(text)))
    return text


def _message_text(raw):
    """A notification's 32 characters as the display's lines, trailing spaces removed."""
    text = raw[:_MESSAGE_SIZE].decode("latin-1")
    columns = _native.DISPLAY["columns"]
    return "\n".join(text[i:i + columns].rstrip() for i in range(0, len(text), columns))


def port_text(port):
    """A port as the library takes it: 0 or "00" the TCP address of the settings file, 1 to
    99 (or "01".."99") a serial port."""
    text = str(port)
    if not (text.isdigit() and text.isascii() and len(text) <= 2):
        raise ValueError("a port is 0 to 99: %r" % (port,))
    return text.rjust(2, "0").encode("ascii")


def _flag(value):
    return b"1" if value else b"0"


@dataclasses.dataclass(frozen=True)
class Tables:
    """A table load: the acquirer ("00" or 0: all), the version the tables get, and the
    records, each a text that begins with its own length (3 digits, those included)."""

    version: str
    records: Sequence[Union[str, bytes]]
    acquirer: Union[int, str] = 0


class Pinpad:
    """A session with the PIN pad.

        with Pinpad("07", key=KeyPair.generate()) as pinpad:
            pinpad.display("OLA")
            card = pinpad.read_card(1000, on_message=print)

    Opens on a port ("00" TCP, "01".."99" serial), or on a serial device the caller opened
    (`handle`: a file descriptor, or a Win32 HANDLE); with `key`, a secure open (`secure`
    then tells whether the PIN pad took the secure session). The library keeps one session
    per process: a second Pinpad while one is open raises LibraryError PP_ERR_ALREADYOPEN.

    Calls from several threads are serialised. A call that waits for the person (read_key,
    get_pin, check_event, read_card, remove_card, the chip steps, execute of a command that
    waits) polls with a pause, reports the PIN pad's messages to `on_message` (the call's,
    else the Pinpad's), and ends early when another thread calls `cancel()`: the polling
    thread then tells the PIN pad to stop and raises Cancelled.
    """

    def __init__(self, port=None, *, key: Optional[KeyPair] = None, handle: Optional[int] = None,
                 fast: bool = False, library: Union[None, str, Library] = None,
                 on_message: Optional[MessageCallback] = None, close_message: str = "",
                 poll_pause: Optional[float] = None):
        self._library = library if isinstance(library, Library) else load_library(library)
        self._lock = threading.RLock()
        self._wait_state = threading.Lock()
        self._cancel = threading.Event()
        self._waiting = False
        self._open = False
        self._debug_callback = None
        self.on_message = on_message
        self.close_message = close_message
        self.poll_pause = _native.POLL_PAUSE_MS / 1000 if poll_pause is None else poll_pause
        self.secure = False
        if (port is None) == (handle is None):
            raise ValueError("open on a port or on a handle")
        lib = self._library
        if handle is not None:
            if key is not None or fast:
                raise ValueError("a handle opens neither secure nor fast")
            self._handle = ctypes.c_void_p(handle)
            self._check("PP_OpenHandle", lib.PP_OpenHandle(ctypes.byref(self._handle)))
        elif key is not None:
            output = _output("PP_OpenSec")
            self._check("PP_OpenSec", lib.PP_OpenSec(port_text(port), key.public_key_text(),
                                                     key.private_exponent_text(), output))
            self.secure = output.raw[:1] == b"1"
        else:
            name = "PP_OpenFast" if fast else "PP_Open"
            self._check(name, getattr(lib, name)(port_text(port)))
        self._open = True

    # ---- The session

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        try:
            self.close()
        except Exception:
            if exc_type is None:
                raise  # a failure of the body is the one to report

    @property
    def is_open(self):
        return self._open

    @property
    def library(self) -> Library:
        return self._library

    def close(self, message: Optional[str] = None):
        """Shows `message` (else `close_message`) and ends the session. The session ends even
        when the PIN pad's answer fails, which is then raised. Closing twice does nothing."""
        with self._lock:
            if not self._open:
                return
            text = screen(self.close_message if message is None else message)
            result = self._library.PP_Close(text)
            self._open = False
            if self._debug_callback is not None:
                self._library.PP_SetDebugFunc(_native.DebugFunc())
                self._debug_callback = None
            if result != Code.PP_OK:
                raise error_for("PP_Close", result)

    def cancel(self) -> bool:
        """From any thread: ends the wait in progress (its call raises Cancelled once the PIN
        pad has been told to stop). False when nothing was waiting."""
        with self._wait_state:
            if not self._waiting:
                return False
            self._cancel.set()
            return True

    def abort(self):
        """Tells the PIN pad to stop whatever it is doing (CAN until EOT)."""
        with self._lock:
            self._require_open("PP_Abort")
            self._check("PP_Abort", self._library.PP_Abort())

    def set_debug_callback(self, callback: Optional[Callable[[int], None]]):
        """`callback(byte)` for every byte that arrives outside a response (line noise, a PIN
        pad's stray bytes), on the thread of the call that receives; None removes it."""
        with self._lock:
            native = _native.DebugFunc() if callback is None else _native.DebugFunc(
                lambda stray: callback(stray & 0xFF))
            self._check("PP_SetDebugFunc", self._library.PP_SetDebugFunc(native), LOCAL)
            self._debug_callback = native

    # ---- Plumbing

    def _check(self, function, result, phase=None):
        if result != Code.PP_OK:
            raise error_for(function, result) if phase is None else error_for(function, result,
                                                                             phase)

    def _require_open(self, function):
        if not self._open:
            raise LibraryError(Code.PP_ERR_NOTOPEN, function)

    def _call(self, function, *arguments):
        """A blocking command: raises unless it returns PP_OK."""
        with self._lock:
            self._require_open(function)
            self._check(function, getattr(self._library, function)(*arguments))

    def _wait(self, start, arguments, output=None, on_message=None, finals=frozenset()):
        """Starts a command and polls it to its end; returns the poll's final result (PP_OK, or
        one of `finals`), else raises."""
        with self._lock:
            self._require_open(start)
            self._check(start, getattr(self._library, start)(*arguments))
            return self._poll(_native.POLLS[start], output, on_message, finals)

    def _poll(self, poll, output, on_message, finals):
        has_message = any(p[0] == "message" for p in _native.PARAMS[poll])
        message = ctypes.create_string_buffer(_MESSAGE_SIZE) if has_message else None
        arguments = [buffer for buffer in (output, message) if buffer is not None]
        function = getattr(self._library, poll)
        notify = on_message or self.on_message
        with self._wait_state:
            self._waiting = True
            self._cancel.clear()
        pending = True
        try:
            while True:
                if self._cancel.is_set():
                    pending = False
                    self._check("PP_Abort", self._library.PP_Abort())
                    raise Cancelled("%s cancelled by the host" % poll)
                result = function(*arguments)
                if result == Code.PP_PROCESSING:
                    self._cancel.wait(self.poll_pause)
                elif result == Code.PP_NOTIFY and has_message:
                    if notify is not None:
                        notify(_message_text(message.raw))
                else:
                    pending = False
                    if result == Code.PP_OK or result in finals:
                        return result
                    raise error_for(poll, result)
        finally:
            with self._wait_state:
                self._waiting = False
                self._cancel.clear()
            if pending:  # a callback raised, or the thread was interrupted
                self._library.PP_Abort()

    # ---- Blocking commands

    def info(self) -> DeviceInfo:
        """The PIN pad's identity."""
        output = _output("PP_GetInfo")
        self._call("PP_GetInfo", b"00", output)
        return DeviceInfo.parse(output.raw)

    def network_info(self, index: int) -> NetworkInfo:
        """An acquirer network's data (index 1 to 99)."""
        if not 1 <= int(index) <= 99:
            raise ValueError("a network index is 1 to 99: %r" % (index,))
        output = _output("PP_GetInfo")
        self._call("PP_GetInfo", digits(index, 2, "index"), output)
        return NetworkInfo.parse(output.raw)

    def display(self, text: str):
        """Shows `text` on the display: lines split at "\\n" (else the text flows from the
        first line into the second), each cut and padded; accents dropped."""
        self._call("PP_Display", screen(text))

    def display_ex(self, text: str):
        """Shows a text with display controls; "\\n" is the PIN pad's line break."""
        data = printable(text, line_breaks=True)
        self._call("PP_DisplayEx", _within("PP_DisplayEx", "input",
                                           build("display_ex", {"text": data})))

    def table_version(self, acquirer: Union[int, str] = 0) -> str:
        """The version of the tables the PIN pad holds for an acquirer (0: the general one)."""
        output = _output("PP_GetTimeStamp")
        self._call("PP_GetTimeStamp", digits(acquirer, 2, "acquirer"), output)
        return output.raw.decode("latin-1")

    def load_tables(self, records: Iterable[Union[str, bytes]], *, version: str,
                    acquirer: Union[int, str] = 0):
        """Loads table records for an acquirer (0: all) under a table version: PP_TableLoadInit,
        as many PP_TableLoadRec as the records need, PP_TableLoadEnd. Each record begins with
        its own length (3 digits, those included). Status 20 from PP_TableLoadInit (the
        version differs) is how a load usually begins."""
        batches = self._table_batches(records)
        start = build("table_load_init", {"acquirer": digits(acquirer, 2, "acquirer"),
                                          "table_version": digits(version, 10, "version")})
        with self._lock:
            self._require_open("PP_TableLoadInit")
            result = self._library.PP_TableLoadInit(start)
            if result not in (Code.PP_OK, Status.TABVERDIF):
                raise error_for("PP_TableLoadInit", result)
            for batch in batches:
                self._call("PP_TableLoadRec", batch)
            self._call("PP_TableLoadEnd")

    @staticmethod
    def _table_batches(records):
        """The PP_TableLoadRec inputs that carry `records`: as many records in each as fit."""
        most = _param("PP_TableLoadRec", "input")[2]
        count_digits = _native.LAYOUTS["table_load_rec"][0][2]
        batches, current, size = [], [], count_digits
        for record in records:
            data = record.encode("ascii") if isinstance(record, str) else bytes(record)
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
        output = _output("PP_EncryptBuffer")
        self._call("PP_EncryptBuffer", build("encrypt_buffer", {
            "method": digits(method, 1, "method"),
            "master_key_index": digits(key_index, 2, "key_index"),
            "working_key": _working_key(working_key),
            "data": hexadecimal(data, 16, "data")}), output)
        return output.raw.decode("latin-1")

    def dukpt_ksn(self, *, key_index: int, method: int = 3) -> str:
        """The key serial number of a DUKPT key (method 2 DES, 3 triple DES)."""
        output = _output("PP_GetDUKPT")
        self._call("PP_GetDUKPT", build("get_dukpt", {
            "method": digits(method, 1, "method"),
            "key_index": digits(key_index, 2, "key_index")}), output)
        return output.raw.decode("latin-1")

    def define_wkpan(self, mode: int, data: str) -> Optional[str]:
        """Defines the working key for PAN encipherment: mode 1 with 36 characters (no
        answer), mode 2 with 263 (answers 256 characters)."""
        widths = {1: 36, 2: 263}
        text = exact(data)
        if mode not in widths or len(text) != widths[mode]:
            raise ValueError("mode 1 takes 36 characters, mode 2 takes 263")
        output = _output("PP_DefineWKPAN")
        self._call("PP_DefineWKPAN", digits(mode, 1, "mode") + text, output)
        return output.raw.decode("latin-1") if mode == 2 else None

    def change_parameter(self, data: str):
        """Changes PIN pad parameters: `data` is pairs of characters."""
        self._call("PP_ChangeParameter", _within("PP_ChangeParameter", "input", build(
            "change_parameter", {"data": printable(data)})))

    def key_load(self, data: str):
        """Loads a key: `data` is the 56 characters of the KLD field."""
        text = exact(data)
        if len(text) != _param("PP_KeyLoad", "input")[2]:
            raise ValueError("a key load is 56 characters")
        self._call("PP_KeyLoad", text)

    def finish_chip(self, lead: str, data_a: str, data_b: str, data_c: str) -> ChipFinish:
        """Ends a chip transaction with the host's answer: `lead` (4 characters), then the
        three data parts (a and c in pairs of hexadecimal digits)."""
        output = _output("PP_FinishChip")
        self._call("PP_FinishChip",
                   _within("PP_FinishChip", "input1", build("finish_chip_1", {
                       "lead": exact(lead), "data_a": data_a, "data_b": data_b})),
                   _within("PP_FinishChip", "input2", build("finish_chip_2", {"data_c": data_c})),
                   output)
        return ChipFinish.parse(output.raw)

    def send_prop_cmd(self, code: str, data: str = "") -> str:
        """A command of the caller's own code with one field; the answer's first field."""
        output = _output("PP_SendPropCmd")
        text = _within("PP_SendPropCmd", "data", printable(data).encode("ascii"))
        self._call("PP_SendPropCmd", _code(code), text or None, output)
        return output.raw.split(b"\0", 1)[0].decode("latin-1")

    # ---- Commands that wait for the person

    def read_key(self, *, on_message: Optional[MessageCallback] = None) -> Key:
        """One key: ENTER, F1 to F4, CLEAR or CANCEL."""
        return Key(self._wait("PP_StartGetKey", (), on_message=on_message,
                              finals=_KEY_RESULTS))

    def get_pin(self, pan: str, *, key_index: int, working_key: Union[bytes, str],
                method: int = 1, min_digits: int = 4, max_digits: int = 12,
                message: str = "DIGITE A SENHA", on_message: Optional[MessageCallback] = None
                ) -> PinEntry:
        """A PIN entry for a card's PAN, under a working key enciphered under the master key
        of `key_index` (method 0 DES, 1 triple DES, 2 and 3 DUKPT)."""
        if not (pan.isdigit() and pan.isascii() and 1 <= len(pan) <= 19):
            raise ValueError("a PAN is 1 to 19 digits: %r" % pan)
        request = build("start_get_pin", {
            "method": digits(method, 1, "method"),
            "master_key_index": digits(key_index, 2, "key_index"),
            "working_key": _working_key(working_key),
            "pan_length": digits(len(pan), 2),
            "pan": fixed(pan, 19),
            "entries": [{"min_digits": digits(min_digits, 2, "min_digits"),
                         "max_digits": digits(max_digits, 2, "max_digits"),
                         "message": screen(message)}],
        })
        output = _output("PP_GetPIN")
        self._wait("PP_StartGetPIN", (request,), output, on_message)
        return PinEntry.parse(output.raw)

    def check_event(self, *, keys: bool = True, magnetic: bool = True,
                    chip: Union[bool, str] = True, contactless: Optional[bool] = None,
                    on_message: Optional[MessageCallback] = None) -> Event:
        """Waits for the first of the watched events: a key, a swipe, the chip card (True: a
        card inserted or already present; "removal": the card removed or already absent), a
        contactless card (watching the contactless reader uses PP_StartCheckEventV108)."""
        chip_flags = {False: b"0", True: b"1", "removal": b"2"}
        if chip not in chip_flags:
            raise ValueError('chip is True, False or "removal": %r' % (chip,))
        request = _flag(keys) + _flag(magnetic) + chip_flags[chip]
        start = "PP_StartCheckEvent"
        if contactless is not None:
            request += _flag(contactless)
            start = "PP_StartCheckEventV108"
        output = _output("PP_CheckEvent")
        self._wait(start, (request,), output, on_message)
        return Event.parse(output.raw)

    def read_card(self, amount: int = 0, *, acquirer: Union[int, str] = 0,
                  application_type: Union[int, str] = 99,
                  when: Optional[datetime.datetime] = None, table_version: Optional[str] = None,
                  candidates: Sequence[str] = (), contactless: bool = True,
                  tables: Optional[Tables] = None,
                  on_message: Optional[MessageCallback] = None) -> Card:
        """Waits for a card (swiped, inserted, tapped when `contactless`) and reads it.
        `amount` in cents; `table_version` defaults to the one the PIN pad holds. When the
        PIN pad answers that its tables are out of date and `tables` is given, they are
        loaded and the read goes on (PP_ResumeGetCard); without them PinpadError
        TABVERDIF is raised."""
        when = when or datetime.datetime.now()
        if table_version is None:
            table_version = self.table_version(acquirer)
        request = build("start_get_card", {
            "acquirer": digits(acquirer, 2, "acquirer"),
            "application_type": digits(application_type, 2, "application_type"),
            "amount": digits(amount, 12, "amount"),
            "date": when.strftime("%y%m%d"),
            "time": when.strftime("%H%M%S"),
            "table_version": digits(table_version, 10, "table_version"),
            "entries": [{"entry": exact(entry)} for entry in candidates],
            "contactless": _flag(contactless),
        })
        output = _output("PP_GetCard")
        with self._lock:
            try:
                self._wait("PP_StartGetCard", (request,), output, on_message)
            except PinpadError as error:
                if error.code != Status.TABVERDIF or tables is None or error.err:
                    raise
                self.load_tables(tables.records, version=tables.version,
                                 acquirer=tables.acquirer)
                self._wait("PP_ResumeGetCard", (), output, on_message)
        return Card.parse(output.raw)

    def resume_card(self, *, on_message: Optional[MessageCallback] = None) -> Card:
        """Goes on with the card read that ended with TABVERDIF, once tables are loaded."""
        output = _output("PP_GetCard")
        self._wait("PP_ResumeGetCard", (), output, on_message)
        return Card.parse(output.raw)

    def remove_card(self, message: str = "RETIRE O CARTAO", *,
                    on_message: Optional[MessageCallback] = None):
        """Shows `message` until the card is out of the reader."""
        self._wait("PP_StartRemoveCard", (screen(message),), on_message=on_message)

    def go_on_chip(self, head: str, data_a: str = "", data_b: str = "", data_c: str = "", *,
                   on_message: Optional[MessageCallback] = None) -> ChipResult:
        """Goes on with a chip transaction: `head` (83 characters), then the three data
        parts (b and c in pairs of hexadecimal digits)."""
        inputs = [build("start_go_on_chip_1", {"head": exact(head), "data_a": data_a}),
                  build("start_go_on_chip_2", {"data_b": data_b}),
                  build("start_go_on_chip_3", {"data_c": data_c})]
        for number, text in enumerate(inputs, 1):
            _within("PP_StartGoOnChip", "input%d" % number, text)
        output = _output("PP_GoOnChip")
        self._wait("PP_StartGoOnChip", inputs, output, on_message)
        return ChipResult.parse(output.raw)

    def chip_direct(self, operation: int, data: Union[bytes, str] = b"", *, lead: str = "0"
                    ) -> str:
        """A direct exchange with the chip card (operation 0 to 2, data as bytes or
        hexadecimal digits; operation 3, the PIN-related one, takes the 41 characters that
        follow its length: its 4 bytes in hexadecimal and 33 more); the card's answer in
        hexadecimal."""
        if digits(operation, 1, "operation") == b"3":
            # The library reads 46 characters for this operation, whatever its length says.
            if isinstance(data, (bytes, bytearray)) or len(data) != 41 or len(lead) != 1:
                raise ValueError("operation 3 takes a lead of 1 character and a text of 41: "
                                 "%r, %r" % (lead, data))
            request = exact(lead) + b"3004" + exact(data)
        else:
            text = data.hex() if isinstance(data, (bytes, bytearray)) else data
            request = build("start_chip_direct", {
                "lead": exact(lead), "operation": digits(operation, 1, "operation"),
                "data": hexadecimal(text, len(text), "data")})
        output = _output("PP_ChipDirect")
        self._wait("PP_StartChipDirect", (_within("PP_StartChipDirect", "input", request),),
                   output)
        return parse("chip_direct", output.raw, "PP_ChipDirect")["data"]

    def generic_command(self, data: str, *, lead: str = "00",
                        on_message: Optional[MessageCallback] = None) -> str:
        """The generic command (PP_StartGenericCmd) with `data`; the data of its answer."""
        request = build("start_generic_cmd", {"lead": exact(lead), "data": printable(data)})
        output = _output("PP_GenericCmd")
        self._wait("PP_StartGenericCmd", (_within("PP_StartGenericCmd", "input", request),),
                   output, on_message)
        return parse("generic_cmd", output.raw, "PP_GenericCmd")["data"]

    # ---- ABECS 2 commands

    def execute(self, code: str,
                params: Optional[Mapping[int, Union[AbecsValue, Sequence[AbecsValue]]]] = None,
                *, wait: Optional[bool] = None,
                on_message: Optional[MessageCallback] = None) -> AbecsResponse:
        """An ABECS 2 command with parameter records (a list of values gives one record
        each, in order) and its whole response. Text values are checked as display texts
        ("\\n" the PIN pad's line break); bytes go as they are. A command that waits for the
        person (`wait`, by default the known ones: %s) is polled like the other waits.
        """
        code_text = _code(code)
        records = []
        for identifier, values in (params or {}).items():
            if not 0 <= int(identifier) <= 0xFFFF:
                raise ValueError("an identifier is 0 to 65535: %r" % (identifier,))
            if isinstance(values, (bytes, bytearray, str)):
                values = [values]
            for value in values:
                data = (printable(value, line_breaks=True).encode("ascii")
                        if isinstance(value, str) else bytes(value))
                _within("PP_AbecsSetParam", "length", data)
                records.append((int(identifier), data))
        if wait is None:
            wait = code_text.decode("ascii") in WAITING_COMMANDS
        lib = self._library
        with self._lock:
            self._require_open("PP_AbecsStartCmd")
            self._check("PP_AbecsStartCmd", lib.PP_AbecsStartCmd(code_text), LOCAL)
            for identifier, data in records:
                self._check("PP_AbecsSetParam",
                            lib.PP_AbecsSetParam(identifier, len(data), data or None), LOCAL)
            if wait:
                self._wait("PP_AbecsStartExec", (), on_message=on_message)
            else:
                self._check("PP_AbecsExecNBlk", lib.PP_AbecsExecNBlk())
            return AbecsResponse(self._response_records())

    execute.__doc__ = execute.__doc__ % ", ".join(sorted(WAITING_COMMANDS))

    def _response_records(self):
        value = _output("PP_AbecsLookResp", "value")
        identifier, length = ctypes.c_int(), ctypes.c_int()
        position = 0
        while True:
            result = self._library.PP_AbecsLookResp(position, len(value), ctypes.byref(identifier),
                                                    ctypes.byref(length), value)
            if result == Code.PP_ERR_NOPARAM:
                return
            self._check("PP_AbecsLookResp", result, LOCAL)
            yield identifier.value, value.raw[:length.value]
            position += 1


def _working_key(key):
    """A working key as 32 hexadecimal digits: 16 bytes, or 8 (single DES) and 8 zero bytes."""
    text = key.hex() if isinstance(key, (bytes, bytearray)) else str(key)
    if len(text) == 16:
        text += "0" * 16
    return hexadecimal(text, 32, "working_key")


def _code(code):
    """A three-letter command code."""
    if not (isinstance(code, str) and len(code) == 3 and code.isascii() and code.isalnum()):
        raise ValueError("a command code is three letters: %r" % (code,))
    return code.upper().encode("ascii")

