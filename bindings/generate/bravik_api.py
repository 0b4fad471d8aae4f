# SPDX-License-Identifier: MIT
"""Loads and validates bindings/bravik_api.json, the one description of the library's
interface that every language binding is generated from or checked against.

    api = bravik_api.load()          # the description, validated; ApiError when it is not
    api["functions"], api["codes"], api["statuses"], api["events"], api["layouts"]

A language module of this folder (python.py, csharp.py, pascal.py) defines

    def generate(api) -> dict   # {path relative to the repository root: file text}

and `python3 -m bindings.generate --write` writes those files, `--check` reports every one
that differs from what is committed.

Parameter types ("type" of a param) and the C type each stands for:
    text       const char *   read at a fixed width ("size") or at the width its layout
                              gives ("size": null, "layout", and "max", the most it reads)
    cstring    const char *   NUL-terminated, at most "max" characters
    buffer     char *         output of at most "size" bytes
    bytes      const void *   input of as many bytes as the param "length_param" says
    out_bytes  void *         output of at most as many bytes as the param "size_param" says
    int, uint  int, unsigned int, by value ("min", "max" when the library refuses others)
    int_out    int *          an int the library writes
    handle     const void *   the address of a pointer-sized variable holding a device
    callback   PP_DebugFunc   void (BRAVIK_CALL *)(uint32_t)
    session    BV_Session *   a session made by BV_Create
    session_out BV_Session ** where BV_Create writes the new session's handle
    session_callback BV_DebugFunc   void (BRAVIK_CALL *)(void *, uint32_t)
    pointer    void *         a pointer of the caller's, handed back to its callback

A function's "since" names the library version that brought it (1.0.0 when absent).

Sessions: api["sessions"] gives the version that brought them ("since"), the prefix and ordinal offset of the session forms, and the
functions that exist only for sessions (BV_Create, BV_Free, BV_SetTraceFile). Every function
of api["functions"] named PP_X has a session form, BV_X at its ordinal plus the offset, whose
params are the session, then the PP_ function's own (or its "session_params" when they
differ). all_functions(api) lists every exported function, session forms included; a
language generator that wraps sessions takes session_form(api, entry) of each entry.
"from_another_thread": "interrupts" marks the functions that, called while another thread
is in a call on the session, end that call's wait and then run (the closes); every other
function returns PP_ERR_BUSY then.

Bindings: api["bindings"] holds what every language binding does alike: the card types of
PP_GetCard's answer (which the layout get_card's values name too), the folding table of
display texts, the ABECS 2 commands that wait for the person, the Busy rule, the
cancellation, the numeric arguments, the working key's digits, the form of the PIN pad's
messages and the text of a card for logs. folding(api) gives the table as {code point: plain
character}. bindings/parity_cases.json holds the cases every binding's tests run.

Layout parts (a layout is a list of them, in order):
    {"name", "size": n}                 n bytes; "size": null for a rest its "note" explains
    {"name", "digits": n}               a decimal count of n digits, named by later parts;
                                        "inclusive": true when it counts the whole group,
                                        itself included
    {"name", "length": "count", "unit": u}   u * count bytes ("count" may be
                                        "other_layout.part")
    {"name", "repeat": "count", "parts": [...]}   count groups of parts
    optional "values": {text: meaning} and "note".
"""

import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
REPO_ROOT = os.path.dirname(os.path.dirname(HERE))
DESCRIPTION = os.path.join(REPO_ROOT, "bindings", "bravik_api.json")

C_TYPES = {
    "text": "const char *",
    "cstring": "const char *",
    "buffer": "char *",
    "bytes": "const void *",
    "out_bytes": "void *",
    "int": "int",
    "uint": "unsigned int",
    "int_out": "int *",
    "handle": "const void *",
    "callback": "PP_DebugFunc",
    "session": "BV_Session *",
    "session_out": "BV_Session **",
    "session_callback": "BV_DebugFunc",
    "pointer": "void *",
}
C_RETURN_TYPES = {"int": "int", "text": "const char *"}
KINDS = ("session", "blocking", "start", "poll", "generic", "other", "lifetime")
SESSION_PARAM = {"name": "session", "type": "session", "dir": "in"}
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
UPPER_IDENTIFIER = re.compile(r"^[A-Z][A-Z0-9_]*$")


