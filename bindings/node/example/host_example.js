// SPDX-License-Identifier: MIT
// host_example.js: a payment host's first steps with the bravik package, to copy from.
//
//   node host_example.js [port] [--library PATH] [--settings FILE]
//
// Opens a secure session on the port ("07" by default: serial port 7 of the settings; "00":
// their TCP address; or the PIN pad itself: a device path such as /dev/ttyACM0, or
// host:port), reads the PIN pad's identity, shows a message, asks for a PIN, reads a card
// (given up after two minutes, or at Ctrl-C), asks for it back, lists what the ABECS 2
// command GIX answers, and closes. Every step is printed with its result. Exit code 0 when
// every step worked. The library is libbravik.so.1 (BRAVIK.DLL on Windows), or --library,
// or $BRAVIK_LIBRARY.
'use strict';

const { parseArgs } = require('node:util');
const bravik = require('bravik');

let failures = 0;

/** Runs one step and prints its result; counts the steps that failed. */
async function step(name, action) {
  try {
    const result = await action();
    console.log(`${name.padEnd(28)} -> ok`);
    return result;
  } catch (error) {
    if (!(error instanceof bravik.BravikError)) throw error;
    console.log(`${name.padEnd(28)} -> ${error.source} ${error.code} ${error.name} (${error.meaning})`);
    failures += 1;
    return null;
  }
}

function showMessage(message) {
  console.log(`    PIN pad says: [${message.replace('\n', ' | ')}]`);
}

async function main() {
  const { values, positionals } = parseArgs({ allowPositionals: true,
    options: { library: { type: 'string' }, settings: { type: 'string' } } });
  const port = positionals[0] ?? '07';
  // A real host keeps its own key pair; a new one serves the example as well.
  const key = await bravik.KeyPair.generate();
  const pinpad = await step(`open secure on ${port}`, () => bravik.Pinpad.open(port, {
    key, library: values.library ?? null, settings: values.settings ?? null,
    onMessage: showMessage, closeMessage: 'BRAVIK EXAMPLE\nATE LOGO' }));
  if (pinpad === null) return 1;
  // Ctrl-C ends the wait in progress: the PIN pad is told to stop, and the session closes.
  const interrupt = new AbortController();
  process.once('SIGINT', () => interrupt.abort());
  try {
    console.log(`    session            ${pinpad.secure ? 'secure (AES-128)' : 'plain'}`);
    const info = await step('identity', () => pinpad.info());
    if (info) {
      for (const [label, value] of [['manufacturer', info.manufacturer], ['model', info.model],
        ['firmware', info.firmwareVersion], ['ABECS version', info.abecsVersion],
        ['application', info.applicationVersion], ['serial number', info.serialNumber]]) {
        console.log(`    ${label.padEnd(18)} ${value}`);
      }
    }
    await step('display', () => pinpad.display('BRAVIK EXAMPLE\nOLÁ, NODE.JS!'));

    // PIN entry under the master key of slot 12 (triple DES), 4 to 12 digits.
    const entry = await step('PIN entry', () => pinpad.getPin('1111111111111111111', {
      keyIndex: 12, workingKey: 'A5'.repeat(16), message: 'DIGITE A SENHA: (1234)',
      signal: interrupt.signal }));
    if (entry) console.log(`    PIN block          ${entry.pinBlock}`);

    // A card read with the tables the PIN pad holds now, without the contactless reader;
    // the cashier's wait ends after two minutes.
    const signal = AbortSignal.any?.([interrupt.signal, AbortSignal.timeout(120000)])
      ?? interrupt.signal;
    const card = await step('card read', () => pinpad.readCard(1000, { contactless: false, signal }));
    if (card) {
      console.log(`    card               ${card.cardType.toLowerCase()}, PAN ${card.pan}, expiry ${card.expiry}`);
      await step('card removal', () => pinpad.removeCard('RETIRE O CARTAO', { signal: interrupt.signal }));
    }

    if (pinpad.secure) {
      const response = await step('GIX', () => pinpad.execute('GIX'));
      for (const [identifier, data] of response?.records ?? []) {
        console.log(`    parameter 0x${identifier.toString(16).toUpperCase().padStart(4, '0')}   ${data.toString('latin1')}`);
      }
    }
  } finally {
    await step('close', () => pinpad.close());
  }
  console.log(failures === 0 ? 'all steps worked' : 'some steps failed');
  return failures === 0 ? 0 : 1;
}

main().then((code) => { process.exitCode = code; });
