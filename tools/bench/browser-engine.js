#!/usr/bin/env node
/* How fast the browser preview's engine (the board's WebAssembly and the worklet's glue around
   it, as the page runs them) renders in Node.js, without files: stereo 48 kHz noise in render
   quanta of 128 frames.
     node tools/bench/browser-engine.js [SECONDS] [RUNS]      (defaults 20 and 5)
   Prints the median real-time factor (audio seconds per second of processing) of each setting:
   the edition with its three effects on, and the whole board with all seven on, for the SIMD
   build (what a browser with WebAssembly SIMD runs) and the plain one. Each setting plays on one
   board, as on the page: 2 s to warm up (the module's code is compiled again, optimised, once it
   has run a while), then RUNS timed renders of SECONDS each. */
'use strict';

const path = require('path');

const REPO = path.resolve(__dirname, '..', '..');
const { boardProcessor, engineModule, renderBlocks } = require(path.join(REPO, 'tools', 'preview-render', 'worklet-host.js'));
const TandrelLite = require(path.join(REPO, 'tandrel', 'lite', 'tandrel-lite.js'));

const RATE = 48000;
const SECONDS = Number(process.argv[2]) || 20;
const RUNS = Number(process.argv[3]) || 5;

function noise(n) {
  const l = new Float32Array(n), r = new Float32Array(n);
  let s = 1;
  for (let i = 0; i < n; i++) {
    s = (s * 16807) % 2147483647;
    l[i] = 0.25 * (s / 1073741823.5 - 1);
    s = (s * 16807) % 2147483647;
    r[i] = 0.25 * (s / 1073741823.5 - 1);
  }
  return [l, r];
}

const edition = (v) => TandrelLite.previewState({ chOn: 0, chMix: 45, phOn: 0, phMix: 50, trOn: 0, trDepth: 60, mix: 100, bypass: 0, ...v });

const SETTINGS = [
  ['edition, chorus + phaser + tremolo', edition({ chOn: 1, phOn: 1, trOn: 1 })],
  ['board, all seven on', { ...edition({ chOn: 1, phOn: 1, trOn: 1 }), ocOn: true, flOn: true, vbOn: true, roOn: true, ocSub2: 50, ocUp: 50 }],
];

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const [inL, inR] = noise(SECONDS * RATE);
const newBoard = (state, simd) => {
  const proc = boardProcessor(RATE, engineModule(simd));
  proc.port.send({ type: 'state', state });
  proc.port.onpost = () => {};      // the page takes the meter messages; here they go
  return proc;
};
const WARM = 2 * RATE;
const [warmL, warmR] = noise(WARM);
for (const simd of [true, false]) {
  for (const [label, state] of SETTINGS) {
    const proc = newBoard(state, simd);
    renderBlocks(proc, warmL, warmR);
    const factors = [];
    for (let run = 0; run < RUNS; run++) {
      const began = process.hrtime.bigint();
      renderBlocks(proc, inL, inR);
      factors.push(SECONDS / (Number(process.hrtime.bigint() - began) / 1e9));
    }
    const lo = Math.min(...factors), hi = Math.max(...factors);
    const name = `${label}, ${simd ? 'SIMD' : 'plain'}`;
    console.log(`${name.padEnd(42)} ${median(factors).toFixed(1).padStart(7)}x real time  (runs ${lo.toFixed(1)} ... ${hi.toFixed(1)})`);
  }
}
