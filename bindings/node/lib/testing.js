// SPDX-License-Identifier: MIT
// The simulated PIN pad for an integrator's own tests:
//
//   const { simulator } = require('bravik/testing');
//   const sim = await simulator({ profile: 'abecs2', scenario: ['300 pin 2580'] });
//   try { ... await Pinpad.open(sim.port, { key: sim.key }) ... } finally { await sim.stop(); }
//
// pinpad-sim (from `program`, $PINPAD_SIM, or the PATH) runs on a pseudo-terminal or a
// 127.0.0.1 TCP port. `port` is where a Pinpad opens it; `settings` is a settings file that
// names it as port "07" (or "00" over TCP).
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { KeyPair } = require('./keys');

const SERIAL_PORT = 7;
const READY_WAIT_MS = 10000;
let demoKey = null;

/** A key pair made once per process, for secure opens against the simulator. */
function demoKeyPair() {
  demoKey ??= KeyPair.generate();
  return demoKey;
}

/**
 * Starts pinpad-sim. Options: profile ("classic" or "abecs2"), scenario (the person's
 * actions, as lines), tcp, operator ("cooperative" or "passive"), contactless,
 * operatorDelayMs, keyIntervalMs, options (more pinpad-sim arguments), program.
 * Resolves to { port, portNumber, settings, key, folder, trace(), stop() }.
 */
async function simulator({ profile = 'abecs2', scenario = null, tcp = false,
  operator = 'cooperative', contactless = null, operatorDelayMs = 30, keyIntervalMs = 10,
  options = [], program = null } = {}) {
  const found = program ?? process.env.PINPAD_SIM ?? 'pinpad-sim';
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bravik-sim-'));
  const ready = path.join(folder, 'ready');
  const tracePath = path.join(folder, 'trace');
  const command = ['--ready-file', ready, '--profile', profile, '--operator', operator,
    '--operator-delay', String(operatorDelayMs), '--key-interval', String(keyIntervalMs),
    '--trace', tracePath];
  command.push(...(tcp ? ['--tcp', '0'] : ['--pty-link', path.join(folder, 'pinpad')]));
  if (contactless !== null) command.push('--contactless', contactless ? 'yes' : 'no');
  if (scenario !== null) {
    const file = path.join(folder, 'scenario');
    fs.writeFileSync(file, scenario.map((line) => `${line}\n`).join(''));
    command.push('--scenario', file);
  }
  command.push(...options);
  const child = spawn(found, command, { stdio: ['ignore', 'ignore', 'pipe'] });
  let errorText = '';
  child.stderr.on('data', (chunk) => { errorText += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let ended = false;
  exited.then(() => { ended = true; });
  child.once('error', () => { ended = true; });

  const stop = async () => {
    if (!ended) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(folder, { recursive: true, force: true });
    return child.exitCode;
  };
  try {
    const deadline = Date.now() + READY_WAIT_MS;
    let where = '';
    while (!where) {
      if (ended) throw new Error(`pinpad-sim ended with ${child.exitCode}: ${errorText.trim()}`);
      if (Date.now() > deadline) throw new Error('pinpad-sim did not get ready in time');
      try {
        where = fs.readFileSync(ready, 'utf8').trim();
      } catch (error) {
        if (error.code !== 'ENOENT') throw error;
      }
      if (!where) await sleep(20);
    }
    const settings = path.join(folder, 'bravik.ini');
    fs.writeFileSync(settings, tcp ? `[COM_ETH]\nIP=${where}\n` : `[Ports]\nCOM${SERIAL_PORT}=${where}\n`);
    return {
      port: where,
      portNumber: tcp ? '00' : String(SERIAL_PORT).padStart(2, '0'),
      settings,
      key: await demoKeyPair(),
      folder,
      process: child,
      trace: () => (fs.existsSync(tracePath) ? fs.readFileSync(tracePath, 'utf8') : ''),
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = { simulator, demoKeyPair };