class ApiError(Exception):
    """The description breaks one of its own rules; the message says where."""


def load(path=DESCRIPTION):
    with open(path, encoding="utf-8") as source:
        api = json.load(source)
    validate(api)
    return api


def function(api, name):
    for entry in api["functions"]:
        if entry["name"] == name:
            return entry
    raise KeyError(name)


def session_form(api, entry):
    """The BV_ form of a PP_ function of api["functions"], or None for one without (the
    functions that are not PP_ ones, such as BV_GetVersion)."""
    sessions = api["sessions"]
    if not entry["name"].startswith("PP_"):
        return None
    form = dict(entry)
    form["name"] = sessions["prefix"] + entry["name"][len("PP_"):]
    form["ordinal"] = entry["ordinal"] + sessions["ordinal_offset"]
    form["params"] = [SESSION_PARAM] + list(entry.get("session_params", entry["params"]))
    form.pop("session_params", None)
    form["pp_name"] = entry["name"]
    return form


def since(api, entry):
    """The library version that brought the function: "since" of its entry, the sessions'
    for their functions and forms, else 1.0.0."""
    if entry in api["sessions"]["functions"] or "pp_name" in entry:
        return api["sessions"]["since"]
    return entry.get("since", "1.0.0")


def all_functions(api):
    """Every function the library exports: those of api["functions"], the functions of
    sessions, and the session form of every PP_ function."""
    forms = [session_form(api, entry) for entry in api["functions"]]
    return (list(api["functions"]) + list(api["sessions"]["functions"])
            + [form for form in forms if form])


def folding(api):
    """{code point: plain character} of the display's folding table."""
    table = {}
    for plain, characters in api["bindings"]["folding"]["plain"].items():
        for character in characters:
            table[ord(character)] = plain
    return table


def dropped(code_point, api):
    """Whether the folding leaves the character out (a combining mark)."""
    return any(low <= code_point <= high for low, high in api["bindings"]["folding"]["dropped"])


def code(api, name):
    for entry in api["codes"]:
        if entry["name"] == name:
            return entry["value"]
    raise KeyError(name)


def c_signature(entry):
    """The function's C argument types, in order, as bravik.h declares them."""
    return [C_TYPES[param["type"]] for param in entry["params"]]


def fixed_size(api, layout_name):
    """The byte count of a layout made only of fixed parts and counts, else None."""
    total = 0
    for part in api["layouts"][layout_name]:
        if part.get("size") is not None:
            total += part["size"]
        elif "digits" in part:
            total += part["digits"]
        else:
            return None
    return total


def _require(condition, where, message):
    if not condition:
        raise ApiError("%s: %s" % (where, message))


def _unique(entries, key, where):
    seen = set()
    for entry in entries:
        _require(entry[key] not in seen, where, "%s %r appears twice" % (key, entry[key]))
        seen.add(entry[key])


def _validate_parts(parts, where, layouts, counts):
    """Checks a list of layout parts; `counts` holds the digit parts named so far."""
    _require(isinstance(parts, list) and parts, where, "a layout is a non-empty list of parts")
    _unique(parts, "name", where)
    for part in parts:
        here = "%s.%s" % (where, part.get("name"))
        _require(IDENTIFIER.match(part.get("name", "")), here, "a part needs a name")
        shapes = [key for key in ("size", "digits", "length", "repeat") if key in part]
        _require(len(shapes) == 1, here, "one of size, digits, length, repeat")
        if "size" in part:
            _require(part["size"] is None or (isinstance(part["size"], int) and part["size"] > 0),
                     here, "size is a positive integer or null")
        elif "digits" in part:
            _require(isinstance(part["digits"], int) and 1 <= part["digits"] <= 3, here,
                     "digits is 1 to 3")
            counts.add(part["name"])
        else:
            reference = part.get("length") or part.get("repeat")
            if "." in reference:
                layout, _, name = reference.partition(".")
                _require(layout in layouts and any(
                    p["name"] == name and "digits" in p for p in layouts[layout]), here,
                    "%s is not a count of another layout" % reference)
            else:
                _require(reference in counts, here, "%s is not an earlier count" % reference)
            if "length" in part:
                _require(isinstance(part.get("unit", 1), int) and part.get("unit", 1) > 0, here,
                         "unit is a positive integer")
            else:
                _validate_parts(part["parts"], here, layouts, set(counts))
        if "values" in part:
            _require(isinstance(part["values"], dict) and part["values"], here,
                     "values maps texts to meanings")


