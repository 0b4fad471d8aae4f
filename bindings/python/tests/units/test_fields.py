# SPDX-License-Identifier: MIT
"""The texts and layouts the binding hands to the library, and the results it parses, without
a PIN pad."""

import decimal
from typing import Optional


import pytest

import bravik
from bravik import fields, results
from bravik.pinpad import Pinpad


@pytest.mark.parametrize("text, width, expected", [
    ("OLA", 5, b"OLA  "),
    ("OLA, MUNDO", 3, b"OLA"),
    ("Ação Çedilha", 12, b"Acao Cedilha"),
    ("", 2, b"  "),
])
def test_fixed_pads_cuts_and_folds(text: str, width: int, expected: bytes) -> None:
    assert fields.fixed(text, width) == expected


@pytest.mark.parametrize("text", ["\x00", "A\tB", "€", "日本", "\x7f"])
def test_characters_a_pin_pad_cannot_show_are_refused(text: str) -> None:
    with pytest.raises(ValueError):
        fields.fixed(text, 8)


def test_line_breaks_become_the_pin_pads() -> None:
    assert fields.printable("A\nB\r\nC\rD", line_breaks=True) == "A\rB\rC\rD"
    with pytest.raises(ValueError):
        fields.printable("A\nB")


@pytest.mark.parametrize("value, given", [(b"OLA", "bytes"), (123, "int"), (None, "NoneType")])
def test_a_text_of_another_type_names_what_was_given(value: object, given: str) -> None:
    with pytest.raises(TypeError, match="text must be str, not %s" % given):
        fields.screen(value)  # type: ignore[arg-type]


@pytest.mark.parametrize("value, width, expected", [(7, 2, b"07"), (0, 3, b"000"), (99, 2, b"99")])
def test_digits(value: int, width: int, expected: bytes) -> None:
    assert fields.digits(value, width) == expected


@pytest.mark.parametrize("value, width", [(100, 2), (-1, 2)])
def test_digits_out_of_range(value: int, width: int) -> None:
    with pytest.raises(ValueError):
        fields.digits(value, width)


@pytest.mark.parametrize("value", [decimal.Decimal("1234.56"), decimal.Decimal("1500"), 15.99,
                                   15.0, True, False, "7", "1234", None])
def test_a_number_must_be_an_int(value: object) -> None:
    with pytest.raises(TypeError, match="whole number"):
        fields.digits(value, 12, "amount")


def test_build_computes_the_counts_and_checks_fixed_widths() -> None:
    pin = fields.build("start_get_pin", {
        "method": b"1", "master_key_index": b"12", "working_key": b"A" * 32, "pan_length": b"16",
        "pan": b"4" * 16 + b"   ",
        "entries": [{"min_digits": b"04", "max_digits": b"12", "message": b"M" * 32}] * 2})
    assert len(pin) == 57 + 36 * 2
    assert pin[56:57] == b"2"
    with pytest.raises(ValueError):
        fields.build("start_get_pin", {
            "method": b"1", "master_key_index": b"1", "working_key": b"A" * 32,
            "pan_length": b"16", "pan": b"4" * 19, "entries": []})
    assert fields.build("change_parameter", {"data": "0102"}) == b"020102"
    with pytest.raises(ValueError):
        fields.build("change_parameter", {"data": "010"})  # pairs of characters


def test_records_that_count_their_own_length() -> None:
    text = fields.build("table_load_rec", {"records": [{"record": b"ABCD"}, {"record": b""}]})
    assert text == b"02" + b"007ABCD" + b"003"
    parsed = fields.parse("table_load_rec", text)
    assert [group["record"] for group in parsed["records"]] == ["ABCD", ""]


def test_parse_refuses_an_answer_shorter_than_its_layout() -> None:
    with pytest.raises(bravik.LibraryError) as raised:
        fields.parse("generic_cmd", b"010ABC", "PP_GenericCmd")
    assert (raised.value.code, raised.value.function) == (33, "PP_GenericCmd")
    with pytest.raises(bravik.LibraryError):
        fields.parse("generic_cmd", b"0X1A")


