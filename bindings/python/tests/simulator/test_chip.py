# SPDX-License-Identifier: MIT
"""The chip card's steps, and the generic command, with their answers parsed."""
from typing import Any, Dict


import pytest

import bravik
from bravik.testing import Simulator

ATR = "3B6500002063CB6A00"  # what the simulated chip card answers when powered on


@pytest.mark.sim(scenario=["@0 insert"])
def test_the_chip_steps_of_a_transaction(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    assert pinpad.chip_direct(1) == ATR
    result = pinpad.go_on_chip("0" * 83, data_b="9F02", data_c="9F279F26")
    assert result.head[0] == "2"                       # go online
    assert result.data_c.startswith("9F270180" "9F2608")
    finish = pinpad.finish_chip("0000", data_a="8A023030", data_b="", data_c="")
    assert (finish.decision, finish.data_a, finish.data_k, finish.data_d) == (
        "0", "9F270140", "", "")
    trace = sim.trace()
    assert 'GOC [86]"%s000" [7]"0029F02" [11]"0049F279F26"' % ("0" * 83) in trace
    assert 'FNC [18]"00000048A023030000" [3]"000"' in trace


def test_chip_steps_without_a_card_are_the_pin_pads_status(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.go_on_chip("0" * 83)
    assert (raised.value.code, raised.value.name) == (43, "NOCARD")


def test_the_generic_command_returns_its_answers_data(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    assert pinpad.generic_command("ECO DE TESTE") == "ECO DE TESTE"
    assert 'GEN [17]"00012ECO DE TESTE"' in sim.trace()


def test_chip_inputs_of_the_wrong_width_are_refused(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    with pytest.raises(ValueError):
        pinpad.go_on_chip("0" * 82)
    with pytest.raises(ValueError):
        pinpad.chip_direct(2, "ABC")  # not whole bytes
    with pytest.raises(ValueError):
        pinpad.chip_direct(3, "01020304")  # the library would read 33 characters past it
    assert "GOC" not in sim.trace() and "CHP" not in sim.trace()
