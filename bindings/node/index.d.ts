// SPDX-License-Identifier: MIT
// Types of the bravik package: sessions with payment PIN pads that speak the ABECS protocol.

/// <reference types="node" />

export declare const version: string;

/** The library's own return codes. */
export declare const Code: Readonly<Record<
  'PP_OK' | 'PP_PROCESSING' | 'PP_NOTIFY' | 'PP_ERR_INVCALL' | 'PP_ERR_INVPARM' |
  'PP_ERR_ALREADYOPEN' | 'PP_ERR_NOTOPEN' | 'PP_ERR_OVERFLOW' | 'PP_ERR_BUSY' |
  'PP_ERR_PORTOPEN' | 'PP_ERR_COMM' | 'PP_ERR_RESPONSE' | 'PP_ERR_TIMEOUT' | 'PP_ERR_NOPARAM' |
  'PP_ERR_SESSION' | 'PP_ERR_CLOSED' | 'PP_ERR_PINPAD_BASE', number>>;
/** The PIN pad's statuses, by name. */
export declare const Status: Readonly<Record<string, number>>;
/** Key codes: readKey's result and a key event's key. */
export declare const Key: Readonly<{ ENTER: 0; F1: 4; F2: 5; F3: 6; F4: 7; CLEAR: 8; CANCEL: 13 }>;
export type KeyCode = (typeof Key)[keyof typeof Key];
export type CardTypeName = 'MAGNETIC_STRIPE' | 'CHIP' | 'CONTACTLESS_MAGNETIC_STRIPE' | 'CONTACTLESS_CHIP';
/** How a card was read. */
export declare const CardType: Readonly<{ [Name in CardTypeName]: Name }>;
export type EventKindName = 'KEY' | 'MAGNETIC' | 'CHIP_ABSENT' | 'CHIP_PRESENT' |
  'CONTACTLESS_NONE' | 'CONTACTLESS_DETECTED';
/** The kinds of event checkEvent reports. */
export declare const EventKind: Readonly<{ [Name in EventKindName]: Name }>;

/** A whole number: an integer Number or a BigInt (a fraction, a boolean or a string is a TypeError). */
export type WholeNumber = number | bigint;
export type Bytes = Buffer | Uint8Array;

/**
 * A call that failed: `code` the library's code or the PIN pad's status, `name` the code's
 * name, `meaning` in words, `source` who produced it ("host": the host cancelled the wait).
 */
export declare class BravikError extends Error {
  readonly code: number;
  readonly name: string;
  readonly meaning: string;
  readonly source: 'library' | 'pinpad' | 'host';
  /** The PP_ function that returned it (or that the call would have run). */
  readonly function: string | null;
  /** What that function returned (1000 + n for an "ERR" answer). */
  readonly result: number;
}
/** The library's own code: the port, the line, a refused call, a response it could not use. */
export declare class LibraryError extends BravikError {
  constructor(code: number, fn?: string | null, meaning?: string | null);
}
/** Another call on the Pinpad had not ended: refused at once, nothing was sent. */
export declare class Busy extends LibraryError {
  constructor(fn?: string | null);
}
/** The PIN pad's status; `err` when it answered "ERR". */
export declare class PinpadError extends BravikError {
  constructor(status: number, fn?: string | null, err?: boolean);
  readonly err: boolean;
}
/** The host cancelled the wait (an AbortSignal, or cancel()); `cause` is the signal's reason. */
export declare class Cancelled extends BravikError {
  constructor(fn?: string | null, cause?: unknown);
}

export declare class DeviceInfo {
  readonly manufacturer: string;
  readonly model: string;
  readonly firmwareVersion: string;
  readonly abecsVersion: string;
  readonly applicationVersion: string;
  readonly serialNumber: string;
  static parse(output: Bytes): DeviceInfo;
}
export declare class NetworkInfo {
  readonly networkName: string;
  readonly applicationVersion: string;
  readonly proprietaryInformation: string;
  readonly sams: string[];
  static parse(output: Bytes): NetworkInfo;
}
/** A magnetic stripe's tracks; its text for logs gives only their lengths. */
export declare class Tracks {
  readonly track1: string;
  readonly track2: string;
  readonly track3: string;
}
/** A card read; its text for logs (toString, inspect, JSON) gives the type, the PAN masked and the label. */
export declare class Card {
  readonly cardType: CardTypeName;
  readonly applicationType: string;
  readonly acquirer: string;
  readonly recordIndex: string;
  readonly tracks: Tracks;
  readonly pan: string;
  readonly panSequenceNumber: string;
  readonly applicationLabel: string;
  readonly serviceCode: string;
  readonly cardholderName: string;
  /** YYMMDD */
  readonly expiry: string;
  readonly externalNumber: string;
  readonly balance: string;
  readonly countryCode: string;
  readonly acquirerData: string;
  readonly lastChipReadStatus: string;
  readonly raw: Buffer;
  static parse(output: Bytes): Card;
  toJSON(): { cardType: CardTypeName; pan: string; applicationLabel: string };
}
export declare class PinEntry {
  readonly pinBlock: string;
  readonly ksn: string;
}
export declare class Event {
  readonly kind: EventKindName;
  readonly key: KeyCode | null;
  readonly tracks: Tracks | null;
  readonly raw: string;
}
export declare class ChipResult {
  readonly head: string;
  readonly dataC: string;
  readonly dataD: string;
}
export declare class ChipFinish {
  readonly decision: string;
  readonly dataA: string;
  readonly dataK: string;
  readonly dataD: string;
}
/** An ABECS 2 response: every [identifier, value] in the order the PIN pad sent them. */
export declare class AbecsResponse {
  readonly records: ReadonlyArray<[number, Buffer]>;
  get(identifier: number): Buffer | undefined;
  has(identifier: number): boolean;
  all(identifier: number): Buffer[];
  text(identifier: number): string | undefined;
  text<Fallback>(identifier: number, fallback: Fallback): string | Fallback;
}

