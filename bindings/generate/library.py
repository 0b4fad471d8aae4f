# SPDX-License-Identifier: MIT
"""The library's own generated files: the declarations of the session operations
(lib/operations.h), the exported functions over them (lib/exports.cpp), the DLL's names and
ordinals (lib/bravik.def), the Linux export list (lib/bravik.map), the Debian symbols file
(packaging/libbravik1.symbols), and the declarations of
the BV_ functions in include/bravik.h, between its two marker lines. Every exported
function comes from the description, so header, exports, .def and symbols cannot drift."""

import os

import bravik_api

GENERATED_BY = "bindings/generate from bindings/bravik_api.json"
HEADER_PATH = "include/bravik.h"
BEGIN_MARKER = ("/* @generated-session-functions-begin: written by bindings/generate from "
                "bravik_api.json */")
END_MARKER = "/* @generated-session-functions-end */"
WIDTH = 100


def _exported(api):
    """(function, operation name) of every function exports.cpp defines, in ordinal order:
    the PP_ functions, their session forms and the session functions (BV_GetVersion is
    written by hand)."""
    sessions = api["sessions"]
    entries = []
    for entry in bravik_api.all_functions(api):
        name = entry["name"]
        if "pp_name" in entry:
            entries.append((entry, entry["pp_name"][len("PP_"):]))
        elif name.startswith("PP_"):
            entries.append((entry, name[len("PP_"):]))
        elif entry in sessions["functions"]:
            entries.append((entry, name[len(sessions["prefix"]):]))
    return sorted(entries, key=lambda pair: pair[0]["ordinal"])


def _cpp_type(c_type):
    return c_type.replace(" *", "*")


def _c_param(param):
    c_type = bravik_api.C_TYPES[param["type"]]
    return c_type + param["name"] if c_type.endswith("*") else c_type + " " + param["name"]


def _cpp_param(param):
    return _cpp_type(bravik_api.C_TYPES[param["type"]]) + " " + param["name"]


def _wrap_call(head, params, tail, indent=None):
    """head + params joined by ", " + tail, wrapped at WIDTH with continuation lines under
    the first parameter."""
    line = head + ", ".join(params) + tail
    if len(line) <= WIDTH or not params:
        return line
    pad = " " * (indent if indent is not None else len(head))
    lines, current = [], head + params[0]
    for param in params[1:]:
        if len(current) + 2 + len(param) + (len(tail) if param is params[-1] else 1) <= WIDTH:
            current += ", " + param
        else:
            lines.append(current + ",")
            current = pad + param
    lines.append(current + tail)
    return "\n".join(lines)


def _is_form(entry):
    return "pp_name" in entry


def operations_header(api):
    lines = [
        "// SPDX-License-Identifier: MIT",
        "// The operations of a session, one for each exported function: the PP_ function X and",
        "// its BV_ form both run X(session, ...). Written by bindings/generate from",
        "// bindings/bravik_api.json: edit the description, not this file.",
        "#pragma once",
        "",
        '#include "bravik.h"',
        "",
        "namespace bravik {",
        "",
        "struct Session;",
        "",
    ]
    session_functions = []
    for entry, operation in _exported(api):
        if entry in api["sessions"]["functions"]:
            params = [_cpp_param(p) for p in entry["params"]]
            session_functions.append(_wrap_call("int %s(" % operation, params, ");"))
        elif _is_form(entry) or entry["name"].startswith("PP_"):
            own = entry["params"][1:] if _is_form(entry) else entry["params"]
            params = ["Session& session"] + [_cpp_param(p) for p in own]
            declaration = _wrap_call("int %s(" % operation, params, ");")
            if declaration not in lines:
                lines.append(declaration)
    lines += ["", "// The sessions' own functions, with the exported arguments."]
    lines += session_functions
    lines += ["", "}  // namespace bravik", ""]
    return "\n".join(lines)


