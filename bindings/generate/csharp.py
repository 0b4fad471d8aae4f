# SPDX-License-Identifier: MIT
"""The C# low layer: bindings/dotnet/BravikNative.cs from the description.

Every function is declared twice, for BRAVIK.DLL with the standard calling convention and
for libbravik.so.1 with the C convention, and a public method of BravikNative picks one when
the program runs: one assembly serves the 32-bit Windows DLL and the Linux library. Before
the call each method refuses (ArgumentException) a text shorter than the width the library
reads and an output array smaller than the most it writes, so no call reads or writes past
an array. A session of BV_Create is a BravikSession, a SafeHandle: disposing it, or the
collector, frees the session (BV_Free). The codes, statuses, keys, events, display limits,
layouts and the bindings' shared rules (card types, folding, waiting commands) of the
description become types and tables that Bravik.cs works from.
"""

import json
import textwrap

import bravik_api

OUTPUT = "bindings/dotnet/BravikNative.cs"

# The description's calling conventions, as .NET names them.
CONVENTIONS = {"stdcall": "StdCall", "cdecl": "Cdecl"}

# Texts whose width the layouts cannot express (a mode or an operation decides it): Bravik.cs
# has a function of the same name in ReadWidth for each.
EXTRA_WIDTHS = {("PP_StartChipDirect", "input"), ("PP_DefineWKPAN", "input")}
LINE_WIDTH = 100


def pascal_case(snake):
    return "".join(word[:1].upper() + word[1:] for word in snake.split("_"))


def quoted(text):
    return json.dumps(text, ensure_ascii=True)


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Writer:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def line(self, text=""):
        self.lines.append(("    " * self.depth + text) if text else "")

    def call(self, head, items, tail):
        """head + items joined by ", " + tail, the items wrapped under the first one."""
        indent = "    " * self.depth
        text = head + ", ".join(items) + tail
        if len(indent + text) <= LINE_WIDTH or not items:
            self.line(text)
            return
        lines, current = [], head + items[0]
        for item in items[1:]:
            if len(indent + current + ", " + item) + len(tail) > LINE_WIDTH:
                lines.append(current + ",")
                current = " " * len(head) + item
            else:
                current += ", " + item
        lines.append(current + tail)
        for line in lines:
            self.line(line)

    def open(self, text):
        self.line(text)
        self.line("{")
        self.depth += 1

    def close(self, suffix=""):
        self.depth -= 1
        self.line("}" + suffix)

    def summary(self, text):
        text = xml_text(text)
        width = 96 - 4 * self.depth
        if len(text) + 24 <= width:
            self.line("/// <summary>%s</summary>" % text)
            return
        self.line("/// <summary>")
        for line in textwrap.wrap(text, width - 4):
            self.line("/// " + line)
        self.line("/// </summary>")

    def text(self):
        return "\n".join(self.lines) + "\n"


def extern_param(param):
    kind, name = param["type"], param["name"]
    return {
        "text": "[In] byte[] " + name,
        "cstring": "[In] byte[] " + name,
        "buffer": "[Out] byte[] " + name,
        "bytes": "[In] byte[] " + name,
        "out_bytes": "[Out] byte[] " + name,
        "int": "int " + name,
        "uint": "uint " + name,
        "int_out": "out int " + name,
        "handle": "[In] ref IntPtr " + name,
        "callback": "{convention} " + name,
        "session": "BravikSession " + name,
        "session_out": "out BravikSession " + name,
        "session_callback": "{session_convention} " + name,
        "pointer": "IntPtr " + name,
    }[kind]


def public_param(param):
    kind, name = param["type"], param["name"]
    return {
        "text": "byte[] ", "cstring": "byte[] ", "buffer": "byte[] ", "bytes": "byte[] ",
        "out_bytes": "byte[] ", "int": "int ", "uint": "uint ", "int_out": "out int ",
        "handle": "ref IntPtr ", "callback": "DebugFunc ", "session": "BravikSession ",
        "session_out": "out BravikSession ", "session_callback": "SessionDebugFunc ",
        "pointer": "IntPtr ",
    }[kind] + name


