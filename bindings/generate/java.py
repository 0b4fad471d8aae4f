# SPDX-License-Identifier: MIT
"""The Java low layer: bindings/java/src/main/java/br/com/bravik/BravikNative.java from the
description.

A JNA interface declares every function (the PP_ functions, the sessions' functions and the
BV_ form of each PP_ function) with its Java argument types; load() maps it with the standard
calling convention on Windows (the DLL's names are undecorated) and the C convention
elsewhere. The codes, statuses, keys, events, card types, display limits, parameter sizes,
layouts and the bindings' shared rules (folding, waiting commands, cancellation, working
keys, the card's text) become constants, enums and tables that the hand-written classes of
the package work from.
"""

import json

import bravik_api

OUTPUT = "bindings/java/src/main/java/br/com/bravik/BravikNative.java"
POM = "bindings/java/pom.xml"
# The JNA that Debian ships (libjna-java), which the tests run with.
JNA_VERSION = "5.13.0"
# The JUnit 5 that Debian ships (junit5), which the simulator's extension is built against.
JUNIT_VERSION = "5.9.2"

POM_TEXT = """\
<?xml version="1.0" encoding="UTF-8"?>
<!-- SPDX-License-Identifier: MIT -->
<!-- Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit. -->
<!-- bravik.jar from these sources: mvn install (the library itself comes with libbravik1). -->
<project xmlns="http://maven.apache.org/POM/4.0.0"
         xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 http://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>br.com.bravik</groupId>
  <artifactId>bravik</artifactId>
  <version>%(version)s</version>
  <packaging>jar</packaging>
  <name>bravik</name>
  <description>BRAVIK from Java: a session with a payment PIN pad that speaks the ABECS protocol</description>
  <licenses>
    <license>
      <name>MIT</name>
    </license>
  </licenses>
  <properties>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
    <maven.compiler.release>11</maven.compiler.release>
  </properties>
  <dependencies>
    <dependency>
      <groupId>net.java.dev.jna</groupId>
      <artifactId>jna</artifactId>
      <version>%(jna)s</version>
    </dependency>
    <!-- Only for br.com.bravik.testing.SimulatorExtension, in an integrator's tests. -->
    <dependency>
      <groupId>org.junit.jupiter</groupId>
      <artifactId>junit-jupiter-api</artifactId>
      <version>%(junit)s</version>
      <optional>true</optional>
    </dependency>
  </dependencies>
  <build>
    <finalName>bravik</finalName>
  </build>
</project>
"""
WIDTH = 100

JAVA_TYPES = {
    "text": "byte[]",
    "cstring": "byte[]",
    "buffer": "byte[]",
    "bytes": "byte[]",
    "out_bytes": "byte[]",
    "int": "int",
    "uint": "int",
    "int_out": "IntByReference",
    "handle": "Pointer",
    "callback": "DebugFunc",
    "session": "Pointer",
    "session_out": "PointerByReference",
    "session_callback": "SessionDebugFunc",
    "pointer": "Pointer",
}
RETURNS = {"int": "int", "text": "String"}

HEADER = """\
// SPDX-License-Identifier: MIT
// Generated from bindings/bravik_api.json by `python3 -m bindings.generate --write`: do not edit.
package br.com.bravik;

import com.sun.jna.Callback;
import com.sun.jna.Function;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import com.sun.jna.win32.StdCallLibrary;
import java.util.Collections;
import java.util.HashMap;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;

/**
 * The C interface of the BRAVIK library, declared exactly from its description: every
 * function with its arguments, and the library's codes, the PIN pad's statuses, keys,
 * events, field layouts and the rules every binding follows.
 */
public final class BravikNative {
    private BravikNative() {
    }

    /** The version of the description, which is the library's. */
    public static final String VERSION = %(version)s;
    /** The library's file on Linux. */
    public static final String LIBRARY_LINUX = %(linux)s;
    /** The library's file on Windows (32-bit processes). */
    public static final String LIBRARY_WINDOWS = %(windows)s;
    /** The pause between two polls of a wait, in milliseconds. */
    public static final int POLL_PAUSE_MS = %(pause)d;
    public static final int DISPLAY_LINES = %(lines)d;
    public static final int DISPLAY_COLUMNS = %(columns)d;
    public static final int DISPLAY_FIRST_CHAR = %(first)d;
    public static final int DISPLAY_LAST_CHAR = %(last)d;
    /** The PIN pad's line break in a text of display controls. */
    public static final int DISPLAY_LINE_BREAK = %(line_break)d;
"""

