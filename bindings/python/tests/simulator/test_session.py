# SPDX-License-Identifier: MIT
"""Opening and closing sessions, several at once, their lifetimes, calls from other threads,
and failures as the right exceptions."""

import gc
import os
import re
import signal
import sys
import threading
import time
import tty
from typing import Callable, Dict, List, Tuple

import pytest

import bravik
from bravik.testing import Simulator, simulator

SIMULATED_MODELS = {"classic": "SIMPAD-100", "abecs2": "SIMPAD-200"}


def wait_for(code: str, sim: Simulator, seconds: float = 5.0) -> None:
    """Waits until the simulator has received the command `code`, enciphered or not."""
    deadline = time.monotonic() + seconds
    received = re.compile(r"RX (\[enciphered\] )?%s\b" % code)
    while not received.search(sim.trace()):
        assert time.monotonic() < deadline, "%s never came: %s" % (code, sim.trace())
        time.sleep(0.01)


def test_the_package_under_test_is_the_installed_wheel() -> None:
    assert os.path.realpath(bravik.__file__).startswith(os.path.realpath(sys.prefix))


@pytest.mark.parametrize("tcp", [False, True], ids=["pty", "tcp"])
def test_plain_open_reads_the_identity_and_close_shows_its_message(profile: str,
                                                                    tcp: bool) -> None:
    with simulator(profile=profile, tcp=tcp) as sim:
        with bravik.Pinpad(sim.port, close_message="ATE LOGO\nVOLTE SEMPRE") as pinpad:
            assert not pinpad.secure
            info = pinpad.info()
            assert info.model.startswith(SIMULATED_MODELS[profile])
            assert info.serial_number.startswith("SIM")
        assert not pinpad.is_open
        assert 'RX CLO [32]"ATE LOGO        VOLTE SEMPRE    "' in sim.trace()


@pytest.mark.parametrize("tcp", [False, True], ids=["pty", "tcp"])
def test_a_port_number_is_read_from_the_sessions_own_settings(profile: str, tcp: bool) -> None:
    with simulator(profile=profile, tcp=tcp) as sim:
        with bravik.Pinpad(sim.port_number, settings=sim.settings) as pinpad:
            assert pinpad.info().model.startswith(SIMULATED_MODELS[profile])
        assert sim.port_number == ("00" if tcp else "07")