def call_argument(param, convention):
    kind, name = param["type"], param["name"]
    if kind in ("int_out", "session_out"):
        return "out " + name
    if kind == "handle":
        return "ref " + name
    if kind == "cstring":
        return "Terminated(%s)" % name
    if kind == "callback":
        return "KeepCallback(%s, f => new DebugFunc%s(f))" % (name, convention)
    if kind == "session_callback":
        return "KeepCallback(session, %s, f => new SessionDebugFunc%s(f))" % (name, convention)
    return name


def param_doc(param):
    kind = param["type"]
    if kind == "text":
        if param["size"] is not None:
            return "%d bytes" % param["size"]
        return "a text in the layout %s, at most %d bytes" % (param["layout"], param["max"])
    if kind == "cstring":
        return "at most %d bytes, without terminator (one is added)" % param["max"]
    if kind == "buffer":
        return "at least %d byte%s; written only on PP_OK" % (
            param["size"], "" if param["size"] == 1 else "s")
    if kind == "bytes":
        return "at least %s bytes" % param["length_param"]
    if kind == "out_bytes":
        return "at least %s bytes" % param["size_param"]
    if kind == "handle":
        return "a variable holding the device's handle or descriptor"
    if kind == "callback":
        return "called with every stray byte; null removes it"
    if kind == "int_out":
        return "written by the library"
    if kind == "session":
        return "a session of BV_Create"
    if kind == "session_out":
        return "the new session; invalid on failure"
    if kind == "session_callback":
        return "called with the context and every stray byte; null removes it"
    if kind == "pointer":
        return "handed back to the callback"
    limits = []
    if "min" in param:
        limits.append("at least %d" % param["min"])
    if "max" in param:
        limits.append("at most %d" % param["max"])
    return ", ".join(limits) or "by value"


def checks(entry, api):
    """C# statements that refuse arguments the library would read or write past."""
    statements = []
    by_layout = {p.get("layout"): p["name"] for p in entry["params"] if p.get("layout")}
    for param in entry["params"]:
        kind, name = param["type"], param["name"]
        if kind == "text" and param["size"] is not None:
            statements.append("Check.Text(%s, %d, %s);" % (name, param["size"], quoted(name)))
        elif kind == "text":
            arguments = [name, "BravikLayouts." + pascal_case(param["layout"]), quoted(name)]
            for part in api["layouts"][param["layout"]]:
                reference = part.get("length") or part.get("repeat") or ""
                if "." in reference:  # a count in another argument's text
                    other_layout = reference.split(".")[0]
                    arguments += [by_layout[other_layout], "BravikLayouts." + pascal_case(other_layout)]
            statements.append(arguments)
        elif kind == "buffer":
            statements.append("Check.Buffer(%s, %d, %s);" % (name, param["size"], quoted(name)))
        elif kind == "bytes":
            statements.append("Check.Bytes(%s, (long)%s, %s);" % (
                name, param["length_param"], quoted(name)))
        elif kind == "out_bytes":
            statements.append("Check.Bytes(%s, (long)%s, %s);" % (
                name, param["size_param"], quoted(name)))
        if (entry["name"], name) in EXTRA_WIDTHS:
            statements.append("Check.Text(%s, ReadWidth.%s(%s), %s);" % (
                name, entry["name"], name, quoted(name)))
    return statements


def function_block(w, entry, api, windows_convention, posix_convention):
    params = entry["params"]
    returns_text = entry["returns"] == "text"
    w.summary("%s: %s." % (entry["name"], entry["summary"]))
    for param in params:
        w.line('/// <param name="%s">%s</param>' % (param["name"], xml_text(param_doc(param))))
    w.line("[MethodImpl(MethodImplOptions.NoInlining)]")
    w.call("public static %s %s(" % ("string" if returns_text else "int", entry["name"]),
           [public_param(p) for p in params], ")")
    w.line("{")
    w.depth += 1
    for statement in checks(entry, api):
        if isinstance(statement, list):
            w.call("Check.Text(", statement, ");")
        else:
            w.line(statement)
    windows = [call_argument(p, windows_convention) for p in params]
    posix = [call_argument(p, posix_convention) for p in params]
    head = "IntPtr text = " if returns_text else "return "
    w.call(head + "UsesWindowsLibrary ? Windows.%s(" % entry["name"], windows, ")")
    w.call(" " * len(head) + "                   : Posix.%s(" % entry["name"], posix,
           ");")
    if returns_text:
        w.line("return Marshal.PtrToStringAnsi(text);")
    w.close()


