# SPDX-License-Identifier: MIT
"""Texts as the PIN pad takes them, and the field layouts of the library's inputs and
outputs.

The library reads every text at the exact width of its layout, whatever the bytes hold; a
short text would be read past its end. Everything handed to the library is built here, at
its width: padded with spaces, cut, and limited to the characters a PIN pad shows.
"""

from typing import Any, Dict, List, Mapping, Sequence, Union

from . import _native
from .errors import LibraryError

_FIRST = _native.DISPLAY["first_char"]
_LAST = _native.DISPLAY["last_char"]
_LINE_BREAK = chr(_native.DISPLAY["line_break"])
COLUMNS = _native.DISPLAY["columns"]
LINES = _native.DISPLAY["lines"]

Values = Mapping[str, Any]


def text_argument(value: object, name: str = "text") -> str:
    """`value` when it is a str; TypeError naming what was given otherwise."""
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (name, type(value).__name__))
    return value


def printable(text: str, line_breaks: bool = False, name: str = "text") -> str:
    """`text` in the characters a PIN pad shows, by the folding table of the description:
    accents dropped ("Olá, João" is "Ola, Joao", "Nº 1ª" is "No 1a"); with `line_breaks`, a
    line end ("\\n", "\\r\\n" or "\\r") becomes the PIN pad's line break. Any other character
    raises ValueError; a text that is not a str, TypeError."""
    plain = []
    for c in text_argument(text, name).replace("\r\n", "\n"):
        point = ord(c)
        if _FIRST <= point <= _LAST:
            plain.append(c)
        elif point in _native.FOLDING:
            plain.append(_native.FOLDING[point])
        elif any(low <= point <= high for low, high in _native.FOLDING_DROPPED):
            continue
        elif line_breaks and c in "\r\n":
            plain.append(_LINE_BREAK)
        else:
            raise ValueError("the PIN pad cannot show %r in %r" % (c, text))
    return "".join(plain)


def exact(text: str, name: str = "text") -> bytes:
    """`text` as ASCII bytes, printable, at its own width: for parts whose width the layout
    checks (a text of the wrong width there is refused, not padded)."""
    return printable(text, name=name).encode("ascii")


def fixed(text: str, width: int, name: str = "text") -> bytes:
    """`text` as exactly `width` ASCII bytes: printable, cut, padded with spaces."""
    return printable(text, name=name)[:width].ljust(width).encode("ascii")


def screen(text: str, name: str = "text") -> bytes:
    """The text of a whole display (two lines of 16 by default): lines split at "\\n", each
    cut and padded to its width; a text without "\\n" flows from one line into the next."""
    lines = printable(text, line_breaks=True, name=name).split(_LINE_BREAK)
    if len(lines) > LINES:
        raise ValueError("the display has %d lines: %r" % (LINES, text))
    if len(lines) == 1:
        return lines[0][:COLUMNS * LINES].ljust(COLUMNS * LINES).encode("ascii")
    return b"".join(line[:COLUMNS].ljust(COLUMNS).encode("ascii")
                    for line in lines + [""] * (LINES - len(lines)))


def message_text(raw: bytes) -> str:
    """The PIN pad's message (32 characters) as the display's lines, each without its
    trailing spaces, joined by "\\n"."""
    text = raw[:COLUMNS * LINES].decode("latin-1")
    return "\n".join(text[i:i + COLUMNS].rstrip() for i in range(0, len(text), COLUMNS))


