# SPDX-License-Identifier: MIT
"""Table loads from records, and the card read that needs them."""

import re

import pytest

import bravik

STORED_VERSION = "0000000100"  # what the simulator holds at start


def record(network, index, body):
    """A table record: its own length (3 digits, included), table "1", network, index."""
    text = "1%02d%02d%s" % (network, index, body)
    return "%03d%s" % (len(text) + 3, text)


RECORDS = [record(network, index, "A%d" % index * 137) for network, index in
           ((1, 1), (2, 2), (2, 3), (2, 4), (2, 5))]


def test_a_load_sends_as_many_records_per_command_as_fit(pinpad, sim):
    pinpad.load_tables(RECORDS, version="0000000200")
    assert pinpad.table_version() == "0000000200"
    trace = sim.trace()
    counts = re.findall(r'TLR \[\d+\]"(\d\d)', trace)
    assert counts == ["03", "02"]
    assert re.search(r'TLI \[12\]"000000000200"', trace)
    assert "TLE" in trace


def test_a_card_read_loads_out_of_date_tables_and_goes_on(pinpad, sim):
    tables = bravik.Tables(version="0000000300", records=RECORDS[:2])
    card = pinpad.read_card(100, table_version="0000000300", tables=tables)
    assert card.pan == "4761739001010010"
    assert pinpad.table_version() == "0000000300"


def test_out_of_date_tables_without_records_are_the_pin_pads_status(pinpad):
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.read_card(100, table_version="0000000900")
    assert (raised.value.code, raised.value.name) == (20, "TABVERDIF")
    pinpad.load_tables(RECORDS[:1], version="0000000900")
    assert pinpad.resume_card().pan == "4761739001010010"


def test_a_record_without_its_own_length_is_refused_before_sending(pinpad, sim):
    with pytest.raises(ValueError):
        pinpad.load_tables(["1010112345"], version="0000000200")
    with pytest.raises(ValueError):
        pinpad.load_tables([record(1, 1, "X" * 995)], version="0000000200")
    assert "TLI" not in sim.trace()
    assert pinpad.table_version() == STORED_VERSION
