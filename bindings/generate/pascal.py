# SPDX-License-Identifier: MIT
"""The Pascal low layer: bindings/pascal/bravik_native.inc (constants, tables, layouts and the
declaration of every function) and bindings/pascal/bravik_native_load.inc (the statements that
bind each function of a library loaded at run time). Bravik.pas includes the first in its
interface section and the second in its loader.

The code is Delphi as well as Free Pascal (Delphi mode): each function is declared with stdcall
on Windows and cdecl elsewhere, either as an external routine (BRAVIK_STATIC defined: linked
against the library) or as a procedural variable that BravikLoadLibrary fills: the PP_
functions, the sessions' functions and the BV_ form of each PP_ function. The bindings' shared
rules (card types, the folding table of display texts, the waiting commands, the working
key's digits, the masked PAN) become constants.
"""

import re

import bravik_api

INCLUDE = "bindings/pascal/bravik_native.inc"
LOAD_INCLUDE = "bindings/pascal/bravik_native_load.inc"

CALLING = "{$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}"

PARAM_TYPES = {
    "text": "PAnsiChar",
    "cstring": "PAnsiChar",
    "buffer": "PAnsiChar",
    "bytes": "Pointer",
    "out_bytes": "Pointer",
    "int": "Integer",
    "uint": "Cardinal",
    "int_out": "PInteger",
    "handle": "Pointer",
    "callback": "TPPDebugFunc",
    "session": "PBVSession",
    "session_out": "PPBVSession",
    "session_callback": "TBVDebugFunc",
    "pointer": "Pointer",
}
RETURN_TYPES = {"int": "Integer", "text": "PAnsiChar"}

# Libraries before 1.1.0 lack BV_GetVersion; loading them leaves it unbound (version unknown).
OPTIONAL_FUNCTIONS = ("BV_GetVersion",)

HEADER = """\
// SPDX-License-Identifier: MIT
{ %s

  Written by `python3 -m bindings.generate --write` from bindings/bravik_api.json: change the
  description and write this file again; never edit it by hand. }"""


def camel(name):
    """snake_case or camelCase as CamelCase: get_card -> GetCard, keyText -> KeyText."""
    return "".join(word[:1].upper() + word[1:] for word in re.split(r"_", name) if word)


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


def comment(text):
    return "// " + text.replace("\n", " ")


def declaration(entry):
    params = "; ".join("%s: %s" % (camel(p["name"]), PARAM_TYPES[p["type"]])
                       for p in entry["params"])
    head = "(%s)" % params if params else ""
    return head, RETURN_TYPES[entry["returns"]]


def code_table(name, entries):
    lines = ["  %s: array[0..%d] of TBravikCodeInfo = (" % (name, len(entries) - 1)]
    rows = ["    (Value: %d; Name: %s; Meaning: %s)" % (e["value"], quoted(e["name"]),
                                                        quoted(e["meaning"])) for e in entries]
    lines.append(",\n".join(rows))
    lines.append("  );")
    return lines


def flatten(parts):
    """A layout's parts in order, each repeat followed by its group's parts; with each count
    part's index, so that a counted part can name it."""
    flat = []

    def walk(items, scope):
        for part in items:
            index = len(flat)
            row = {"name": part["name"], "note": part.get("note", ""), "count": -1,
                   "inclusive": bool(part.get("inclusive"))}
            flat.append(row)
            if "size" in part:
                row["kind"], row["size"] = ("bpRest", 0) if part["size"] is None \
                    else ("bpFixed", part["size"])
            elif "digits" in part:
                row["kind"], row["size"] = "bpCount", part["digits"]
                scope[part["name"]] = index
            else:
                reference = part.get("length") or part.get("repeat")
                # A count of another layout ("layout.part") is resolved by the caller.
                row["count"] = scope.get(reference, -1)
                if "length" in part:
                    row["kind"], row["size"] = "bpCounted", part.get("unit", 1)
                else:
                    row["kind"] = "bpRepeat"
                    start = len(flat)
                    walk(part["parts"], dict(scope))
                    row["size"] = len(flat) - start

    walk(parts, {})
    names = [row["name"] for row in flat]
    if len(set(names)) != len(names):
        raise ValueError("a layout repeats a part name: %s" % ", ".join(names))
    return flat