def number(value: object, name: str = "value") -> int:
    """A whole number argument: an int (not a bool); TypeError for anything else (a float, a
    Decimal, a text), so that 15.99 is never sent as 15."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be a whole number (int), not %s %r"
                        % (name, type(value).__name__, value))
    return value


def digits(value: object, width: int, name: str = "value") -> bytes:
    """A whole number (an int, by `number`) as `width` decimal digits; ValueError when it
    does not fit."""
    whole = number(value, name)
    if not 0 <= whole < 10 ** width:
        raise ValueError("%s must be 0 to %d: %d" % (name, 10 ** width - 1, whole))
    return b"%0*d" % (width, whole)


def digit_text(text: object, width: int, name: str = "value") -> bytes:
    """A text of exactly `width` decimal digits (a table version), as bytes."""
    value = text_argument(text, name)
    if not (value.isdigit() and value.isascii() and len(value) == width):
        raise ValueError("%s must be %d digits: %r" % (name, width, value))
    return value.encode("ascii")


def hexadecimal(value: Union[bytes, bytearray, str], width: int, name: str = "value") -> bytes:
    """Bytes or a text of hexadecimal digits as exactly `width` upper-case hex digits."""
    if isinstance(value, (bytes, bytearray)):
        text = bytes(value).hex()
    else:
        text = text_argument(value, name)
    if not all(c in "0123456789abcdefABCDEF" for c in text):
        raise ValueError("%s must be hexadecimal: %r" % (name, value))
    if len(text) != width:
        raise ValueError("%s must be %d hexadecimal digits: %r" % (name, width, value))
    return text.upper().encode("ascii")


def _as_bytes(value: object, name: str) -> bytes:
    if isinstance(value, str):
        return value.encode("ascii")
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    raise TypeError("%s must be bytes or str, not %s" % (name, type(value).__name__))


def _count_values(parts: Sequence[Any], values: Values) -> Dict[str, int]:
    """{count name: value} implied by the variable parts' data and the groups' lists."""
    counts: Dict[str, int] = {}
    for part in parts:
        name, shape = part[0], part[1]
        if shape == "length" and "." not in part[2]:
            data = _as_bytes(values[name], name)
            count, rest = divmod(len(data), part[3])
            if rest:
                raise ValueError("%s must be a multiple of %d bytes" % (name, part[3]))
            counts[part[2]] = count
        elif shape == "repeat":
            counts[part[2]] = len(values[name])
    return counts


def _build_parts(parts: Sequence[Any], values: Values, output: bytearray) -> None:
    counts = _count_values(parts, values)
    for part in parts:
        name, shape = part[0], part[1]
        if shape == "digits":
            value: int
            if name not in counts:
                value = int(values[name])
            elif part[3]:  # the count covers the whole group, its own digits included
                value = counts[name] + part[2]
            else:
                value = counts[name]
            output += digits(value, part[2], name)
        elif shape == "repeat":
            for group in values[name]:
                _build_parts(part[3], group, output)
        else:
            data = _as_bytes(values[name], name)
            if shape == "size" and part[2] is not None and len(data) != part[2]:
                raise ValueError("%s must be %d bytes, not %d: %r" % (name, part[2], len(data),
                                                                    data))
            output += data


def build(layout: str, values: Values) -> bytes:
    """The input text of a layout from its parts' values: every fixed part must have its
    exact width; the counts are computed from the data that follows them (or the number
    of groups), whatever `values` says for them."""
    output = bytearray()
    _build_parts(_native.LAYOUTS[layout], values, output)
    return bytes(output)


def _malformed(layout: str, function: Union[str, None]) -> LibraryError:
    return LibraryError(_native.Code.PP_ERR_RESPONSE, function,
                        "the answer does not have the layout %s" % layout)


def _parse_parts(parts: Sequence[Any], data: bytes, position: int, values: Dict[str, Any],
                 layout: str, function: Union[str, None]) -> int:
    counts: Dict[str, int] = {}
    for part in parts:
        name, shape = part[0], part[1]
        if shape == "size":
            end = len(data) if part[2] is None else position + part[2]
            values[name] = data[position:end].decode("latin-1")
        elif shape == "digits":
            text = data[position:position + part[2]]
            if len(text) != part[2] or not text.isdigit():
                raise _malformed(layout, function)
            counts[name] = values[name] = int(text)
            end = position + part[2]
            if part[3]:
                counts[name] -= part[2]
        elif shape == "length":
            end = position + counts[part[2]] * part[3]
            values[name] = data[position:end].decode("latin-1")
        else:
            groups: List[Dict[str, Any]] = []
            values[name] = groups
            end = position
            for _ in range(counts[part[2]]):
                group: Dict[str, Any] = {}
                end = _parse_parts(part[3], data, end, group, layout, function)
                groups.append(group)
        if end > len(data):
            raise _malformed(layout, function)
        position = end
    return position


def parse(layout: str, data: bytes, function: Union[str, None] = None) -> Dict[str, Any]:
    """{part name: text, count or list of groups} of an output in a layout. An output
    shorter than its layout, or a count that is not digits, raises LibraryError
    PP_ERR_RESPONSE."""
    values: Dict[str, Any] = {}
    _parse_parts(_native.LAYOUTS[layout], bytes(data), 0, values, layout, function)
    return values