def extern_class(w, api, class_name, library, convention):
    w.open("private static class %s" % class_name)
    for entry in bravik_api.all_functions(api):
        params = [extern_param(p).format(convention="DebugFunc" + convention,
                                         session_convention="SessionDebugFunc" + convention)
                  for p in entry["params"]]
        returns = "IntPtr" if entry["returns"] == "text" else "int"
        w.line("[DllImport(%s, CallingConvention = CallingConvention.%s, ExactSpelling = true)]"
               % (library, convention))
        w.call("internal static extern %s %s(" % (returns, entry["name"]), params, ");")
    # A released SafeHandle cannot be marshalled: BravikSession frees its handle through this.
    w.line("[DllImport(%s, CallingConvention = CallingConvention.%s, ExactSpelling = true, "
           "EntryPoint = \"BV_Free\")]" % (library, convention))
    w.line("internal static extern int ReleaseSession(IntPtr session);")
    w.close()


def layout_part(part):
    name = quoted(part["name"])
    if "size" in part:
        if part["size"] is None:
            return "LayoutPart.Rest(%s)" % name
        return "LayoutPart.Fixed(%s, %d)" % (name, part["size"])
    if "digits" in part:
        return "LayoutPart.Count(%s, %d, %s)" % (
            name, part["digits"], "true" if part.get("inclusive") else "false")
    if "length" in part:
        return "LayoutPart.Data(%s, %s, %d)" % (name, quoted(part["length"]),
                                                 part.get("unit", 1))
    return ["LayoutPart.Repeat(", [name, quoted(part["repeat"])] +
            [layout_part(p) for p in part["parts"]], ")"]


def code_table(w, name, entries, doc):
    w.summary(doc)
    w.open("internal static readonly CodeInfo[] %s =" % name)
    for entry in entries:
        w.call("new CodeInfo(", ["%d" % entry["value"], quoted(entry["name"]),
                                 quoted(entry["meaning"])], "),")
    w.close(";")


def event_table(w, name, entries, doc):
    w.summary(doc)
    w.open("internal static readonly EventInfo[] %s =" % name)
    for entry in entries:
        layout = ("BravikLayouts." + pascal_case(entry["layout"])) if "layout" in entry else "null"
        w.call("new EventInfo(", [quoted(entry["code"]), quoted(entry["name"]),
                                  quoted(entry["meaning"]), "%d" % entry.get("data", 0), layout],
               "),")
    w.close(";")


