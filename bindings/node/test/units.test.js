// SPDX-License-Identifier: MIT
// The shared rules without a PIN pad: the cases of the parity file (BRAVIK_PARITY_CASES),
// the numbers, the card's text for logs and the package's own version.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');
const { describe, test } = require('node:test');

const bravik = require('..');
const native = require('../lib/native');
const { EXCHANGE, LOCAL, errorFor } = require('../lib/errors');
const { digits, messageText, number, screen } = require('../lib/fields');
const { portText, workingKeyField } = require('../lib/pinpad');

const parity = JSON.parse(fs.readFileSync(process.env.BRAVIK_PARITY_CASES
  ?? path.join(__dirname, '..', '..', 'parity_cases.json'), 'utf8'));

const PAN = '4761739001010010';
const TRACK2 = '4761739001010010=30122011143804400000';

/** A PP_GetCard answer of the simulator's card, read as `code`. */
function cardAnswer(code) {
  const values = [code, '0', '99', '01', '01', '00', ''.padEnd(76), String(TRACK2.length).padStart(2, '0'),
    TRACK2.padEnd(37), '000', ''.padEnd(104), String(PAN.length).padStart(2, '0'), PAN.padEnd(19), '00',
    'CREDITO SIMULADO', '201', 'SIMULADOR/CARTAO'.padEnd(26), '301231', '00', ''.padEnd(19),
    '00000000', '076', '000'];
  return Buffer.from(values.join(''), 'latin1');
}

/** The outcome of `run`: its value, or the class of the error it threw. */
function outcome(run) {
  try {
    return { value: run() };
  } catch (error) {
    return { error: error.constructor };
  }
}

describe('parity cases', () => {
  test('display texts fill the 32 characters of the screen or are refused', () => {
    for (const { text, screen: expected } of parity.display.cases) {
      const got = outcome(() => screen(text).toString('latin1'));
      assert.deepEqual(got, expected === null ? { error: RangeError } : { value: expected }, text);
    }
  });

  test("the PIN pad's messages are the display's lines joined by a line feed", () => {
    for (const { raw, message } of parity.messages.cases) {
      assert.equal(messageText(Buffer.from(raw, 'latin1')), message, raw);
    }
  });

  test('ports are a number of the settings, a device path or a TCP address', () => {
    for (const { port, text } of parity.ports.cases) {
      const got = outcome(() => portText(port).toString('utf8'));
      assert.deepEqual(got, text === null ? { error: RangeError } : { value: text }, port);
    }
  });

  test("a card answer's first two characters give its type, any other is a bad response", () => {
    for (const { code, type } of parity.card_types.cases) {
      if (type === null) {
        assert.throws(() => bravik.Card.parse(cardAnswer(code)),
          (error) => error instanceof bravik.LibraryError && error.name === 'PP_ERR_RESPONSE', code);
      } else {
        const card = bravik.Card.parse(cardAnswer(code));
        assert.equal(card.cardType, type);
        assert.equal(card.cardType, bravik.CardType[type]);
      }
    }
  });

  test("a card's text for logs masks its PAN", () => {
    for (const { pan, shown } of parity.pans.cases) {
      assert.equal(bravik.maskedPan(pan), shown, pan);
    }
  });

  test('working keys are 32 hexadecimal digits, or 16 followed by zeros', () => {
    for (const { key, field } of parity.working_keys.cases) {
      const got = outcome(() => workingKeyField(key).toString('latin1'));
      assert.deepEqual(got, field === null ? { error: RangeError } : { value: field }, key);
    }
  });

  test('amounts are whole numbers of cents in 12 digits', () => {
    for (const { amount, field } of parity.amounts.cases) {
      const got = outcome(() => digits(amount, 12, 'amount').toString('latin1'));
      assert.deepEqual(got, field === null ? { error: RangeError } : { value: field }, String(amount));
    }
    for (const other of parity.amounts.other_types) {
      assert.throws(() => digits(other, 12, 'amount'), TypeError, String(other));
    }
  });

  test('the ABECS 2 commands that wait are known whatever their case', () => {
    for (const { code, waits } of parity.waiting_commands.cases) {
      assert.equal(bravik.waitsForPerson(code), waits, code);
    }
  });

  test("a failed call's value becomes the error of its source", () => {
    for (const c of parity.errors.cases) {
      const error = errorFor('PP_Test', c.result, c.sent ? EXCHANGE : LOCAL);
      const where = JSON.stringify(c);
      assert.ok(error instanceof bravik.BravikError, where);
      assert.ok(error instanceof (c.source === 'pinpad' ? bravik.PinpadError : bravik.LibraryError), where);
      assert.equal(error instanceof bravik.Busy, Boolean(c.busy), where);
      assert.deepEqual([error.source, error.code, error.name, error.result], [c.source, c.code, c.name, c.result], where);
      assert.equal(error.err ?? false, c.err, where);
      assert.equal(error.function, 'PP_Test');
      assert.match(error.message, new RegExp(`${c.code} ${c.name}: `));
    }
  });
});