def test_table_records_are_grouped_into_commands_that_fit() -> None:
    records = ["%03d%s" % (300, "R" * 297)] * 7
    batches = Pinpad._table_batches(records)
    assert [batch[:2] for batch in batches] == [b"03", b"03", b"01"]
    assert all(len(batch) <= 999 for batch in batches)
    small = ["004X"] * 120
    assert [batch[:2] for batch in Pinpad._table_batches(small)] == [b"99", b"21"]


def card_output(card_type: bytes = b"03", pan: bytes = b"4761739001010010", extra: bytes = b"") -> bytes:
    track2 = b"4761739001010010=30122011143804400000"
    tracks = b"00" + b" " * 76 + b"37" + track2 + b"000" + b" " * 104
    return (card_type + b"0" + b"01" + b"01" + b"01" + tracks
            + b"%02d" % len(pan) + pan.ljust(19) + b"00" + b"CREDITO".ljust(16) + b"201"
            + b"SIMULADOR/CARTAO".ljust(26) + b"301231" + b"00" + b" " * 19 + b"00000000"
            + b"076" + b"%03d" % len(extra) + extra)


def test_a_card_answer_is_parsed_by_the_header_layout() -> None:
    raw = card_output(extra=b"XYZ")
    assert len(raw) == 342 + 3
    card = results.Card.parse(raw + b"\0" * 100)
    assert card.card_type is bravik.CardType.CHIP
    assert (card.pan, card.expiry, card.cardholder_name) == (
        "4761739001010010", "301231", "SIMULADOR/CARTAO")
    assert (card.tracks.track1, card.tracks.track2) == ("", "4761739001010010=30122011143804400000")
    assert (card.country_code, card.acquirer_data) == ("076", "XYZ")
    with pytest.raises(bravik.LibraryError):
        results.Card.parse(card_output(card_type=b"09"))


@pytest.mark.parametrize("raw, kind, key", [
    (b"013", bravik.EventKind.KEY, bravik.Key.CANCEL),
    (b"004", bravik.EventKind.KEY, bravik.Key.F1),
    (b"20", bravik.EventKind.CHIP_ABSENT, None),
    (b"21", bravik.EventKind.CHIP_PRESENT, None),
    (b"30", bravik.EventKind.CONTACTLESS_NONE, None),
    (b"31", bravik.EventKind.CONTACTLESS_DETECTED, None),
])
def test_events_by_their_codes(raw: bytes, kind: bravik.EventKind,
                               key: Optional[bravik.Key]) -> None:
    event = results.Event.parse(raw + b"\0" * 20)
    assert (event.kind, event.key) == (kind, key)


@pytest.mark.parametrize("raw", [b"", b"2", b"099", b"0AB", b"5"])
def test_unknown_events_are_a_bad_response(raw: bytes) -> None:
    with pytest.raises(bravik.LibraryError):
        results.Event.parse(raw)


def test_an_abecs_response_keeps_every_record() -> None:
    response = results.AbecsResponse([(32, b"A"), (1, b"X"), (32, b"B")])
    assert list(response) == [32, 1]
    assert (response[32], response.all(32), response.text(1), response.text(2)) == (
        b"A", [b"A", b"B"], "X", None)


def test_key_pair_texts_have_the_layout_of_the_secure_open() -> None:
    key = bravik.KeyPair(modulus=(1 << 2047) + 12345, public_exponent=65537, private_exponent=99)
    text = key.public_key_text()
    assert len(text) == 523
    assert text[:4] == b"0256" and text[516:517] == b"3" and text.endswith(b"010001")
    assert key.private_exponent_text() == b"0" * 510 + b"63"
    assert len(bravik.KeyPair((1 << 2047) + 1, 3, 5).public_key_text()) == 519
    for bad in (dict(modulus=1 << 1024), dict(public_exponent=1 << 24), dict(private_exponent=0)):
        with pytest.raises(ValueError):
            bravik.KeyPair(**{"modulus": (1 << 2047) + 1, "public_exponent": 3,
                              "private_exponent": 5, **bad})


def test_a_generated_key_pair_enciphers_and_deciphers() -> None:
    key = bravik.KeyPair.generate()
    assert key.modulus.bit_length() == 2048
    message = 0x1234567890ABCDEF
    assert pow(pow(message, key.public_exponent, key.modulus), key.private_exponent,
               key.modulus) == message
