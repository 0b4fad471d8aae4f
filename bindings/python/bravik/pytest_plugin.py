# SPDX-License-Identifier: MIT
"""The pytest fixture `pinpad_simulator`: pinpad-sim for one test (bravik.testing).

    @pytest.mark.pinpad_simulator(profile="classic", scenario=["300 pin 2580"])
    def test_pin(pinpad_simulator):
        with bravik.Pinpad(pinpad_simulator.port) as pinpad:
            ...

The marker's keyword arguments (or an indirect parametrization's dict) are those of
bravik.testing.simulator. pytest loads this plugin when the package is installed.
"""

import pytest

from .testing import simulator


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "pinpad_simulator(**options): options of the pinpad_simulator fixture "
                   "(bravik.testing.simulator's keyword arguments)")


@pytest.fixture
def pinpad_simulator(request):
    options = dict(getattr(request, "param", None) or {})
    marker = request.node.get_closest_marker("pinpad_simulator")
    if marker is not None:
        options = {**marker.kwargs, **options}
    with simulator(**options) as running:
        yield running
