# SPDX-License-Identifier: MIT
"""Table loads from records, and the card read that needs them."""

import re
from typing import Any, Dict


import pytest

import bravik
from bravik.testing import Simulator

STORED_VERSION = "0000000000"  # what the simulator holds at start: no tables, as from the factory
CARD_AID = "A0000000041010"  # the simulator's card


def record(network: int, index: int, aid: str = CARD_AID) -> str:
    """An AID record: its own length (3 digits, included), table "1", network, index, the AID
    length and the AID (padded to 32), application type 01, the label, terminal parameters."""
    text = "1%02d%02d%02d%s01%-16s" % (network, index, len(aid) // 2, aid.ljust(32, "0"),
                                         "CREDITO")
    return "284" + text.ljust(281, "0")


RECORDS = [record(network, index) for network, index in
           ((1, 1), (2, 2), (2, 3), (2, 4), (2, 5))]


def test_a_load_sends_as_many_records_per_command_as_fit(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    pinpad.load_tables(RECORDS, version="0000000200")
    assert pinpad.table_version() == "0000000200"
    trace = sim.trace()
    counts = re.findall(r'TLR \[\d+\]"(\d\d)', trace)
    assert counts == ["03", "02"]
    assert re.search(r'TLI \[12\]"000000000200"', trace)
    assert "TLE" in trace


def test_a_card_read_loads_out_of_date_tables_and_goes_on(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    tables = bravik.Tables(version="0000000300", records=RECORDS[:2])
    card = pinpad.read_card(100, table_version="0000000300", tables=tables)
    assert card.pan == "4761739001010010"
    assert pinpad.table_version() == "0000000300"


def test_out_of_date_tables_without_records_are_the_pin_pads_status(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.read_card(100, table_version="0000000900")
    assert (raised.value.code, raised.value.name) == (20, "TABVERDIF")
    pinpad.load_tables(RECORDS[:1], version="0000000900")
    assert pinpad.resume_card().pan == "4761739001010010"


def test_a_record_without_its_own_length_is_refused_before_sending(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    with pytest.raises(ValueError):
        pinpad.load_tables(["1010112345"], version="0000000200")
    with pytest.raises(ValueError):
        pinpad.load_tables([record(1, 1) + "X" * 719], version="0000000200")  # 1003 bytes
    assert "TLI" not in sim.trace()
    assert pinpad.table_version() == STORED_VERSION
