'use strict';
/* The preview's processing glue around the board's WebAssembly: settings and host messages, the
   first state, the input, faults, meter messages and the load. (The frame's and the board's sound
   are the plug-in's own C++, tested natively and against the native render tool.) */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { boardProcessor } = require('../../tools/preview-render/worklet-host.js');
const TandrelLite = require('../../tandrel/lite/tandrel-lite.js');

// One render call of n frames; returns the two output channels.
function block(proc, l, r = l) {
  const n = l.length, out = [new Float32Array(n), new Float32Array(n)];
  proc.process([[Float32Array.from(l), Float32Array.from(r)]], [out], {});
  return out;
}

const ramp = (n, k = 0.001) => Array.from({ length: n }, (_, i) => Math.fround((i + 1) * k));
const posted = (proc, type) => proc.port.posted.filter((m) => m.type === type);
// The page's state with every pedal off.
const allOff = (v = {}) => TandrelLite.previewState({ chOn: 0, chMix: 45, phOn: 0, phMix: 50, trOn: 0, trDepth: 60, mix: 100, bypass: 0, ...v });

test('settings are tested against their declarations, which are the board\'s own', () => {
  const cases = [
    // [states sent in turn, expected values]
    [[{ chOn: true, chMix: 150 }],
     { chOn: true, chMix: 100, phOn: false, trOn: false, bypass: false, chRate: 0.5, chTone: 9000, out: 0, phStages: 's4' }],
    [[{ phStages: 's12' }, { phStages: 's5' }], { phStages: 's12' }],
    [[{ chMix: 30 }, { chMix: NaN }], { chMix: 30 }],
    [[{ chMix: 30 }, { chMix: '40' }], { chMix: 30 }],
    [[{ chMix: -5, out: 100, tempo: Infinity }], { chMix: 0, out: 24, tempo: 240 }],
    // The ranges as the board's list writes them, not as their 32-bit floats print.
    [[{ phRate: 0.01, flManual: 0.2 }], { phRate: 0.02, flManual: 0.2 }],
    [[{ chOn: 1, bypass: 'true' }], { chOn: false, bypass: false }],
    [[{ roSpeed: 'fast', chMode: 'dim', trType: 'harm' }], { roSpeed: 'fast', chMode: 'dim', trType: 'harm' }],
    [[{ foo: 3 }], { foo: undefined }]
  ];
  for (const [states, want] of cases) {
    const proc = boardProcessor(48000);
    states.forEach((state) => proc.port.send({ type: 'state', state }));
    for (const k of Object.keys(want)) assert.equal(proc.p[k], want[k], `${JSON.stringify(states)}: ${k}`);
  }

  // What the board is given: its 43 settings by position, switches 0 or 1, choices by index.
  const proc = boardProcessor(48000);
  proc.port.send({ type: 'state', state: { chOn: true, chMix: 150, phStages: 's12', trType: 'harm' } });
  const at = (id) => proc.engine.settings[proc.decl[id].position];
  assert.deepEqual(['chOn', 'chMix', 'phStages', 'trType', 'phOn', 'chTone'].map(at), [1, 100, 3, 2, 0, 9000]);
  assert.equal(proc.engine.settings.length, 43);
});

