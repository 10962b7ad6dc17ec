'use strict';
/* The preview's board beyond what the parity test compares with the plug-in: the page's settings
   with every pedal off, what it reports, the Octave switched in while a note sounds (a change of
   delay no file render can make), and the module's two builds. */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { boardProcessor, renderBlocks, engineModule } = require('../../tools/preview-render/worklet-host.js');
const TandrelLite = require('../../tandrel/lite/tandrel-lite.js');

const FS = 48000;

function sine(hz, seconds, level = 0.5) {
  const x = new Float32Array(Math.round(seconds * FS));
  for (let i = 0; i < x.length; i++) x[i] = level * Math.sin(2 * Math.PI * hz * i / FS);
  return x;
}

const pageState = (v) => TandrelLite.previewState({ chOn: 0, chMix: 45, phOn: 0, phMix: 50, trOn: 0, trDepth: 60, mix: 100, bypass: 0, ...v });

test('with the page\'s settings and every pedal off the output is the input', () => {
  const proc = boardProcessor(FS);
  proc.port.send({ type: 'state', state: pageState({}) });
  const x = sine(330, 0.5);
  const [l, r] = renderBlocks(proc, x, x);
  assert.deepEqual(l, x);
  assert.deepEqual(r, x);
  const m = proc.port.posted.filter((d) => d.type === 'meter');
  assert.equal(m.length, Math.floor(x.length / 512));
  assert.deepEqual(m.map((d) => [d.latency, d.act]).pop(), [0, 0]);
});

test('the meter carries the board\'s report', () => {
  const proc = boardProcessor(FS);
  proc.port.send({ type: 'state', state: pageState({ chOn: 1, phOn: 1, trOn: 1 }) });
  const x = sine(330, 0.2);
  renderBlocks(proc, x, x);
  const last = proc.port.posted.filter((d) => d.type === 'meter').pop();
  assert.deepEqual(Object.keys(last).slice(7), ['act', 'chPh', 'chSw', 'flPh', 'flL', 'flR', 'phPh', 'phL', 'phR',
    'trPh', 'trL', 'trR', 'trU', 'vbPh', 'vbCt', 'vbMs', 'roHA', 'roDA', 'roHS', 'roDS', 'ocHz', 'ocCl', 'ocLv']);
  assert.equal(last.act, 2 | 8 | 32);
  // Chorus at 0.5 Hz, depth 45, "Stereo": 0.45 x 4 ms each way; the last meter, after 18 x 512
  // samples, has its phase at 0.5 Hz x 9216 / 48000.
  assert.ok(Math.abs(last.chSw - 1.8) < 1e-6);
  assert.ok(Math.abs(last.chPh - 0.5 * 9216 / FS) < 1e-9, `chPh ${last.chPh}`);
  // Tremolo at depth 60: the level within 0.4 ... 1.
  assert.ok(last.trL >= 0.4 - 1e-12 && last.trL <= 1 + 1e-12);
});

test('the Octave switched in while a note sounds: eased out, the delay taken, eased back late', () => {
  const proc = boardProcessor(FS);
  const state = { ...pageState({}), ocSub1: 0, ocSub2: 0, ocUp: 0, ocDry: 100 };
  proc.port.send({ type: 'state', state });
  const x = sine(220, 1.2);
  const half = 128 * 40;
  const [a] = renderBlocks(proc, x.subarray(0, half), x.subarray(0, half));
  assert.deepEqual(a, x.subarray(0, half), 'no delay while the Octave is off');

  proc.port.send({ type: 'state', state: { ...state, ocOn: true } });
  const [b] = renderBlocks(proc, x.subarray(half), x.subarray(half));
  const meters = proc.port.posted.filter((d) => d.type === 'meter');
  const last = meters.pop();
  assert.equal(last.latency, 960, '20 ms at 48 kHz');
  assert.equal(last.act & 1, 1, 'in circuit');
  assert.ok(Math.abs(last.ocHz - 220) < 2 && last.ocCl > 0.9, `pitch ${last.ocHz}, clarity ${last.ocCl}`);

  // 10 ms eased down, then silence while the frame fades, changes and refills (at least the new
  // delay plus the board's hold), then 10 ms up; from then on the input 960 samples late.
  const silent = b.findIndex((v) => v === 0);
  const back = b.findIndex((v, i) => i > silent && v !== 0);
  assert.ok(silent > 0 && silent <= 480 + 128, `silent from ${silent}`);
  assert.ok(back - silent >= 960 + 192 + 256, `silent for ${back - silent}`);
  const settled = back + 480;
  for (let i = settled; i < b.length; i++) assert.equal(b[i], x[half + i - 960], `sample ${i}`);
});

test('the SIMD build and the plain one sound alike, the whole board on and moving', () => {
  const state = { ...pageState({ chOn: 1, phOn: 1, trOn: 1 }), ocOn: true, flOn: true, vbOn: true, roOn: true, roDrive: 80,
                  roSpeed: 'fast', sync: true };
  const x = sine(330, 0.6, 0.8), y = sine(220, 0.6, 0.6);
  const [a, b] = [true, false].map((simd) => {
    const proc = boardProcessor(FS, engineModule(simd));
    proc.port.send({ type: 'state', state });
    proc.port.send({ type: 'host', bpm: 97, playing: true, ppq: 3 });
    return renderBlocks(proc, x, y, 128, (at) => {
      if (at === 128 * 100) proc.port.send({ type: 'state', state: { ...state, chMode: 'dim', phStages: 's12', trType: 'pan' } });
    });
  });
  let worst = 0;
  a.forEach((ch, c) => ch.forEach((v, i) => { worst = Math.max(worst, Math.abs(v - b[c][i])); }));
  assert.ok(worst <= 1.2e-7, `largest difference ${worst}`);
  assert.ok(a[0].some((v) => v !== 0), 'it sounds');
});
