# SPDX-License-Identifier: MIT
"""ABECS 2 commands through execute: parameter records in, every response record out."""

import threading
from typing import Any, Dict, List


import pytest

import bravik
from bravik.testing import Simulator

SERIAL_NUMBER, MODEL, ABECS_VERSION = 0x8001, 0x8003, 0x8007
MENU_TITLE, MENU_OPTION, CHOSEN = 27, 32, 0x804D
EVENT_OPTIONS, EVENT = 6, 0x8040


@pytest.fixture
def abecs2(profile: str) -> None:
    if profile != "abecs2":
        pytest.skip("ABECS 2 commands need the abecs2 profile")


def test_gix_without_a_list_answers_every_record(abecs2: None, pinpad: bravik.Pinpad) -> None:
    response = pinpad.execute("GIX")
    assert response[SERIAL_NUMBER] == b"SIM200000001"
    assert response.text(MODEL) == "SIMPAD-200"
    assert len(response.records) == len(response) > 10
    identifiers = [identifier for identifier, _value in response.records]
    assert identifiers == sorted(identifiers)


def test_gix_with_a_list_answers_those_records(abecs2: None, pinpad: bravik.Pinpad, sim: Simulator) -> None:
    response = pinpad.execute("GIX", {0x0001: bytes.fromhex("80018007")})
    assert response.records == [(SERIAL_NUMBER, b"SIM200000001"), (ABECS_VERSION, b"2.12")]
    assert "GIX {0x0001 len 4" in sim.trace()


def test_mnu_sends_one_record_per_option_and_returns_the_choice(abecs2: None, pinpad: bravik.Pinpad, sim: Simulator) -> None:
    messages: List[str] = []
    response = pinpad.execute("MNU", {MENU_TITLE: "Escolha\na Opção: 03",
                                      MENU_OPTION: ["CRÉDITO", "DÉBITO", "VOUCHER"]},
                              on_message=messages.append)
    assert response.text(CHOSEN) == "03"
    assert messages
    trace = sim.trace()
    assert '{0x001B len 19 "Escolha\\x0Da Opcao: 03"}' in trace
    assert '{0x0020 len 7 "CREDITO"} {0x0020 len 6 "DEBITO"} {0x0020 len 7 "VOUCHER"}' in trace


@pytest.mark.sim(scenario=["50 key F3"])
def test_cex_waits_for_the_event(abecs2: None, pinpad: bravik.Pinpad) -> None:
    response = pinpad.execute("CEX", {EVENT_OPTIONS: "100000"})
    assert response.text(EVENT) == "06"


@pytest.mark.sim(operator="passive")
def test_a_waiting_command_can_be_cancelled(abecs2: None, pinpad: bravik.Pinpad) -> None:
    timer = threading.Timer(0.2, pinpad.cancel)
    timer.start()
    with pytest.raises(bravik.Cancelled):
        pinpad.execute("CEX", {EVENT_OPTIONS: "100000"})
    assert pinpad.execute("GIX", {0x0001: bytes.fromhex("8001")})[SERIAL_NUMBER]


def test_an_abecs2_command_on_a_classic_pin_pad_is_refused_by_it(profile: str, pinpad: bravik.Pinpad) -> None:
    if profile != "classic":
        pytest.skip("only a classic PIN pad refuses ABECS 2 commands")
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.execute("GIX")
    assert (raised.value.code, raised.value.err, raised.value.result) == (10, True, 1010)


def test_parameters_are_checked_before_anything_is_sent(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    refused: List[Dict[int, Any]] = [{0x10000: b"x"}, {-1: b"x"}, {1: b"x" * 996}, {1: "€"}]
    for params in refused:
        with pytest.raises(ValueError):
            pinpad.execute("GIX", params)
    with pytest.raises(ValueError):
        pinpad.execute("GIXX")
    assert "GIX" not in sim.trace()
