# SPDX-License-Identifier: MIT
"""The pytest fixture `pinpad_simulator`: pinpad-sim for one test (bravik.testing).

    @pytest.mark.pinpad_simulator(profile="classic", scenario=["300 pin 2580"])
    def test_pin(pinpad_simulator):
        with bravik.Pinpad(pinpad_simulator.port) as pinpad:
            ...

The marker's keyword arguments (or an indirect parametrization's dict) are those of
bravik.testing.simulator. At the end of the test the fixture closes every Pinpad the test
left open, so that one test's forgotten close never touches the next. pytest loads this
plugin when the package is installed.
"""

from typing import Any, Dict, Iterator

import pytest

from .pinpad import open_pinpads
from .testing import Simulator, close_left_open, simulator


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "pinpad_simulator(**options): options of the pinpad_simulator fixture "
                   "(bravik.testing.simulator's keyword arguments)")


@pytest.fixture
def pinpad_simulator(request: pytest.FixtureRequest) -> Iterator[Simulator]:
    options: Dict[str, Any] = dict(getattr(request, "param", None) or {})
    marker = request.node.get_closest_marker("pinpad_simulator")
    if marker is not None:
        options = {**marker.kwargs, **options}
    before = open_pinpads()
    with simulator(**options) as running:
        try:
            yield running
        finally:
            close_left_open(before)
