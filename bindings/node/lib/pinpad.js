// SPDX-License-Identifier: MIT
// Pinpad: a session with one PIN pad, every command as one call that takes JavaScript values
// and resolves to a parsed result or rejects with a BravikError. Each Pinpad owns a session
// of the library of its own (BV_Create). Every library call that may touch the line runs on
// a worker thread (koffi's asynchronous calls), so no call blocks the event loop; a wait
// polls with a timer between its polls.
'use strict';

const native = require('./native');
const { koffi, Library, loadLibrary } = require('./library');
const { LOCAL, Busy, Cancelled, LibraryError, PinpadError, errorFor } = require('./errors');
const {
  build, digitText, digits, exact, fixed, hexadecimal, messageText, number, parse, printable,
  screen, textArgument, untilNul,
} = require('./fields');
const { KeyPair } = require('./keys');
const {
  AbecsResponse, Card, ChipFinish, ChipResult, DeviceInfo, Event, NetworkInfo, PinEntry,
} = require('./results');

// Runtimes before the explicit resource management proposal have no Symbol.asyncDispose.
Symbol.asyncDispose ??= Symbol.for('nodejs.asyncDispose');

const { Code, Status } = native;
const WAITING_COMMANDS = new Set(native.WAITING_COMMANDS);
const KEY_RESULTS = new Set(Object.values(native.Key));
const SESSION_PREFIX = 'BV_';
const OPENING = Symbol('opening');

function param(fn, name) {
  const found = native.PARAMS[fn].find((entry) => entry[0] === name);
  if (!found) throw new Error(`${fn} has no param ${name}`);
  return found;
}

/** A buffer as large as the most `fn` may write into its param `name`. */
function output(fn, name = 'output') {
  return Buffer.alloc(param(fn, name)[2]);
}

/** `text` unchanged, when it is no longer than the param's most. */
function within(fn, name, text) {
  const most = param(fn, name)[2];
  if (most !== null && text.length > most) {
    throw new RangeError(`${fn} takes at most ${most} bytes in ${name}, not ${text.length}`);
  }
  return text;
}

const MESSAGE_SIZE = param('PP_GetPIN', 'message')[2];

/** The BV_ form of a PP_ function. */
function sessionForm(fn) {
  return SESSION_PREFIX + fn.slice('PP_'.length);
}

/**
 * A port as the library's sessions take it: 0 to 99 (or "0".."99", "00".."99") a port
 * number of the settings ("00" the TCP address of [COM_ETH] IP), a device path (a text that
 * begins with "/" or "\"), or a TCP address "host:port".
 */
function portText(port) {
  if (typeof port === 'number' && Number.isInteger(port)) port = String(port);
  if (typeof port !== 'string') throw new TypeError('a port is a string or a whole number');
  if (/^[0-9]{1,2}$/.test(port)) return Buffer.from(port.padStart(2, '0'), 'latin1');
  if ((port.startsWith('/') || port.startsWith('\\') || port.includes(':')) && !port.includes('\0')) {
    return Buffer.from(port, 'utf8');
  }
  throw new RangeError(`a port is 0 to 99, a device path or "host:port": ${JSON.stringify(port)}`);
}

/**
 * A working key as its 32 hexadecimal digits: 32 digits (16 bytes), or 16 (8 bytes, single
 * DES) followed by 16 zeros; any other length is a RangeError.
 */
function workingKeyField(key) {
  const text = key instanceof Uint8Array ? Buffer.from(key).toString('hex')
    : textArgument(key, 'workingKey');
  const widths = native.WORKING_KEY_DIGITS;
  if (!widths.includes(text.length)) {
    throw new RangeError(`a working key is ${widths.join(' or ')} hexadecimal digits, not ${text.length}`);
  }
  const most = Math.max(...widths);
  return Buffer.concat([hexadecimal(text, text.length, 'workingKey'),
    Buffer.from('0'.repeat(most - text.length), 'latin1')]);
}

/** A three-letter command code, in upper case. */
function commandCode(code) {
  const text = textArgument(code, 'code');
  if (!/^[A-Za-z0-9]{3}$/.test(text)) {
    throw new RangeError(`a command code is three letters: ${JSON.stringify(text)}`);
  }
  return text.toUpperCase();
}

/** Whether execute polls the ABECS 2 command `code` as a wait (its case does not matter). */
function waitsForPerson(code) {
  return WAITING_COMMANDS.has(commandCode(code));
}

function flag(value, name) {
  if (typeof value !== 'boolean') throw new TypeError(`${name} must be true or false`);
  return value ? '1' : '0';
}

function checkSignal(signal) {
  if (signal !== undefined && signal !== null && !(signal instanceof AbortSignal)) {
    throw new TypeError('signal must be an AbortSignal');
  }
  return signal ?? null;
}

