# SPDX-License-Identifier: MIT
"""BRAVIK from Python: a session with a payment PIN pad that speaks the ABECS protocol.

    import bravik

    with bravik.Pinpad("07", key=bravik.KeyPair.generate()) as pinpad:
        print(pinpad.info().model)
        pinpad.display("OLA, MUNDO!")
        card = pinpad.read_card(1500, on_message=print)
        pin = pinpad.get_pin(card.pan, key_index=12, working_key="A5" * 16)

Each Pinpad owns a session of the library: any number may be open at once, each on its
own port ("07", a device path, "host:port"), with its own settings file (`settings=`; by
default the process's bravik.ini: BRAVIK_INI, else /etc/bravik.ini on Linux) and trace file
(`trace=`). The library is libbravik.so.1 (BRAVIK.DLL on Windows), or the one named by
`library=` or $BRAVIK_LIBRARY. Failures raise BravikError: LibraryError for the library's
own codes (Busy: another call on the Pinpad had not ended), PinpadError for the PIN pad's
statuses (see bravik.errors for how the binding tells them apart), Cancelled for a wait the
host cancelled.
"""

from ._library import Library, library_version, load_library
from ._native import VERSION as __version__
from ._native import Code, Status
from .errors import BravikError, Busy, Cancelled, LibraryError, PinpadError
from .keys import KeyPair
from .pinpad import Pinpad, Tables
from .results import (AbecsResponse, Card, CardType, ChipFinish, ChipResult, DeviceInfo, Event,
                      EventKind, Key, NetworkInfo, PinEntry, Tracks, masked_pan)

__all__ = [
    "AbecsResponse", "BravikError", "Busy", "Cancelled", "Card", "CardType", "ChipFinish", "ChipResult",
    "Code", "DeviceInfo", "Event", "EventKind", "Key", "KeyPair", "Library", "LibraryError",
    "NetworkInfo", "PinEntry", "Pinpad", "PinpadError", "Status", "Tables", "Tracks",
    "__version__", "library_version", "load_library", "masked_pan",
]
