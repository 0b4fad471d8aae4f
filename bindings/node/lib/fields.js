// SPDX-License-Identifier: MIT
// The fixed-width fields of the library's inputs, built from JavaScript values and checked
// before anything is sent, and the outputs parsed by their layouts. A value of the wrong type
// is a TypeError; a value its field cannot take, a RangeError.
'use strict';

const native = require('./native');
const { LibraryError } = require('./errors');

const { lines: LINES, columns: COLUMNS, first_char: FIRST, last_char: LAST } = native.DISPLAY;
const LINE_BREAK = String.fromCharCode(native.DISPLAY.line_break);

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'string') return `the string ${JSON.stringify(value)}`;
  return `${typeof value} ${String(value)}`;
}

/** `value` when it is a string; TypeError for anything else. */
function textArgument(value, name = 'text') {
  if (typeof value !== 'string') {
    throw new TypeError(`${name} must be a string, not ${describe(value)}`);
  }
  return value;
}

/**
 * A text the PIN pad can show: characters of the display's range, accented letters folded
 * to their plain ones and combining marks dropped ("Olá, João" is "Ola, Joao"); with
 * `lineBreaks`, a line end ("\n", "\r\n" or "\r") becomes the PIN pad's line break. Any other
 * character is a RangeError.
 */
function printable(text, { lineBreaks = false, name = 'text' } = {}) {
  let plain = '';
  for (const c of textArgument(text, name).replace(/\r\n/g, '\n')) {
    const point = c.codePointAt(0);
    if (point >= FIRST && point <= LAST) {
      plain += c;
    } else if (point in native.FOLDING) {
      plain += native.FOLDING[point];
    } else if (native.FOLDING_DROPPED.some(([low, high]) => point >= low && point <= high)) {
      continue;
    } else if (lineBreaks && (c === '\r' || c === '\n')) {
      plain += LINE_BREAK;
    } else {
      throw new RangeError(`the PIN pad cannot show ${JSON.stringify(c)} in ${JSON.stringify(text)}`);
    }
  }
  return plain;
}

/** `text` printable, at its own width: for parts whose width the layout checks. */
function exact(text, name = 'text') {
  return Buffer.from(printable(text, { name }), 'latin1');
}

/** `text` as exactly `width` bytes: printable, cut, padded with spaces. */
function fixed(text, width, name = 'text') {
  return Buffer.from(printable(text, { name }).slice(0, width).padEnd(width), 'latin1');
}

/**
 * The text of a whole display (two lines of 16): lines split at "\n", each cut and padded to
 * its width; a text without "\n" flows from one line into the next.
 */
function screen(text, name = 'text') {
  const lines = printable(text, { lineBreaks: true, name }).split(LINE_BREAK);
  if (lines.length > LINES) {
    throw new RangeError(`the display has ${LINES} lines: ${JSON.stringify(text)}`);
  }
  if (lines.length === 1) {
    return Buffer.from(lines[0].slice(0, COLUMNS * LINES).padEnd(COLUMNS * LINES), 'latin1');
  }
  while (lines.length < LINES) lines.push('');
  return Buffer.from(lines.map((line) => line.slice(0, COLUMNS).padEnd(COLUMNS)).join(''), 'latin1');
}

/** The PIN pad's message (32 characters) as the display's lines without their trailing
 * spaces, joined by "\n". */
function messageText(raw) {
  const text = Buffer.from(raw).subarray(0, COLUMNS * LINES).toString('latin1');
  const lines = [];
  for (let i = 0; i < text.length; i += COLUMNS) lines.push(text.slice(i, i + COLUMNS).trimEnd());
  return lines.join('\n');
}

/**
 * A whole number argument: an integer Number or a BigInt, as a BigInt. TypeError for
 * anything else (a fraction, a boolean, a string), so that 15.99 is never sent as 15.
 */
function number(value, name = 'value') {
  if (typeof value === 'bigint') return value;
  if (typeof value === 'number' && Number.isInteger(value)) return BigInt(value);
  throw new TypeError(`${name} must be a whole number (an integer or a BigInt), not ${describe(value)}`);
}

/** A whole number as `width` decimal digits; RangeError when it does not fit. */
function digits(value, width, name = 'value') {
  const whole = number(value, name);
  const most = 10n ** BigInt(width) - 1n;
  if (whole < 0n || whole > most) throw new RangeError(`${name} must be 0 to ${most}: ${whole}`);
  return Buffer.from(whole.toString().padStart(width, '0'), 'latin1');
}

/** A text of exactly `width` decimal digits (a table version). */
function digitText(text, width, name = 'value') {
  const value = textArgument(text, name);
  if (!new RegExp(`^[0-9]{${width}}$`).test(value)) {
    throw new RangeError(`${name} must be ${width} digits: ${JSON.stringify(value)}`);
  }
  return Buffer.from(value, 'latin1');
}

