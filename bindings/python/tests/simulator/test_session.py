# SPDX-License-Identifier: MIT
"""Opening and closing sessions, and failures as the right exceptions."""

import os
import sys
import tty

import pytest

import bravik
from bravik.testing import simulator

SIMULATED_MODELS = {"classic": "SIMPAD-100", "abecs2": "SIMPAD-200"}


def test_the_package_under_test_is_the_installed_wheel():
    assert os.path.realpath(bravik.__file__).startswith(os.path.realpath(sys.prefix))


@pytest.mark.parametrize("tcp", [False, True], ids=["pty", "tcp"])
def test_plain_open_reads_the_identity_and_close_shows_its_message(profile, tcp):
    with simulator(profile=profile, tcp=tcp) as sim:
        with bravik.Pinpad(sim.port, close_message="ATE LOGO\nVOLTE SEMPRE") as pinpad:
            assert not pinpad.secure
            info = pinpad.info()
            assert info.model.startswith(SIMULATED_MODELS[profile])
            assert info.serial_number.startswith("SIM")
        assert not pinpad.is_open
        assert 'RX CLO [32]"ATE LOGO        VOLTE SEMPRE    "' in sim.trace()


def test_open_on_a_device_the_caller_opened_leaves_it_open(sim):
    descriptor = os.open(sim.where, os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(descriptor)
        with bravik.Pinpad(handle=descriptor) as pinpad:
            assert pinpad.info().serial_number.startswith("SIM")
        os.fstat(descriptor)  # still the caller's
    finally:
        os.close(descriptor)


def test_secure_open_enciphers_where_the_pin_pad_takes_a_key(sim, profile):
    with bravik.Pinpad(sim.port, key=sim.key) as pinpad:
        assert pinpad.secure == (profile == "abecs2")
        pinpad.display("SEGURO")
    enciphered = '[enciphered] DSP [32]"SEGURO' in sim.trace()
    assert enciphered == (profile == "abecs2")


def test_secure_open_with_a_one_byte_exponent(sim, profile):
    key = bravik.KeyPair.generate(public_exponent=3)
    assert len(key.public_key_text()) == 2 * (256 + 1) + 5
    with bravik.Pinpad(sim.port, key=key) as pinpad:
        assert pinpad.secure == (profile == "abecs2")
        assert pinpad.info().manufacturer == "BRAVIK SIMULADOR"


def test_the_library_holds_one_session_per_process(pinpad, sim):
    with pytest.raises(bravik.LibraryError) as raised:
        bravik.Pinpad(sim.port)
    assert (raised.value.code, raised.value.name, raised.value.source) == (
        bravik.Code.PP_ERR_ALREADYOPEN, "PP_ERR_ALREADYOPEN", "library")
    pinpad.display("AINDA ABERTO")


def test_a_port_without_a_device_is_the_librarys_error(sim):
    with pytest.raises(bravik.LibraryError) as raised:
        bravik.Pinpad(99)
    error = raised.value
    assert (error.code, error.source, error.function) == (30, "library", "PP_Open")
    assert error.meaning == "the port could not be opened"
    # Nothing is left open by the failure.
    with bravik.Pinpad(sim.port):
        pass


def test_a_vanished_pin_pad_is_a_communication_failure(sim):
    pinpad = bravik.Pinpad(sim.port)
    sim.stop()
    with pytest.raises(bravik.LibraryError) as raised:
        pinpad.display("OLA")
    assert (raised.value.code, raised.value.name) == (31, "PP_ERR_COMM")
    with pytest.raises(bravik.LibraryError):
        pinpad.close()
    assert not pinpad.is_open


@pytest.mark.sim(options=["--err", "DSP:40"])
def test_an_err_answer_is_the_pin_pads_status(pinpad):
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.display("OLA")
    error = raised.value
    assert (error.code, error.result, error.err, error.source) == (40, 1040, True, "pinpad")
    assert (error.name, error.meaning) == ("INTERR", "PIN pad internal error")
    assert isinstance(error, bravik.BravikError)


def test_a_status_that_equals_a_library_code_is_the_pin_pads(pinpad):
    # TLE without TLI: the PIN pad answers "command out of order", 10, the same value as the
    # library's PP_ERR_INVCALL; the binding knows the library had no cause for it.
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.execute("TLE")
    assert (raised.value.code, raised.value.name, raised.value.err) == (10, "INVCALL", False)
    pinpad.display("SEGUE ABERTO")


def test_calls_on_a_closed_session_are_refused_before_the_library(sim):
    pinpad = bravik.Pinpad(sim.port)
    pinpad.close("ATE LOGO")
    pinpad.close()  # a second close does nothing
    with pytest.raises(bravik.LibraryError) as raised:
        pinpad.info()
    assert (raised.value.code, raised.value.source) == (15, "library")


def test_stray_bytes_reach_the_debug_callback(profile):
    with simulator(profile=profile, options=["--stray-bytes", "41FF"]) as sim:
        with bravik.Pinpad(sim.port) as pinpad:
            received = []
            pinpad.set_debug_callback(received.append)
            pinpad.display("OLA")
            assert received[-2:] == [0x41, 0xFF]
            pinpad.set_debug_callback(None)
            received.clear()
            pinpad.display("OLA")
            assert received == []


@pytest.mark.pinpad_simulator(profile="classic", tcp=True)
def test_the_pytest_fixture_gives_a_running_simulator(pinpad_simulator):
    assert pinpad_simulator.port == "00"
    with bravik.Pinpad(pinpad_simulator.port) as pinpad:
        assert pinpad.info().model.startswith(SIMULATED_MODELS["classic"])


def test_the_library_reports_its_version():
    version = bravik.library_version()
    assert version == bravik.__version__
