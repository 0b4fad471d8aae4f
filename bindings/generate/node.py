# SPDX-License-Identifier: MIT
"""The Node.js binding's low layer, bindings/node/lib/native.js: the C prototype of every
function for koffi (the PP_ functions, the sessions' functions and the BV_ form of each PP_
function) and the description's codes, statuses, keys, events, layouts and the bindings'
shared rules as JavaScript data."""

import json

import bravik_api

OUTPUT = "bindings/node/lib/native.js"

# The C types of the prototypes koffi reads; the sessions are an opaque type of their own.
KOFFI_TYPES = {
    "text": "const char *",
    "cstring": "const char *",
    "buffer": "char *",
    "bytes": "const void *",
    "out_bytes": "void *",
    "int": "int",
    "uint": "unsigned int",
    "int_out": "_Out_ int *",
    "handle": "const void *",
    "callback": "PP_DebugFunc *",
    "session": "BV_Session *",
    "session_out": "_Out_ BV_Session **",
    "session_callback": "BV_DebugFunc *",
    "pointer": "void *",
}
RETURNS = {"int": "int", "text": "const char *"}

HEADER = '''\
// SPDX-License-Identifier: MIT
// Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit.
// The C interface of the BRAVIK library, declared exactly from its description: every
// function's prototype with its ordinal, and the library's codes, the PIN pad's statuses,
// keys, events, field layouts and the rules every binding shares.
'use strict';

'''

DECLARE = '''
// Declares every function `library` (a koffi library) exports, with the calling convention
// of the platform (`stdcall`: 32-bit Windows); returns { functions: {name: function},
// missing: [names] } (a library before 1.2.0 has no sessions, one before 1.1.0 no
// BV_GetVersion).
let typesDeclared = false;

function declare(koffi, library, stdcall) {
  const convention = stdcall ? '__stdcall ' : '';
  // koffi's types are process-wide: declared once, for every library loaded.
  if (!typesDeclared) {
    koffi.opaque('BV_Session');
    koffi.proto(`void ${convention}PP_DebugFunc(uint32_t strayByte)`);
    koffi.proto(`void ${convention}BV_DebugFunc(void *context, uint32_t strayByte)`);
    typesDeclared = true;
  }
  const functions = {};
  const missing = [];
  for (const [name, , result, params] of FUNCTIONS) {
    try {
      functions[name] = library.func(`${result} ${convention}${name}(${params.join(', ')})`);
    } catch (error) {
      if (!/Cannot find function/.test(String(error.message))) throw error;
      missing.push(name);
    }
  }
  return { functions, missing };
}

module.exports = {
  VERSION, LIBRARY_NAMES, CALLING_CONVENTION, POLL_PAUSE_MS, DISPLAY, Code, Status, Key,
  CardType, EventKind, CODE_MEANINGS, STATUS_MEANINGS, CKE_EVENTS, CEX_EVENTS, LAYOUTS, PARAMS,
  KINDS, POLLS, CARD_TYPES, FOLDING, FOLDING_DROPPED, WAITING_COMMANDS, CANCEL,
  WORKING_KEY_DIGITS, PAN_SHOWN, FUNCTIONS, declare,
};
'''


def _js(value):
    return json.dumps(value, ensure_ascii=False)


def _constant(name, value, comment, rows=None):
    """`const NAME = value;` after its comment; a list or object of `rows` one entry a line."""
    text = "\n// %s\n" % comment
    if rows is None and not isinstance(value, (list, dict)):
        return text + "const %s = %s;\n" % (name, _js(value))
    if rows is None:
        return text + "const %s = Object.freeze(%s);\n" % (name, _js(value))
    return text + "const %s = Object.freeze(%s\n);\n" % (name, rows)


def _object_rows(pairs):
    return "{\n" + "".join("  %s: %s,\n" % (_js(key), _js(value)) for key, value in pairs) + "}"


def _list_rows(items):
    return "[\n" + "".join("  %s,\n" % _js(item) for item in items) + "]"


def _layout(parts):
    """A layout as nested arrays: [name, "size", n], [name, "digits", n, inclusive],
    [name, "length", count, unit], [name, "repeat", count, parts]."""
    result = []
    for part in parts:
        if "size" in part:
            result.append([part["name"], "size", part["size"]])
        elif "digits" in part:
            result.append([part["name"], "digits", part["digits"], bool(part.get("inclusive"))])
        elif "length" in part:
            result.append([part["name"], "length", part["length"], part.get("unit", 1)])
        else:
            result.append([part["name"], "repeat", part["repeat"], _layout(part["parts"])])
    return result


