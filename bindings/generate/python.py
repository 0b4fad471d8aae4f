# SPDX-License-Identifier: MIT
"""The Python binding's low layer, bravik/_native.py: ctypes declarations of every function
(the PP_ functions, the sessions' functions and the BV_ form of each PP_ function) and the
description's codes, statuses, keys, events, layouts and the bindings' shared rules as Python
data."""

import pprint
import textwrap

import bravik_api

OUTPUT = "bindings/python/bravik/_native.py"
WIDTH = 100

CTYPES = {
    "text": "ctypes.c_char_p",
    "cstring": "ctypes.c_char_p",
    "buffer": "ctypes.c_char_p",
    "bytes": "ctypes.c_void_p",
    "out_bytes": "ctypes.c_void_p",
    "int": "ctypes.c_int",
    "uint": "ctypes.c_uint",
    "int_out": "ctypes.POINTER(ctypes.c_int)",
    "handle": "ctypes.c_void_p",
    "callback": "DebugFunc",
    "session": "ctypes.c_void_p",
    "session_out": "ctypes.POINTER(ctypes.c_void_p)",
    "session_callback": "SessionDebugFunc",
    "pointer": "ctypes.c_void_p",
}
RETURNS = {"int": "ctypes.c_int", "text": "ctypes.c_char_p"}
LOADERS = {"stdcall": ("ctypes.WinDLL", "ctypes.WINFUNCTYPE"),
           "cdecl": ("ctypes.CDLL", "ctypes.CFUNCTYPE")}

HEADER = '''\
# SPDX-License-Identifier: MIT
# Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit.
"""The C interface of the BRAVIK library, declared exactly from its description: every
function with its ordinal, calling convention and arguments, and the library's codes, the
PIN pad's statuses, keys, events and field layouts."""

import ctypes
import enum
import sys
from typing import Any, List

VERSION = {version!r}
LIBRARY_NAMES = {libraries!r}
POLL_PAUSE_MS = {pause!r}
DISPLAY = {display!r}

if sys.platform == "win32":
    LIBRARY_NAME = LIBRARY_NAMES["windows"]
    Loader, FunctionType = {windows[0]}, {windows[1]}
else:
    LIBRARY_NAME = LIBRARY_NAMES["linux"]
    Loader, FunctionType = {linux[0]}, {linux[1]}

# PP_SetDebugFunc's callback: void (BRAVIK_CALL *)(uint32_t strayByte).
DebugFunc = FunctionType(None, ctypes.c_uint32)
# BV_SetDebugFunc's callback: void (BRAVIK_CALL *)(void *context, uint32_t strayByte).
SessionDebugFunc = FunctionType(None, ctypes.c_void_p, ctypes.c_uint32)
'''

DECLARE = '''

def declare(library: Any) -> List[str]:
    """Gives every function the library exports its argument and result types; returns the
    names of the functions it lacks (a library before 1.2.0 has no sessions, one before 1.1.0
    no BV_GetVersion)."""
    missing: List[str] = []
    for name, _ordinal, restype, argtypes in FUNCTIONS:
        try:
            function = getattr(library, name)
        except AttributeError:
            missing.append(name)
            continue
        function.restype = restype
        function.argtypes = argtypes
    return missing
'''


def _enum(name, doc, entries, with_meaning=True):
    lines = ["", "", "class %s(enum.IntEnum):" % name, '    """%s"""' % doc, ""]
    for entry in entries:
        line = "    %s = %d" % (entry["name"], entry["value"])
        if with_meaning:
            line += "  # %s" % entry["meaning"]
        lines.append(line)
    return "\n".join(lines) + "\n"


def _text_enum(name, doc, members):
    lines = ["", "", "class %s(enum.Enum):" % name, '    """%s"""' % doc, ""]
    lines += ['    %s = %r  # %s' % member for member in members]
    return "\n".join(lines) + "\n"


def _layout(parts):
    """A layout as nested tuples: (name, "size", n), (name, "digits", n, inclusive),
    (name, "length", count, unit), (name, "repeat", count, parts)."""
    result = []
    for part in parts:
        if "size" in part:
            result.append((part["name"], "size", part["size"]))
        elif "digits" in part:
            result.append((part["name"], "digits", part["digits"], bool(part.get("inclusive"))))
        elif "length" in part:
            result.append((part["name"], "length", part["length"], part.get("unit", 1)))
        else:
            result.append((part["name"], "repeat", part["repeat"], _layout(part["parts"])))
    return tuple(result)


def _constant(name, value, comment):
    indent = len(name) + 3
    text = pprint.pformat(value, width=WIDTH - indent, compact=True, sort_dicts=False)
    comment = textwrap.fill(comment, WIDTH, initial_indent="# ", subsequent_indent="# ")
    return "\n%s\n%s = %s\n" % (comment, name, text.replace("\n", "\n" + " " * indent))


