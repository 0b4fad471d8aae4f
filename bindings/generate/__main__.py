# SPDX-License-Identifier: MIT
"""Writes or checks the bindings' generated low layers, and checks the description against
the library.

    python3 -m bindings.generate --write            (from the repository root)
    python3 bindings/generate --check [--language python]
    python3 bindings/generate --verify-header include/bravik.h --verify-version 1.1.0 \\
        [--verify-library libbravik.so.1] [--verify-dll BRAVIK.DLL]

--check exits with 1 and names every generated file that differs from what the generator
writes now; --verify-* exit with 1 and list every difference between the description and
the header or a built library.
"""

import argparse
import importlib
import os
import sys

# The generator runs from the source tree, which keeps no compiled files.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import bravik_api  # noqa: E402  (found through the path set above)

LANGUAGES = ("library", "python", "csharp", "pascal", "java", "node")


def present_languages():
    return [name for name in LANGUAGES if os.path.exists(os.path.join(HERE, name + ".py"))]


def generated_files(api, languages):
    files = {}
    for language in languages:
        files.update(importlib.import_module(language).generate(api))
    return files


def write(files):
    for relative, text in sorted(files.items()):
        path = os.path.join(bravik_api.REPO_ROOT, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as output:
            output.write(text)
        print("wrote", relative)


def check(files):
    stale = []
    for relative, text in sorted(files.items()):
        path = os.path.join(bravik_api.REPO_ROOT, relative)
        try:
            with open(path, encoding="utf-8", newline="") as committed:
                same = committed.read() == text
        except FileNotFoundError:
            same = False
        if not same:
            stale.append(relative)
    for relative in stale:
        print("differs from the description:", relative)
    if stale:
        print("run `python3 -m bindings.generate --write` from the repository root")
    return not stale


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m bindings.generate",
                                     description=__doc__.splitlines()[0])
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--write", action="store_true", help="write the generated files")
    action.add_argument("--check", action="store_true",
                        help="fail when a generated file differs from the committed one")
    parser.add_argument("--language", action="append", choices=LANGUAGES,
                        help="only this language (repeatable; default: every one present)")
    parser.add_argument("--verify-header", metavar="BRAVIK_H",
                        help="check the description against this header")
    parser.add_argument("--verify-version", metavar="VERSION",
                        help="check the description's version against the build's")
    parser.add_argument("--verify-library", metavar="SO",
                        help="check the description against a built libbravik.so.1")
    parser.add_argument("--verify-dll", metavar="DLL",
                        help="check the description against a built BRAVIK.DLL")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump",
                        help="objdump that reads the DLL's export table")
    arguments = parser.parse_args(argv)

    try:
        api = bravik_api.load()
    except (bravik_api.ApiError, ValueError) as error:
        print("bravik_api.json:", error)
        return 1

    ok = True
    if arguments.write or arguments.check:
        languages = arguments.language or present_languages()
        files = generated_files(api, languages)
        if arguments.write:
            write(files)
        else:
            ok = check(files)
    verifying = (arguments.verify_header, arguments.verify_version, arguments.verify_library,
                 arguments.verify_dll)
    if any(verifying):
        import verify
        problems = []
        if arguments.verify_version:
            problems += verify.against_version(api, arguments.verify_version)
        if arguments.verify_header:
            problems += verify.against_header(api, arguments.verify_header)
        if arguments.verify_library:
            problems += verify.against_shared_library(api, arguments.verify_library)
        if arguments.verify_dll:
            problems += verify.against_dll(api, arguments.verify_dll, arguments.objdump)
        for problem in problems:
            print(problem)
        ok = ok and not problems
    elif not (arguments.write or arguments.check):
        parser.error("nothing to do: --write, --check or --verify-*")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