test('host messages set the transport; the song moves on while the board plays', () => {
  const proc = boardProcessor(48000);
  proc.port.send({ type: 'state', state: allOff() });
  const h = proc.host;
  assert.deepEqual({ ...h }, { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 });
  for (const [msg, want] of [
    [{ bpm: 140 }, { bpm: 140, hasBpm: true }],
    [{ bpm: 1 }, { bpm: 140 }],
    [{ bpm: 2000 }, { bpm: 140 }],
    [{ bpm: null }, { bpm: 140, hasBpm: false }],
    [{ playing: 'yes' }, { playing: false }],
    [{ playing: true, ppq: 0 }, { playing: true, hasPosition: true, ppq: 0 }],
    [{ ppq: NaN }, { hasPosition: true, ppq: 0 }]
  ]) {
    proc.port.send({ type: 'host', ...msg });
    for (const k of Object.keys(want)) assert.equal(h[k], want[k], `${JSON.stringify(msg)}: ${k}`);
  }
  // The song moves on at the last tempo given: 128 / 48000 s at 140 BPM is 0.00622 quarter note,
  // and a message that leaves the position alone does not take it back.
  const quarters = 128 / 48000 * 140 / 60;
  block(proc, ramp(128));
  block(proc, ramp(128));
  assert.ok(Math.abs(proc.songPosition() - 2 * quarters) < 1e-12);
  proc.port.send({ type: 'host', bpm: 140 });
  assert.ok(Math.abs(proc.songPosition() - 2 * quarters) < 1e-12);
  proc.port.send({ type: 'host', ppq: null });
  block(proc, ramp(128));
  assert.equal(h.hasPosition, false);
  assert.ok(Math.abs(proc.songPosition() - 2 * quarters) < 1e-12, 'no position, no movement');
  // Malformed messages are ignored.
  for (const m of [null, 7, 'state']) proc.port.onmessage({ data: m });
  assert.deepEqual(proc.port.posted.filter((m) => m.type !== 'meter'), []);
});

test('until the first state the input passes through cleaned, with no meters; then its mix and level are there at once', () => {
  const proc = boardProcessor(48000);
  const x = ramp(128, 0.004);
  x[3] = NaN;
  x[5] = 100;
  for (let i = 0; i < 8; i++) {
    const [l] = block(proc, x);
    assert.deepEqual(Array.from(l), x.map((v) => (v !== v ? 0 : Math.min(v, 64))));
  }
  assert.equal(posted(proc, 'meter').length, 0);

  // Mix 0 and -6 dB from the first sample: the untouched signal at 10^(-6/20), no glide.
  proc.port.send({ type: 'state', state: { ...allOff({ chOn: 1, mix: 0 }), out: -6 } });
  const y = ramp(128, 0.004);
  const [l, r] = block(proc, y, y.map((v) => -v));
  const g = Math.pow(10, -6 / 20);
  y.forEach((v, i) => {
    assert.ok(Math.abs(l[i] - v * g) < 1e-7, `left ${i}`);
    assert.ok(Math.abs(r[i] + v * g) < 1e-7, `right ${i}`);
  });
  assert.equal(posted(proc, 'meter').length, 0, 'a meter only after 512 samples');
});

test('input: one channel serves both, and a missing or odd channel is silence', () => {
  const proc = boardProcessor(48000);
  proc.port.send({ type: 'state', state: allOff() });
  const n = 4;
  const cases = [
    [[Float32Array.of(0.5, -0.25, 0.125, 1)], [[0.5, -0.25, 0.125, 1], [0.5, -0.25, 0.125, 1]]],
    [[Float32Array.of(0.5, 0, 0, 0), Float32Array.of(-0.25, 0, 0, 0)], [[0.5, 0, 0, 0], [-0.25, 0, 0, 0]]],
    [[], [[0, 0, 0, 0], [0, 0, 0, 0]]],
    [[Float32Array.of(0.5, 0.5, 0.5, 0.5), new Float32Array(3)], [[0, 0, 0, 0], [0, 0, 0, 0]]]
  ];
  for (const [input, want] of cases) {
    const out = [new Float32Array(n), new Float32Array(n)];
    proc.process([input], [out], {});
    assert.deepEqual(out.map((c) => Array.from(c)), want, JSON.stringify(input.map((c) => Array.from(c))));
  }
  // No output channel: nothing is done, and the processor stays alive.
  assert.equal(proc.process([[Float32Array.of(1, 1, 1, 1)]], [[]], {}), true);
});

