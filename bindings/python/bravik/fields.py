# SPDX-License-Identifier: MIT
"""Texts as the PIN pad takes them, and the field layouts of the library's inputs and
outputs.

The library reads every text at the exact width of its layout, whatever the bytes hold; a
short text would be read past its end. Everything handed to the library is built here, at
its width: padded with spaces, cut, and limited to the characters a PIN pad shows.
"""

import unicodedata

from . import _native
from .errors import LibraryError

_FIRST = _native.DISPLAY["first_char"]
_LAST = _native.DISPLAY["last_char"]
_LINE_BREAK = chr(_native.DISPLAY["line_break"])
COLUMNS = _native.DISPLAY["columns"]
LINES = _native.DISPLAY["lines"]


def printable(text, line_breaks=False):
    """`text` in the characters a PIN pad shows: accents dropped ("Olá, João" is
    "Ola, Joao"); with `line_breaks`, "\\n" becomes the PIN pad's line break. Any other
    character raises ValueError."""
    if isinstance(text, bytes):
        text = text.decode("ascii")
    plain = "".join(c for c in unicodedata.normalize("NFKD", text)
                    if not unicodedata.combining(c))
    if line_breaks:
        plain = plain.replace("\r\n", "\n").replace("\n", _LINE_BREAK)
    for c in plain:
        if not (_FIRST <= ord(c) <= _LAST or (line_breaks and c == _LINE_BREAK)):
            raise ValueError("the PIN pad cannot show %r in %r" % (c, text))
    return plain


def exact(text):
    """`text` as ASCII bytes, printable, at its own width: for parts whose width the layout
    checks (a text of the wrong width there is refused, not padded)."""
    return printable(text).encode("ascii")


def fixed(text, width):
    """`text` as exactly `width` ASCII bytes: printable, cut, padded with spaces."""
    return printable(text)[:width].ljust(width).encode("ascii")


def screen(text):
    """The text of a whole display (two lines of 16 by default): lines split at "\\n", each
    cut and padded to its width; a text without "\\n" flows from one line into the next."""
    lines = text.split("\n")
    if len(lines) > LINES:
        raise ValueError("the display has %d lines: %r" % (LINES, text))
    if len(lines) == 1:
        return fixed(text, COLUMNS * LINES)
    return b"".join(fixed(line, COLUMNS) for line in lines + [""] * (LINES - len(lines)))


def digits(value, width, name="value"):
    """A non-negative integer (or a text of digits) as `width` decimal digits."""
    if isinstance(value, str):
        if not (value.isdigit() and value.isascii()) or len(value) > width:
            raise ValueError("%s must be up to %d digits: %r" % (name, width, value))
        return value.rjust(width, "0").encode("ascii")
    value = int(value)
    if not 0 <= value < 10 ** width:
        raise ValueError("%s must be 0 to %d: %d" % (name, 10 ** width - 1, value))
    return b"%0*d" % (width, value)


def hexadecimal(value, width, name="value"):
    """Bytes or a text of hexadecimal digits as exactly `width` upper-case hex digits."""
    text = value.hex() if isinstance(value, (bytes, bytearray)) else str(value)
    try:
        bytes.fromhex(text)
    except ValueError:
        raise ValueError("%s must be hexadecimal: %r" % (name, value)) from None
    if len(text) != width:
        raise ValueError("%s must be %d hexadecimal digits: %r" % (name, width, value))
    return text.upper().encode("ascii")


def _as_bytes(value, name):
    if isinstance(value, str):
        return value.encode("ascii")
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    raise TypeError("%s must be bytes or str, not %s" % (name, type(value).__name__))


def _count_values(parts, values):
    """{count name: value} implied by the variable parts' data and the groups' lists."""
    counts = {}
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


def _build_parts(parts, values, output):
    counts = _count_values(parts, values)
    for part in parts:
        name, shape = part[0], part[1]
        if shape == "digits":
            if name not in counts:
                value = values[name]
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


def build(layout, values):
    """The input text of a layout from its parts' values: every fixed part must have its
    exact width; the counts are computed from the data that follows them (or the number
    of groups), whatever `values` says for them."""
    output = bytearray()
    _build_parts(_native.LAYOUTS[layout], values, output)
    return bytes(output)


def _malformed(layout, function):
    return LibraryError(_native.Code.PP_ERR_RESPONSE, function,
                        "the answer does not have the layout %s" % layout)


def _parse_parts(parts, data, position, values, layout, function):
    counts = {}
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
            values[name] = []
            end = position
            for _ in range(counts[part[2]]):
                group = {}
                end = _parse_parts(part[3], data, end, group, layout, function)
                values[name].append(group)
        if end > len(data):
            raise _malformed(layout, function)
        position = end
    return position


def parse(layout, data, function=None):
    """{part name: text, count or list of groups} of an output in a layout. An output
    shorter than its layout, or a count that is not digits, raises LibraryError
    PP_ERR_RESPONSE."""
    values = {}
    _parse_parts(_native.LAYOUTS[layout], bytes(data), 0, values, layout, function)
    return values