function callback(value, name) {
  if (value !== undefined && value !== null && typeof value !== 'function') {
    throw new TypeError(`${name} must be a function`);
  }
  return value ?? null;
}

function twoDigits(value) {
  return String(value).padStart(2, '0');
}

/**
 * The arguments of a PP_ function as the library reads them: its texts end with a NUL, as
 * C strings do, so that a text read up to its end never runs past the Buffer.
 */
function cArguments(fn, args) {
  const params = native.PARAMS[fn];
  return args.map((value, index) => (Buffer.isBuffer(value)
    && (params[index][1] === 'text' || params[index][1] === 'cstring')
    ? Buffer.concat([value, Buffer.alloc(1)]) : value));
}

/** A koffi asynchronous call as a promise of its result. */
function callAsync(fn, ...args) {
  return new Promise((resolve, reject) => {
    fn.async(...args, (error, result) => (error ? reject(error) : resolve(result)));
  });
}

// A Pinpad dropped without close() has its session freed when it is collected.
const sessions = new FinalizationRegistry(({ functions, session }) => {
  functions.BV_Free.async(session, () => {});
});

/**
 * A session with one PIN pad: `await Pinpad.open(port, options)`.
 *
 * One call at a time on a Pinpad: a call made while another has not ended (a handler that
 * runs inside a call included) rejects with Busy at once and sends nothing. During a call
 * only close() and cancel() are taken: cancel() (or the call's AbortSignal) ends the wait,
 * which rejects with Cancelled; close() ends it too and closes (the call rejects with
 * LibraryError PP_ERR_CLOSED).
 */
class Pinpad {
  #library;
  #functions;
  #session = null;
  #busy = false;
  #closed = false;
  #open = false;
  #secure = false;
  #cancel = null;
  #wake = null;
  #inflight = Promise.resolve();
  #debugCallback = null;

  constructor(opening, library) {
    if (opening !== OPENING) throw new TypeError('a Pinpad is made by await Pinpad.open(port)');
    this.#library = library;
    this.#functions = library.functions;
    this.onMessage = null;
    this.closeMessage = '';
    this.pollPause = native.POLL_PAUSE_MS;
  }

  /**
   * Opens a session. `port`: 0 to 99 (or "00".."99") a port number of the settings, a device
   * path, or "host:port". Options: key (a KeyPair: a secure open), handle (a serial device
   * the caller opened: a file descriptor or a Win32 HANDLE, never closed by the library),
   * fast, settings (the session's settings file), trace (its trace file; "" none), library
   * (a path or a Library), onMessage, closeMessage, pollPause (milliseconds).
   */
  static async open(port = null, options = {}) {
    const {
      key = null, handle = null, fast = false, settings = null, trace = null, library = null,
      onMessage = null, closeMessage = '', pollPause = native.POLL_PAUSE_MS,
    } = options;
    if ((port === null) === (handle === null)) throw new TypeError('open on a port or on a handle');
    if (handle !== null && (key !== null || fast)) {
      throw new TypeError('a handle opens neither secure nor fast');
    }
    const portField = port !== null ? portText(port) : null;
    for (const [name, value] of [['settings', settings], ['trace', trace]]) {
      if (value !== null && typeof value !== 'string') throw new TypeError(`${name} must be a path`);
    }
    if (key !== null && !(key instanceof KeyPair)) throw new TypeError('key must be a KeyPair');
    flag(fast, 'fast');
    screen(closeMessage, 'closeMessage');
    if (!(typeof pollPause === 'number' && pollPause >= 0)) {
      throw new TypeError('pollPause is a number of milliseconds');
    }
    const loaded = library instanceof Library ? library : loadLibrary(library);
    if (loaded.missing.has('BV_Create')) {
      throw new LibraryError(Code.PP_ERR_SESSION, 'BV_Create',
        `${loaded.path} has no sessions: the binding needs the library 1.2.0 or later`);
    }
    const pinpad = new Pinpad(OPENING, loaded);
    pinpad.onMessage = callback(onMessage, 'onMessage');
    pinpad.closeMessage = closeMessage;
    pinpad.pollPause = pollPause;
    await pinpad.#start(portField, { key, handle, fast, settings, trace });
    return pinpad;
  }

