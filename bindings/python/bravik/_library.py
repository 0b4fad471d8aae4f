# SPDX-License-Identifier: MIT
"""Loading the library: the path given, else $BRAVIK_LIBRARY, else the system loader's
libbravik.so.1 (BRAVIK.DLL on Windows)."""

import os
import threading
from typing import Any, Dict, Optional, Union

from . import _native

_loaded: Dict[str, "Library"] = {}
_loading = threading.Lock()


class Library:
    """The loaded library: its functions, declared (`library.PP_Open(...)`), and the names of
    those it lacks."""

    def __init__(self, path: str) -> None:
        self.path = path
        self.handle = _native.Loader(path)
        self.missing = frozenset(_native.declare(self.handle))

    def __getattr__(self, name: str) -> Any:
        if name in self.missing:
            raise AttributeError("%s has no %s" % (self.path, name))
        return getattr(self.handle, name)

    def version(self) -> Optional[str]:
        """What BV_GetVersion returns, or None for a library without it."""
        if "BV_GetVersion" in self.missing:
            return None
        return str(self.handle.BV_GetVersion().decode("ascii"))


def load_library(path: Union[None, str, "os.PathLike[str]"] = None) -> Library:
    """The library at `path` (or $BRAVIK_LIBRARY, or the system's), loaded once per path."""
    path = os.fspath(path) if path is not None else (
        os.environ.get("BRAVIK_LIBRARY") or _native.LIBRARY_NAME)
    with _loading:
        if path not in _loaded:
            _loaded[path] = Library(path)
        return _loaded[path]


def library_version(path: Union[None, str, "os.PathLike[str]"] = None) -> Optional[str]:
    """The version of the library `load_library(path)` loads, or None when it cannot say."""
    return load_library(path).version()
