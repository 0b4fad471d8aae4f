# SPDX-License-Identifier: MIT
"""The simulated PIN pad for an integrator's own tests.

    from bravik.testing import simulator

    with simulator(profile="abecs2", scenario="300 pin 2580") as pinpad_sim:
        with bravik.Pinpad(pinpad_sim.port, key=pinpad_sim.key) as pinpad:
            ...

`simulator` starts pinpad-sim (from `program`, $PINPAD_SIM, or the PATH) on a
pseudo-terminal or a 127.0.0.1 TCP port, and stops it at the end. Its `port` is where a
Pinpad opens it (the pseudo-terminal's path, or 127.0.0.1:PORT); its `settings` is a
settings file that names it as port "07" (or "00" over TCP), for a program that opens a port
number. Any number may run at once. With pytest, the fixture `pinpad_simulator` does the
same for one test and closes every Pinpad the test left open (bravik.pytest_plugin).
"""

import contextlib
import os
import shutil
import signal
import tempfile
import threading
import time
import subprocess
from typing import IO, Iterator, Optional, Sequence, Set, Union

from .keys import KeyPair
from .pinpad import Pinpad, open_pinpads

SERIAL_PORT = 7
_READY_WAIT_S = 10.0
_demo_key: Optional[KeyPair] = None
_demo_key_lock = threading.Lock()


def demo_key() -> KeyPair:
    """A key pair made once per process, for secure opens against the simulator."""
    global _demo_key
    with _demo_key_lock:
        if _demo_key is None:
            _demo_key = KeyPair.generate()
        return _demo_key


def find_simulator(program: Union[None, str, "os.PathLike[str]"] = None) -> str:
    found = program or os.environ.get("PINPAD_SIM") or shutil.which("pinpad-sim")
    if not found:
        raise FileNotFoundError("pinpad-sim not found: give its path or set PINPAD_SIM")
    return os.fspath(found)


class Simulator:
    """A running pinpad-sim and what a Pinpad needs to reach it.

    port         where a Pinpad opens it: the pseudo-terminal's path, or 127.0.0.1:PORT
    port_number  the port number that `settings` gives it: "07", or "00" over TCP
    settings     a settings file that names it as port_number (Pinpad(settings=...))
    key          a key pair for a secure open
    where        the same as port
    folder       a private folder, removed at the end
    """

    def __init__(self, port: str, port_number: str, key: KeyPair, settings: str,
                 folder: str, trace_path: Optional[str],
                 process: "subprocess.Popen[bytes]") -> None:
        self.port = port
        self.port_number = port_number
        self.where = port
        self.key = key
        self.settings = settings
        self.folder = folder
        self.trace_path = trace_path
        self.process = process

    def trace(self) -> str:
        """The simulator's decoded trace so far: everything it received and sent."""
        if self.trace_path is None:
            return ""
        with open(self.trace_path, encoding="utf-8", errors="replace") as trace:
            return trace.read()

    def stop(self) -> int:
        """Stops the simulator (as at the end); its exit code."""
        return _stop(self.process)


def _stop(process: "subprocess.Popen[bytes]") -> int:
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def _write(path: str, text: str) -> None:
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


@contextlib.contextmanager
def simulator(profile: str = "abecs2", scenario: Union[None, str, Sequence[str]] = None, *,
              tcp: bool = False, operator: str = "cooperative", contactless: Optional[bool] = None,
              operator_delay_ms: int = 30, key_interval_ms: int = 10, trace: bool = True,
              options: Sequence[str] = (),
              program: Union[None, str, "os.PathLike[str]"] = None,
              library_log: bool = False) -> Iterator[Simulator]:
    """Runs pinpad-sim for the duration of the `with` block.

    profile          "classic" or "abecs2"
    scenario         the person's actions: the text of a scenario file, or its lines
    tcp              a 127.0.0.1 TCP port instead of a pseudo-terminal
    operator         "cooperative" or "passive" (does nothing: waits end by time-out or
                     cancel)
    contactless      whether the PIN pad has a contactless reader (default: the profile's)
    operator_delay_ms, key_interval_ms   how fast the simulated person is
    trace            keep the simulator's trace (Simulator.trace())
    options          more pinpad-sim options, such as ("--err", "GIN:40")
    library_log      the settings file also names the library's trace file ([Debug]
                     LogFile, bravik.log in the folder)
    """
    folder = tempfile.mkdtemp(prefix="bravik-sim-")
    ready = os.path.join(folder, "ready")
    trace_path = os.path.join(folder, "trace") if trace else None
    command = [find_simulator(program), "--ready-file", ready, "--profile", profile,
               "--operator", operator, "--operator-delay", str(operator_delay_ms),
               "--key-interval", str(key_interval_ms)]
    command += ["--tcp", "0"] if tcp else ["--pty-link", os.path.join(folder, "pinpad")]
    if contactless is not None:
        command += ["--contactless", "yes" if contactless else "no"]
    if trace_path:
        command += ["--trace", trace_path]
    if scenario is not None:
        lines = scenario if not isinstance(scenario, str) else scenario.splitlines()
        scenario_path = os.path.join(folder, "scenario")
        _write(scenario_path, "".join(line + "\n" for line in lines))
        command += ["--scenario", scenario_path]
    command += list(options)

    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        where = _wait_until_ready(process, ready)
        settings = os.path.join(folder, "bravik.ini")
        if tcp:
            text = "[COM_ETH]\nIP=%s\n" % where
        else:
            text = "[Ports]\nCOM%d=%s\n" % (SERIAL_PORT, where)
        if library_log:
            text += "[Debug]\nLogFile=%s\n" % os.path.join(folder, "bravik.log")
        _write(settings, text)
        running = Simulator(where, "00" if tcp else "%02d" % SERIAL_PORT, demo_key(), settings,
                            folder, trace_path, process)
        yield running
    finally:
        _stop(process)
        _close(process.stderr)
        shutil.rmtree(folder, ignore_errors=True)


def _close(stream: Optional[IO[bytes]]) -> None:
    if stream is not None:
        stream.close()


def close_left_open(before: Set[Pinpad]) -> None:
    """Closes every Pinpad open now that was not open in `before` (what a test left open),
    whatever its close answers."""
    for pinpad in open_pinpads() - before:
        try:
            pinpad.close()
        except Exception:  # a test's own failure is the one to report
            pass


def _wait_until_ready(process: "subprocess.Popen[bytes]", ready: str) -> str:
    """The line pinpad-sim writes to its ready file once it listens."""
    deadline = time.monotonic() + _READY_WAIT_S
    while time.monotonic() < deadline:
        with contextlib.suppress(FileNotFoundError):
            with open(ready, encoding="utf-8") as text:
                where = text.read().strip()
            if where:
                return where
        if process.poll() is not None:
            error = process.stderr.read() if process.stderr is not None else b""
            raise RuntimeError("pinpad-sim ended with %d: %s" % (
                process.returncode, error.decode(errors="replace").strip()))
        time.sleep(0.02)
    raise RuntimeError("pinpad-sim did not get ready within %g s" % _READY_WAIT_S)