  async #start(portField, { key, handle, fast, settings, trace }) {
    const lib = this.#functions;
    const holder = [null];
    this.#check('BV_Create', lib.BV_Create(holder, settings), LOCAL);
    this.#session = holder[0];
    sessions.register(this, { functions: lib, session: this.#session }, this);
    try {
      if (trace !== null) this.#check('BV_SetTraceFile', lib.BV_SetTraceFile(this.#session, trace), LOCAL);
      if (handle !== null) {
        const variable = Buffer.alloc(koffi.sizeof('void *'));
        if (variable.length === 8) variable.writeBigUInt64LE(BigInt(number(handle, 'handle')));
        else variable.writeUInt32LE(Number(number(handle, 'handle')));
        this.#check('PP_OpenHandle', await callAsync(lib.BV_OpenHandle, this.#session, variable));
      } else if (key !== null) {
        const answer = output('PP_OpenSec');
        this.#check('PP_OpenSec', await callAsync(lib.BV_OpenSec, this.#session,
          ...cArguments('PP_OpenSec', [portField, key.publicKeyText(), key.privateExponentText(), answer])));
        this.#secure = answer.toString('latin1', 0, 1) === '1';
      } else {
        const name = fast ? 'PP_OpenFast' : 'PP_Open';
        this.#check(name, await callAsync(lib[sessionForm(name)], this.#session,
          ...cArguments(name, [portField])));
      }
    } catch (error) {
      // A failed open leaves no session.
      sessions.unregister(this);
      await callAsync(lib.BV_Free, this.#session);
      this.#session = null;
      throw error;
    }
    this.#open = true;
  }

  get isOpen() {
    return this.#open && !this.#closed;
  }

  /** True after a secure open that the PIN pad took: every packet is enciphered. */
  get secure() {
    return this.#secure;
  }

  get library() {
    return this.#library;
  }

  /**
   * Shows `message` (else closeMessage) and ends the session. The session ends even when the
   * PIN pad's answer fails, which is then thrown. Closing twice does nothing. During a call:
   * the call's wait ends (it rejects with LibraryError PP_ERR_CLOSED), the PIN pad drops its
   * command, and the session closes.
   */
  async close(message = undefined) {
    const text = screen(message ?? this.closeMessage, 'message');
    if (this.#closed || !this.#open) return;
    this.#closed = true;
    const interrupting = this.#busy;
    this.#busy = true;
    sessions.unregister(this);
    const lib = this.#functions;
    let result;
    try {
      if (interrupting) this.#requestCancel(new LibraryError(Code.PP_ERR_CLOSED, 'PP_Close'));
      // A close ends the wait of a library call in progress (PP_ERR_CLOSED there).
      const closeArguments = cArguments('PP_Close', [text]);
      result = await callAsync(lib.BV_Close, this.#session, ...closeArguments);
      if (result === Code.PP_ERR_INVCALL && interrupting) {
        // The other call's command is pending between two polls: end it first.
        await this.#inflight;
        await callAsync(lib.BV_Abort, this.#session);
        result = await callAsync(lib.BV_Close, this.#session, ...closeArguments);
      }
    } finally {
      await this.#inflight;
      await callAsync(lib.BV_Free, this.#session);
      this.#session = null;
      if (this.#debugCallback !== null) {
        koffi.unregister(this.#debugCallback);
        this.#debugCallback = null;
      }
      if (!interrupting) this.#busy = false;
    }
    if (result !== Code.PP_OK) throw errorFor('PP_Close', result);
  }

  async [Symbol.asyncDispose]() {
    await this.close();
  }

  /**
   * Ends the wait of the call in progress (it rejects with Cancelled once the PIN pad has
   * been told to stop); a call whose wait has not begun yet ends before its command is sent.
   * False when no call was in progress (nothing is remembered).
   */
  cancel() {
    if (!this.#busy || this.#closed) return false;
    this.#requestCancel(undefined);
    return true;
  }

  /** Tells the PIN pad to stop whatever it is doing (CAN until EOT). */
  async abort() {
    return this.#call('PP_Abort', null, () => this.#run('PP_Abort'));
  }

  /**
   * `handler(byte)` for every byte that arrives outside a response (line noise, a PIN pad's
   * stray bytes), inside the call that receives: it cannot call this Pinpad (Busy). null
   * removes it.
   */
  async setDebugCallback(handler) {
    callback(handler, 'handler');
    return this.#call('PP_SetDebugFunc', null, async () => {
      const registered = handler === null || handler === undefined ? null
        : koffi.register((_context, value) => { handler(value & 0xFF); }, 'BV_DebugFunc *');
      this.#check('PP_SetDebugFunc',
        this.#functions.BV_SetDebugFunc(this.#session, registered, null), LOCAL);
      if (this.#debugCallback !== null) koffi.unregister(this.#debugCallback);
      this.#debugCallback = registered;
    });
  }

  // ---- Plumbing

  #check(fn, result, phase = undefined) {
    if (result !== Code.PP_OK) throw errorFor(fn, result, phase);
  }

  #requestCancel(reason) {
    this.#cancel = { reason };
    if (this.#wake !== null) this.#wake();
  }

  /**
   * One call of the caller's: claims the Pinpad (Busy when another call has not ended,
   * LibraryError PP_ERR_NOTOPEN when it is closed), then runs `body`. The claim is taken at
   * once, before the call's first pause, so that a second call made right after is Busy.
   */
  async #call(fn, signal, body) {
    if (!this.isOpen) throw new LibraryError(Code.PP_ERR_NOTOPEN, fn);
    if (this.#busy) throw new Busy(fn);
    if (signal?.aborted) throw new Cancelled(fn, signal.reason);
    this.#busy = true;
    this.#cancel = null;
    const onAbort = () => this.#requestCancel(signal.reason);
    signal?.addEventListener('abort', onAbort, { once: true });
    try {
      return await body();
    } finally {
      signal?.removeEventListener('abort', onAbort);
      if (!this.#closed) {
        this.#busy = false;
        this.#cancel = null;
      }
    }
  }

  /** The session form of a PP_ function on this Pinpad's session, on a worker thread; a
   * close cuts it short with PP_ERR_CLOSED. */
  async #onSession(fn, ...args) {
    if (this.#closed) return Code.PP_ERR_CLOSED;
    const call = callAsync(this.#functions[sessionForm(fn)], this.#session, ...cArguments(fn, args));
    this.#inflight = call.then(() => undefined, () => undefined);
    const result = await call;
    return this.#closed && result !== Code.PP_OK ? Code.PP_ERR_CLOSED : result;
  }

  /** A function that does no I/O, on this Pinpad's session. */
  #local(fn, ...args) {
    if (this.#closed) return Code.PP_ERR_CLOSED;
    return this.#functions[sessionForm(fn)](this.#session, ...cArguments(fn, args));
  }

  /** A blocking command: rejects unless it returns PP_OK. */
  async #run(fn, ...args) {
    this.#check(fn, await this.#onSession(fn, ...args));
  }

  /** Throws when the call was cancelled or the Pinpad closed. */
  #cancelled(fn) {
    if (this.#closed) throw new LibraryError(Code.PP_ERR_CLOSED, fn);
    if (this.#cancel !== null) throw new Cancelled(fn, this.#cancel.reason);
  }

  /** Starts a command and polls it to its end; the poll's final result (PP_OK, or one of
   * `finals`), else throws. A cancel that came before sends nothing. */
  async #wait(start, args, answer = null, onMessage = null, finals = new Set()) {
    this.#cancelled(start);
    await this.#run(start, ...args);
    return this.#poll(native.POLLS[start], answer, onMessage, finals);
  }

  async #poll(poll, answer, onMessage, finals) {
    const hasMessage = native.PARAMS[poll].some(([name]) => name === 'message');
    const message = hasMessage ? Buffer.alloc(MESSAGE_SIZE) : null;
    const args = [answer, message].filter((buffer) => buffer !== null);
    const notify = onMessage ?? this.onMessage;
    let pending = true;
    try {
      for (;;) {
        this.#cancelled(poll);
        const result = await this.#onSession(poll, ...args);
        if (result === Code.PP_PROCESSING) {
          await this.#pause();
        } else if (result === Code.PP_NOTIFY && message !== null) {
          if (notify !== null) notify(messageText(message));
        } else {
          pending = false;
          if (result === Code.PP_OK || finals.has(result)) return result;
          throw errorFor(poll, result);
        }
      }
    } finally {
      // Cancelled, or a handler threw: the PIN pad drops the command.
      if (pending && !this.#closed) await this.#onSession('PP_Abort');
    }
  }

  /** The pause between two polls; a cancel or a close ends it at once. */
  #pause() {
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        clearTimeout(timer);
        this.#wake = null;
        resolve();
      };
      this.#wake = done;
      timer = setTimeout(done, this.pollPause);
      if (this.#cancel !== null) done();
    });
  }

  // ---- Blocking commands

  /** The PIN pad's identity. */
  async info() {
    return this.#call('PP_GetInfo', null, async () => {
      const answer = output('PP_GetInfo');
      await this.#run('PP_GetInfo', Buffer.from('00'), answer);
      return DeviceInfo.parse(answer);
    });
  }

  /** An acquirer network's data (index 1 to 99). */
  async networkInfo(index) {
    const field = digits(index, 2, 'index');
    if (field.toString() === '00') throw new RangeError('a network index is 1 to 99');
    return this.#call('PP_GetInfo', null, async () => {
      const answer = output('PP_GetInfo');
      await this.#run('PP_GetInfo', field, answer);
      return NetworkInfo.parse(answer);
    });
  }

  /** Shows `text`: lines split at "\n" (else the text flows from the first line into the
   * second), each cut and padded; accents dropped. */
  async display(text) {
    const field = screen(text);
    return this.#call('PP_Display', null, () => this.#run('PP_Display', field));
  }

  /** Shows a text with display controls; "\n" is the PIN pad's line break. */
  async displayEx(text) {
    const field = within('PP_DisplayEx', 'input', build('display_ex', {
      text: printable(text, { lineBreaks: true }) }));
    return this.#call('PP_DisplayEx', null, () => this.#run('PP_DisplayEx', field));
  }

  /** The version of the tables the PIN pad holds for an acquirer (0: the general one). */
  async tableVersion(acquirer = 0) {
    const field = digits(acquirer, 2, 'acquirer');
    return this.#call('PP_GetTimeStamp', null, () => this.#tableVersion(field));
  }

  async #tableVersion(acquirer) {
    const answer = output('PP_GetTimeStamp');
    await this.#run('PP_GetTimeStamp', acquirer, answer);
    return answer.toString('latin1');
  }

  /**
   * Loads table records for an acquirer (0: all) under a table version: each record begins
   * with its own length (3 digits, those included); as many go in each command as fit.
   */
  async loadTables(records, { version, acquirer = 0 } = {}) {
    const load = tableLoad({ version, records, acquirer });
    return this.#call('PP_TableLoadInit', null, () => this.#loadTables(load));
  }

  async #loadTables({ start, batches }) {
    const result = await this.#onSession('PP_TableLoadInit', start);
    if (result !== Code.PP_OK && result !== Status.TABVERDIF) throw errorFor('PP_TableLoadInit', result);
    for (const batch of batches) await this.#run('PP_TableLoadRec', batch);
    await this.#run('PP_TableLoadEnd');
  }

  /** 8 bytes (or 16 hexadecimal digits) enciphered under a working key, itself enciphered
   * under the master key of `keyIndex`; 16 hexadecimal digits. */
  async encryptBuffer(data, { keyIndex, workingKey, method = 1 } = {}) {
    const request = build('encrypt_buffer', {
      method: digits(method, 1, 'method'),
      master_key_index: digits(keyIndex, 2, 'keyIndex'),
      working_key: workingKeyField(workingKey),
      data: hexadecimal(data, 16, 'data'),
    });
    return this.#call('PP_EncryptBuffer', null, async () => {
      const answer = output('PP_EncryptBuffer');
      await this.#run('PP_EncryptBuffer', request, answer);
      return answer.toString('latin1');
    });
  }

  /** The key serial number of a DUKPT key (method 2 DES, 3 triple DES). */
  async dukptKsn({ keyIndex, method = 3 } = {}) {
    const request = build('get_dukpt', { method: digits(method, 1, 'method'),
      key_index: digits(keyIndex, 2, 'keyIndex') });
    return this.#call('PP_GetDUKPT', null, async () => {
      const answer = output('PP_GetDUKPT');
      await this.#run('PP_GetDUKPT', request, answer);
      return answer.toString('latin1');
    });
  }

  /** Defines the working key for PAN encipherment: mode 1 with 36 characters (no answer,
   * null), mode 2 with 263 (answers 256 characters). */
  async defineWkpan(mode, data) {
    const widths = { 1: 36, 2: 263 };
    const text = exact(data, 'data');
    const field = digits(mode, 1, 'mode');
    if (widths[field.toString()] !== text.length) {
      throw new RangeError('mode 1 takes 36 characters, mode 2 takes 263');
    }
    return this.#call('PP_DefineWKPAN', null, async () => {
      const answer = output('PP_DefineWKPAN');
      await this.#run('PP_DefineWKPAN', Buffer.concat([field, text]), answer);
      return field.toString() === '2' ? answer.toString('latin1') : null;
    });
  }

  /** Changes PIN pad parameters: `data` is pairs of characters. */
  async changeParameter(data) {
    const request = within('PP_ChangeParameter', 'input', build('change_parameter', {
      data: printable(data, { name: 'data' }) }));
    return this.#call('PP_ChangeParameter', null, () => this.#run('PP_ChangeParameter', request));
  }

  /** Loads a key: `data` is the 56 characters of the KLD field. */
  async keyLoad(data) {
    const text = exact(data, 'data');
    if (text.length !== param('PP_KeyLoad', 'input')[2]) throw new RangeError('a key load is 56 characters');
    return this.#call('PP_KeyLoad', null, () => this.#run('PP_KeyLoad', text));
  }

  /** Ends a chip transaction with the host's answer: `lead` (4 characters), then the three
   * data parts (a and c in pairs of hexadecimal digits). */
  async finishChip(lead, dataA, dataB, dataC) {
    const input1 = within('PP_FinishChip', 'input1', build('finish_chip_1', {
      lead: exact(lead, 'lead'), data_a: textArgument(dataA, 'dataA'),
      data_b: textArgument(dataB, 'dataB') }));
    const input2 = within('PP_FinishChip', 'input2', build('finish_chip_2', {
      data_c: textArgument(dataC, 'dataC') }));
    return this.#call('PP_FinishChip', null, async () => {
      const answer = output('PP_FinishChip');
      await this.#run('PP_FinishChip', input1, input2, answer);
      return ChipFinish.parse(answer);
    });
  }

  /** A command of the caller's own code with one field; the answer's first field. */
  async sendPropCmd(code, data = '') {
    const codeField = Buffer.from(commandCode(code), 'latin1');
    const text = within('PP_SendPropCmd', 'data', Buffer.from(printable(data, { name: 'data' }), 'latin1'));
    return this.#call('PP_SendPropCmd', null, async () => {
      const answer = output('PP_SendPropCmd');
      await this.#run('PP_SendPropCmd', codeField, text.length ? text : null, answer);
      return untilNul(answer).toString('latin1');
    });
  }

  // ---- Commands that wait for the person

  /** One key (a value of Key): ENTER, F1 to F4, CLEAR or CANCEL. */
  async readKey({ signal = null } = {}) {
    checkSignal(signal);
    return this.#call('PP_StartGetKey', signal, () => this.#wait('PP_StartGetKey', [], null, null, KEY_RESULTS));
  }

  /** A PIN entry for a card's PAN, under a working key enciphered under the master key of
   * `keyIndex` (method 0 DES, 1 triple DES, 2 and 3 DUKPT). */
  async getPin(pan, { keyIndex, workingKey, method = 1, minDigits = 4, maxDigits = 12,
    message = 'DIGITE A SENHA', onMessage = null, signal = null } = {}) {
    textArgument(pan, 'pan');
    if (!/^[0-9]{1,19}$/.test(pan)) throw new RangeError(`a PAN is 1 to 19 digits: ${JSON.stringify(pan)}`);
    const request = build('start_get_pin', {
      method: digits(method, 1, 'method'),
      master_key_index: digits(keyIndex, 2, 'keyIndex'),
      working_key: workingKeyField(workingKey),
      pan_length: digits(pan.length, 2),
      pan: fixed(pan, 19),
      entries: [{ min_digits: digits(minDigits, 2, 'minDigits'),
        max_digits: digits(maxDigits, 2, 'maxDigits'), message: screen(message, 'message') }],
    });
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_StartGetPIN', signal, async () => {
      const answer = output('PP_GetPIN');
      await this.#wait('PP_StartGetPIN', [request], answer, onMessage);
      return PinEntry.parse(answer);
    });
  }

  /**
   * Waits for the first of the watched events: a key, a swipe, the chip card (true: a card
   * inserted or already present; "removal": the card removed or already absent), a
   * contactless card (watching the contactless reader uses PP_StartCheckEventV108).
   */
  async checkEvent({ keys = true, magnetic = true, chip = true, contactless = null,
    signal = null } = {}) {
    const chipFlags = new Map([[false, '0'], [true, '1'], ['removal', '2']]);
    if (!chipFlags.has(chip)) throw new RangeError(`chip is true, false or "removal": ${String(chip)}`);
    let request = flag(keys, 'keys') + flag(magnetic, 'magnetic') + chipFlags.get(chip);
    let start = 'PP_StartCheckEvent';
    if (contactless !== null) {
      request += flag(contactless, 'contactless');
      start = 'PP_StartCheckEventV108';
    }
    checkSignal(signal);
    return this.#call(start, signal, async () => {
      const answer = output('PP_CheckEvent');
      await this.#wait(start, [Buffer.from(request, 'latin1')], answer);
      return Event.parse(answer);
    });
  }

  /**
   * Waits for a card (swiped, inserted, tapped when `contactless`) and reads it. `amount` in
   * cents, a whole number; `tableVersion` defaults to the one the PIN pad holds. When the PIN
   * pad answers that its tables are out of date and `tables` ({ version, records,
   * acquirer }) is given, they are loaded and the read goes on; without them the call
   * rejects with PinpadError TABVERDIF.
   */
  async readCard(amount = 0, { acquirer = 0, applicationType = 99, when = null,
    tableVersion = null, candidates = [], contactless = true, tables = null, onMessage = null,
    signal = null } = {}) {
    const moment = when ?? new Date();
    if (!(moment instanceof Date) || Number.isNaN(moment.getTime())) throw new TypeError('when must be a Date');
    if (!Array.isArray(candidates)) throw new TypeError('candidates must be an array of strings');
    const acquirerField = digits(acquirer, 2, 'acquirer');
    const fields = {
      acquirer: acquirerField,
      application_type: digits(applicationType, 2, 'applicationType'),
      amount: digits(amount, 12, 'amount'),
      date: String(moment.getFullYear() % 100).padStart(2, '0') + twoDigits(moment.getMonth() + 1)
        + twoDigits(moment.getDate()),
      time: twoDigits(moment.getHours()) + twoDigits(moment.getMinutes()) + twoDigits(moment.getSeconds()),
      table_version: tableVersion === null ? '0'.repeat(10) : digitText(tableVersion, 10, 'tableVersion'),
      entries: candidates.map((entry) => ({ entry: exact(entry, 'candidate') })),
      contactless: flag(contactless, 'contactless'),
    };
    build('start_get_card', fields); // every argument checked before anything is sent
    const load = tables !== null ? tableLoad(tables) : null;
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_StartGetCard', signal, async () => {
      if (tableVersion === null) fields.table_version = await this.#tableVersion(acquirerField);
      const answer = output('PP_GetCard');
      try {
        await this.#wait('PP_StartGetCard', [build('start_get_card', fields)], answer, onMessage);
      } catch (error) {
        if (!(error instanceof PinpadError) || error.code !== Status.TABVERDIF || load === null
          || error.err) throw error;
        this.#cancelled('PP_TableLoadInit');
        await this.#loadTables(load);
        await this.#wait('PP_ResumeGetCard', [], answer, onMessage);
      }
      return Card.parse(answer);
    });
  }

  /** Goes on with the card read that ended with TABVERDIF, once tables are loaded. */
  async resumeCard({ onMessage = null, signal = null } = {}) {
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_ResumeGetCard', signal, async () => {
      const answer = output('PP_GetCard');
      await this.#wait('PP_ResumeGetCard', [], answer, onMessage);
      return Card.parse(answer);
    });
  }

  /** Shows `message` until the card is out of the reader. */
  async removeCard(message = 'RETIRE O CARTAO', { onMessage = null, signal = null } = {}) {
    const field = screen(message, 'message');
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_StartRemoveCard', signal, async () => {
      await this.#wait('PP_StartRemoveCard', [field], null, onMessage);
    });
  }

  /** Goes on with a chip transaction: `head` (83 characters), then the three data parts
   * (b and c in pairs of hexadecimal digits). */
  async goOnChip(head, dataA = '', dataB = '', dataC = '', { onMessage = null, signal = null } = {}) {
    const inputs = [
      build('start_go_on_chip_1', { head: exact(head, 'head'), data_a: textArgument(dataA, 'dataA') }),
      build('start_go_on_chip_2', { data_b: textArgument(dataB, 'dataB') }),
      build('start_go_on_chip_3', { data_c: textArgument(dataC, 'dataC') }),
    ];
    inputs.forEach((text, index) => within('PP_StartGoOnChip', `input${index + 1}`, text));
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_StartGoOnChip', signal, async () => {
      const answer = output('PP_GoOnChip');
      await this.#wait('PP_StartGoOnChip', inputs, answer, onMessage);
      return ChipResult.parse(answer);
    });
  }

  /**
   * A direct exchange with the chip card (operation 0 to 2, data as a Buffer or hexadecimal
   * digits; operation 3, the PIN-related one, takes the 41 characters that follow its
   * length); the card's answer in hexadecimal.
   */
  async chipDirect(operation, data = '', { lead = '0', signal = null } = {}) {
    const leadField = exact(lead, 'lead');
    const operationField = digits(operation, 1, 'operation');
    let request;
    if (operationField.toString() === '3') {
      // The library reads 46 characters for this operation, whatever its length says.
      if (typeof data !== 'string' || data.length !== 41 || leadField.length !== 1) {
        throw new RangeError('operation 3 takes a lead of 1 character and a text of 41');
      }
      request = Buffer.concat([leadField, Buffer.from('3004'), exact(data, 'data')]);
    } else {
      const text = data instanceof Uint8Array ? Buffer.from(data).toString('hex') : textArgument(data, 'data');
      request = build('start_chip_direct', { lead: leadField, operation: operationField,
        data: hexadecimal(text, text.length, 'data') });
    }
    within('PP_StartChipDirect', 'input', request);
    checkSignal(signal);
    return this.#call('PP_StartChipDirect', signal, async () => {
      const answer = output('PP_ChipDirect');
      await this.#wait('PP_StartChipDirect', [request], answer);
      return parse('chip_direct', answer, 'PP_ChipDirect').data;
    });
  }

  /** The generic command with `data`; the data of its answer. */
  async genericCommand(data, { lead = '00', onMessage = null, signal = null } = {}) {
    const request = within('PP_StartGenericCmd', 'input', build('start_generic_cmd', {
      lead: exact(lead, 'lead'), data: printable(data, { name: 'data' }) }));
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_StartGenericCmd', signal, async () => {
      const answer = output('PP_GenericCmd');
      await this.#wait('PP_StartGenericCmd', [request], answer, onMessage);
      return parse('generic_cmd', answer, 'PP_GenericCmd').data;
    });
  }

  // ---- ABECS 2 commands

  /**
   * An ABECS 2 command with parameter records (a Map or an object of identifier: value, an
   * array of values gives one record each, in order) and its whole response. String values
   * are checked as display texts ("\n" the PIN pad's line break); Buffers go as they are. A
   * command that waits for the person (`wait`, by default the known ones, whatever their
   * case) is polled like the other waits.
   */
  async execute(code, params = {}, { wait = null, onMessage = null, signal = null } = {}) {
    const codeText = Buffer.from(commandCode(code), 'latin1');
    const records = [];
    const entries = params instanceof Map ? [...params.entries()] : Object.entries(params ?? {});
    for (const [key, values] of entries) {
      const identifier = typeof key === 'string' && /^[0-9]+$/.test(key) ? Number(key) : key;
      if (number(identifier, 'identifier') > 0xFFFFn) {
        throw new RangeError(`an identifier is 0 to 65535: ${identifier}`);
      }
      const listed = Array.isArray(values) ? values : [values];
      for (const value of listed) {
        let data;
        if (typeof value === 'string') {
          data = Buffer.from(printable(value, { lineBreaks: true, name: 'value' }), 'latin1');
        } else if (value instanceof Uint8Array) {
          data = Buffer.from(value);
        } else {
          throw new TypeError("a parameter's value is a string or a Buffer");
        }
        within('PP_AbecsSetParam', 'length', data);
        records.push([Number(identifier), data]);
      }
    }
    const waits = wait === null ? waitsForPerson(code) : flag(wait, 'wait') === '1';
    callback(onMessage, 'onMessage');
    checkSignal(signal);
    return this.#call('PP_AbecsStartCmd', signal, async () => {
      this.#check('PP_AbecsStartCmd', this.#local('PP_AbecsStartCmd', codeText), LOCAL);
      for (const [identifier, data] of records) {
        this.#check('PP_AbecsSetParam', this.#local('PP_AbecsSetParam', identifier, data.length,
          data.length ? data : null), LOCAL);
      }
      if (waits) {
        await this.#wait('PP_AbecsStartExec', [], null, onMessage);
      } else {
        this.#cancelled('PP_AbecsExecNBlk');
        await this.#run('PP_AbecsExecNBlk');
      }
      return new AbecsResponse(this.#responseRecords());
    });
  }

  #responseRecords() {
    const value = output('PP_AbecsLookResp', 'value');
    const records = [];
    for (let position = 0; ; position += 1) {
      const identifier = [0];
      const length = [0];
      const result = this.#local('PP_AbecsLookResp', position, value.length, identifier, length, value);
      if (result === Code.PP_ERR_NOPARAM) return records;
      this.#check('PP_AbecsLookResp', result, LOCAL);
      records.push([identifier[0], Buffer.from(value.subarray(0, length[0]))]);
    }
  }
}

