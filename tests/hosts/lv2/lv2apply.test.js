'use strict';
/* lilv's lv2apply renders test signals through the LV2 bundle, at the defaults and with the host's
   bypass switch (`enabled`) off; each must equal the render tool's output with the same settings,
   lined up by the latency the plug-in reports. */
const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { URI, RENDER, scratchDir, run } = require('./host-env.js');
const { readWav } = require('../../../tools/preview-render/wav.js');

const TOLERANCE = 1e-6;

/* Two short stereo signals made by sox: different on the two sides, at two sample rates. */
const SIGNALS = {
  'tones-48k': ['-r', '48000', 'synth', '1.5', 'sine', '220', 'sine', '331', 'gain', '-6'],
  'pink-44k': ['-r', '44100', 'synth', '1', 'pinknoise', 'gain', '-10'],
};
const SETTINGS = [
  { name: 'defaults', lv2: [], render: [] },
  { name: 'enabled off', lv2: ['-c', 'enabled', '0'], render: ['--set', 'bypass=1'] },
];

let dir;
before(() => {
  dir = scratchDir('lv2apply');
  for (const [name, synth] of Object.entries(SIGNALS))
    run('sox', ['-n', '-c', '2', '-b', '32', '-e', 'float', ...synth.slice(0, 2), path.join(dir, `${name}.wav`), ...synth.slice(2)]);
});

/* The latency the engine reports, from the render tool's report (0 while the octave is off). */
function reportedLatency(input, renderArgs) {
  const report = path.join(dir, 'report.jsonl');
  run(RENDER, ['--quiet', ...renderArgs, '--report', report, input, path.join(dir, 'report-out.wav')]);
  const first = JSON.parse(fs.readFileSync(report, 'utf8').split('\n')[0]);
  assert.ok(Number.isInteger(first.latency), 'the report names the latency');
  return first.latency;
}

/* Peak absolute difference of `hosted` shifted back by `latency` against `reference`, over the
   samples both hold. */
function peakDifference(hosted, reference, latency) {
  assert.equal(hosted.channels.length, reference.channels.length);
  let peak = 0, at = -1;
  hosted.channels.forEach((h, ch) => {
    const r = reference.channels[ch];
    for (let i = 0; i + latency < h.length && i < r.length; i++) {
      const d = Math.abs(h[i + latency] - r[i]);
      if (!(d <= peak)) { peak = d; at = i; }
    }
  });
  return { peak, at };
}

for (const signal of Object.keys(SIGNALS)) {
  for (const setting of SETTINGS) {
    test(`${signal}, ${setting.name}: lv2apply equals the render tool`, () => {
      const input = path.join(dir, `${signal}.wav`);
      const hostedFile = path.join(dir, `${signal}-${setting.name}-lv2.wav`);
      const referenceFile = path.join(dir, `${signal}-${setting.name}-render.wav`);
      run('lv2apply', ['-i', input, '-o', hostedFile, ...setting.lv2, URI]);
      run(RENDER, ['--quiet', ...setting.render, input, referenceFile]);

      const hosted = readWav(fs.readFileSync(hostedFile));
      const reference = readWav(fs.readFileSync(referenceFile));
      const source = readWav(fs.readFileSync(input));
      assert.equal(hosted.sampleRate, source.sampleRate);
      assert.equal(hosted.channels[0].length, source.channels[0].length, 'lv2apply keeps the length');
      const latency = reportedLatency(input, setting.render);
      const { peak, at } = peakDifference(hosted, reference, latency);
      assert.ok(peak <= TOLERANCE, `peak difference ${peak} at sample ${at} (latency ${latency})`);
    });
  }
}

test('the comparison sees a wrong setting', () => {
  const input = path.join(dir, 'tones-48k.wav');
  const a = path.join(dir, 'check-a.wav'), b = path.join(dir, 'check-b.wav');
  run(RENDER, ['--quiet', input, a]);
  run(RENDER, ['--quiet', '--set', 'chMix=44', input, b]);
  const { peak } = peakDifference(readWav(fs.readFileSync(a)), readWav(fs.readFileSync(b)), 0);
  assert.ok(peak > 100 * TOLERANCE, `a 1 % change of the chorus mix moved the output only ${peak}`);
});
