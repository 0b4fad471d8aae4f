// SPDX-License-Identifier: MIT
// Types of bravik/testing: pinpad-sim for an integrator's own tests.

/// <reference types="node" />
import type { ChildProcess } from 'node:child_process';
import type { KeyPair } from './index';

export interface SimulatorOptions {
  profile?: 'classic' | 'abecs2';
  scenario?: string[] | null;
  tcp?: boolean;
  operator?: 'cooperative' | 'passive';
  contactless?: boolean | null;
  operatorDelayMs?: number;
  keyIntervalMs?: number;
  options?: string[];
  program?: string | null;
}
export interface Simulator {
  /** Where a Pinpad opens it: the pseudo-terminal's path, or 127.0.0.1:PORT. */
  readonly port: string;
  /** The port number that `settings` gives it: "07", or "00" over TCP. */
  readonly portNumber: string;
  readonly settings: string;
  readonly key: KeyPair;
  readonly folder: string;
  readonly process: ChildProcess;
  /** The simulator's decoded trace so far. */
  trace(): string;
  /** Stops it and removes its folder; its exit code. */
  stop(): Promise<number | null>;
}
export declare function simulator(options?: SimulatorOptions): Promise<Simulator>;
export declare function demoKeyPair(): Promise<KeyPair>;
