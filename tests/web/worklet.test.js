'use strict';
/* The preview's processing frame: settings and host messages, the first state, faults, meter
   messages, the input, and a change of delay, on a probe processor built on the frame (and on the
   board where the rules concern its settings). */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const lumenorWorkletBase = require('../../Shared/web/lumenor-worklet.js');
const { loadModule, boardProcessor } = require('../../tools/preview-render/worklet-host.js');

// A processor that leaves the sound as it is; tests replace its hooks.
function probeWorklet(B) {
  class Probe extends B.LumenorProcessor {
    static get settings() { return { level: { min: 0, max: 2, def: 1 } }; }
  }
  registerProcessor('probe', Probe);
}

function probe(fs = 48000) {
  const code = 'const B=(' + String(lumenorWorkletBase) + ')();(' + String(probeWorklet) + ')(B);';
  return new (loadModule(fs, code).probe)({});
}

// One render call of n frames; returns the two output channels.
function block(proc, l, r = l) {
  const n = l.length, out = [new Float32Array(n), new Float32Array(n)];
  proc.process([[Float32Array.from(l), Float32Array.from(r)]], [out], {});
  return out;
}

const ramp = (n, k = 0.001) => Array.from({ length: n }, (_, i) => Math.fround((i + 1) * k));
const posted = (proc, type) => proc.port.posted.filter((m) => m.type === type);

test('settings are tested against their declarations', () => {
  const cases = [
    // [states sent in turn, expected values]
    [[{ chOn: true, chMix: 150 }],
     { chOn: true, chMix: 100, phOn: false, trOn: false, bypass: false, chRate: 0.6, out: 0, phStages: 's4' }],
    [[{ phStages: 's12' }, { phStages: 's5' }], { phStages: 's12' }],
    [[{ chMix: 30 }, { chMix: NaN }], { chMix: 30 }],
    [[{ chMix: 30 }, { chMix: '40' }], { chMix: 30 }],
    [[{ chMix: -5, out: 100, tempo: Infinity }], { chMix: 0, out: 48, tempo: 240 }],
    [[{ chOn: 1, bypass: 'true' }], { chOn: false, bypass: false }],
    [[{ roSpeed: 'fast', chMode: 'dim', trType: 'harm' }], { roSpeed: 'fast', chMode: 'dim', trType: 'harm' }],
    [[{ foo: 3 }], { foo: undefined }]
  ];
  for (const [states, want] of cases) {
    const proc = boardProcessor(48000);
    states.forEach((state) => proc.port.send({ type: 'state', state }));
    for (const k of Object.keys(want)) assert.equal(proc.p[k], want[k], `${JSON.stringify(states)}: ${k}`);
  }
});

test('host messages set the transport, which moves on while playing', () => {
  const proc = probe();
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
  // The song moves on at the last tempo given: 128 / 48000 s at 140 BPM is 0.00622 quarter note.
  const quarters = 128 / 48000 * 140 / 60;
  block(proc, ramp(128));
  block(proc, ramp(128));
  assert.ok(Math.abs(h.ppq - 2 * quarters) < 1e-12);
  proc.port.send({ type: 'host', ppq: null });
  block(proc, ramp(128));
  assert.equal(h.hasPosition, false);
  assert.ok(Math.abs(h.ppq - 2 * quarters) < 1e-12, 'no position, no movement');
  // Malformed messages are ignored.
  for (const m of [null, 7, 'state']) proc.port.onmessage({ data: m });
  assert.deepEqual(proc.port.posted, []);
});

test('the first state is there at once; until it comes, no meters', () => {
  const proc = probe();
  proc.run = (L, R) => { L.fill(0); R.fill(0); };
  const x = ramp(128, 0.004);
  for (let i = 0; i < 8; i++) block(proc, x);
  assert.equal(posted(proc, 'meter').length, 0);

  // Mix 0 and -6 dB from the first sample: the untouched signal at 10^(-6/20), no glide.
  proc.port.send({ type: 'state', state: { mix: 0, out: -6 } });
  const [l, r] = block(proc, x);
  const g = Math.pow(10, -6 / 20);
  x.forEach((v, i) => {
    assert.equal(l[i], Math.fround(v * g), `left ${i}`);
    assert.equal(r[i], Math.fround(v * g), `right ${i}`);
  });
  assert.equal(posted(proc, 'meter').length, 1);
});

test('input: cleaned, one channel serves both, and a missing or odd channel is silence', () => {
  const proc = probe();
  let seen = null;
  proc.run = (L, R) => { seen = [Array.from(L), Array.from(R)]; };
  const n = 4;
  const cases = [
    [[Float32Array.of(NaN, 1e-25, 100, -100)], [[0, 0, 64, -64], [0, 0, 64, -64]]],
    [[Float32Array.of(0.5, 0, 0, 0), Float32Array.of(-0.25, 0, 0, 0)], [[0.5, 0, 0, 0], [-0.25, 0, 0, 0]]],
    [[], [[0, 0, 0, 0], [0, 0, 0, 0]]],
    [[Float32Array.of(0.5, 0.5, 0.5, 0.5), new Float32Array(3)], [[0, 0, 0, 0], [0, 0, 0, 0]]]
  ];
  for (const [input, want] of cases) {
    proc.process([input], [[new Float32Array(n), new Float32Array(n)]], {});
    assert.deepEqual(seen, want, JSON.stringify(input.map((c) => Array.from(c))));
  }
  // No output channel: nothing is done, and the processor stays alive.
  seen = null;
  assert.equal(proc.process([[Float32Array.of(1, 1, 1, 1)]], [[]], {}), true);
  assert.equal(seen, null);
});

