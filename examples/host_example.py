#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""host_example.py: a payment host's first steps with BRAVIK from Python, to copy from.

The same steps as host_example.c, through ctypes and the standard library only: opens a
secure session on the port given as the first argument ("07" by default: serial port 7;
"00": the TCP address of bravik.ini), reads the PIN pad's identity, shows a message, asks
for a PIN, reads a chip card, lists what the ABECS 2 command GIX answers, and closes. Every
call is printed with its result. Exit code 0 when every step worked.

The library is the one named by --library PATH, else by the environment variable
BRAVIK_LIBRARY, else libbravik.so.1 (Linux: the name the run-time package installs; the bare
libbravik.so comes only with the development files) or BRAVIK.DLL (Windows), where the
system's loader looks. On Windows the functions use the standard calling convention, so the library is
loaded with ctypes.WinDLL; elsewhere with ctypes.CDLL. The settings file is the library's
own: BRAVIK_INI on Linux, bravik.ini in the Windows folder on Windows.

Every text argument is read by the library at the exact width of its layout, whatever it
holds: a Python bytes object shorter than that width would be read past its end. Field()
pads every text to its width before it is handed over.
"""

import argparse
import ctypes
import os
import re
import sys
import time

PP_OK = 0
PP_PROCESSING = 1
PP_NOTIFY = 2

POLL_PAUSE_S = 0.02  # a poll returns at once; the host rests between polls


def load_library(path):
    if path is None:
        path = os.environ.get("BRAVIK_LIBRARY") or (
            "BRAVIK.DLL" if sys.platform == "win32" else "libbravik.so.1")
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    library = loader(path)
    c_char_p, c_int, c_void_p = ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p
    int_p = ctypes.POINTER(c_int)
    signatures = {
        "PP_OpenSec": [c_char_p, c_char_p, c_char_p, c_char_p],
        "PP_Close": [c_char_p],
        "PP_GetInfo": [c_char_p, c_char_p],
        "PP_Display": [c_char_p],
        "PP_GetTimeStamp": [c_char_p, c_char_p],
        "PP_StartGetPIN": [c_char_p],
        "PP_GetPIN": [c_char_p, c_char_p],
        "PP_StartGetCard": [c_char_p],
        "PP_GetCard": [c_char_p, c_char_p],
        "PP_StartRemoveCard": [c_char_p],
        "PP_RemoveCard": [c_char_p],
        "PP_AbecsStartCmd": [c_char_p],
        "PP_AbecsExecNBlk": [],
        "PP_AbecsLookResp": [c_int, c_int, int_p, int_p, c_void_p],
    }
    for name, arguments in signatures.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = c_int
    return library


def read_demo_keys():
    """The demonstration key pair of demo_keys.h beside this file: (public key, exponent)."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo_keys.h")) as header:
        text = header.read()
    keys = []
    for name in ("kDemoPublicKey", "kDemoPrivateExponent"):
        body = re.search(name + r"\[\] =(.*?);", text, re.S).group(1)
        keys.append("".join(re.findall(r'"([0-9A-Fa-f]*)"', body)).encode("ascii"))
    return keys


def field(text, width):
    """text as exactly `width` ASCII bytes, cut or padded with spaces (like "%-32.32s")."""
    return "{:<{w}.{w}}".format(text, w=width).encode("ascii")


def trimmed(raw):
    return raw.decode("ascii", "replace").rstrip(" ")


