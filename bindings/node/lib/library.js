// SPDX-License-Identifier: MIT
// Loading the library: the path given, else $BRAVIK_LIBRARY, else the system loader's
// libbravik.so.1 (BRAVIK.DLL on Windows, whose 32-bit functions are __stdcall).
'use strict';

const koffi = require('koffi');
const native = require('./native');

const loaded = new Map();
const WINDOWS = process.platform === 'win32';

/** The loaded library: `functions` by name, the names of those it lacks in `missing`. */
class Library {
  constructor(path) {
    this.path = path;
    this.handle = koffi.load(path);
    const stdcall = WINDOWS && process.arch === 'ia32'
      && native.CALLING_CONVENTION.windows === 'stdcall';
    const { functions, missing } = native.declare(koffi, this.handle, stdcall);
    this.functions = functions;
    this.missing = new Set(missing);
    Object.freeze(this);
  }

  /** What BV_GetVersion returns, or null for a library without it. */
  version() {
    return this.missing.has('BV_GetVersion') ? null : this.functions.BV_GetVersion();
  }
}

/** The library at `path` (or $BRAVIK_LIBRARY, or the system's), loaded once per path. */
function loadLibrary(path = null) {
  const chosen = path ?? (process.env.BRAVIK_LIBRARY
    || native.LIBRARY_NAMES[WINDOWS ? 'windows' : 'linux']);
  if (typeof chosen !== 'string') throw new TypeError('a library path is a string');
  if (!loaded.has(chosen)) loaded.set(chosen, new Library(chosen));
  return loaded.get(chosen);
}

/** The version of the library loadLibrary(path) loads, or null when it cannot say. */
function libraryVersion(path = null) {
  return loadLibrary(path).version();
}

module.exports = { Library, loadLibrary, libraryVersion, koffi };
