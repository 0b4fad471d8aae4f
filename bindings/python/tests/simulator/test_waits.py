# SPDX-License-Identifier: MIT
"""Commands that wait for the person: parsed results, the PIN pad's messages, the person's
CANCEL, and a wait cancelled from another thread."""

import os
import re
import subprocess
import threading
import time
from typing import Any, Dict, List

import pytest

import bravik
from bravik.testing import Simulator
from bravik import CardType, EventKind, Key

PAN = "4761739001010010"
TRACK1 = "B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000"
TRACK2 = "4761739001010010=30122011143804400000"
WORKING_KEY = "A5" * 16


def expected_pin_block(method: int, slot: int, pan: str, pin: str) -> str:
    """What the simulator answers for this PIN entry, by its own calculation."""
    request = "%d:%02d:%s:%s:%s" % (method, slot, WORKING_KEY, pan, pin)
    return subprocess.run([os.environ["PINPAD_SIM"], "--calc-pinblock", request], check=True,
                          stdout=subprocess.PIPE, universal_newlines=True).stdout.strip()


@pytest.mark.sim(options=["--preload-tables"])
def test_a_card_read_is_parsed_and_its_messages_reported(sim: Simulator, pinpad: bravik.Pinpad) -> None:
    messages: List[str] = []
    card = pinpad.read_card(1500, contactless=False, on_message=messages.append)
    notification = r'TX (?:\[enciphered\] )?NTM status 000[^\[]*\[32\]"(.{32})"'
    found = re.search(notification, sim.trace())
    assert found is not None
    shown = found.group(1)
    assert messages[0] == shown[:16].rstrip() + "\n" + shown[16:].rstrip()
    assert card.card_type is CardType.CHIP
    assert (card.pan, card.expiry, card.cardholder_name) == (PAN, "301231", "SIMULADOR/CARTAO")
    assert (card.application_label, card.service_code) == ("CREDITO SIMULADO", "201")
    assert card.tracks.track2 == TRACK2
    assert 'GCR [' in sim.trace() and "000000001500" in sim.trace()


@pytest.mark.sim(scenario=["100 swipe 12"], options=["--preload-tables"])
def test_a_magnetic_card_gives_its_tracks(pinpad: bravik.Pinpad) -> None:
    card = pinpad.read_card(100)
    assert card.card_type is CardType.MAGNETIC_STRIPE
    assert (card.tracks.track1, card.tracks.track2, card.tracks.track3) == (TRACK1, TRACK2, "")


@pytest.mark.parametrize("tap, card_type", [
    ("tap", CardType.CONTACTLESS_CHIP), ("tap stripe", CardType.CONTACTLESS_MAGNETIC_STRIPE)],
    ids=["chip", "stripe"])
def test_a_card_is_tapped_where_the_pin_pad_has_a_contactless_reader(
        profile: str, tap: str, card_type: CardType) -> None:
    with bravik.testing.simulator(profile=profile, scenario=["100 %s" % tap],
                                  options=["--preload-tables"]) as sim:
        with bravik.Pinpad(sim.port) as pinpad:
            card = pinpad.read_card(100, contactless=True)
    assert card.card_type is card_type
    assert card.pan == PAN


@pytest.mark.sim(contactless=False, options=["--preload-tables"])
def test_a_card_is_inserted_where_the_pin_pad_has_no_contactless_reader(pinpad: bravik.Pinpad) -> None:
    assert pinpad.read_card(100, contactless=True).card_type is CardType.CHIP


@pytest.mark.sim(scenario=["100 pin 2580"])
def test_a_pin_entry_gives_the_pin_block(pinpad: bravik.Pinpad) -> None:
    entry = pinpad.get_pin(PAN, key_index=12, working_key=WORKING_KEY, message="SENHA:")
    assert entry.pin_block == expected_pin_block(1, 12, PAN, "2580")
    assert len(entry.ksn) == 20


