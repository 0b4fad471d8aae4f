# SPDX-License-Identifier: MIT
"""BRAVIK from Python: a session with a payment PIN pad that speaks the ABECS protocol.

    import bravik

    with bravik.Pinpad("07", key=bravik.KeyPair.generate()) as pinpad:
        print(pinpad.info().model)
        pinpad.display("OLA, MUNDO!")
        card = pinpad.read_card(1500, on_message=print)
        pin = pinpad.get_pin(card.pan, key_index=12, working_key="A5" * 16)

The library is libbravik.so.1 (BRAVIK.DLL on Windows), or the one named by `library=` or
$BRAVIK_LIBRARY; its settings file is its own (BRAVIK_INI on Linux). Failures raise
BravikError: LibraryError for the library's own codes, PinpadError for the PIN pad's
statuses (see bravik.errors for how the binding tells them apart).
"""

from ._library import Library, library_version, load_library
from ._native import VERSION as __version__
from ._native import Code, Status
from .errors import BravikError, Cancelled, LibraryError, PinpadError
from .keys import KeyPair
from .pinpad import Pinpad, Tables
from .results import (AbecsResponse, Card, CardType, ChipFinish, ChipResult, DeviceInfo, Event,
                      EventKind, Key, NetworkInfo, PinEntry, Tracks)

__all__ = [
    "AbecsResponse", "BravikError", "Cancelled", "Card", "CardType", "ChipFinish", "ChipResult",
    "Code", "DeviceInfo", "Event", "EventKind", "Key", "KeyPair", "Library", "LibraryError",
    "NetworkInfo", "PinEntry", "Pinpad", "PinpadError", "Status", "Tables", "Tracks",
    "__version__", "library_version", "load_library",
]
