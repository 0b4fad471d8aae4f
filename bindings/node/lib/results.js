// SPDX-License-Identifier: MIT
// What the PIN pad's answers mean, parsed: the device, a card, a PIN entry, an event, the
// chip steps, an ABECS 2 response.
'use strict';

const util = require('node:util');
const native = require('./native');
const { LibraryError } = require('./errors');
const { parse } = require('./fields');

const { Key, CardType, EventKind } = native;
const CARD_TYPES = new Map(native.CARD_TYPES.map(([code, name]) => [code, name]));
const KEY_NAMES = new Map(Object.entries(Key).map(([name, value]) => [value, name]));

/**
 * A PAN as a card's text shows it: its first 6 and last 4 digits, the others masked (a PAN
 * of 10 digits or fewer shows only its last 4).
 */
function maskedPan(pan) {
  const [first, last, mask] = native.PAN_SHOWN;
  if (pan.length <= first + last) {
    return mask.repeat(Math.max(pan.length - last, 0)) + pan.slice(-last);
  }
  return pan.slice(0, first) + mask.repeat(pan.length - first - last) + pan.slice(-last);
}

/** `text` cut at a decimal length field (a length that is not digits gives ""). */
function cut(text, length) {
  const trimmed = length.trim();
  return /^[0-9]+$/.test(trimmed) ? text.slice(0, Number(trimmed)) : '';
}

/** The PIN pad's identity (PP_GetInfo "00"), trailing spaces removed. */
class DeviceInfo {
  static parse(output) {
    const values = parse('get_info_device', output, 'PP_GetInfo');
    const info = new DeviceInfo();
    for (const name of ['manufacturer', 'model', 'firmware_version', 'abecs_version',
      'application_version', 'serial_number']) {
      info[name.replace(/_(.)/g, (_, c) => c.toUpperCase())] = values[name].trimEnd();
    }
    return Object.freeze(info);
  }
}

/** One acquirer network's data (PP_GetInfo "01".."99"). */
class NetworkInfo {
  static parse(output) {
    const values = parse('get_info_network', output, 'PP_GetInfo');
    const info = new NetworkInfo();
    info.networkName = values.network_name.trimEnd();
    info.applicationVersion = values.application_version.trimEnd();
    info.proprietaryInformation = values.proprietary_information.trimEnd();
    info.sams = values.sams.match(/../g) ?? [];
    return Object.freeze(info);
  }
}

/** A magnetic stripe's tracks, each cut at its length ("" when absent). Its text for logs
 * gives only the tracks' lengths. */
class Tracks {
  constructor(track1, track2, track3) {
    this.track1 = track1;
    this.track2 = track2;
    this.track3 = track3;
    Object.freeze(this);
  }

  static fromValues(values) {
    return new Tracks(...[1, 2, 3].map((n) => cut(values[`track${n}`], values[`track${n}_length`])));
  }

  toString() {
    return `Tracks(<${this.track1.length}, ${this.track2.length}, ${this.track3.length} characters>)`;
  }

  toJSON() {
    return { lengths: [this.track1.length, this.track2.length, this.track3.length] };
  }

  [util.inspect.custom]() {
    return this.toString();
  }
}

/**
 * A card read by PP_GetCard: how it was read, its PAN, tracks, expiry and holder. Its text
 * for logs (toString, util.inspect, JSON.stringify) gives the type, the PAN masked and the
 * label, nothing else.
 */
class Card {
  static parse(output) {
    const values = parse('get_card', output, 'PP_GetCard');
    const cardType = CARD_TYPES.get(values.card_type);
    if (cardType === undefined) {
      throw new LibraryError(native.Code.PP_ERR_RESPONSE, 'PP_GetCard',
        `unknown card type ${JSON.stringify(values.card_type)}`);
    }
    const card = new Card();
    Object.assign(card, {
      cardType,
      applicationType: values.application_type,
      acquirer: values.acquirer,
      recordIndex: values.record_index,
      tracks: Tracks.fromValues(values),
      pan: cut(values.pan, values.pan_length),
      panSequenceNumber: values.pan_sequence_number,
      applicationLabel: values.application_label.trimEnd(),
      serviceCode: values.service_code,
      cardholderName: values.cardholder_name.trimEnd(),
      expiry: values.expiry,
      externalNumber: cut(values.external_number, values.external_number_length),
      balance: values.balance,
      countryCode: values.country_code,
      acquirerData: values.acquirer_data,
      lastChipReadStatus: values.last_chip_read_status,
    });
    Object.defineProperty(card, 'raw', { value: Buffer.from(output), enumerable: false });
    return Object.freeze(card);
  }