NATIVE_HEAD = """
    /** PP_SetDebugFunc's callback: void (BRAVIK_CALL *)(uint32_t strayByte). */
    public interface DebugFunc extends Callback {
        void invoke(int strayByte);
    }

    /** DebugFunc where the library calls it with the standard convention (Windows). */
    public interface StdCallDebugFunc extends DebugFunc, StdCallLibrary.StdCallCallback {
    }

    /** BV_SetDebugFunc's callback: void (BRAVIK_CALL *)(void *context, uint32_t strayByte). */
    public interface SessionDebugFunc extends Callback {
        void invoke(Pointer context, int strayByte);
    }

    /** SessionDebugFunc where the library calls it with the standard convention (Windows). */
    public interface StdCallSessionDebugFunc extends SessionDebugFunc, StdCallLibrary.StdCallCallback {
    }

    /**
     * Every function the library exports. A library older than the description lacks some
     * (1.2.0 brought the sessions): calling one of those throws UnsatisfiedLinkError.
     */
    public interface Bravik extends Library {"""

LOAD = """
    /**
     * The library at {@code path} (a file name the system's loader finds, or a path): with
     * the standard calling convention on Windows (whose names are undecorated), the C
     * convention elsewhere.
     */
    public static Bravik load(String path) {
        Map<String, Object> options = new HashMap<>();
        if (stdcall()) {
            options.put(Library.OPTION_CALLING_CONVENTION, StdCallLibrary.STDCALL_CONVENTION);
        } else {
            options.put(Library.OPTION_CALLING_CONVENTION, Function.C_CONVENTION);
        }
        return Native.load(path, Bravik.class, options);
    }

    /** Whether the library calls its callbacks with the standard convention. */
    public static boolean stdcall() {
        return Platform.isWindows();
    }

    /** The library's file name on this system. */
    public static String libraryName() {
        return Platform.isWindows() ? LIBRARY_WINDOWS : LIBRARY_LINUX;
    }
"""

SUPPORT = """
    /** A code or a status: its value, its name and what it means. */
    public static final class Described {
        public final int value;
        public final String name;
        public final String meaning;

        Described(int value, String name, String meaning) {
            this.value = value;
            this.name = name;
            this.meaning = meaning;
        }
    }

    /** A part of a field layout. */
    static final class Part {
        enum Shape { SIZE, DIGITS, LENGTH, REPEAT }

        final String name;
        final Shape shape;
        /** SIZE: the bytes (0: the rest); DIGITS: the digits; LENGTH: the unit. */
        final int width;
        /** LENGTH and REPEAT: the count that gives their length. */
        final String count;
        /** DIGITS: the count covers the whole group, its own digits included. */
        final boolean inclusive;
        /** REPEAT: the parts of each group. */
        final Part[] parts;

        private Part(String name, Shape shape, int width, String count, boolean inclusive,
                     Part[] parts) {
            this.name = name;
            this.shape = shape;
            this.width = width;
            this.count = count;
            this.inclusive = inclusive;
            this.parts = parts;
        }

        static Part size(String name, int bytes) {
            return new Part(name, Shape.SIZE, bytes, null, false, null);
        }

        static Part digits(String name, int digits, boolean inclusive) {
            return new Part(name, Shape.DIGITS, digits, null, inclusive, null);
        }

        static Part length(String name, String count, int unit) {
            return new Part(name, Shape.LENGTH, unit, count, false, null);
        }

        static Part repeat(String name, String count, Part... parts) {
            return new Part(name, Shape.REPEAT, 0, count, false, parts);
        }
    }

    private static Described[] table(Described... entries) {
        return entries;
    }

    private static Map<Integer, Described> byValue(Described[] entries) {
        Map<Integer, Described> map = new HashMap<>();
        for (Described entry : entries) {
            map.put(entry.value, entry);
        }
        return Collections.unmodifiableMap(map);
    }
"""