def exports_source(api):
    lines = [
        "// SPDX-License-Identifier: MIT",
        "// The exported functions. Each PP_ function runs its operation on the default session,",
        "// each BV_ form on the caller's, as one call that claims the session (a close claims it",
        "// even from a call in progress). Written by bindings/generate from",
        "// bindings/bravik_api.json: edit the description, not this file.",
        '#include "operations.h"',
        '#include "sessions.h"',
        "",
        "using namespace bravik;",
        "",
        'extern "C" {',
    ]
    for entry, operation in _exported(api):
        params = [_cpp_param(p) for p in entry["params"]]
        head = "BRAVIK_API int BRAVIK_CALL %s(" % entry["name"]
        lines.append("")
        lines.append(_wrap_call(head, params or ["void"], ") {"))
        if entry in api["sessions"]["functions"]:
            arguments = ", ".join(p["name"] for p in entry["params"])
            lines.append("  return %s(%s);" % (operation, arguments))
            lines.append("}")
            continue
        own = entry["params"][1:] if _is_form(entry) else entry["params"]
        target = "session" if _is_form(entry) else "DefaultSession()"
        claim = ("Claim::kInterrupting" if entry.get("from_another_thread") == "interrupts"
                 else "Claim::kAlone")
        arguments = ", ".join(["s"] + [p["name"] for p in own])
        lines.append("  return OnSession(%s, %s," % (target, claim))
        lines.append("                   [&](Session& s) { return %s(%s); });"
                     % (operation, arguments))
        lines.append("}")
    lines += ["", '}  // extern "C"', ""]
    return "\n".join(lines)


def _stdcall_bytes(entry):
    return 4 * len(entry["params"])


def def_file(api):
    lines = [
        "; SPDX-License-Identifier: MIT",
        "; BRAVIK.DLL exports: undecorated __stdcall names at fixed ordinals. Written by",
        "; %s." % GENERATED_BY,
        "LIBRARY BRAVIK.DLL",
        "EXPORTS",
    ]
    for entry in sorted(bravik_api.all_functions(api), key=lambda e: e["ordinal"]):
        lines.append("  %s@%d @%d" % (entry["name"], _stdcall_bytes(entry), entry["ordinal"]))
    return "\n".join(lines) + "\n"


def map_file(api):
    lines = [
        "/* SPDX-License-Identifier: MIT */",
        "/* libbravik.so exports the functions of bravik.h and nothing else. Written by",
        "   %s. */" % GENERATED_BY,
        "{",
        "  global:",
    ]
    for entry in sorted(bravik_api.all_functions(api), key=lambda e: e["ordinal"]):
        lines.append("    %s;" % entry["name"])
    lines += ["  local:", "    *;", "};", ""]
    return "\n".join(lines)


def symbols_file(api):
    lines = [
        "# SPDX-License-Identifier: MIT",
        "libbravik.so.1 libbravik1 #MINVER#",
        "* Build-Depends-Package: libbravik-dev",
    ]
    for entry in sorted(bravik_api.all_functions(api), key=lambda e: e["name"]):
        lines.append(" %s@Base %s" % (entry["name"], bravik_api.since(api, entry)))
    return "\n".join(lines) + "\n"


def header_block(api):
    lines = [BEGIN_MARKER]
    groups = [("Making and freeing sessions.", api["sessions"]["functions"]),
              ("The BV_ form of every PP_ function: the session first, then the PP_ function's "
               "arguments.",
               [e for e in bravik_api.all_functions(api) if _is_form(e)])]
    for title, entries in groups:
        lines.append("/* %s */" % title if len(title) + 6 <= WIDTH else
                     "/* %s\n * %s */" % tuple(title.rsplit(": ", 1)))
        for entry in sorted(entries, key=lambda e: e["ordinal"]):
            returns = bravik_api.C_RETURN_TYPES[entry["returns"]]
            head = "BRAVIK_API %s BRAVIK_CALL %s(" % (returns, entry["name"])
            lines.append(_wrap_call(head, [_c_param(p) for p in entry["params"]], ");"))
    lines.append(END_MARKER)
    return "\n".join(lines)


def header_file(api, root):
    with open(os.path.join(root, HEADER_PATH), encoding="utf-8") as source:
        text = source.read()
    begin = text.index(BEGIN_MARKER)
    end = text.index(END_MARKER) + len(END_MARKER)
    return text[:begin] + header_block(api) + text[end:]


def generate(api):
    return {
        "lib/operations.h": operations_header(api),
        "lib/exports.cpp": exports_source(api),
        "lib/bravik.def": def_file(api),
        "lib/bravik.map": map_file(api),
        "packaging/libbravik1.symbols": symbols_file(api),
        HEADER_PATH: header_file(api, bravik_api.REPO_ROOT),
    }
