#!/usr/bin/env node
/* How fast the preview's processor runs in Node.js next to the plug-in's engine: 60 s of stereo
   48 kHz noise with the edition's three effects on, through both render tools.
     node tools/preview-render/bench.js [NATIVE_TOOL]   (default: env KX_RENDER_TOOL, or
                                                         build/tools/tandrel-render)
   Prints each tool's real-time factor (audio seconds per second of its own run, files included). */
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { readWav, writeWav } = require('./wav');

const REPO = path.resolve(__dirname, '..', '..');
const SECONDS = 60;
const RATE = 48000;
const SETTINGS = ['--set', 'chOn=1', '--set', 'phOn=1', '--set', 'trOn=1'];

function noiseFile(file) {
  const n = SECONDS * RATE, l = new Float32Array(n), r = new Float32Array(n);
  let s = 1;
  for (let i = 0; i < n; i++) {
    s = (s * 16807) % 2147483647;
    l[i] = 0.25 * (s / 1073741823.5 - 1);
    s = (s * 16807) % 2147483647;
    r[i] = 0.25 * (s / 1073741823.5 - 1);
  }
  fs.writeFileSync(file, writeWav(RATE, [l, r]));
}

function timed(label, cmd, args, output) {
  const began = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  if (r.status !== 0) throw new Error(`${label} failed: ${r.stderr || r.error}`);
  // The input and the tail, as long as the output turned out.
  const audio = readWav(fs.readFileSync(output)).channels[0].length / RATE;
  console.log(`${label.padEnd(8)} ${(audio / seconds).toFixed(1).padStart(7)}x real time  (${seconds.toFixed(2)} s for ${audio.toFixed(3)} s of audio)`);
}

function main() {
  const native = path.resolve(REPO, process.argv[2] || process.env.KX_RENDER_TOOL || path.join('build', 'tools', 'tandrel-render'));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-bench-'));
  try {
    const input = path.join(dir, 'noise.wav');
    noiseFile(input);
    console.log(`${SECONDS} s of stereo ${RATE / 1000} kHz noise, chorus, phaser and tremolo on`);
    const js = path.join(dir, 'js.wav'), ours = path.join(dir, 'native.wav');
    timed('browser', process.execPath, [path.join(__dirname, 'main.js'), '--quiet', ...SETTINGS, input, js], js);
    if (fs.existsSync(native)) timed('native', native, ['--quiet', ...SETTINGS, input, ours], ours);
    else console.log(`native   (no render tool at ${native})`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main();