def generate(api):
    convention = api["calling_convention"]
    text = HEADER.format(version=api["version"], libraries=api["library"],
                         pause=api.get("poll_pause_ms", 20), display=api.get("display", {}),
                         windows=LOADERS[convention["windows"]],
                         linux=LOADERS[convention["linux"]])
    text += _enum("Code", "The library's own return codes.", api["codes"])
    text += _enum("Status", "The PIN pad's statuses.", api["statuses"])
    text += _enum("Key", "Key codes: PP_GetKey's result and a key event's two digits.",
                  api.get("keys", []), with_meaning=False)
    text += _text_enum("CardType", "How PP_GetCard read the card: the first two characters "
                       "of its answer.", [(e["name"], e["code"], e["meaning"])
                                          for e in api["bindings"]["card_types"]])
    text += _text_enum("EventKind", "The kinds of event PP_CheckEvent reports.",
                       [(e["name"], e["name"], e["meaning"]) for e in api["events"]["cke"]])
    text += "\n" + _constant("CODE_MEANINGS", {e["value"]: e["meaning"] for e in api["codes"]},
                             "What each library code means.")
    text += _constant("STATUS_MEANINGS", {e["value"]: e["meaning"] for e in api["statuses"]},
                      "What each PIN pad status means.")
    for family in ("cke", "cex"):
        events = tuple((e["code"], e["name"], e["meaning"]) for e in api["events"][family])
        text += _constant(family.upper() + "_EVENTS", events,
                          "%s events: (code, name, meaning)." % family.upper())
    text += _constant("LAYOUTS", {name: _layout(parts) for name, parts in api["layouts"].items()},
                      "Field layouts: (name, \"size\", n), (name, \"digits\", n, inclusive), "
                      "(name, \"length\", count, unit), (name, \"repeat\", count, parts).")
    params = {}
    for entry in api["functions"]:
        params[entry["name"]] = tuple(
            (p["name"], p["type"], p.get("size") if p.get("size") is not None else p.get("max"))
            for p in entry["params"])
    text += _constant("PARAMS", params, "Every function's params: (name, type, size or most "
                      "bytes: a text's width, a buffer's size, a variable text's maximum).")
    text += _constant("KINDS", {e["name"]: e["kind"] for e in api["functions"]},
                      "Every function's kind: session, blocking, start, poll, generic, other.")
    text += _constant("POLLS", {e["name"]: e["poll"] for e in api["functions"] if "poll" in e},
                      "The poll function of every start function.")

    rules = api["bindings"]
    text += _constant("CARD_TYPES", tuple((e["code"], e["name"], e["meaning"])
                                          for e in rules["card_types"]),
                      "PP_GetCard's card types: (code, name, meaning).")
    text += _constant("FOLDING", dict(sorted(bravik_api.folding(api).items())),
                      "Display texts: {code point: the plain character it becomes}.")
    text += _constant("FOLDING_DROPPED", tuple(tuple(r) for r in rules["folding"]["dropped"]),
                      "Display texts: (first, last) code points of the marks left out.")
    text += _constant("WAITING_COMMANDS", tuple(sorted(rules["waiting_commands"]["codes"])),
                      "The ABECS 2 commands that wait for the person: execute polls them.")
    text += _constant("CANCEL", (rules["cancel"]["code"], rules["cancel"]["name"],
                                 rules["cancel"]["meaning"]),
                      "A wait the host cancelled: (code, name, meaning).")
    text += _constant("WORKING_KEY_DIGITS", tuple(rules["working_key"]["digits"]),
                      "The hexadecimal digits a working key may have (16: single DES, zeros "
                      "follow).")
    card_text = rules["card_text"]
    text += _constant("PAN_SHOWN", (card_text["pan_first"], card_text["pan_last"],
                                    card_text["mask"]),
                      "A PAN in a card's text: (first digits shown, last digits shown, mask).")
    lines = ["", "# (name, ordinal, result type, argument types) of every function.",
             "FUNCTIONS = ("]
    for entry in bravik_api.all_functions(api):
        arguments = ", ".join(CTYPES[p["type"]] for p in entry["params"])
        if len(entry["params"]) == 1:
            arguments += ","
        line = "    (%r, %d, %s, (%s))," % (entry["name"], entry["ordinal"],
                                          RETURNS[entry["returns"]], arguments)
        if len(line) > WIDTH:
            line = "\n".join(textwrap.wrap(line, WIDTH, subsequent_indent=" " * 5,
                                           break_long_words=False, break_on_hyphens=False))
        lines.append(line)
    lines.append(")")
    text += "\n".join(lines) + "\n" + DECLARE
    return {OUTPUT: text}
