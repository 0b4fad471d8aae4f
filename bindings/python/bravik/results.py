# SPDX-License-Identifier: MIT
"""What the PIN pad's answers mean, parsed: the device, a card, a PIN entry, an event, the
chip steps, an ABECS 2 response."""

import dataclasses
from typing import Any, Dict, Iterable, Iterator, List, Mapping, Optional, Tuple

from . import _native
from .errors import LibraryError
from .fields import parse

Key = _native.Key
EventKind = _native.EventKind
CardType = _native.CardType


def masked_pan(pan: str) -> str:
    """A PAN as a card's text shows it: its first 6 and last 4 digits, the others masked (a
    PAN of 10 digits or fewer shows only its last 4)."""
    first, last, mask = _native.PAN_SHOWN
    if len(pan) <= first + last:
        return mask * max(len(pan) - last, 0) + pan[-last:]
    return pan[:first] + mask * (len(pan) - first - last) + pan[-last:]


@dataclasses.dataclass(frozen=True)
class DeviceInfo:
    """The PIN pad's identity (PP_GetInfo "00"), trailing spaces removed."""

    manufacturer: str
    model: str
    firmware_version: str
    abecs_version: str
    application_version: str
    serial_number: str

    @classmethod
    def parse(cls, output: bytes) -> "DeviceInfo":
        values = parse("get_info_device", output, "PP_GetInfo")
        return cls(**{field.name: values[field.name].rstrip()
                      for field in dataclasses.fields(cls)})


@dataclasses.dataclass(frozen=True)
class NetworkInfo:
    """One acquirer network's data (PP_GetInfo "01".."99")."""

    network_name: str
    application_version: str
    proprietary_information: str
    sams: Tuple[str, ...]

    @classmethod
    def parse(cls, output: bytes) -> "NetworkInfo":
        values = parse("get_info_network", output, "PP_GetInfo")
        sams = values["sams"]
        return cls(values["network_name"].rstrip(), values["application_version"].rstrip(),
                   values["proprietary_information"].rstrip(),
                   tuple(sams[i:i + 2] for i in range(0, len(sams), 2)))


@dataclasses.dataclass(frozen=True)
class Tracks:
    """A magnetic stripe's tracks, each cut at its length ("" when absent). Its text for
    logs gives only the tracks' lengths."""

    track1: str
    track2: str
    track3: str

    @classmethod
    def from_values(cls, values: Mapping[str, Any]) -> "Tracks":
        track1, track2, track3 = (_cut(values["track%d" % n], values["track%d_length" % n])
                                  for n in (1, 2, 3))
        return cls(track1, track2, track3)

    def __repr__(self) -> str:
        return "Tracks(<%d, %d, %d characters>)" % (len(self.track1), len(self.track2),
                                                     len(self.track3))


def _cut(text: str, length: str) -> str:
    """`text` cut at a decimal length field (a length that is not digits gives "")."""
    length = length.strip()
    return text[:int(length)] if length.isdigit() else ""


@dataclasses.dataclass(frozen=True)
class Card:
    """A card read by PP_GetCard: how it was read, its PAN, tracks, expiry and holder. Its
    text for logs (repr) gives the type, the PAN masked and the label, nothing else."""

    card_type: CardType
    application_type: str
    acquirer: str
    record_index: str
    tracks: Tracks
    pan: str
    pan_sequence_number: str
    application_label: str
    service_code: str
    cardholder_name: str
    expiry: str                 # YYMMDD
    external_number: str
    balance: str
    country_code: str
    acquirer_data: str
    last_chip_read_status: str
    raw: bytes = dataclasses.field(repr=False)

    def __repr__(self) -> str:
        return "Card(card_type=%s, pan=%r, application_label=%r)" % (
            self.card_type, masked_pan(self.pan), self.application_label)

    @classmethod
    def parse(cls, output: bytes) -> "Card":
        values = parse("get_card", output, "PP_GetCard")
        try:
            card_type = CardType(values["card_type"])
        except ValueError:
            raise LibraryError(_native.Code.PP_ERR_RESPONSE, "PP_GetCard",
                               "unknown card type %r" % values["card_type"]) from None
        return cls(
            card_type=card_type,
            application_type=values["application_type"],
            acquirer=values["acquirer"],
            record_index=values["record_index"],
            tracks=Tracks.from_values(values),
            pan=_cut(values["pan"], values["pan_length"]),
            pan_sequence_number=values["pan_sequence_number"],
            application_label=values["application_label"].rstrip(),
            service_code=values["service_code"],
            cardholder_name=values["cardholder_name"].rstrip(),
            expiry=values["expiry"],
            external_number=_cut(values["external_number"], values["external_number_length"]),
            balance=values["balance"],
            country_code=values["country_code"],
            acquirer_data=values["acquirer_data"],
            last_chip_read_status=values["last_chip_read_status"],
            raw=bytes(output),
        )


