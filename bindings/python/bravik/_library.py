# SPDX-License-Identifier: MIT
"""Loading the library: the path given, else $BRAVIK_LIBRARY, else the system loader's
libbravik.so.1 (BRAVIK.DLL on Windows)."""

import os
import threading

from . import _native

_loaded = {}
_loading = threading.Lock()


class Library:
    """The loaded library: its functions, declared (`library.PP_Open(...)`), and the names of
    those it lacks."""

    def __init__(self, path):
        self.path = path
        self.handle = _native.Loader(path)
        self.missing = frozenset(_native.declare(self.handle))

    def __getattr__(self, name):
        if name in self.missing:
            raise AttributeError("%s has no %s" % (self.path, name))
        return getattr(self.handle, name)

    def version(self):
        """What BV_GetVersion returns, or None for a library without it."""
        if "BV_GetVersion" in self.missing:
            return None
        return self.handle.BV_GetVersion().decode("ascii")


def load_library(path=None):
    """The library at `path` (or $BRAVIK_LIBRARY, or the system's), loaded once per path."""
    path = os.fspath(path) if path is not None else (
        os.environ.get("BRAVIK_LIBRARY") or _native.LIBRARY_NAME)
    with _loading:
        if path not in _loaded:
            _loaded[path] = Library(path)
        return _loaded[path]


def library_version(path=None):
    """The version of the library `load_library(path)` loads, or None when it cannot say."""
    return load_library(path).version()
