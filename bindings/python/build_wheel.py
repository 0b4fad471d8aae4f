# SPDX-License-Identifier: MIT
"""Builds the wheel of the bravik package without the network: the package's sources are
copied into a staging folder (so the source tree stays clean) and setuptools' build backend,
as pip would call it, writes the wheel.

    python3 build_wheel.py STAGING_FOLDER WHEEL_FOLDER
"""

import contextlib
import io
import os
import shutil
import sys

SOURCE = os.path.dirname(os.path.abspath(__file__))
FILES = ("pyproject.toml", "README.md")


def main(staging, wheels):
    staging, wheels = os.path.abspath(staging), os.path.abspath(wheels)
    shutil.rmtree(staging, ignore_errors=True)
    shutil.copytree(os.path.join(SOURCE, "bravik"), os.path.join(staging, "bravik"),
                    ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
    for name in FILES:
        shutil.copy(os.path.join(SOURCE, name), staging)
    os.makedirs(wheels, exist_ok=True)
    for old in os.listdir(wheels):
        if old.endswith(".whl"):
            os.remove(os.path.join(wheels, old))
    os.chdir(staging)
    sys.path.insert(0, staging)
    from setuptools import build_meta
    # The same sources give the same wheel, byte for byte, whenever and wherever it is built
    # (libbravik-dev of every architecture ships it).
    os.environ.setdefault("SOURCE_DATE_EPOCH", "315532800")
    # setuptools reports every step; the build shows it only when the wheel cannot be made.
    log = io.StringIO()
    try:
        with contextlib.redirect_stdout(log), contextlib.redirect_stderr(log):
            name = build_meta.build_wheel(wheels)
    except BaseException:
        sys.stderr.write(log.getvalue())
        raise
    print(os.path.join(wheels, name))


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