def quoted(text):
    """A Java string literal, ASCII only (others as \\uXXXX)."""
    return json.dumps(text, ensure_ascii=True)


class Writer:
    def __init__(self):
        self.lines = []

    def line(self, text="", depth=1):
        self.lines.append(("    " * depth + text) if text else "")

    def wrapped(self, head, items, tail, depth=1, separator=", "):
        """head + items + tail, the items wrapped under the width."""
        indent = "    " * depth
        current = head
        first = True
        for item in items:
            piece = item if first else separator + item
            if len(indent + current + piece) + (len(tail) if item is items[-1] else 1) > WIDTH \
                    and not first:
                self.line(current + separator.rstrip(), depth)
                current = "        " + item
            else:
                current += piece
            first = False
        self.line(current + tail, depth)

    def comment(self, text, depth=1):
        """A doc comment: on one line when it fits, else "/**", lines of " * ", " */"."""
        indent = "    " * depth
        if len(indent + "/** " + text + " */") <= WIDTH:
            self.line("/** " + text + " */", depth)
            return
        self.line("/**", depth)
        current = " *"
        for word in text.split():
            if len(indent + current + " " + word) > WIDTH:
                self.line(current, depth)
                current = " *"
            current += " " + word
        self.line(current, depth)
        self.line(" */", depth)

    def literal(self, head, characters, per_line, tail, depth=1):
        """head + a string literal of `characters`, `per_line` of them on each line."""
        chunks = [quoted(characters[i:i + per_line])
                  for i in range(0, len(characters), per_line)]
        self.line(head + chunks[0] + (tail if len(chunks) == 1 else ""), depth)
        for index, chunk in enumerate(chunks[1:], 2):
            self.line("        + " + chunk + (tail if index == len(chunks) else ""), depth)

    def text(self):
        return "\n".join(self.lines) + "\n"


def _described(writer, name, plural, entries, doc):
    writer.line()
    writer.comment(doc)
    writer.line("public static final class %s {" % name)
    writer.line("private %s() {" % name, 2)
    writer.line("}", 2)
    for entry in entries:
        writer.line()
        writer.comment(entry["meaning"], 2)
        writer.line("public static final int %s = %d;" % (entry["name"], entry["value"]), 2)
    writer.line("}")
    writer.line()
    upper = plural
    writer.line("static final Described[] %s = table(" % upper)
    for index, entry in enumerate(entries):
        end = "," if index < len(entries) - 1 else ");"
        text = "new Described(%d, %s, %s)%s" % (entry["value"], quoted(entry["name"]),
                                                quoted(entry["meaning"]), end)
        if len("            " + text) > WIDTH:
            writer.line("new Described(%d, %s," % (entry["value"], quoted(entry["name"])), 3)
            writer.line("%s)%s" % (quoted(entry["meaning"]), end), 5)
        else:
            writer.line(text, 3)
    writer.line("static final Map<Integer, Described> %s_BY_VALUE = byValue(%s);"
                % (upper, upper))


