// SPDX-License-Identifier: MIT
// BRAVIK from Node.js: a session with a payment PIN pad that speaks the ABECS protocol.
//
//   const bravik = require('bravik');
//   await using pinpad = await bravik.Pinpad.open('07', { key: await bravik.KeyPair.generate() });
//   const card = await pinpad.readCard(1500, { onMessage: console.log, signal });
//
// Each Pinpad owns a session of the library (libbravik.so.1 / BRAVIK.DLL, or the file named
// by $BRAVIK_LIBRARY): any number may be open at once. Every call returns a promise and
// never blocks the event loop; failures reject with a BravikError (LibraryError, Busy,
// PinpadError, Cancelled).
'use strict';

const native = require('./lib/native');
const errors = require('./lib/errors');
const results = require('./lib/results');
const { KeyPair } = require('./lib/keys');
const { Library, loadLibrary, libraryVersion } = require('./lib/library');
const { Pinpad, waitsForPerson } = require('./lib/pinpad');

module.exports = {
  version: native.VERSION,
  Code: native.Code,
  Status: native.Status,
  Key: native.Key,
  CardType: native.CardType,
  EventKind: native.EventKind,
  BravikError: errors.BravikError,
  LibraryError: errors.LibraryError,
  Busy: errors.Busy,
  PinpadError: errors.PinpadError,
  Cancelled: errors.Cancelled,
  AbecsResponse: results.AbecsResponse,
  Card: results.Card,
  ChipFinish: results.ChipFinish,
  ChipResult: results.ChipResult,
  DeviceInfo: results.DeviceInfo,
  Event: results.Event,
  NetworkInfo: results.NetworkInfo,
  PinEntry: results.PinEntry,
  Tracks: results.Tracks,
  maskedPan: results.maskedPan,
  KeyPair,
  Library,
  loadLibrary,
  libraryVersion,
  Pinpad,
  waitsForPerson,
};