class Host:
    def __init__(self, library):
        self.pp = library
        self.failures = 0

    def report(self, call, result, expected=PP_OK):
        """Prints one call and its result; counts results other than those expected."""
        print("%-44s -> %d" % (call, result))
        if result != expected:
            self.failures += 1
        return result

    def poll(self, poll_once):
        """Polls until the command ends; shows notifications. Returns the final result."""
        message = ctypes.create_string_buffer(32)
        while True:
            status = poll_once(message)
            if status == PP_NOTIFY:
                print("    PIN pad says: [%s]" % message.raw.decode("ascii", "replace"))
            elif status != PP_PROCESSING:
                return status
            time.sleep(POLL_PAUSE_S)

    def show_identity(self):
        info = ctypes.create_string_buffer(100)
        if self.report('PP_GetInfo("00")', self.pp.PP_GetInfo(b"00", info)) != PP_OK:
            return
        for label, start, width in (("manufacturer", 0, 20), ("model", 20, 20),
                                    ("firmware", 40, 20), ("ABECS version", 60, 4),
                                    ("application", 64, 16), ("serial number", 80, 20)):
            print("    %-18s %s" % (label, trimmed(info.raw[start:start + width])))

    def enter_pin(self):
        """PIN entry under the master key of slot 12 (triple DES), one entry of 4 to 12 digits."""
        request = (b"1"                       # method: master key / working key, 3DES
                   + b"12"                    # master key slot
                   + b"A5" * 16               # working key, enciphered under the master key
                   + b"19" + b"1" * 19        # PAN length and PAN
                   + b"1"                     # one entry:
                   + b"04" + b"12" + field("DIGITE A SENHA: (1234)", 32))  # min, max, message
        if self.report("PP_StartGetPIN(...)", self.pp.PP_StartGetPIN(request)) != PP_OK:
            return
        pin_block = ctypes.create_string_buffer(36)
        status = self.poll(lambda message: self.pp.PP_GetPIN(pin_block, message))
        if self.report("PP_GetPIN(...)", status) == PP_OK:
            print("    %-18s %s" % ("PIN block", trimmed(pin_block.raw[:16])))

    def read_card(self):
        """A chip card read with the tables the PIN pad holds now."""
        version = ctypes.create_string_buffer(b" " * 10, 10)
        self.report('PP_GetTimeStamp("00")', self.pp.PP_GetTimeStamp(b"00", version))
        # acquirer, application type, amount, date, time, table version, no candidates, no
        # contactless reader ("0")
        request = b"0099000000001000261212120000" + version.raw + b"000"
        if self.report("PP_StartGetCard(...)", self.pp.PP_StartGetCard(request)) != PP_OK:
            return
        card = ctypes.create_string_buffer(999)  # the largest card answer
        status = self.poll(lambda message: self.pp.PP_GetCard(card, message))
        if self.report("PP_GetCard(...)", status) == PP_OK:
            print("    card type          %s (03: chip, 05/06: contactless, 00: magnetic)"
                  % card.raw[:2].decode("ascii", "replace"))
        # The host asks for the card back.
        if self.report("PP_StartRemoveCard(...)",
                       self.pp.PP_StartRemoveCard(field("   RETIRE O         CARTAO", 32))) == PP_OK:
            self.report("PP_RemoveCard(...)", self.poll(self.pp.PP_RemoveCard))

    def list_gix_records(self):
        """The generic interface: a GIX without parameters, then every record of its answer."""
        self.report('PP_AbecsStartCmd("GIX")', self.pp.PP_AbecsStartCmd(b"GIX"))
        if self.report("PP_AbecsExecNBlk()", self.pp.PP_AbecsExecNBlk()) != PP_OK:
            return
        value = ctypes.create_string_buffer(1000)
        identifier, length = ctypes.c_int(), ctypes.c_int()
        position = 0
        while self.pp.PP_AbecsLookResp(position, len(value), ctypes.byref(identifier),
                                       ctypes.byref(length), value) == PP_OK:
            print("    parameter 0x%04X   %s"
                  % (identifier.value, value.raw[:length.value].decode("ascii", "replace")))
            position += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", nargs="?", default="07",
                        help='"01".."99" a serial port, "00" the TCP address of bravik.ini')
    parser.add_argument("--library", help="path of libbravik.so.1 / BRAVIK.DLL")
    arguments = parser.parse_args()

    host = Host(load_library(arguments.library))
    public_key, private_exponent = read_demo_keys()
    secure = ctypes.create_string_buffer(1)
    port = field(arguments.port, 2)
    call = 'PP_OpenSec("%s", key, exponent, &secure)' % port.decode("ascii")
    if host.report(call, host.pp.PP_OpenSec(port, public_key, private_exponent, secure)) != PP_OK:
        return 1
    secure_session = secure.raw == b"1"
    print("    session            %s" % ("secure (AES-128)" if secure_session else "plain"))

    host.show_identity()
    host.report("PP_Display(...)", host.pp.PP_Display(field(" BRAVIK EXAMPLE   OLA, PYTHON!", 32)))
    host.enter_pin()
    host.read_card()
    if secure_session:
        host.list_gix_records()
    host.report("PP_Close(...)", host.pp.PP_Close(field("  BRAVIK EXAMPLE     ATE LOGO", 32)))

    print("all steps worked" if host.failures == 0 else "some steps failed")
    return 0 if host.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
