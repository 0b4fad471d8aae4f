#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""host_example.py: a payment host's first steps with the bravik package, to copy from.

Opens a secure session on the port given as the first argument ("07" by default: serial
port 7 of the settings; "00": their TCP address; or the PIN pad itself: a device path such as
/dev/ttyACM0, or host:port), reads the PIN pad's identity, shows a message, asks for a PIN,
reads a card, asks for it back, lists what the ABECS 2 command GIX answers, and closes. Every
step is printed with its result. Exit code 0 when every step worked.

The library is libbravik.so.1 (BRAVIK.DLL on Windows), or the one named by --library or
$BRAVIK_LIBRARY; the session's settings file is --settings, else the process's usual one
(BRAVIK_INI, else /etc/bravik.ini, on Linux).
"""

import argparse
import sys
from typing import Callable, Optional, TypeVar

import bravik

Result = TypeVar("Result")


class Host:
    def __init__(self) -> None:
        self.failures = 0

    def step(self, name: str, action: Callable[[], Result]) -> Optional[Result]:
        """Runs one step and prints its result; counts the steps that failed."""
        try:
            result = action()
        except bravik.BravikError as error:
            print("%-28s -> %s %d %s (%s)" % (name, error.source, error.code, error.name,
                                              error.meaning))
            self.failures += 1
            return None
        print("%-28s -> ok" % name)
        return result


def show_message(message: str) -> None:
    print("    PIN pad says: [%s]" % message.replace("\n", " | "))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", nargs="?", default="07",
                        help='"01".."99" a serial port, "00" the TCP address of the settings, '
                             'a device path or host:port')
    parser.add_argument("--library", help="path of libbravik.so.1 / BRAVIK.DLL")
    parser.add_argument("--settings", help="the session's settings file (bravik.ini's format)")
    arguments = parser.parse_args()

    host = Host()
    # A real host keeps its own key pair; a new one serves the example as well.
    key = bravik.KeyPair.generate()
    opened = host.step("open secure on %s" % arguments.port, lambda: bravik.Pinpad(
        arguments.port, key=key, library=arguments.library, settings=arguments.settings,
        on_message=show_message, close_message="BRAVIK EXAMPLE\nATE LOGO"))
    if opened is None:
        return 1
    pinpad: bravik.Pinpad = opened
    with pinpad:
        print("    session            %s" % ("secure (AES-128)" if pinpad.secure else "plain"))
        info = host.step("identity", pinpad.info)
        if info:
            for label, value in (("manufacturer", info.manufacturer), ("model", info.model),
                                 ("firmware", info.firmware_version),
                                 ("ABECS version", info.abecs_version),
                                 ("application", info.application_version),
                                 ("serial number", info.serial_number)):
                print("    %-18s %s" % (label, value))
        host.step("display", lambda: pinpad.display("BRAVIK EXAMPLE\nOLÁ, PYTHON!"))

        # PIN entry under the master key of slot 12 (triple DES), 4 to 12 digits.
        entry = host.step("PIN entry", lambda: pinpad.get_pin(
            "1111111111111111111", key_index=12, working_key="A5" * 16,
            message="DIGITE A SENHA: (1234)"))
        if entry:
            print("    PIN block          %s" % entry.pin_block)

        # A card read with the tables the PIN pad holds now, without the contactless reader.
        card = host.step("card read", lambda: pinpad.read_card(1000, contactless=False))
        if card:
            print("    card               %s, PAN %s, expiry %s" % (
                card.card_type.name.lower(), card.pan, card.expiry))
            host.step("card removal", lambda: pinpad.remove_card("RETIRE O CARTAO"))

        if pinpad.secure:
            response = host.step("GIX", lambda: pinpad.execute("GIX"))
            for identifier, data in (response.records if response else []):
                print("    parameter 0x%04X   %s" % (identifier, data.decode("latin-1")))
    print("all steps worked" if host.failures == 0 else "some steps failed")
    return 0 if host.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