  toString() {
    return `Card(cardType=${this.cardType}, pan=${maskedPan(this.pan)}, applicationLabel=${JSON.stringify(this.applicationLabel)})`;
  }

  toJSON() {
    return { cardType: this.cardType, pan: maskedPan(this.pan),
      applicationLabel: this.applicationLabel };
  }

  [util.inspect.custom]() {
    return this.toString();
  }
}

/** A PIN entry: the enciphered PIN block (16 hexadecimal digits) and the key serial number
 * (20 characters; zeros or spaces for a master-key method). */
class PinEntry {
  static parse(output) {
    const values = parse('get_pin', output, 'PP_GetPIN');
    return Object.freeze(Object.assign(new PinEntry(), { pinBlock: values.pin_block, ksn: values.ksn }));
  }
}

/** What PP_CheckEvent reported: `kind` (EventKind), `key` for KEY, `tracks` for MAGNETIC. */
class Event {
  constructor(kind, raw, { key = null, tracks = null } = {}) {
    this.kind = kind;
    this.key = key;
    this.tracks = tracks;
    Object.defineProperty(this, 'raw', { value: raw, enumerable: false });
    Object.freeze(this);
  }

  static parse(output) {
    const buffer = Buffer.from(output);
    const text = buffer.toString('latin1').replace(/\0+$/, '');
    for (const [code, name] of native.CKE_EVENTS) {
      if (!text.startsWith(code)) continue;
      if (name === EventKind.KEY) {
        const keyDigits = text.slice(1, 3);
        if (!/^[0-9]{2}$/.test(keyDigits) || !KEY_NAMES.has(Number(keyDigits))) break;
        return new Event(name, text, { key: Number(keyDigits) });
      }
      if (name === EventKind.MAGNETIC) {
        const tracks = Tracks.fromValues(parse('check_event_magnetic', buffer.subarray(1), 'PP_CheckEvent'));
        return new Event(name, text, { tracks });
      }
      return new Event(name, text);
    }
    throw new LibraryError(native.Code.PP_ERR_RESPONSE, 'PP_CheckEvent',
      `unknown event ${JSON.stringify(text.slice(0, 4))}`);
  }
}

/** PP_GoOnChip's answer: its fixed head, the first data part and the second. */
class ChipResult {
  static parse(output) {
    const values = parse('go_on_chip', output, 'PP_GoOnChip');
    return Object.freeze(Object.assign(new ChipResult(), {
      head: values.head, dataC: values.data_c, dataD: values.data_d }));
  }
}

/** PP_FinishChip's answer: the decision character and its three data parts. */
class ChipFinish {
  static parse(output) {
    const values = parse('finish_chip', output, 'PP_FinishChip');
    return Object.freeze(Object.assign(new ChipFinish(), {
      decision: values.decision, dataA: values.data_a, dataK: values.data_k, dataD: values.data_d }));
  }
}

/**
 * An ABECS 2 response: `records`, every [identifier, value] in the order the PIN pad sent
 * them. get(identifier) gives an identifier's first value (a Buffer), all(identifier) every
 * one, text(identifier) the first as text.
 */
class AbecsResponse {
  constructor(records) {
    this.records = records;
    Object.freeze(this);
  }

  get(identifier) {
    return this.records.find(([key]) => key === identifier)?.[1];
  }

  has(identifier) {
    return this.records.some(([key]) => key === identifier);
  }

  all(identifier) {
    return this.records.filter(([key]) => key === identifier).map(([, value]) => value);
  }

  text(identifier, fallback = undefined) {
    const value = this.get(identifier);
    return value === undefined ? fallback : value.toString('latin1');
  }
}

module.exports = {
  maskedPan, DeviceInfo, NetworkInfo, Tracks, Card, PinEntry, Event, ChipResult, ChipFinish,
  AbecsResponse, Key, CardType, EventKind,
};
