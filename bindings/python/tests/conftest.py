# SPDX-License-Identifier: MIT
"""Shared by the binding's tests: the simulator profile of the run (--profile), and a
simulator started for one test with that profile (marker `sim` for its options)."""

import os
from typing import Any, Dict, Iterator

import pytest

import bravik
from bravik.pinpad import open_pinpads
from bravik.testing import Simulator, close_left_open, simulator


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--profile", choices=("classic", "abecs2"), default="abecs2",
                     help="the simulator profile the tests run against")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line("markers", "sim(**options): options of the `sim` fixture")


@pytest.fixture
def profile(request: pytest.FixtureRequest) -> str:
    chosen: str = request.config.getoption("--profile")
    return chosen


@pytest.fixture
def sim(request: pytest.FixtureRequest, profile: str) -> Iterator[Simulator]:
    """pinpad-sim with the run's profile; @pytest.mark.sim(...) passes more options. Every
    Pinpad the test left open is closed at its end."""
    marker = request.node.get_closest_marker("sim")
    options: Dict[str, Any] = dict(marker.kwargs) if marker else {}
    before = open_pinpads()
    with simulator(profile=profile, **options) as running:
        try:
            yield running
        finally:
            close_left_open(before)


@pytest.fixture
def pinpad(sim: Simulator) -> Iterator[bravik.Pinpad]:
    """An open session on the simulator (secure where the profile has it)."""
    with bravik.Pinpad(sim.port, key=sim.key) as session:
        yield session


def pytest_report_header(config: pytest.Config) -> str:
    return "bravik from %s, library %s" % (os.path.dirname(bravik.__file__),
                                           os.environ.get("BRAVIK_LIBRARY", "(system)"))