def generate(api):
    w = Writer()
    w.line("// SPDX-License-Identifier: MIT")
    w.line("// BravikNative.cs: every function of the BRAVIK library declared for .NET, with the")
    w.line("// library's codes, the PIN pad's statuses and the layouts of its texts. Written by")
    w.line("// bindings/generate/csharp.py from bindings/bravik_api.json; do not edit by hand: change")
    w.line("// the description or the generator and run `python3 -m bindings.generate --write`.")
    w.line("using System;")
    w.line("using System.Runtime.CompilerServices;")
    w.line("using System.Runtime.InteropServices;")
    w.line()
    w.open("namespace Bravik")
    w.summary("The library's C interface, function for function. On Windows it calls the "
              "32-bit %s with the standard calling convention, elsewhere %s with the C "
              "convention, chosen when the program runs. Texts and outputs are byte arrays: a "
              "text shorter than the width the library reads, or an output array smaller than "
              "the most the library writes, is refused with ArgumentException before the call. "
              "Calls must not overlap; Pinpad does all of this for its caller."
              % (api["library"]["windows"], api["library"]["linux"]))
    w.open("public static partial class BravikNative")
    w.summary("The Windows library, loaded by a 32-bit process.")
    w.line("public const string WindowsLibrary = %s;" % quoted(api["library"]["windows"]))
    w.summary("The library elsewhere (its SONAME).")
    w.line("public const string LinuxLibrary = %s;" % quoted(api["library"]["linux"]))
    w.summary("The library version this interface describes.")
    w.line("public const string InterfaceVersion = %s;" % quoted(api["version"]))
    w.summary("How long a host rests between two polls of a pending command.")
    w.line("public const int PollPauseMilliseconds = %d;" % api["poll_pause_ms"])
    w.summary("True on Windows, where the functions use the standard calling convention.")
    w.line("public static readonly bool UsesWindowsLibrary =")
    w.line("    Environment.OSVersion.Platform == PlatformID.Win32NT;")
    w.line()
    for entry in api["codes"]:
        w.summary(entry["meaning"])
        w.line("public const int %s = %d;" % (entry["name"], entry["value"]))
    w.line()
    w.summary("The function PP_SetDebugFunc installs: it receives every byte that arrives "
              "outside a response, on the thread of the call that is receiving.")
    w.line("public delegate void DebugFunc(uint strayByte);")
    w.summary("The function BV_SetDebugFunc installs: it receives the context given with it "
              "and every byte that arrives outside a response, on the thread of the call that "
              "is receiving.")
    w.line("public delegate void SessionDebugFunc(IntPtr context, uint strayByte);")
    w.line()
    windows = CONVENTIONS[api["calling_convention"]["windows"]]
    posix = CONVENTIONS[api["calling_convention"]["linux"]]
    for convention in sorted({windows, posix}):
        w.line("[UnmanagedFunctionPointer(CallingConvention.%s)]" % convention)
        w.line("private delegate void DebugFunc%s(uint strayByte);" % convention)
        w.line("[UnmanagedFunctionPointer(CallingConvention.%s)]" % convention)
        w.line("private delegate void SessionDebugFunc%s(IntPtr context, uint strayByte);"
               % convention)
    w.line()
    for entry in bravik_api.all_functions(api):
        function_block(w, entry, api, windows, posix)
        w.line()
    w.summary("Frees a session whose SafeHandle is being released.")
    w.line("internal static int ReleaseSession(IntPtr session) =>")
    w.line("    UsesWindowsLibrary ? Windows.ReleaseSession(session) : Posix.ReleaseSession(session);")
    w.line()
    extern_class(w, api, "Windows", "WindowsLibrary", windows)
    w.line()
    extern_class(w, api, "Posix", "LinuxLibrary", posix)
    w.close()
    w.line()

    w.summary("A session of the library (BV_Create). Releasing it, by Dispose or by the "
              "collector, frees the session (BV_Free): an open one is closed first.")
    w.open("public sealed class BravikSession : SafeHandle")
    w.line("private BravikSession() : base(IntPtr.Zero, true)")
    w.line("{")
    w.line("}")
    w.line()
    w.summary("True for no session (a failed BV_Create).")
    w.line("public override bool IsInvalid => handle == IntPtr.Zero;")
    w.line()
    w.summary("The debug function BV_SetDebugFunc gave the library, kept alive as long as the "
              "session.")
    w.line("internal Delegate Callback { get; set; }")
    w.line()
    w.line("protected override bool ReleaseHandle() => "
           "BravikNative.ReleaseSession(handle) == BravikNative.PP_OK;")
    w.close()
    w.line()

    rules = api["bindings"]
    w.summary("How a card was read: the first two characters of PP_GetCard's answer.")
    w.open("public enum CardType")
    for entry in rules["card_types"]:
        w.summary(entry["meaning"])
        w.line("%s = %d," % (pascal_case(entry["name"].lower()), int(entry["code"])))
    w.close()
    w.line()

    w.summary("The rules every binding follows alike.")
    w.open("internal static class BravikRules")
    w.summary("The ABECS 2 commands that wait for the person: Execute polls them.")
    w.line("internal static readonly string[] WaitingCommands = { %s };"
           % ", ".join(quoted(c) for c in rules["waiting_commands"]["codes"]))
    w.summary("The hexadecimal digits a working key may have (16: single DES, zeros follow).")
    w.line("internal static readonly int[] WorkingKeyDigits = { %s };"
           % ", ".join(str(d) for d in rules["working_key"]["digits"]))
    card_text = rules["card_text"]
    w.summary("A PAN in a card's text: the digits shown first and last, and the mask.")
    w.line("internal const int PanFirst = %d;" % card_text["pan_first"])
    w.line("internal const int PanLast = %d;" % card_text["pan_last"])
    w.line("internal const char PanMask = %s;" % json.dumps(card_text["mask"]).replace('"', "'"))
    folding = sorted(bravik_api.folding(api).items())
    w.summary("Display texts: each character of FoldedFrom becomes the character of FoldedTo "
              "at its place.")
    w.line("internal const string FoldedFrom =")
    chunks = ["\\u%04X" % point for point, _plain in folding]
    for start in range(0, len(chunks), 12):
        tail = ";" if start + 12 >= len(chunks) else " +"
        w.line("    \"%s\"%s" % ("".join(chunks[start:start + 12]), tail))
    w.line("internal const string FoldedTo = %s;" % quoted("".join(p for _c, p in folding)))
    dropped = rules["folding"]["dropped"]
    w.summary("Display texts: the marks left out, as first and last code points.")
    w.line("internal static readonly int[] DroppedMarks = { %s };"
           % ", ".join("%d, %d" % (low, high) for low, high in dropped))
    w.close()
    w.line()

    w.summary("The most each output of the library holds, in bytes.")
    w.open("public static class BravikSizes")
    for entry in api["functions"]:
        for param in entry["params"]:
            if param["type"] == "buffer":
                w.line("public const int %s_%s = %d;" % (entry["name"], param["name"],
                                                         param["size"]))
            elif param["type"] == "out_bytes" and "max" in param:
                w.line("public const int %s_%s = %d;" % (entry["name"], param["name"],
                                                         param["max"]))
    w.close()
    w.line()

    w.summary("The most each text of variable width may hold, in bytes.")
    w.open("public static class BravikLimits")
    for entry in api["functions"]:
        for param in entry["params"]:
            if param["type"] in ("text", "cstring") and param.get("size") is None:
                w.line("public const int %s_%s = %d;" % (entry["name"], param["name"],
                                                         param["max"]))
    w.close()
    w.line()

    display = api["display"]
    w.summary("What the PIN pad's display shows.")
    w.open("internal static class BravikDisplay")
    w.line("internal const int Lines = %d;" % display["lines"])
    w.line("internal const int Columns = %d;" % display["columns"])
    w.line("internal const char FirstChar = (char)%d;" % display["first_char"])
    w.line("internal const char LastChar = (char)%d;" % display["last_char"])
    w.line("internal const char LineBreak = (char)%d;" % display["line_break"])
    w.close()
    w.line()

    w.open("internal static class BravikTables")
    code_table(w, "Codes", api["codes"], "The library's own codes.")
    code_table(w, "Statuses", api["statuses"], "The PIN pad's statuses.")
    w.summary("The key codes of PP_GetKey and of key events.")
    w.open("internal static readonly CodeInfo[] Keys =")
    for key in api["keys"]:
        w.line("new CodeInfo(%d, %s, %s)," % (key["value"], quoted(key["name"]),
                                             quoted("the %s key" % key["name"])))
    w.close(";")
    event_table(w, "CheckEventCodes", api["events"]["cke"],
                "The events of PP_CheckEvent: the answer's leading characters.")
    event_table(w, "AbecsEventCodes", api["events"]["cex"],
                "The events of the ABECS 2 command CEX.")
    w.close()
    w.line()

    w.summary("The layouts of the library's texts and outputs.")
    w.open("internal static class BravikLayouts")
    for name, parts in api["layouts"].items():
        w.open("internal static readonly LayoutPart[] %s =" % pascal_case(name))
        for part in parts:
            text = layout_part(part)
            if isinstance(text, list):
                w.call(text[0], text[1], text[2] + ",")
            else:
                w.line(text + ",")
        w.close(";")
    w.close()
    w.close()
    return {OUTPUT: w.text()}
