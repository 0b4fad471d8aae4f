# SPDX-License-Identifier: MIT
"""The simulated PIN pad for an integrator's own tests.

    from bravik.testing import simulator

    with simulator(profile="abecs2", scenario="300 pin 2580") as pinpad_sim:
        with bravik.Pinpad(pinpad_sim.port, key=pinpad_sim.key) as pinpad:
            ...

`simulator` starts pinpad-sim (from `program`, $PINPAD_SIM, or the PATH) on a
pseudo-terminal or a 127.0.0.1 TCP port, writes a settings file that points the library at
it, sets BRAVIK_INI to that file while it runs, and stops the simulator at the end. With
pytest, the fixture `pinpad_simulator` does the same for one test (bravik.pytest_plugin).
"""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from typing import Iterator, Optional, Sequence, Union

from .keys import KeyPair

SERIAL_PORT = 7
_READY_WAIT_S = 10.0
_demo_key = None
_demo_key_lock = threading.Lock()


def demo_key() -> KeyPair:
    """A key pair made once per process, for secure opens against the simulator."""
    global _demo_key
    with _demo_key_lock:
        if _demo_key is None:
            _demo_key = KeyPair.generate()
        return _demo_key


def find_simulator(program=None) -> str:
    found = program or os.environ.get("PINPAD_SIM") or shutil.which("pinpad-sim")
    if not found:
        raise FileNotFoundError("pinpad-sim not found: give its path or set PINPAD_SIM")
    return os.fspath(found)


class Simulator:
    """A running pinpad-sim and what a Pinpad needs to reach it.

    port      the port text to open ("07" a pseudo-terminal, "00" TCP)
    key       a key pair for a secure open
    settings  the settings file the library reads (BRAVIK_INI)
    where     the pseudo-terminal's path, or 127.0.0.1:PORT
    folder    a private folder, removed at the end
    """

    def __init__(self, port, key, settings, where, folder, trace_path, process):
        self.port = port
        self.key = key
        self.settings = settings
        self.where = where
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
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def _write(path, text):
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


@contextlib.contextmanager
def simulator(profile: str = "abecs2", scenario: Union[None, str, Sequence[str]] = None, *,
              tcp: bool = False, operator: str = "cooperative", contactless: Optional[bool] = None,
              operator_delay_ms: int = 30, key_interval_ms: int = 10, trace: bool = True,
              options: Sequence[str] = (), program=None, library_log: bool = False
              ) -> Iterator[Simulator]:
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
    library_log      also write the library's own trace file ([Debug] LogFile) in the folder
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

    saved_settings = os.environ.get("BRAVIK_INI")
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
        os.environ["BRAVIK_INI"] = settings
        yield Simulator("00" if tcp else "%02d" % SERIAL_PORT, demo_key(), settings, where,
                        folder, trace_path, process)
    finally:
        if saved_settings is None:
            os.environ.pop("BRAVIK_INI", None)
        else:
            os.environ["BRAVIK_INI"] = saved_settings
        Simulator(None, None, None, None, folder, None, process).stop()
        process.stderr.close()
        shutil.rmtree(folder, ignore_errors=True)


def _wait_until_ready(process, ready):
    """The line pinpad-sim writes to its ready file once it listens."""
    deadline = time.monotonic() + _READY_WAIT_S
    while time.monotonic() < deadline:
        with contextlib.suppress(FileNotFoundError):
            with open(ready, encoding="utf-8") as text:
                where = text.read().strip()
            if where:
                return where
        if process.poll() is not None:
            raise RuntimeError("pinpad-sim ended with %d: %s" % (
                process.returncode, process.stderr.read().decode(errors="replace").strip()))
        time.sleep(0.02)
    raise RuntimeError("pinpad-sim did not get ready within %g s" % _READY_WAIT_S)
