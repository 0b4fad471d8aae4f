# SPDX-License-Identifier: MIT
"""The rules every binding follows alike, from the table of cases all the bindings' tests
read (bindings/parity_cases.json, named by BRAVIK_PARITY_CASES)."""

import json
import os
import pickle
from typing import Any, Dict, List

import pytest

import bravik
from bravik import fields
from bravik.errors import EXCHANGE, LOCAL, error_for
from bravik.pinpad import port_text, waits_for_person, working_key_field
from bravik.results import Card


def cases(section: str) -> List[Dict[str, Any]]:
    with open(os.environ["BRAVIK_PARITY_CASES"], encoding="utf-8") as text:
        table: Dict[str, Any] = json.load(text)
    found: List[Dict[str, Any]] = table[section]["cases"]
    return found


def card_answer(card_type: bytes, pan: bytes = b"4761739001010010") -> bytes:
    """PP_GetCard's answer for a card of the simulator's, of the type given."""
    track1 = b"B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000"
    track2 = b"4761739001010010=30122011143804400000"
    tracks = (b"%02d" % len(track1) + track1.ljust(76) + b"%02d" % len(track2) + track2.ljust(37)
              + b"000" + b" " * 104)
    return (card_type + b"0" + b"01" + b"01" + b"01" + tracks + b"%02d" % len(pan) + pan.ljust(19)
            + b"00" + b"CREDITO".ljust(16) + b"201" + b"SIMULADOR/CARTAO".ljust(26) + b"301231"
            + b"00" + b" " * 19 + b"00000000" + b"076" + b"000")


@pytest.mark.parametrize("case", cases("display"))
def test_display_texts(case: Dict[str, Any]) -> None:
    if case["screen"] is None:
        with pytest.raises(ValueError):
            fields.screen(case["text"])
    else:
        assert fields.screen(case["text"]) == case["screen"].encode("ascii")


@pytest.mark.parametrize("case", cases("messages"))
def test_messages_are_the_displays_lines(case: Dict[str, Any]) -> None:
    assert fields.message_text(case["raw"].encode("ascii")) == case["message"]


@pytest.mark.parametrize("case", cases("ports"))
def test_ports(case: Dict[str, Any]) -> None:
    if case["text"] is None:
        with pytest.raises(ValueError):
            port_text(case["port"])
    else:
        assert port_text(case["port"]) == case["text"].encode("ascii")


@pytest.mark.parametrize("case", cases("card_types"))
def test_card_types(case: Dict[str, Any]) -> None:
    answer = card_answer(case["code"].encode("ascii"))
    if case["type"] is None:
        with pytest.raises(bravik.LibraryError) as raised:
            Card.parse(answer)
        assert raised.value.code == bravik.Code.PP_ERR_RESPONSE
    else:
        assert Card.parse(answer).card_type is bravik.CardType.__members__[case["type"]]


@pytest.mark.parametrize("example", cases("pans"))
def test_a_cards_text_masks_its_pan_and_leaves_out_tracks_and_holder(
        example: Dict[str, Any]) -> None:
    card = Card.parse(card_answer(b"03", example["pan"].encode("ascii")))
    text = repr(card)
    assert example["shown"] in text
    assert bravik.masked_pan(example["pan"]) == example["shown"]
    for secret in ("SIMULADOR", "30122011", "301231"):
        assert secret not in text
    if len(example["pan"]) > 4:
        assert example["pan"] not in text
    assert "SIMULADOR" not in repr(card.tracks)


@pytest.mark.parametrize("case", cases("working_keys"))
def test_working_keys(case: Dict[str, Any]) -> None:
    if case["field"] is None:
        with pytest.raises(ValueError):
            working_key_field(case["key"])
    else:
        assert working_key_field(case["key"]) == case["field"].encode("ascii")


@pytest.mark.parametrize("case", cases("amounts"))
def test_amounts(case: Dict[str, Any]) -> None:
    if case["field"] is None:
        with pytest.raises(ValueError):
            fields.digits(case["amount"], 12, "amount")
    else:
        assert fields.digits(case["amount"], 12, "amount") == case["field"].encode("ascii")


@pytest.mark.parametrize("case", cases("waiting_commands"))
def test_waiting_commands(case: Dict[str, Any]) -> None:
    assert waits_for_person(case["code"]) is case["waits"]


@pytest.mark.parametrize("case", cases("errors"))
def test_whose_value_it_is(case: Dict[str, Any]) -> None:
    error = error_for("PP_X", case["result"], EXCHANGE if case["sent"] else LOCAL)
    assert (error.source, error.code, error.name, error.result, error.function) == (
        case["source"], case["code"], case["name"], case["result"], "PP_X")
    assert isinstance(error, bravik.PinpadError if case["source"] == "pinpad"
                      else bravik.LibraryError)
    assert getattr(error, "err", False) is case["err"]
    assert isinstance(error, bravik.Busy) is case.get("busy", False)
    assert error.meaning and str(case["code"]) in str(error)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.code, copy.name, copy.source, str(copy)) == (
        type(error), error.code, error.name, error.source, str(error))