def generate(api):
    rules = api["bindings"]
    text = HEADER
    text += _constant("VERSION", api["version"], "The library version this layer describes.")
    text += _constant("LIBRARY_NAMES", api["library"], "The library's file on each system.")
    text += _constant("CALLING_CONVENTION", api["calling_convention"],
                      "The functions' calling convention on each system.")
    text += _constant("POLL_PAUSE_MS", api.get("poll_pause_ms", 20),
                      "The pause between two polls of a wait, in milliseconds.")
    text += _constant("DISPLAY", api.get("display", {}), "The PIN pad's display.")
    text += _constant("Code", None, "The library's own return codes.",
                      _object_rows((e["name"], e["value"]) for e in api["codes"]))
    text += _constant("Status", None, "The PIN pad's statuses.",
                      _object_rows((e["name"], e["value"]) for e in api["statuses"]))
    text += _constant("Key", None, "Key codes: PP_GetKey's result and a key event's two digits.",
                      _object_rows((e["name"], e["value"]) for e in api.get("keys", [])))
    text += _constant("CardType", None, "How PP_GetCard read the card (CARD_TYPES gives the "
                      "code of each, the first two characters of its answer).",
                      _object_rows((e["name"], e["name"]) for e in rules["card_types"]))
    text += _constant("EventKind", None, "The kinds of event PP_CheckEvent reports.",
                      _object_rows((e["name"], e["name"]) for e in api["events"]["cke"]))
    text += _constant("CODE_MEANINGS", None, "What each library code means.",
                      _object_rows((e["value"], e["meaning"]) for e in api["codes"]))
    text += _constant("STATUS_MEANINGS", None, "What each PIN pad status means.",
                      _object_rows((e["value"], e["meaning"]) for e in api["statuses"]))
    for family in ("cke", "cex"):
        text += _constant(family.upper() + "_EVENTS", None,
                          "%s events: [code, name, meaning]." % family.upper(),
                          _list_rows([e["code"], e["name"], e["meaning"]]
                                     for e in api["events"][family]))
    text += _constant("LAYOUTS", None, "Field layouts: [name, \"size\", n], [name, \"digits\", "
                      "n, inclusive], [name, \"length\", count, unit], [name, \"repeat\", count, "
                      "parts].", _object_rows((name, _layout(parts))
                                              for name, parts in api["layouts"].items()))
    text += _constant("PARAMS", None, "Every function's params: [name, type, size or most "
                      "bytes: a text's width, a buffer's size, a variable text's maximum].",
                      _object_rows((e["name"], [[p["name"], p["type"], p.get("size")
                                                 if p.get("size") is not None else p.get("max")]
                                                for p in e["params"]])
                                   for e in api["functions"]))
    text += _constant("KINDS", None, "Every function's kind: session, blocking, start, poll, "
                      "generic, other.", _object_rows((e["name"], e["kind"])
                                                      for e in api["functions"]))
    text += _constant("POLLS", None, "The poll function of every start function.",
                      _object_rows((e["name"], e["poll"]) for e in api["functions"] if "poll" in e))
    text += _constant("CARD_TYPES", None, "PP_GetCard's card types: [code, name, meaning].",
                      _list_rows([e["code"], e["name"], e["meaning"]] for e in rules["card_types"]))
    text += _constant("FOLDING", None, "Display texts: {code point: the plain character it "
                      "becomes}.", _object_rows(sorted(bravik_api.folding(api).items())))
    text += _constant("FOLDING_DROPPED", rules["folding"]["dropped"],
                      "Display texts: [first, last] code points of the marks left out.")
    text += _constant("WAITING_COMMANDS", sorted(rules["waiting_commands"]["codes"]),
                      "The ABECS 2 commands that wait for the person: execute polls them.")
    text += _constant("CANCEL", [rules["cancel"]["code"], rules["cancel"]["name"],
                                 rules["cancel"]["meaning"]],
                      "A wait the host cancelled: [code, name, meaning].")
    text += _constant("WORKING_KEY_DIGITS", rules["working_key"]["digits"],
                      "The hexadecimal digits a working key may have (16: single DES, zeros "
                      "follow).")
    card_text = rules["card_text"]
    text += _constant("PAN_SHOWN", [card_text["pan_first"], card_text["pan_last"],
                                    card_text["mask"]],
                      "A PAN in a card's text: [first digits shown, last digits shown, mask].")
    text += _constant("FUNCTIONS", None, "[name, ordinal, result type, [C params]] of every "
                      "function.", _list_rows(
                          [e["name"], e["ordinal"], RETURNS[e["returns"]],
                           ["%s%s" % (KOFFI_TYPES[p["type"]], p["name"]) if
                            KOFFI_TYPES[p["type"]].endswith("*") else
                            "%s %s" % (KOFFI_TYPES[p["type"]], p["name"])
                            for p in e["params"]]]
                          for e in bravik_api.all_functions(api)))
    text += DECLARE
    return {OUTPUT: text}
