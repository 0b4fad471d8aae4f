# SPDX-License-Identifier: MIT
"""Checks what the development component installs of the Python binding: every source file
of the package, its project files, its example and the wheel the build made, nothing else.

    python3 check_install.py CMAKE BUILD_FOLDER SCRATCH_FOLDER
"""

import filecmp
import glob
import os
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.abspath(__file__))


def main(cmake, build, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    subprocess.run([cmake, "--install", build, "--prefix", scratch, "--component", "development"],
                   check=True, stdout=subprocess.DEVNULL)
    installed = os.path.join(scratch, "share", "bravik", "bindings", "python")
    found = sorted(os.path.relpath(os.path.join(folder, name), installed)
                   for folder, _folders, names in os.walk(installed) for name in names)
    wheels = glob.glob(os.path.join(build, "bindings", "python", "dist", "*.whl"))
    expected = sorted(["pyproject.toml", "README.md", "bravik/py.typed", "examples/host_example.py"]
                      + [os.path.basename(wheel) for wheel in wheels]
                      + [os.path.relpath(path, SOURCE)
                         for path in glob.glob(os.path.join(SOURCE, "bravik", "*.py"))])
    problems = []
    if len(wheels) != 1:
        problems.append("the build holds %d wheels" % len(wheels))
    if found != expected:
        problems.append("installed %s, expected %s" % (found, expected))
    for name in expected:
        built = wheels[0] if name.endswith(".whl") and wheels else os.path.join(SOURCE, name)
        if name in found and not filecmp.cmp(built, os.path.join(installed, name), shallow=False):
            problems.append("%s differs from %s" % (name, built))
    shutil.rmtree(scratch, ignore_errors=True)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
