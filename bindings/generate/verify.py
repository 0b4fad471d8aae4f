# SPDX-License-Identifier: MIT
"""Checks the description against bravik.h and against the built libraries' export tables.
Each check returns a list of problems, one readable line each; an empty list means they
agree."""

import re
import subprocess

import bravik_api

DECLARATION = re.compile(r"BRAVIK_API\s+(?P<returns>[\w\s\*]+?)\s*BRAVIK_CALL\s+(?P<name>\w+)"
                         r"\s*\((?P<params>[^)]*)\)\s*;")
DEFINE = re.compile(r"^#define\s+(PP_\w+)\s+(\d+)\b", re.M)
# A row of the statuses table: the value (3 digits), the standard's name, the meaning.
STATUS_ROW = re.compile(r"^\s*\*\s+(\d{3})\s+([A-Z][A-Z0-9_]*)\s{2,}(\S.*?)\s*$")


def _c_type(text):
    """A C type written the way the description's C_TYPES writes it."""
    text = " ".join(text.replace("*", " * ").split())
    return text.replace("* *", "**")


def header_functions(text):
    """{name: (return type, [(param type, param name), ...])} of every declaration."""
    functions = {}
    for match in DECLARATION.finditer(text):
        params = []
        listed = " ".join(match.group("params").split())
        if listed not in ("", "void"):
            for param in listed.split(","):
                typed = re.match(r"^(.*?)(\w+)\s*$", param.strip())
                params.append((_c_type(typed.group(1)), typed.group(2)))
        functions[match.group("name")] = (_c_type(match.group("returns")), params)
    return functions


def header_statuses(text):
    """{value: (name, meaning)} of the header's table of the PIN pad's statuses: the rows
    after the paragraph that introduces it, up to the first line that is not a row (a
    deeper-indented line continues the meaning above it)."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if "The PIN pad's statuses" in line), None)
    if start is None:
        return None
    statuses, last = {}, None
    for line in lines[start + 1:]:
        row = STATUS_ROW.match(line)
        body = re.sub(r"^\s*\*", "", line)
        if row:
            last = int(row.group(1))
            statuses[last] = (row.group(2), row.group(3))
        elif last is not None and body.startswith(" " * 10) and body.strip():
            name, meaning = statuses[last]
            statuses[last] = (name, meaning + " " + body.strip())
        elif statuses:
            break
    return statuses


def against_header(api, path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    problems = []

    declared = header_functions(text)
    described = {entry["name"]: entry for entry in bravik_api.all_functions(api)}
    for name in sorted(set(declared) - set(described)):
        problems.append("%s: declared in bravik.h, not in the description" % name)
    for name in sorted(set(described) - set(declared)):
        problems.append("%s: in the description, not declared in bravik.h" % name)
    for name in sorted(set(declared) & set(described)):
        returns, params = declared[name]
        entry = described[name]
        if returns != bravik_api.C_RETURN_TYPES[entry["returns"]]:
            problems.append("%s: returns %s in bravik.h, %s in the description"
                            % (name, returns, bravik_api.C_RETURN_TYPES[entry["returns"]]))
        wanted = [(bravik_api.C_TYPES[p["type"]], p["name"]) for p in entry["params"]]
        if params != wanted:
            problems.append("%s: bravik.h has (%s), the description (%s)" % (
                name, ", ".join("%s %s" % p for p in params),
                ", ".join("%s %s" % p for p in wanted)))

    version = re.search(r'^#define\s+BRAVIK_VERSION_STRING\s+"([^"]*)"', text, re.M)
    if not version or version.group(1) != api["version"]:
        problems.append("version: %s in bravik.h, %s in the description"
                        % (version.group(1) if version else "absent", api["version"]))

    defines = {name: int(value) for name, value in DEFINE.findall(text)}
    codes = {entry["name"]: entry["value"] for entry in api["codes"]}
    for name in sorted(set(defines) | set(codes)):
        if defines.get(name) != codes.get(name):
            problems.append("%s: %s in bravik.h, %s in the description"
                            % (name, defines.get(name, "absent"), codes.get(name, "absent")))

    statuses = header_statuses(text)
    if not statuses:
        problems.append("bravik.h: no table of the PIN pad's statuses found")
    else:
        described = {entry["value"]: (entry["name"], entry["meaning"]) for entry in api["statuses"]}
        for value in sorted(set(statuses) | set(described)):
            if statuses.get(value) != described.get(value):
                problems.append("status %d: %s in bravik.h, %s in the description" % (
                    value, statuses.get(value, "absent"), described.get(value, "absent")))
    return problems


def against_version(api, version):
    """The build's version (the project's) against the description's."""
    if version == api["version"]:
        return []
    return ["version: %s in the build, %s in the description" % (version, api["version"])]


def _compare_exports(api, exported, where):
    """exported: {name: ordinal or None}."""
    problems = []
    described = {entry["name"]: entry["ordinal"] for entry in bravik_api.all_functions(api)}
    for name in sorted(set(described) - set(exported)):
        problems.append("%s: not exported by %s" % (name, where))
    for name in sorted(set(exported) - set(described)):
        problems.append("%s: exported by %s, not in the description" % (name, where))
    for name in sorted(set(exported) & set(described)):
        if exported[name] is not None and exported[name] != described[name]:
            problems.append("%s: ordinal %d in %s, %d in the description"
                            % (name, exported[name], where, described[name]))
    return problems


def _run(command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout


def against_shared_library(api, path):
    """The functions libbravik.so.1 defines in its dynamic symbol table."""
    exported = {}
    for line in _run(["nm", "-D", "--defined-only", path]).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in ("T", "W"):
            exported[fields[2].split("@")[0]] = None
    return _compare_exports(api, exported, path)


def dll_exports(objdump_output):
    """{name: ordinal} from `objdump -p` of a DLL."""
    base = re.search(r"Ordinal Base (\d+)", objdump_output)
    base = int(base.group(1)) if base else 1
    table = objdump_output.split("[Ordinal/Name Pointer] Table", 1)
    exported = {}
    if len(table) == 2:
        for line in table[1].splitlines()[1:]:
            entry = re.match(r"^\s*\[\s*(\d+)\]\s+(?:\+base\[\s*(\d+)\]\s+)?(\S+)\s*$", line)
            if not entry:
                break
            ordinal = int(entry.group(2)) if entry.group(2) else int(entry.group(1)) + base
            exported[entry.group(3)] = ordinal
    return exported


def against_dll(api, path, objdump):
    exported = dll_exports(_run([objdump, "-p", path]))
    problems = _compare_exports(api, exported, path)
    problems += ["%s: exported under a decorated name by %s" % (name, path)
                 for name in sorted(exported) if "@" in name]
    return problems