@pytest.mark.sim(scenario=["100 key CANCEL"])
def test_the_persons_cancel_is_the_pin_pads_status(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.get_pin(PAN, key_index=12, working_key=WORKING_KEY)
    assert (raised.value.code, raised.value.name, raised.value.source) == (13, "CANCEL", "pinpad")
    pinpad.display("CANCELADO")  # nothing is left pending


def test_a_missing_key_is_the_pin_pads_status(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.get_pin(PAN, key_index=99, working_key=WORKING_KEY)
    assert raised.value.name == "ERRKEY"


@pytest.mark.parametrize("key", ["ENTER", "F2", "CLEAR", "CANCEL"])
def test_read_key_returns_the_key(profile: str, key: str) -> None:
    with bravik.testing.simulator(profile=profile, scenario=["50 key %s" % key]) as sim:
        with bravik.Pinpad(sim.port) as pinpad:
            assert pinpad.read_key() is Key.__members__[key]


@pytest.mark.sim(operator="passive")
def test_cancel_from_another_thread_ends_the_wait(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    assert not pinpad.cancel()  # nothing waits yet
    started = time.monotonic()
    timer = threading.Timer(0.3, pinpad.cancel)
    timer.start()
    try:
        with pytest.raises(bravik.Cancelled):
            pinpad.read_key()
    finally:
        timer.cancel()
    assert time.monotonic() - started < 5
    assert "RX CAN" in sim.trace()
    assert not pinpad.cancel()
    pinpad.display("DE VOLTA")
    assert 'DSP [32]"DE VOLTA' in sim.trace()


@pytest.mark.sim(options=["--preload-tables"])
def test_a_message_callback_that_raises_leaves_nothing_pending(pinpad: bravik.Pinpad) -> None:
    def refuse(message: str) -> None:
        raise RuntimeError("the host's screen is gone")

    with pytest.raises(RuntimeError):
        pinpad.read_card(100, on_message=refuse)
    pinpad.display("SEGUE")


@pytest.mark.parametrize("scenario, watch, kind, detail", [
    ("50 key F2", dict(magnetic=False, chip=False), EventKind.KEY, Key.F2),
    ("50 swipe", dict(keys=False, chip=False), EventKind.MAGNETIC, TRACK2),
    ("50 insert", dict(keys=False, magnetic=False), EventKind.CHIP_PRESENT, None),
    ("@0 insert\n50 remove", dict(keys=False, magnetic=False, chip="removal"),
     EventKind.CHIP_ABSENT, None),
    ("50 tap", dict(keys=False, magnetic=False, chip=False, contactless=True),
     EventKind.CONTACTLESS_DETECTED, None),
], ids=["key", "magnetic", "chip-in", "chip-out", "contactless"])
def test_check_event_reports_the_event(profile: str, scenario: str, watch: Dict[str, Any], kind: bravik.EventKind, detail: object) -> None:
    with bravik.testing.simulator(profile=profile, scenario=scenario) as sim:
        with bravik.Pinpad(sim.port) as pinpad:
            event = pinpad.check_event(**watch)
    assert event.kind is kind
    if kind is EventKind.KEY:
        assert event.key is detail
    if kind is EventKind.MAGNETIC:
        assert event.tracks is not None and event.tracks.track2 == detail


@pytest.mark.sim(scenario=["50 swipe"], options=["--long-field", "CKE"])
def test_an_event_of_the_largest_size_fits(pinpad: bravik.Pinpad) -> None:
    event = pinpad.check_event(keys=False, chip=False)
    assert event.kind is EventKind.MAGNETIC
    assert event.tracks is not None and event.tracks.track1 == TRACK1
    assert len(event.raw) == 999


@pytest.mark.sim(options=["--preload-tables"])
def test_remove_card_waits_for_the_card(sim: Simulator, pinpad: bravik.Pinpad) -> None:
    pinpad.read_card(100, contactless=False)
    pinpad.remove_card("RETIRE O CARTÃO")
    assert 'RMC [32]"RETIRE O CARTAO  ' in sim.trace()