@dataclasses.dataclass(frozen=True)
class PinEntry:
    """A PIN entry: the enciphered PIN block (16 hexadecimal digits) and the key serial
    number (20 characters; zeros or spaces for a master-key method)."""

    pin_block: str
    ksn: str

    @classmethod
    def parse(cls, output: bytes) -> "PinEntry":
        values = parse("get_pin", output, "PP_GetPIN")
        return cls(values["pin_block"], values["ksn"])


@dataclasses.dataclass(frozen=True)
class Event:
    """What PP_CheckEvent reported. `key` is set for KEY, `tracks` for MAGNETIC."""

    kind: EventKind
    key: Optional[Key] = None
    tracks: Optional[Tracks] = None
    raw: str = dataclasses.field(default="", repr=False)

    @classmethod
    def parse(cls, output: bytes) -> "Event":
        text = bytes(output).rstrip(b"\0").decode("latin-1")
        for code, name, _meaning in _native.CKE_EVENTS:
            if not text.startswith(code):
                continue
            kind = EventKind(name)
            if kind is EventKind.KEY:
                digits = text[1:3]
                if not digits.isdigit():
                    break
                try:
                    return cls(kind, key=Key(int(digits)), raw=text)
                except ValueError:
                    break
            if kind is EventKind.MAGNETIC:
                tracks = Tracks.from_values(parse("check_event_magnetic", output[1:],
                                                  "PP_CheckEvent"))
                return cls(kind, tracks=tracks, raw=text)
            return cls(kind, raw=text)
        raise LibraryError(_native.Code.PP_ERR_RESPONSE, "PP_CheckEvent",
                           "unknown event %r" % text[:4])


@dataclasses.dataclass(frozen=True)
class ChipResult:
    """PP_GoOnChip's answer: its fixed head (42 characters), the first data part (c pairs of
    hexadecimal digits) and the second (d characters)."""

    head: str
    data_c: str
    data_d: str

    @classmethod
    def parse(cls, output: bytes) -> "ChipResult":
        values = parse("go_on_chip", output, "PP_GoOnChip")
        return cls(values["head"], values["data_c"], values["data_d"])


@dataclasses.dataclass(frozen=True)
class ChipFinish:
    """PP_FinishChip's answer: the decision character and its three data parts."""

    decision: str
    data_a: str
    data_k: str
    data_d: str

    @classmethod
    def parse(cls, output: bytes) -> "ChipFinish":
        values = parse("finish_chip", output, "PP_FinishChip")
        return cls(values["decision"], values["data_a"], values["data_k"], values["data_d"])


class AbecsResponse(Mapping[int, bytes]):
    """An ABECS 2 response: every record (identifier, value) in the order the PIN pad sent
    them, across all its fields. As a mapping, each identifier gives its first value;
    `all(identifier)` gives every one."""

    def __init__(self, records: Iterable[Tuple[int, bytes]]) -> None:
        self.records: List[Tuple[int, bytes]] = list(records)
        self._first: Dict[int, bytes] = {}
        for identifier, value in self.records:
            self._first.setdefault(identifier, value)

    def __getitem__(self, identifier: int) -> bytes:
        return self._first[identifier]

    def __iter__(self) -> Iterator[int]:
        return iter(self._first)

    def __len__(self) -> int:
        return len(self._first)

    def all(self, identifier: int) -> List[bytes]:
        return [value for key, value in self.records if key == identifier]

    def text(self, identifier: int, default: Optional[str] = None) -> Optional[str]:
        """The first value of `identifier` as text, or `default`."""
        value = self._first.get(identifier)
        return default if value is None else value.decode("latin-1")

    def __repr__(self) -> str:
        return "AbecsResponse(%r)" % self.records
