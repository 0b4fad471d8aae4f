# SPDX-License-Identifier: MIT
"""Blocking commands: inputs built from Python values, outputs read by their layouts."""

import os
import subprocess
from typing import Any, Dict


import pytest

import bravik
from bravik.testing import Simulator

WORKING_KEY = "A5" * 16


def expected_enciphered(method: int, slot: int, data: str) -> str:
    """What the simulator answers for this encipherment, by its own calculation."""
    request = "%d:%02d:%s:%s" % (method, slot, WORKING_KEY, data)
    return subprocess.run([os.environ["PINPAD_SIM"], "--calc-enb", request], check=True,
                          stdout=subprocess.PIPE, universal_newlines=True).stdout.strip()


def test_encrypt_buffer_and_the_key_serial_number(pinpad: bravik.Pinpad) -> None:
    assert pinpad.encrypt_buffer(b"00000000", key_index=12, working_key=WORKING_KEY) == (
        expected_enciphered(1, 12, "3030303030303030"))
    assert pinpad.dukpt_ksn(key_index=5, method=3) == "FFFF0222000005E00001"


def test_an_acquirer_networks_data(pinpad: bravik.Pinpad) -> None:
    network = pinpad.network_info(3)
    assert (network.network_name, network.sams) == ("REDE SIMULADA 03", ("01",))
    assert pinpad.network_info(1).sams == ()
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.network_info(77)
    assert raised.value.name == "INVPARM"


def test_working_key_parameters_and_key_load(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    assert len(pinpad.define_wkpan(2, "1" + "0" * 262) or "") == 256
    assert pinpad.define_wkpan(1, "0" * 36) is None
    pinpad.change_parameter("0102")
    pinpad.key_load("0" * 56)
    trace = sim.trace()
    assert 'CNG [6]"020102"' in trace and 'KLD [56]"%s"' % ("0" * 56) in trace
    with pytest.raises(ValueError):
        pinpad.define_wkpan(1, "0" * 35)


def test_a_command_of_the_hosts_own_code(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.send_prop_cmd("XYZ", "DADOS")
    assert (raised.value.err, raised.value.code) == (True, 10)