test('faults: the input passes through, the board restarts, three are told', () => {
  const proc = boardProcessor(48000);
  proc.port.send({ type: 'state', state: allOff({ chOn: 1 }) });
  const calls = [], call = proc.engine.call;
  proc.engine.call = (name) => { calls.push(name); return call(name); };
  proc.engine.process = () => { throw new Error('boom'); };
  const x = [NaN, 0.25, 100, -0.5];
  for (let i = 0; i < 5; i++) {
    const [l, r] = block(proc, x, x.map((v) => -v));
    assert.deepEqual(Array.from(l), [0, 0.25, 64, -0.5], 'the cleaned input, left');
    assert.deepEqual(Array.from(r), [0, -0.25, -64, 0.5], 'and right');
  }
  assert.equal(calls.filter((c) => c === 'recover').length, 5);
  assert.deepEqual(posted(proc, 'fault'), [1, 2, 3].map(() => ({ type: 'fault', message: 'boom' })));

  // Bad output, which the board has silenced and restarted from already: a fault, told.
  const bad = boardProcessor(48000);
  bad.port.send({ type: 'state', state: allOff() });
  const meter = bad.engine.meter.bind(bad.engine);
  bad.engine.meter = () => { const m = Float64Array.from(meter()); m[4] = 1; return m; };
  block(bad, [0.1, 0.2, 0.3, 0.4]);
  assert.deepEqual(posted(bad, 'fault'), [{ type: 'fault', message: 'output was not a number' }]);

  // An error while taking a message is a fault too.
  const msg = boardProcessor(48000);
  msg.receive({ type: 'state', state: { get chMix() { throw new Error('bad settings'); } } });
  assert.deepEqual(posted(msg, 'fault'), [{ type: 'fault', message: 'bad settings' }]);
});

test('meters: every 512 samples, with the peaks, the delay, the load and the board\'s report', () => {
  const proc = boardProcessor(44100);
  proc.port.send({ type: 'state', state: allOff() });
  const after = [];
  for (let b = 1; b <= 12; b++) {
    const before = posted(proc, 'meter').length;
    block(proc, ramp(128).map((v) => v * b));
    if (posted(proc, 'meter').length > before) after.push(b);
  }
  assert.deepEqual(after, [4, 8, 12]);
  const m = posted(proc, 'meter');
  assert.deepEqual(m.map((x) => x.span), [512, 512, 512]);
  assert.deepEqual(m.map((x) => x.inPk), [4, 8, 12].map((b) => Math.fround(Math.fround(0.128) * b)));
  assert.deepEqual(m.map((x) => x.outPk), m.map((x) => x.inPk));
  assert.deepEqual(Object.keys(m[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'act', 'chPh', 'chSw',
    'flPh', 'flL', 'flR', 'phPh', 'phL', 'phR', 'trPh', 'trL', 'trR', 'trU', 'vbPh', 'vbCt', 'vbMs', 'roHA', 'roDA', 'roHS',
    'roDS', 'ocHz', 'ocCl', 'ocLv']);
  assert.equal(m[0].latency, 0);
});

test('load: busy time over audio time each second; a block of 4 ms or more at 48 kHz overruns', (t) => {
  const now = performance.now;
  let clock = 0, step = 0;
  t.after(() => { performance.now = now; });
  performance.now = () => { clock += step; return clock; };   // a block takes `step` ms

  const proc = boardProcessor(48000);
  proc.port.send({ type: 'state', state: allOff() });
  const x = ramp(128);
  // A block of 128 frames is 2.667 ms of audio; 375 of them add up to just under a second.
  step = 3;
  for (let i = 0; i < 375; i++) block(proc, x);
  assert.equal(proc.load, 0, 'not yet a second');
  block(proc, x);
  assert.ok(Math.abs(proc.load - 3 / (128 / 48)) < 1e-12);
  assert.equal(proc.overruns, 0);
  step = 4;
  for (let i = 0; i < 10; i++) block(proc, x);
  assert.equal(proc.overruns, 10);
});
