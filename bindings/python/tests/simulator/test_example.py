# SPDX-License-Identifier: MIT
"""The example host program, run as an integrator would run it."""

import os
import subprocess
import sys
from typing import Any, Dict


import pytest

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "host_example.py")


@pytest.mark.parametrize("tcp", [False, True], ids=["pty", "tcp"])
def test_the_example_takes_every_step(profile: str, tcp: bool) -> None:
    from bravik.testing import simulator
    # The example reads a card with the tables the PIN pad holds.
    with simulator(profile=profile, tcp=tcp, options=["--preload-tables"]) as sim:
        run = subprocess.run([sys.executable, EXAMPLE, sim.port], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        trace = sim.trace()
    assert run.returncode == 0, run.stdout
    assert run.stdout.rstrip().endswith("all steps worked")
    assert "PIN block" in run.stdout and "PAN 4761739001010010" in run.stdout
    assert ("parameter 0x8001   SIM200000001" in run.stdout) == (profile == "abecs2")
    for command in ("GIN", "DSP", "GPN", "GCR", "RMC", "CLO"):
        assert " %s " % command in trace or " %s [" % command in trace