def _validate_param(param, where, entry, layouts):
    kind = param.get("type")
    _require(kind in C_TYPES, where, "unknown type %r" % kind)
    _require(IDENTIFIER.match(param.get("name", "")), where, "a param needs a name")
    _require(param.get("dir") in ("in", "out"), where, "dir is in or out")
    expected_dir = "out" if kind in ("buffer", "out_bytes", "int_out", "session_out") else "in"
    _require(param["dir"] == expected_dir, where, "a %s param is %s" % (kind, expected_dir))
    names = [p["name"] for p in entry["params"]]
    if kind == "text":
        _require("size" in param, where, "a text has a size (null when its layout gives it)")
        if param["size"] is None:
            _require(param.get("layout") in layouts, where, "a variable text names its layout")
            _require(isinstance(param.get("max"), int), where, "a variable text has a max")
        else:
            _require(isinstance(param["size"], int) and param["size"] > 0, where, "bad size")
    elif kind == "cstring":
        _require(isinstance(param.get("max"), int), where, "a cstring has a max")
    elif kind == "buffer":
        _require(isinstance(param.get("size"), int) and param["size"] > 0, where,
                 "a buffer has a size")
    elif kind == "bytes":
        _require(param.get("length_param") in names, where, "length_param names a param")
    elif kind == "out_bytes":
        _require(param.get("size_param") in names, where, "size_param names a param")
    if "layout" in param:
        _require(param["layout"] in layouts, where, "no layout %r" % param["layout"])
        size = param.get("size")
        if isinstance(size, int) and kind == "text":
            layout_size = fixed_size({"layouts": layouts}, param["layout"])
            _require(layout_size == size, where,
                     "its layout is %s bytes, not %d" % (layout_size, size))


def validate(api):
    """Raises ApiError at the first rule the description breaks."""
    for key in ("version", "library", "calling_convention", "functions", "codes", "statuses",
                "events", "layouts"):
        _require(key in api, "description", "no %r" % key)
    _require(re.match(r"^\d+\.\d+\.\d+$", api["version"]), "version", "not major.minor.patch")
    layouts = api["layouts"]
    for name, parts in layouts.items():
        _require(IDENTIFIER.match(name), "layouts", "bad layout name %r" % name)
        _validate_parts(parts, "layouts." + name, layouts, set())

    _require("sessions" in api, "description", "no 'sessions'")
    sessions = api["sessions"]
    _require(IDENTIFIER.match(sessions.get("prefix", "")), "sessions", "bad prefix")
    _require(isinstance(sessions.get("ordinal_offset"), int), "sessions", "no ordinal_offset")
    functions = api["functions"]
    for entry in functions:
        if "session_params" in entry:
            for param in entry["session_params"]:
                _validate_param(param, "%s.session_params.%s" % (entry["name"], param.get("name")),
                                {"params": entry["session_params"]}, layouts)
    exported = all_functions(api)
    _unique(exported, "name", "functions")
    _unique(exported, "ordinal", "functions")
    names = {entry["name"] for entry in functions}
    for entry in exported:
        where = "functions." + entry.get("name", "?")
        _require(IDENTIFIER.match(entry.get("name", "")), where, "bad name")
        _require(isinstance(entry.get("ordinal"), int) and 0 < entry["ordinal"] < 65536, where,
                 "bad ordinal")
        _require(entry.get("returns") in C_RETURN_TYPES, where, "returns int or text")
        _require(entry.get("kind") in KINDS, where, "kind is one of %s" % ", ".join(KINDS))
        _require(isinstance(entry.get("summary"), str) and entry["summary"], where, "no summary")
        _require(isinstance(entry.get("params"), list), where, "params is a list")
        _unique(entry["params"], "name", where)
        for param in entry["params"]:
            _validate_param(param, "%s.%s" % (where, param.get("name")), entry, layouts)
        _require(entry.get("from_another_thread", "interrupts") == "interrupts", where,
                 "from_another_thread is \"interrupts\" or absent")
        if entry["kind"] == "start":
            _require(entry.get("poll") in names, where, "a start names its poll")
            _require(function(api, entry["poll"])["kind"] == "poll", where,
                     "%s is not a poll" % entry["poll"])
        else:
            _require("poll" not in entry, where, "only a start names a poll")

    for table in ("codes", "statuses"):
        entries = api[table]
        _unique(entries, "value", table)
        _unique(entries, "name", table)
        for entry in entries:
            where = "%s.%s" % (table, entry.get("name"))
            _require(isinstance(entry.get("value"), int) and entry["value"] >= 0, where,
                     "bad value")
            _require(UPPER_IDENTIFIER.match(entry.get("name", "")), where,
                     "the name is an upper-case identifier")
            _require(isinstance(entry.get("meaning"), str) and entry["meaning"], where,
                     "no meaning")
    for name in ("PP_OK", "PP_PROCESSING", "PP_NOTIFY", "PP_ERR_PINPAD_BASE"):
        _require(any(entry["name"] == name for entry in api["codes"]), "codes", "no " + name)

    for family in ("cke", "cex"):
        events = api["events"].get(family)
        _require(isinstance(events, list) and events, "events", "no %s list" % family)
        _unique(events, "code", "events." + family)
        _unique(events, "name", "events." + family)
        for event in events:
            where = "events.%s.%s" % (family, event.get("name"))
            _require(UPPER_IDENTIFIER.match(event.get("name", "")), where, "bad name")
            _require(re.match(r"^\d+$", event.get("code", "")), where, "the code is digits")
            if "layout" in event:
                _require(event["layout"] in layouts, where, "no layout %r" % event["layout"])
    _validate_bindings(api)
    if "keys" in api:
        _unique(api["keys"], "value", "keys")
        _unique(api["keys"], "name", "keys")