def _enum(writer, name, doc, members, fields):
    """members: (NAME, value...) tuples; fields: (java type, field name, doc) of the values."""
    writer.line()
    writer.comment(doc)
    writer.line("public enum %s {" % name)
    for index, member in enumerate(members):
        values = ", ".join(quoted(v) if isinstance(v, str) else str(v) for v in member[1:])
        end = "," if index < len(members) - 1 else ";"
        writer.line("%s(%s)%s" % (member[0], values, end), 2)
    for java_type, field, field_doc in fields:
        writer.line()
        writer.comment(field_doc, 2)
        writer.line("public final %s %s;" % (java_type, field), 2)
    writer.line()
    params = ", ".join("%s %s" % (java_type, field) for java_type, field, _ in fields)
    writer.line("%s(%s) {" % (name, params), 2)
    for _, field, _ in fields:
        writer.line("this.%s = %s;" % (field, field), 3)
    writer.line("}", 2)
    key_type, key, _ = fields[0]
    writer.line()
    writer.comment("The member whose %s is {@code %s}, or null." % (key, key), 2)
    writer.line("public static %s %s(%s %s) {" % (name, "of" if key_type == "String" else "ofValue",
                                                  key_type, key), 2)
    compare = "member.%s.equals(%s)" % (key, key) if key_type == "String" else \
        "member.%s == %s" % (key, key)
    writer.line("for (%s member : values()) {" % name, 3)
    writer.line("if (%s) {" % compare, 4)
    writer.line("return member;", 5)
    writer.line("}", 4)
    writer.line("}", 3)
    writer.line("return null;", 3)
    writer.line("}", 2)
    writer.line("}")


def _parts(parts):
    items = []
    for part in parts:
        name = quoted(part["name"])
        if "size" in part:
            items.append("Part.size(%s, %d)" % (name, part["size"] or 0))
        elif "digits" in part:
            items.append("Part.digits(%s, %d, %s)" % (name, part["digits"],
                                                      "true" if part.get("inclusive") else "false"))
        elif "length" in part:
            items.append("Part.length(%s, %s, %d)" % (name, quoted(part["length"]),
                                                      part.get("unit", 1)))
        else:
            items.append("Part.repeat(%s, %s, %s)" % (name, quoted(part["repeat"]),
                                                      ", ".join(_parts(part["parts"]))))
    return items