describe('numbers', () => {
  const cases = [
    [7, 7n], [7n, 7n], [0, 0n], [-3, -3n],
    [1.5, TypeError], [true, TypeError], [false, TypeError], ['7', TypeError], [null, TypeError],
    [undefined, TypeError], [Number.NaN, TypeError], [Infinity, TypeError], [new Number(7), TypeError],
  ];
  test('only integers and BigInts are whole numbers', () => {
    for (const [value, expected] of cases) {
      if (typeof expected === 'bigint') assert.equal(number(value), expected, String(value));
      else assert.throws(() => number(value), expected, String(value));
    }
  });

  test('a BigInt beyond the safe integers is sent exactly or refused', () => {
    assert.equal(digits(999999999999n, 12).toString(), '999999999999');
    assert.throws(() => digits(2n ** 64n, 12), RangeError);
    assert.throws(() => digits(2 ** 60, 12), RangeError);
  });
});

describe("a card's text", () => {
  const card = bravik.Card.parse(cardAnswer('03'));
  const texts = {
    toString: String(card),
    inspect: util.inspect(card),
    'console format': util.format('%o', card),
    JSON: JSON.stringify(card),
    'JSON of an object holding it': JSON.stringify({ sale: { card } }),
    'template literal': `${card}`,
  };
  for (const [how, text] of Object.entries(texts)) {
    test(`${how} gives the type, the PAN masked and the label, nothing else`, () => {
      assert.match(text, /CHIP/);
      assert.match(text, /476173\*{6}0010/);
      assert.match(text, /CREDITO SIMULADO/);
      for (const secret of [PAN, TRACK2, 'SIMULADOR', '301231', '3012201']) {
        assert.ok(!text.includes(secret), `${how} shows ${secret}: ${text}`);
      }
    });
  }

  test('the parsed card still holds every field for the sale', () => {
    assert.deepEqual([card.pan, card.tracks.track2, card.cardholderName, card.expiry],
      [PAN, TRACK2, 'SIMULADOR/CARTAO', '301231']);
    assert.ok(!util.inspect(card.tracks).includes(TRACK2));
  });
});

describe('the package', () => {
  test("its version is the description's", () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
    assert.equal(manifest.version, native.VERSION);
    assert.equal(bravik.version, native.VERSION);
  });

  test('koffi is pinned to one version in the manifest and the lock', () => {
    const folder = path.join(__dirname, '..');
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const lock = JSON.parse(fs.readFileSync(path.join(folder, 'package-lock.json'), 'utf8'));
    assert.match(manifest.dependencies.koffi, /^\d+\.\d+\.\d+$/);
    assert.equal(lock.packages['node_modules/koffi'].version, manifest.dependencies.koffi);
  });

  test('a Pinpad is made only by open', () => {
    assert.throws(() => new bravik.Pinpad(), TypeError);
  });
});