/** Bytes (a Buffer or Uint8Array) or a text of hexadecimal digits as exactly `width`
 * upper-case digits. */
function hexadecimal(value, width, name = 'value') {
  const text = value instanceof Uint8Array ? Buffer.from(value).toString('hex')
    : textArgument(value, name);
  if (!/^[0-9A-Fa-f]*$/.test(text)) {
    throw new RangeError(`${name} must be hexadecimal: ${JSON.stringify(text)}`);
  }
  if (text.length !== width) {
    throw new RangeError(`${name} must be ${width} hexadecimal digits: ${JSON.stringify(text)}`);
  }
  return Buffer.from(text.toUpperCase(), 'latin1');
}

function asBytes(value, name) {
  if (typeof value === 'string') return Buffer.from(value, 'latin1');
  if (value instanceof Uint8Array) return Buffer.from(value);
  throw new TypeError(`${name} must be a Buffer or a string, not ${describe(value)}`);
}

/** {count name: value} implied by the variable parts' data and the groups' lists. */
function countValues(parts, values) {
  const counts = {};
  for (const [name, shape, count, unit] of parts) {
    if (shape === 'length' && !count.includes('.')) {
      const data = asBytes(values[name], name);
      if (data.length % unit) throw new RangeError(`${name} must be a multiple of ${unit} bytes`);
      counts[count] = data.length / unit;
    } else if (shape === 'repeat') {
      counts[count] = values[name].length;
    }
  }
  return counts;
}

function buildParts(parts, values, output) {
  const counts = countValues(parts, values);
  for (const part of parts) {
    const [name, shape] = part;
    if (shape === 'digits') {
      let value;
      if (!(name in counts)) value = values[name];
      else value = part[3] ? counts[name] + part[2] : counts[name];
      output.push(digits(value, part[2], name));
    } else if (shape === 'repeat') {
      for (const group of values[name]) buildParts(part[3], group, output);
    } else {
      const data = asBytes(values[name], name);
      if (shape === 'size' && part[2] !== null && data.length !== part[2]) {
        throw new RangeError(`${name} must be ${part[2]} bytes, not ${data.length}: ${JSON.stringify(data.toString('latin1'))}`);
      }
      output.push(data);
    }
  }
}

/**
 * The input text of a layout from its parts' values: every fixed part must have its exact
 * width; the counts are computed from the data that follows them (or the number of groups).
 */
function build(layout, values) {
  const output = [];
  buildParts(native.LAYOUTS[layout], values, output);
  return Buffer.concat(output);
}

function malformed(layout, fn) {
  return new LibraryError(native.Code.PP_ERR_RESPONSE, fn,
    `the answer does not have the layout ${layout}`);
}

function parseParts(parts, data, start, values, layout, fn) {
  const counts = {};
  let position = start;
  for (const part of parts) {
    const [name, shape] = part;
    let end;
    if (shape === 'size') {
      end = part[2] === null ? data.length : position + part[2];
      values[name] = data.subarray(position, end).toString('latin1');
    } else if (shape === 'digits') {
      end = position + part[2];
      const text = data.subarray(position, end).toString('latin1');
      if (!new RegExp(`^[0-9]{${part[2]}}$`).test(text)) throw malformed(layout, fn);
      values[name] = Number(text);
      counts[name] = part[3] ? values[name] - part[2] : values[name];
    } else if (shape === 'length') {
      end = position + counts[part[2]] * part[3];
      values[name] = data.subarray(position, end).toString('latin1');
    } else {
      const groups = [];
      end = position;
      for (let i = 0; i < counts[part[2]]; i += 1) {
        const group = {};
        end = parseParts(part[3], data, end, group, layout, fn);
        groups.push(group);
      }
      values[name] = groups;
    }
    if (end > data.length) throw malformed(layout, fn);
    position = end;
  }
  return position;
}

/**
 * {part name: text, count or list of groups} of an output in a layout. An output shorter
 * than its layout, or a count that is not digits, is a LibraryError PP_ERR_RESPONSE.
 */
function parse(layout, data, fn = null) {
  const values = {};
  parseParts(native.LAYOUTS[layout], Buffer.from(data), 0, values, layout, fn);
  return values;
}

/** The bytes a library output buffer holds up to its first NUL. */
function untilNul(buffer) {
  const end = buffer.indexOf(0);
  return end < 0 ? buffer : buffer.subarray(0, end);
}

module.exports = {
  textArgument, printable, exact, fixed, screen, messageText, number, digits, digitText,
  hexadecimal, build, parse, untilNul, LINES, COLUMNS,
};