def generate(api):
    writer = Writer()
    display = api["display"]
    text = HEADER % {
        "version": quoted(api["version"]), "linux": quoted(api["library"]["linux"]),
        "windows": quoted(api["library"]["windows"]), "pause": api.get("poll_pause_ms", 20),
        "lines": display["lines"], "columns": display["columns"],
        "first": display["first_char"], "last": display["last_char"],
        "line_break": display["line_break"]}
    writer.lines.extend(text.rstrip("\n").split("\n"))

    _described(writer, "Code", "CODES", api["codes"], "The library's own return codes.")
    _described(writer, "Status", "STATUSES", api["statuses"], "The PIN pad's statuses.")
    _enum(writer, "Key", "Key codes: a key read's result and a key event's two digits.",
          [(k["name"], k["value"]) for k in api["keys"]],
          [("int", "value", "The key's code.")])
    rules = api["bindings"]
    _enum(writer, "CardType", "How a card was read: the first two characters of the card "
          "read's answer.", [(e["name"], e["code"], e["meaning"]) for e in rules["card_types"]],
          [("String", "code", "The two characters of the answer."),
           ("String", "meaning", "What the type means.")])
    _enum(writer, "EventKind", "The kinds of event an event wait reports.",
          [(e["name"], e["code"], e["meaning"]) for e in api["events"]["cke"]],
          [("String", "code", "The digits the event's answer begins with."),
           ("String", "meaning", "What the event means.")])

    writer.line()
    writer.comment("The events of the ABECS 2 command CEX: {code, name, meaning}.")
    writer.line("static final String[][] CEX_EVENTS = {")
    for event in api["events"]["cex"]:
        writer.line("{%s, %s, %s}," % (quoted(event["code"]), quoted(event["name"]),
                                       quoted(event["meaning"])), 3)
    writer.line("};")

    folding = sorted(bravik_api.folding(api).items())
    writer.line()
    writer.comment("Display texts: each character of FOLDED becomes the one at its place in "
                   "PLAIN.")
    writer.literal("static final String FOLDED = ", "".join(chr(c) for c, _ in folding), 11,
                   ";")
    writer.literal("static final String PLAIN = ", "".join(p for _, p in folding), 64, ";")
    writer.comment("Display texts: the (first, last) code points of the marks left out.")
    writer.line("static final int[][] FOLDING_DROPPED = {%s};" % ", ".join(
        "{%d, %d}" % (low, high) for low, high in rules["folding"]["dropped"]))
    writer.comment("The ABECS 2 commands that wait for the person: execute polls them.")
    writer.line("static final Set<String> WAITING_COMMANDS = Collections.unmodifiableSet(")
    writer.line("new TreeSet<>(java.util.Arrays.asList(%s)));" % ", ".join(
        quoted(c) for c in sorted(rules["waiting_commands"]["codes"])), 3)
    cancel = rules["cancel"]
    writer.comment("A wait the host cancelled: its code, name and meaning.")
    writer.line("public static final int CANCEL_CODE = %d;" % cancel["code"])
    writer.line("static final String CANCEL_NAME = %s;" % quoted(cancel["name"]))
    writer.line("static final String CANCEL_MEANING = %s;" % quoted(cancel["meaning"]))
    writer.comment("The hexadecimal digits a working key may have (16: single DES, zeros "
                   "follow).")
    writer.line("static final int[] WORKING_KEY_DIGITS = {%s};" % ", ".join(
        str(d) for d in rules["working_key"]["digits"]))
    shown = rules["card_text"]
    writer.comment("A PAN in a card's text: the first and last digits shown, the mask of the "
                   "others.")
    writer.line("static final int PAN_FIRST = %d;" % shown["pan_first"])
    writer.line("static final int PAN_LAST = %d;" % shown["pan_last"])
    writer.line("static final char PAN_MASK = '%s';" % shown["mask"])

    writer.line()
    writer.comment("The most bytes of every sized param: \"PP_Function.param\" to a text's "
                   "width, a buffer's size or a variable text's maximum.")
    writer.line("static final Map<String, Integer> SIZES;")
    writer.comment("The poll function of every start function.")
    writer.line("static final Map<String, String> POLLS;")
    writer.comment("The field layouts by name.")
    writer.line("static final Map<String, Part[]> LAYOUTS;")
    writer.line()
    writer.line("static {")
    writer.line("Map<String, Integer> sizes = new HashMap<>();", 2)
    for entry in api["functions"]:
        for param in entry["params"]:
            size = param.get("size") if param.get("size") is not None else param.get("max")
            if size is not None:
                writer.line("sizes.put(%s, %d);" % (quoted(entry["name"] + "." + param["name"]),
                                                    size), 2)
    writer.line("SIZES = Collections.unmodifiableMap(sizes);", 2)
    writer.line("Map<String, String> polls = new HashMap<>();", 2)
    for entry in api["functions"]:
        if "poll" in entry:
            writer.line("polls.put(%s, %s);" % (quoted(entry["name"]), quoted(entry["poll"])), 2)
    writer.line("POLLS = Collections.unmodifiableMap(polls);", 2)
    writer.line("Map<String, Part[]> layouts = new HashMap<>();", 2)
    for name, parts in api["layouts"].items():
        writer.wrapped("layouts.put(%s, new Part[] {" % quoted(name), _parts(parts), "});", 2)
    writer.line("LAYOUTS = Collections.unmodifiableMap(layouts);", 2)
    writer.line("}")

    writer.lines.extend(SUPPORT.rstrip("\n").split("\n"))
    writer.lines.extend(NATIVE_HEAD.split("\n"))
    for entry in bravik_api.all_functions(api):
        writer.line()
        writer.comment("%s: %s." % (entry["name"], entry["summary"]), 2)
        params = ["%s %s" % (JAVA_TYPES[p["type"]], p["name"]) for p in entry["params"]]
        head = "%s %s(" % (RETURNS[entry["returns"]], entry["name"])
        writer.wrapped(head, params or [""], ");", 2)
    writer.line("}")
    writer.lines.extend(LOAD.rstrip("\n").split("\n"))
    writer.lines.append("}")
    return {OUTPUT: writer.text(), POM: POM_TEXT % {"version": api["version"], "jna": JNA_VERSION,
                                                    "junit": JUNIT_VERSION}}