test('side input: taken when there, silence (and no side) once it goes, in turn', () => {
  const proc = probe();
  let seen = null;
  proc.run = function () { seen = [this.hasSide, Array.from(this.sideL), Array.from(this.sideR)]; };
  const main = [Float32Array.of(0.1, 0.1, 0.1, 0.1)];
  const cases = [
    [undefined, [false, [0, 0, 0, 0], [0, 0, 0, 0]]],
    [[Float32Array.of(0.5, 0, 0, 0), Float32Array.of(-0.25, 0, 0, 0)], [true, [0.5, 0, 0, 0], [-0.25, 0, 0, 0]]],
    [undefined, [false, [0, 0, 0, 0], [0, 0, 0, 0]]],
    [[Float32Array.of(0.5, 0.5, 0.5, 0.5)], [true, [0.5, 0.5, 0.5, 0.5], [0.5, 0.5, 0.5, 0.5]]],
    [[], [false, [0, 0, 0, 0], [0, 0, 0, 0]]],
    [undefined, [false, [0, 0, 0, 0], [0, 0, 0, 0]]]
  ];
  for (const [side, want] of cases) {
    proc.process(side ? [main, side] : [main], [[new Float32Array(4), new Float32Array(4)]], {});
    assert.deepEqual(seen, want, JSON.stringify(side && side.map((c) => Array.from(c))));
  }
});

test('faults: the input passes through, the board restarts, three are told', () => {
  const proc = probe();
  let resets = 0;
  proc.reset = () => { resets++; };
  proc.run = () => { throw new Error('boom'); };
  proc.port.send({ type: 'state', state: {} });
  const x = [NaN, 0.25, 100, -0.5];
  for (let i = 0; i < 5; i++) {
    const [l, r] = block(proc, x, x.map((v) => -v));
    assert.deepEqual(Array.from(l), [0, 0.25, 64, -0.5], 'the cleaned input, left');
    assert.deepEqual(Array.from(r), [0, -0.25, -64, 0.5], 'and right');
  }
  assert.equal(resets, 5);
  assert.deepEqual(posted(proc, 'fault'), [1, 2, 3].map(() => ({ type: 'fault', message: 'boom' })));

  // Bad output: those samples are silent, the rest of the block sounds, and it counts as a fault.
  const bad = probe();
  bad.run = (L) => { L[1] = NaN; L[2] = 2e9; };
  bad.port.send({ type: 'state', state: {} });
  const [l, r] = block(bad, [0.1, 0.2, 0.3, 0.4]);
  assert.deepEqual(Array.from(l), [0.1, 0, 0, 0.4].map(Math.fround));
  assert.deepEqual(Array.from(r), [0.1, 0, 0, 0.4].map(Math.fround));
  assert.deepEqual(posted(bad, 'fault'), [{ type: 'fault', message: 'output was not a number' }]);

  // An error while taking a message is a fault too.
  const msg = probe();
  msg.changed = () => { throw new Error('bad settings'); };
  msg.port.send({ type: 'state', state: { level: 1 } });
  assert.deepEqual(posted(msg, 'fault'), [{ type: 'fault', message: 'bad settings' }]);
});

test('meters: every 512 samples, with the peaks, the delay and the load', () => {
  const proc = probe(44100);
  proc.port.send({ type: 'state', state: {} });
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
  assert.deepEqual(Object.keys(m[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span']);
});

test('load: busy time over audio time each second; a block of 4 ms or more at 48 kHz overruns', (t) => {
  const now = performance.now;
  let clock = 0, step = 0;
  t.after(() => { performance.now = now; });
  performance.now = () => { clock += step; return clock; };   // a block takes `step` ms

  const proc = probe(48000);
  proc.port.send({ type: 'state', state: {} });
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

test('a change of delay: 10 ms down on the S-curve, silence while the line refills, 10 ms up', () => {
  const proc = probe(48000);
  let want = 0;
  proc.latencyFor = () => want;
  proc.port.send({ type: 'state', state: { mix: 0 } });   // the untouched signal alone
  const one = new Array(128).fill(1);
  block(proc, one);

  want = 256;
  const out = [];
  for (let b = 0; b < 12; b++) out.push(...block(proc, one)[0]);

  // The gate, once per block of 128, on a straight line within it: down by 128 / 480 a block to
  // 0; the change at the next block (the line cleared, the gate held at 0 for 256 samples while
  // the line refills); then up by 128 / 480 a block.
  const s = 128 / 480, ease = (g) => g * g * (3 - 2 * g);
  const end = (k) => k < 0 ? 1 : k < 4 ? Math.max(0, 1 - (k + 1) * s) : k < 6 ? 0 : Math.min(1, (k - 5) * s);
  out.forEach((v, i) => {
    const k = Math.floor(i / 128), f = (i % 128 + 1) / 128;
    const g = end(k - 1) + (end(k) - end(k - 1)) * f;
    assert.ok(Math.abs(v - ease(g)) < 1e-6, `sample ${i}: ${v}`);
  });
  assert.equal(out.slice(512, 768).every((v) => v === 0), true, 'silent while the line refills');
  assert.equal(posted(proc, 'meter').pop().latency, 256);
  assert.equal(proc.wantedDelay(), 256);

  // What the processor asks for is limited to 0 ... 126976 samples and rounded.
  for (const [asked, got] of [[-5, 0], [1e9, 126976], [NaN, 0], [10.6, 11]]) {
    want = asked;
    assert.equal(proc.wantedDelay(), got, String(asked));
  }
});