def layout_lines(name, parts):
    flat = flatten(parts)
    pascal = camel(name)
    lines = ["  // %s" % name,
             "  Layout%s: array[0..%d] of TBravikPart = (" % (pascal, len(flat) - 1)]
    rows = []
    for row in flat:
        rows.append("    (Name: %s; Kind: %s; Size: %d; Count: %d; Inclusive: %s)" % (
            quoted(row["name"]), row["kind"], row["size"], row["count"],
            "True" if row["inclusive"] else "False"))
    lines.append(",\n".join(rows))
    lines.append("  );")
    for index, row in enumerate(flat):
        note = "  " + comment(row["note"]) if row["note"] else ""
        lines.append("  %s%s = %d;%s" % (pascal, camel(row["name"]), index, note))
    return lines


def event_kinds(events):
    return ["ek" + camel(e["name"].lower()) for e in events["cke"]]


def event_types(events):
    return ["  // What PP_CheckEvent reports, in the order of BravikCkeCodes.",
            "  TBravikEventKind = (%s);" % ", ".join(event_kinds(events)),
            "  // One ABECS 2 event code (CEX): its event, and the key's code for a key (else -1).",
            "  TBravikCexEvent = record",
            "    Code: string;",
            "    Kind: TBravikEventKind;",
            "    Key: Integer;",
            "  end;"]


def event_constants(events):
    cke = events["cke"]
    kinds = event_kinds(events)
    lines = ["  // The first characters of PP_CheckEvent's output, and the bytes of data after them:"]
    lines += ["  " + comment("%s %s: %s" % (kind, e["code"], e["meaning"]))
              for kind, e in zip(kinds, cke)]
    lines += ["  BravikCkeCodes: array[TBravikEventKind] of string = (%s);"
              % ", ".join(quoted(e["code"]) for e in cke),
              "  BravikCkeData: array[TBravikEventKind] of Integer = (%s);"
              % ", ".join(str(e["data"]) for e in cke),
              "  // The ABECS 2 event codes (CEX): a key carries its code, the others name a CKE event."]
    cke_kinds = {e["name"]: kind for kind, e in zip(kinds, cke)}
    rows = []
    for e in events["cex"]:
        if e["name"].startswith("KEY_"):
            kind, key = cke_kinds["KEY"], int(e["code"])
        elif e["name"] in cke_kinds:
            kind, key = cke_kinds[e["name"]], -1
        else:
            raise ValueError("CEX event %s has no CKE counterpart" % e["name"])
        rows.append((quoted(e["code"]), kind, key, e["meaning"]))
    lines.append("  BravikCexEvents: array[0..%d] of TBravikCexEvent = (" % (len(rows) - 1))
    for i, (code, kind, key, meaning) in enumerate(rows):
        separator = "," if i < len(rows) - 1 else ""
        lines.append("    (Code: %s; Kind: %s; Key: %d)%s  %s" % (code, kind, key, separator,
                                                              comment(meaning)))
    lines.append("  );")
    return lines


def sizes_lines(functions):
    lines = ["  // Widths of the fixed texts, most bytes of the others, and sizes of the outputs."]
    for entry in functions:
        for param in entry["params"]:
            size = param.get("size")
            if param["type"] in ("text", "buffer") and isinstance(size, int):
                suffix = "Size"
            elif param["type"] in ("text", "cstring", "out_bytes") and "max" in param:
                size, suffix = param["max"], "Max"
            else:
                continue
            lines.append("  %s_%s%s = %d;" % (entry["name"], camel(param["name"]), suffix, size))
    return lines