/** The PP_TableLoadInit input and the PP_TableLoadRec inputs of a load, checked. */
function tableLoad(tables) {
  if (tables === null || typeof tables !== 'object') {
    throw new TypeError('tables are { version, records, acquirer }');
  }
  const { version, records, acquirer = 0 } = tables;
  const start = build('table_load_init', { acquirer: digits(acquirer, 2, 'acquirer'),
    table_version: digitText(version, 10, 'version') });
  return { start, batches: tableBatches(records) };
}

/** The PP_TableLoadRec inputs that carry `records`: as many records in each as fit. */
function tableBatches(records) {
  if (records === null || typeof records !== 'object' || !(Symbol.iterator in records)) {
    throw new TypeError('table records are an array of strings or Buffers');
  }
  const most = param('PP_TableLoadRec', 'input')[2];
  const countDigits = native.LAYOUTS.table_load_rec[0][2];
  const batches = [];
  let current = [];
  let size = countDigits;
  for (const record of records) {
    let data;
    if (typeof record === 'string') data = exact(record, 'record');
    else if (record instanceof Uint8Array) data = Buffer.from(record);
    else throw new TypeError('a table record is a string or a Buffer');
    const declared = data.subarray(0, 3).toString('latin1');
    if (!/^[0-9]{3}$/.test(declared) || Number(declared) !== data.length) {
      throw new RangeError('a table record begins with its own length (3 digits)');
    }
    if (countDigits + data.length > most) throw new RangeError(`a table record of ${data.length} bytes does not fit`);
    if (current.length && (size + data.length > most || current.length === 10 ** countDigits - 1)) {
      batches.push(current);
      current = [];
      size = countDigits;
    }
    current.push({ record: data.subarray(3) });
    size += data.length;
  }
  if (current.length) batches.push(current);
  return batches.map((batch) => build('table_load_rec', { records: batch }));
}

module.exports = { Pinpad, portText, workingKeyField, waitsForPerson, WAITING_COMMANDS };