/** A PAN as a card's text shows it: its first 6 and last 4 digits. */
export declare function maskedPan(pan: string): string;
/** Whether execute polls the ABECS 2 command `code` as a wait. */
export declare function waitsForPerson(code: string): boolean;

/** An RSA key pair of 2048 bits for a secure open. */
export declare class KeyPair {
  constructor(modulus: bigint, publicExponent: bigint, privateExponent: bigint);
  readonly modulus: bigint;
  readonly publicExponent: bigint;
  readonly privateExponent: bigint;
  static generate(publicExponent?: number): Promise<KeyPair>;
  publicKeyText(): Buffer;
  privateExponentText(): Buffer;
}

export declare class Library {
  readonly path: string;
  readonly missing: ReadonlySet<string>;
  version(): string | null;
}
export declare function loadLibrary(path?: string | null): Library;
export declare function libraryVersion(path?: string | null): string | null;

export type MessageHandler = (message: string) => void;
export interface WaitOptions {
  /** Aborting it ends the wait (the call rejects with Cancelled); already aborted: nothing is sent. */
  signal?: AbortSignal | null;
}
export interface MessageOptions extends WaitOptions {
  /** The PIN pad's messages while the call waits: the display's lines joined by "\n". */
  onMessage?: MessageHandler | null;
}
export interface OpenOptions {
  key?: KeyPair | null;
  handle?: WholeNumber | null;
  fast?: boolean;
  settings?: string | null;
  trace?: string | null;
  library?: string | Library | null;
  onMessage?: MessageHandler | null;
  closeMessage?: string;
  /** Milliseconds between two polls of a wait. */
  pollPause?: number;
}
export interface Tables {
  version: string;
  records: Iterable<string | Bytes>;
  acquirer?: WholeNumber;
}
export type AbecsValue = string | Bytes;
export type AbecsParams = Map<number, AbecsValue | AbecsValue[]> | Record<number, AbecsValue | AbecsValue[]>;

/** A session with one PIN pad. One call at a time: another call before it ends rejects with Busy. */
export declare class Pinpad {
  private constructor();
  static open(port: string | number, options?: OpenOptions): Promise<Pinpad>;
  static open(port: null, options: OpenOptions & { handle: WholeNumber }): Promise<Pinpad>;
  onMessage: MessageHandler | null;
  closeMessage: string;
  pollPause: number;
  readonly isOpen: boolean;
  readonly secure: boolean;
  readonly library: Library;
  close(message?: string): Promise<void>;
  [Symbol.asyncDispose](): Promise<void>;
  cancel(): boolean;
  abort(): Promise<void>;
  setDebugCallback(handler: ((strayByte: number) => void) | null): Promise<void>;

  info(): Promise<DeviceInfo>;
  networkInfo(index: WholeNumber): Promise<NetworkInfo>;
  display(text: string): Promise<void>;
  displayEx(text: string): Promise<void>;
  tableVersion(acquirer?: WholeNumber): Promise<string>;
  loadTables(records: Iterable<string | Bytes>, options: { version: string; acquirer?: WholeNumber }): Promise<void>;
  encryptBuffer(data: string | Bytes, options: { keyIndex: WholeNumber; workingKey: string | Bytes; method?: WholeNumber }): Promise<string>;
  dukptKsn(options: { keyIndex: WholeNumber; method?: WholeNumber }): Promise<string>;
  defineWkpan(mode: WholeNumber, data: string): Promise<string | null>;
  changeParameter(data: string): Promise<void>;
  keyLoad(data: string): Promise<void>;
  finishChip(lead: string, dataA: string, dataB: string, dataC: string): Promise<ChipFinish>;
  sendPropCmd(code: string, data?: string): Promise<string>;

  readKey(options?: WaitOptions): Promise<KeyCode>;
  getPin(pan: string, options: MessageOptions & {
    keyIndex: WholeNumber; workingKey: string | Bytes; method?: WholeNumber;
    minDigits?: WholeNumber; maxDigits?: WholeNumber; message?: string }): Promise<PinEntry>;
  checkEvent(options?: WaitOptions & {
    keys?: boolean; magnetic?: boolean; chip?: boolean | 'removal'; contactless?: boolean | null }): Promise<Event>;
  readCard(amount?: WholeNumber, options?: MessageOptions & {
    acquirer?: WholeNumber; applicationType?: WholeNumber; when?: Date | null;
    tableVersion?: string | null; candidates?: string[]; contactless?: boolean;
    tables?: Tables | null }): Promise<Card>;
  resumeCard(options?: MessageOptions): Promise<Card>;
  removeCard(message?: string, options?: MessageOptions): Promise<void>;
  goOnChip(head: string, dataA?: string, dataB?: string, dataC?: string, options?: MessageOptions): Promise<ChipResult>;
  chipDirect(operation: WholeNumber, data?: string | Bytes, options?: WaitOptions & { lead?: string }): Promise<string>;
  genericCommand(data: string, options?: MessageOptions & { lead?: string }): Promise<string>;
  execute(code: string, params?: AbecsParams, options?: MessageOptions & { wait?: boolean | null }): Promise<AbecsResponse>;
}