def native_include(api):
    functions = api["functions"]
    display = api["display"]
    out = [HEADER % "The C interface of BRAVIK for Pascal: constants, tables and declarations."
           "\n  Bravik.pas includes it in its interface section.", ""]
    out += ["const",
            "  // The version of the library this binding was written for, and its file.",
            "  BravikBindingVersion = %s;" % quoted(api["version"]),
            "  BravikLibraryName = {$IFDEF MSWINDOWS}%s{$ELSE}%s{$ENDIF};" % (
                quoted(api["library"]["windows"]), quoted(api["library"]["linux"])),
            "",
            "  // The library's own return codes."]
    out += ["  %s = %d;  %s" % (c["name"], c["value"], comment(c["meaning"])) for c in api["codes"]]
    out += ["", "  // The PIN pad's statuses (the ABECS standard's list)."]
    out += ["  PP_STATUS_%s = %d;  %s" % (s["name"], s["value"], comment(s["meaning"]))
            for s in api["statuses"]]
    out += ["",
            "  // The PIN pad's display: lines, columns, the characters it shows and the line break",
            "  // of PP_DisplayEx.",
            "  BravikDisplayLines = %d;" % display["lines"],
            "  BravikDisplayColumns = %d;" % display["columns"],
            "  BravikDisplayFirstChar = %d;" % display["first_char"],
            "  BravikDisplayLastChar = %d;" % display["last_char"],
            "  BravikDisplayLineBreak = %d;" % display["line_break"],
            "  // The pause between two polls of a waiting command, in milliseconds.",
            "  BravikPollPauseMs = %d;" % api["poll_pause_ms"],
            ""]
    out += sizes_lines(functions)
    rules = api["bindings"]
    out += ["", "  // How PP_GetCard read the card: the first two characters of its answer."]
    out += ["  PP_CARD_%s = %d;  %s" % (e["name"], int(e["code"]), comment(e["meaning"]))
            for e in rules["card_types"]]
    card_text = rules["card_text"]
    out += ["  // A PAN in a card's text: the digits shown first and last, and the mask.",
            "  BravikPanFirst = %d;" % card_text["pan_first"],
            "  BravikPanLast = %d;" % card_text["pan_last"],
            "  BravikPanMask = %s;" % quoted(card_text["mask"])]
    keys = api["keys"]
    out += ["",
            "type",
            "  TBravikCodeInfo = record",
            "    Value: Integer;",
            "    Name: string;",
            "    Meaning: string;",
            "  end;",
            "",
            "  // One part of a layout: bpFixed Size bytes; bpRest the bytes that remain; bpCount a",
            "  // decimal count of Size digits (Inclusive: it counts its whole group, itself",
            "  // included); bpCounted Size bytes per unit of the count at index Count; bpRepeat as",
            "  // many groups as the count at index Count says, each made of the Size parts that",
            "  // follow. Count is -1 where the count belongs to another layout.",
            "  TBravikPartKind = (bpFixed, bpRest, bpCount, bpCounted, bpRepeat);",
            "  TBravikPart = record",
            "    Name: string;",
            "    Kind: TBravikPartKind;",
            "    Size: Integer;",
            "    Count: Integer;",
            "    Inclusive: Boolean;",
            "  end;",
            "",
            "  // The keys of PP_GetKey and of key events, in the order of BravikKeyCodes.",
            "  TBravikKey = (%s);" % ", ".join("bk" + camel(k["name"].lower()) for k in keys)]
    out += event_types(api["events"])
    out += ["",
            "  // PP_SetDebugFunc's callback: one byte that arrived outside a response.",
            "  TPPDebugFunc = procedure(StrayByte: Cardinal); %s;" % CALLING,
            "  // A session of BV_Create: only pointers to it exist outside the library.",
            "  PBVSession = type Pointer;",
            "  PPBVSession = ^PBVSession;",
            "  // BV_SetDebugFunc's callback: the context given with it, and one byte that arrived",
            "  // outside a response.",
            "  TBVDebugFunc = procedure(Context: Pointer; StrayByte: Cardinal); %s;" % CALLING,
            "",
            "const",
            "  BravikKeyCodes: array[TBravikKey] of Integer = (%s);"
            % ", ".join(str(k["value"]) for k in keys)]
    out += event_constants(api["events"]) + [""]
    waiting = rules["waiting_commands"]["codes"]
    out += ["  // The ABECS 2 commands that wait for the person: Execute polls them.",
            "  BravikWaitingCommands: array[0..%d] of string = (%s);"
            % (len(waiting) - 1, ", ".join(quoted(c) for c in waiting))]
    widths = rules["working_key"]["digits"]
    out += ["  // The hexadecimal digits a working key may have (16: single DES, zeros follow).",
            "  BravikWorkingKeyDigits: array[0..%d] of Integer = (%s);"
            % (len(widths) - 1, ", ".join(str(w) for w in widths))]
    folding = sorted(bravik_api.folding(api).items())
    out += ["  // Display texts: the character of each code point of BravikFoldedFrom becomes the",
            "  // character at its place in BravikFoldedTo; the marks of BravikDroppedMarks (first",
            "  // and last code points) are left out.",
            "  BravikFoldedFrom: array[0..%d] of Word = (" % (len(folding) - 1)]
    points = ["$%04X" % point for point, _plain in folding]
    for start in range(0, len(points), 12):
        tail = ");" if start + 12 >= len(points) else ","
        out.append("    " + ", ".join(points[start:start + 12]) + tail)
    out.append("  BravikFoldedTo: RawByteString = %s;" % quoted("".join(p for _c, p in folding)))
    dropped = rules["folding"]["dropped"]
    out.append("  BravikDroppedMarks: array[0..%d, 0..1] of Cardinal = (%s);" % (
        len(dropped) - 1, ", ".join("($%04X, $%04X)" % (low, high) for low, high in dropped)))
    out.append("")
    out += code_table("BravikCodes", api["codes"]) + [""]
    out += code_table("BravikStatuses", api["statuses"]) + [""]
    out += ["  // Layouts of the texts and outputs, and the index of each part."]
    for name, parts in api["layouts"].items():
        out += layout_lines(name, parts) + [""]
    out += ["{$IFDEF BRAVIK_STATIC}",
            "// Linked against %s (Windows) or %s." % (api["library"]["windows"],
                                                   api["library"]["linux"])]
    for entry in bravik_api.all_functions(api):
        params, result = declaration(entry)
        out.append(comment("%d: %s" % (entry["ordinal"], entry["summary"])))
        out.append("function %s%s: %s; %s; external BravikLibraryName name %s;" % (
            entry["name"], params, result, CALLING, quoted(entry["name"])))
    out += ["{$ELSE}",
            "// Bound by BravikLoadLibrary, which loads the library at run time.",
            "var"]
    for entry in bravik_api.all_functions(api):
        params, result = declaration(entry)
        out.append("  %s" % comment("%d: %s" % (entry["ordinal"], entry["summary"])))
        out.append("  %s: function%s: %s; %s;" % (entry["name"], params, result, CALLING))
    out += ["{$ENDIF}", ""]
    return "\n".join(out)


def load_include(api):
    out = [HEADER % "Binds every function of a library loaded at run time: the statements of"
           "\n  BindFunctions in Bravik.pas, which defines Bind (target, name, required).", ""]
    for entry in bravik_api.all_functions(api):
        required = "False" if entry["name"] in OPTIONAL_FUNCTIONS else "True"
        out.append("Bind(@@%s, %s, %s);" % (entry["name"], quoted(entry["name"]), required))
    out.append("")
    return "\n".join(out)


def generate(api):
    return {INCLUDE: native_include(api), LOAD_INCLUDE: load_include(api)}
