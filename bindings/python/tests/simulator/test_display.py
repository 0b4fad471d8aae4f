# SPDX-License-Identifier: MIT
"""Texts reach the PIN pad at their field's width, in the characters it can show: checked in
the simulator's trace."""
from typing import Any, Dict


import pytest

import bravik
from bravik.testing import Simulator

CASES = [
    ("OLA", "OLA" + " " * 29),
    ("A" * 40, "A" * 32),
    ("Olá, João!\nAção: 1º", "Ola, Joao!      Acao: 1o        "),
    ("DOIS\nLINHAS MUITO LONGAS", "DOIS            LINHAS MUITO LON"),
    ("", " " * 32),
]


@pytest.mark.parametrize("text, sent", CASES, ids=["short", "long", "accented", "lines", "empty"])
def test_display_sends_the_32_characters_of_the_screen(pinpad: bravik.Pinpad, sim: Simulator, text: str, sent: str) -> None:
    pinpad.display(text)
    assert 'DSP [32]"%s"' % sent in sim.trace()


@pytest.mark.parametrize("text", ["PREÇO €10", "TAB\tX", "TRES\nLINHAS\nAQUI"])
def test_a_text_the_pin_pad_cannot_show_is_refused_before_sending(pinpad: bravik.Pinpad, sim: Simulator, text: str) -> None:
    with pytest.raises(ValueError):
        pinpad.display(text)
    assert "DSP" not in sim.trace()


def test_display_ex_sends_its_length_and_the_pin_pads_line_break(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    pinpad.display_ex("Olá\nmundo")
    assert 'DEX [12]"009Ola\\x0Dmundo"' in sim.trace()


def test_a_text_longer_than_the_field_is_refused(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(ValueError):
        pinpad.display_ex("X" * 997)