def _validate_bindings(api):
    _require("bindings" in api, "description", "no 'bindings'")
    rules = api["bindings"]
    for key in ("card_types", "folding", "waiting_commands", "busy", "cancel", "numbers",
                "working_key", "messages", "card_text"):
        _require(key in rules, "bindings", "no %r" % key)
    types = rules["card_types"]
    _unique(types, "code", "bindings.card_types")
    _unique(types, "name", "bindings.card_types")
    for entry in types:
        _require(UPPER_IDENTIFIER.match(entry.get("name", "")), "bindings.card_types",
                 "bad name %r" % entry.get("name"))
        _require(re.match(r"^\d\d$", entry.get("code", "")), "bindings.card_types",
                 "a card type is 2 digits")
    layout_values = next(part["values"] for part in api["layouts"]["get_card"]
                         if part["name"] == "card_type")
    _require({e["code"]: e["meaning"] for e in types} == layout_values, "bindings.card_types",
             "the card types and the values of get_card's card_type differ")
    seen = set()
    display = api["display"]
    for plain, characters in rules["folding"]["plain"].items():
        _require(len(plain) == 1 and display["first_char"] <= ord(plain) <= display["last_char"],
                 "bindings.folding", "%r is not a character the display shows" % plain)
        for character in characters:
            _require(ord(character) > display["last_char"] and character not in seen,
                     "bindings.folding", "%r is folded twice or needs no folding" % character)
            seen.add(character)
    for low, high in rules["folding"]["dropped"]:
        _require(0 < low <= high, "bindings.folding", "a dropped range is low, high")
    for command in rules["waiting_commands"]["codes"]:
        _require(re.match(r"^[A-Z0-9]{3}$", command), "bindings.waiting_commands",
                 "a command code is three upper-case letters: %r" % command)
    _require(any(entry["name"] == rules["busy"]["code"] for entry in api["codes"]),
             "bindings.busy", "no code %s" % rules["busy"]["code"])
    _require(rules["cancel"]["code"] < 0, "bindings.cancel",
             "the cancellation's code is negative, so that it is no code and no status")
    _require(all(digits in (16, 32) for digits in rules["working_key"]["digits"]),
             "bindings.working_key", "a working key is 16 or 32 digits")
