# SPDX-License-Identifier: MIT
"""Shared by the binding's tests: the simulator profile of the run (--profile), and a
simulator started for one test with that profile (marker `sim` for its options)."""

import os

import pytest

import bravik
from bravik.testing import simulator


def pytest_addoption(parser):
    parser.addoption("--profile", choices=("classic", "abecs2"), default="abecs2",
                     help="the simulator profile the tests run against")


def pytest_configure(config):
    config.addinivalue_line("markers", "sim(**options): options of the `sim` fixture")


@pytest.fixture
def profile(request):
    return request.config.getoption("--profile")


@pytest.fixture
def sim(request, profile):
    """pinpad-sim with the run's profile; @pytest.mark.sim(...) passes more options."""
    marker = request.node.get_closest_marker("sim")
    options = dict(marker.kwargs) if marker else {}
    with simulator(profile=profile, **options) as running:
        yield running


@pytest.fixture
def pinpad(sim):
    """An open session on the simulator (secure where the profile has it)."""
    with bravik.Pinpad(sim.port, key=sim.key) as session:
        yield session


def pytest_report_header(config):
    return "bravik from %s, library %s" % (os.path.dirname(bravik.__file__),
                                           os.environ.get("BRAVIK_LIBRARY", "(system)"))