def test_open_on_a_device_the_caller_opened_leaves_it_open(sim: Simulator) -> None:
    descriptor = os.open(sim.port, os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(descriptor)
        with bravik.Pinpad(handle=descriptor) as pinpad:
            assert pinpad.info().serial_number.startswith("SIM")
        os.fstat(descriptor)  # still the caller's
    finally:
        os.close(descriptor)


def test_secure_open_enciphers_where_the_pin_pad_takes_a_key(sim: Simulator,
                                                             profile: str) -> None:
    with bravik.Pinpad(sim.port, key=sim.key) as pinpad:
        assert pinpad.secure == (profile == "abecs2")
        pinpad.display("SEGURO")
        with pytest.raises(AttributeError):
            pinpad.secure = False  # type: ignore[misc]
    enciphered = '[enciphered] DSP [32]"SEGURO' in sim.trace()
    assert enciphered == (profile == "abecs2")


def test_secure_open_with_a_one_byte_exponent(sim: Simulator, profile: str) -> None:
    key = bravik.KeyPair.generate(public_exponent=3)
    assert len(key.public_key_text()) == 2 * (256 + 1) + 5
    with bravik.Pinpad(sim.port, key=key) as pinpad:
        assert pinpad.secure == (profile == "abecs2")
        assert pinpad.info().manufacturer == "BRAVIK SIMULADOR"


def test_pinpads_on_two_pin_pads_at_once_are_independent(profile: str) -> None:
    with simulator(profile=profile) as first, simulator(profile=profile, tcp=True) as second:
        one = bravik.Pinpad(first.port, key=first.key, trace=os.path.join(first.folder, "one"))
        two = bravik.Pinpad(second.port_number, settings=second.settings,
                            trace=os.path.join(second.folder, "two"))
        one.display("PRIMEIRO")
        two.display("SEGUNDO")
        second.stop()
        with pytest.raises(bravik.LibraryError) as raised:
            two.display("JA FOI")
        assert raised.value.name == "PP_ERR_COMM"
        one.display("AINDA AQUI")  # one PIN pad's failure never touches the other
        one.close()
        with pytest.raises(bravik.LibraryError):
            two.close()
        assert "SEGUNDO" not in first.trace() and "AINDA AQUI" in first.trace()
        with open(os.path.join(first.folder, "one"), encoding="latin-1") as trace:
            own = trace.read()
        with open(os.path.join(second.folder, "two"), encoding="latin-1") as trace:
            other = trace.read()
        assert "PRIMEIRO" in own and "SEGUNDO" not in own
        assert "SEGUNDO" in other and "PRIMEIRO" not in other


def test_a_port_is_used_by_one_pinpad_at_a_time(sim: Simulator) -> None:
    with bravik.Pinpad(sim.port) as pinpad:
        with pytest.raises(bravik.LibraryError) as raised:
            bravik.Pinpad(sim.port)
        assert raised.value.name == "PP_ERR_PORTOPEN"
        pinpad.display("AINDA ABERTO")
    with bravik.Pinpad(sim.port) as again:
        again.display("DE NOVO")


def test_a_pinpad_dropped_without_close_is_closed_when_collected(sim: Simulator) -> None:
    pinpad = bravik.Pinpad(sim.port)
    pinpad.display("ESQUECIDO")
    del pinpad
    gc.collect()
    assert 'RX CLO' in sim.trace()
    with bravik.Pinpad(sim.port) as again:  # its port is free again
        again.display("DE NOVO")


def test_an_interruption_inside_the_constructor_leaves_no_session_open(profile: str) -> None:
    # The PIN pad answers after 1.5 s; Ctrl-C comes while the open waits for it.
    with simulator(profile=profile, options=["--late", "OPN:1500"]) as sim:
        timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                bravik.Pinpad(sim.port)
                time.sleep(5)  # the open ended before the signal came: fail below
        finally:
            timer.cancel()
        wait_for("CLO", sim)
        assert not bravik.pinpad.open_pinpads()
        with bravik.Pinpad(sim.port) as again:
            again.display("DE NOVO")


def test_a_port_without_a_device_is_the_librarys_error(sim: Simulator) -> None:
    with pytest.raises(bravik.LibraryError) as raised:
        bravik.Pinpad("/nonexistent/pinpad")
    error = raised.value
    assert (error.code, error.source, error.function) == (30, "library", "PP_Open")
    assert error.meaning == "the port could not be opened"
    with bravik.Pinpad(sim.port):
        pass


def test_a_vanished_pin_pad_is_a_communication_failure(sim: Simulator) -> None:
    pinpad = bravik.Pinpad(sim.port)
    sim.stop()
    with pytest.raises(bravik.LibraryError) as raised:
        pinpad.display("OLA")
    assert (raised.value.code, raised.value.name) == (31, "PP_ERR_COMM")
    with pytest.raises(bravik.LibraryError):
        pinpad.close()
    assert not pinpad.is_open


@pytest.mark.sim(options=["--err", "DSP:40"])
def test_an_err_answer_is_the_pin_pads_status(pinpad: bravik.Pinpad) -> None:
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.display("OLA")
    error = raised.value
    assert (error.code, error.result, error.err, error.source) == (40, 1040, True, "pinpad")
    assert (error.name, error.meaning) == ("INTERR", "PIN pad internal error")
    assert isinstance(error, bravik.BravikError)


def test_a_status_that_equals_a_library_code_is_the_pin_pads(pinpad: bravik.Pinpad) -> None:
    # TLE without TLI: the PIN pad answers "command out of order", 10, the same value as the
    # library's PP_ERR_INVCALL; the binding knows the library had no cause for it.
    with pytest.raises(bravik.PinpadError) as raised:
        pinpad.execute("TLE")
    assert (raised.value.code, raised.value.name, raised.value.err) == (10, "INVCALL", False)
    pinpad.display("SEGUE ABERTO")


def test_calls_on_a_closed_session_are_refused_before_the_library(sim: Simulator) -> None:
    pinpad = bravik.Pinpad(sim.port)
    pinpad.close("ATE LOGO")
    pinpad.close()  # a second close does nothing
    calls: List[Tuple[Callable[[], object], str]] = [(pinpad.info, "PP_GetInfo"),
                                                     (pinpad.read_card, "PP_StartGetCard")]
    for call, function in calls:
        with pytest.raises(bravik.LibraryError) as raised:
            call()
        assert (raised.value.code, raised.value.source, raised.value.function) == (
            15, "library", function)


def test_stray_bytes_reach_the_debug_callback(profile: str) -> None:
    with simulator(profile=profile, options=["--stray-bytes", "41FF"]) as sim:
        with bravik.Pinpad(sim.port) as pinpad:
            received: List[int] = []
            refused: List[BaseException] = []

            def collect(value: int) -> None:
                received.append(value)
                try:
                    pinpad.display("DE DENTRO")
                except bravik.Busy as error:
                    refused.append(error)

            pinpad.set_debug_callback(collect)
            pinpad.display("OLA")
            assert received[-2:] == [0x41, 0xFF]
            assert len(refused) == len(received)  # a handler cannot call the Pinpad
            pinpad.set_debug_callback(None)
            received.clear()
            pinpad.display("OLA")
            assert received == []
        assert "DE DENTRO" not in sim.trace()


@pytest.mark.sim(operator="passive")
def test_a_call_while_another_thread_waits_is_busy(pinpad: bravik.Pinpad, sim: Simulator) -> None:
    outcome: Dict[str, BaseException] = {}

    def wait_for_a_key() -> None:
        try:
            pinpad.read_key()
        except BaseException as error:
            outcome["waiter"] = error

    waiter = threading.Thread(target=wait_for_a_key)
    waiter.start()
    wait_for("GKY", sim)
    started = time.monotonic()
    with pytest.raises(bravik.Busy) as raised:
        pinpad.display("OUTRA")
    assert time.monotonic() - started < 0.5  # refused at once, not after the wait
    error = raised.value
    assert (error.code, error.name, error.source) == (17, "PP_ERR_BUSY", "library")
    assert pinpad.cancel()
    waiter.join(10)
    assert isinstance(outcome["waiter"], bravik.Cancelled)
    assert "OUTRA" not in sim.trace()
    pinpad.display("AGORA SIM")


@pytest.mark.sim(operator="passive", options=["--preload-tables"])
def test_a_close_from_another_thread_ends_the_wait_and_the_session(pinpad: bravik.Pinpad,
                                                                   sim: Simulator) -> None:
    outcome: Dict[str, BaseException] = {}

    def wait_for_a_card() -> None:
        try:
            pinpad.read_card(100)
        except BaseException as error:
            outcome["waiter"] = error

    waiter = threading.Thread(target=wait_for_a_card)
    waiter.start()
    wait_for("GCR", sim)
    pinpad.close("FECHADO")
    waiter.join(10)
    assert not waiter.is_alive()
    error = outcome["waiter"]
    assert isinstance(error, bravik.LibraryError) and error.name == "PP_ERR_CLOSED"
    trace = sim.trace()
    assert trace.index("RX CAN") < trace.index('CLO [32]"FECHADO')
    assert not pinpad.is_open
    with bravik.Pinpad(sim.port) as again:
        again.display("DE NOVO")


@pytest.mark.sim(options=["--late", "GTS:800"])
def test_a_cancel_before_the_wait_begins_ends_the_call_before_its_command(
        pinpad: bravik.Pinpad, sim: Simulator) -> None:
    outcome: Dict[str, BaseException] = {}

    def read() -> None:
        try:
            pinpad.read_card(100)
        except BaseException as error:
            outcome["reader"] = error

    reader = threading.Thread(target=read)
    reader.start()
    wait_for("GTS", sim)  # the table version is being read: no wait has begun
    assert pinpad.cancel()
    reader.join(10)
    assert isinstance(outcome["reader"], bravik.Cancelled)
    assert " GCR " not in sim.trace()
    assert not pinpad.cancel()  # nothing is in progress: a cancel now is forgotten
    pinpad.display("SEGUE")


@pytest.mark.pinpad_simulator(profile="classic", tcp=True)
def test_the_pytest_fixture_gives_a_running_simulator(pinpad_simulator: Simulator) -> None:
    assert pinpad_simulator.port_number == "00"
    with bravik.Pinpad(pinpad_simulator.port) as pinpad:
        assert pinpad.info().model.startswith(SIMULATED_MODELS["classic"])


class TestTheFixtureClosesWhatATestLeftOpen:
    """In order: the first test leaves a Pinpad open, the next one finds it closed."""

    left_open: List[bravik.Pinpad] = []

    @pytest.mark.pinpad_simulator(profile="classic")
    def test_one_that_forgets_to_close(self, pinpad_simulator: Simulator) -> None:
        self.left_open.append(bravik.Pinpad(pinpad_simulator.port))

    def test_the_next_one_finds_it_closed(self) -> None:
        assert self.left_open and not self.left_open[0].is_open


def test_the_library_reports_its_version() -> None:
    version = bravik.library_version()
    assert version == bravik.__version__
