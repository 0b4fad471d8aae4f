// SPDX-License-Identifier: MIT
// The host's RSA key pair for a secure open: the PIN pad enciphers the session key under its
// public half, the library deciphers it with the private exponent.
'use strict';

const crypto = require('node:crypto');
const util = require('node:util');
const { build } = require('./fields');

// The modulus the secure open takes: 2048 bits.
const MODULUS_BYTES = 256;

function toHex(value, bytes) {
  return value.toString(16).toUpperCase().padStart(bytes * 2, '0');
}

function fromBase64Url(text) {
  return BigInt(`0x${Buffer.from(text, 'base64url').toString('hex') || '0'}`);
}

/** An RSA key pair (BigInts): modulus, public exponent (1 to 3 bytes), private exponent. */
class KeyPair {
  #privateExponent;

  constructor(modulus, publicExponent, privateExponent) {
    for (const [name, value] of [['modulus', modulus], ['publicExponent', publicExponent],
      ['privateExponent', privateExponent]]) {
      if (typeof value !== 'bigint') throw new TypeError(`${name} must be a BigInt`);
    }
    const bits = modulus.toString(2).length;
    if (bits <= MODULUS_BYTES * 8 - 8 || bits > MODULUS_BYTES * 8) {
      throw new RangeError('the modulus must have 2048 bits');
    }
    if (publicExponent <= 1n || publicExponent >= 1n << 24n) {
      throw new RangeError('the public exponent must fit in 1 to 3 bytes');
    }
    if (privateExponent <= 0n || privateExponent >= modulus) {
      throw new RangeError('the private exponent must be below the modulus');
    }
    this.modulus = modulus;
    this.publicExponent = publicExponent;
    this.#privateExponent = privateExponent;
    Object.freeze(this);
  }

  get privateExponent() {
    return this.#privateExponent;
  }

  /** A new 2048-bit pair, made on a worker thread. */
  static async generate(publicExponent = 65537) {
    const { privateKey } = await util.promisify(crypto.generateKeyPair)('rsa', {
      modulusLength: MODULUS_BYTES * 8, publicExponent });
    const jwk = privateKey.export({ format: 'jwk' });
    return new KeyPair(fromBase64Url(jwk.n), fromBase64Url(jwk.e), fromBase64Url(jwk.d));
  }

  /** The key text the secure open sends: mode, modulus length, modulus, exponent length,
   * exponent, in hexadecimal. */
  publicKeyText() {
    const hex = this.publicExponent.toString(16);
    return build('open_sec_key', {
      mode: '0',
      modulus: toHex(this.modulus, MODULUS_BYTES),
      exponent: toHex(this.publicExponent, Math.ceil(hex.length / 2)),
    });
  }

  /** The private exponent as the secure open reads it: as many hexadecimal digits as the
   * modulus has. */
  privateExponentText() {
    return Buffer.from(toHex(this.#privateExponent, MODULUS_BYTES), 'latin1');
  }

  [util.inspect.custom]() {
    return `KeyPair(${this.modulus.toString(2).length} bits, e=${this.publicExponent})`;
  }
}

module.exports = { KeyPair, MODULUS_BYTES };
