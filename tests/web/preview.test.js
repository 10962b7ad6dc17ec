'use strict';
/* The preview's sound library: its sources (against their formulas), the monitor and rate rules,
   the stand-in inside the plug-in, and how it wires the audio engine and plays, on a stand-in
   for the browser's audio context. */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { fakeWindow, load } = require('./fakes');

const REPO = path.resolve(__dirname, '..', '..');
const TandrelLite = require('../../tandrel/lite/tandrel-lite.js');
const TAU = 2 * Math.PI;

/* ---- stand-ins for the browser's audio ---- */

class Param {
  constructor(v) { this.value = v; this.calls = []; }
  setTargetAtTime(v, at, tc) { this.calls.push(['target', v, at, tc]); }
  cancelScheduledValues(at) { this.calls.push(['cancel', at]); }
}

class Node {
  constructor(kind) { this.kind = kind; this.to = []; }
  connect(dest, output, input) { this.to.push([dest, input || 0]); return dest; }
  disconnect() { this.to = []; this.gone = true; }
}

class Buffer {
  constructor(channels, length, sampleRate) {
    Object.assign(this, { numberOfChannels: channels, length, sampleRate });
    this.data = Array.from({ length: channels }, () => new Float32Array(length));
  }
  getChannelData(ch) { return this.data[ch]; }
}

class Context {
  constructor(opts) {
    this.opts = opts;
    this.sampleRate = opts.sampleRate || 44100;
    this.currentTime = 2;
    this.destination = new Node('destination');
    this.sources = [];
    this.audioWorklet = { addModule: (url) => { this.moduleUrl = url; return Promise.resolve(); } };
  }
  createBuffer(ch, len, rate) { return new Buffer(ch, len, rate); }
  createGain() { const g = new Node('gain'); g.gain = new Param(1); return g; }
  createBufferSource() {
    const s = new Node('buffer');
    s.start = (when) => { s.when = when; };
    s.stop = () => { s.stopped = true; };
    this.sources.push(s);
    return s;
  }
  createMediaStreamSource(stream) { const s = new Node('stream'); s.stream = stream; return s; }
  resume() { return Promise.resolve(); }
  decodeAudioData(bytes, ok, fail) {
    return bytes.byteLength > 4 ? Promise.resolve(new Buffer(2, 100, this.sampleRate)) : Promise.reject(new Error('no'));
  }
}

class WorkletNode extends Node {
  constructor(ctx, name, opts) {
    super('worklet');
    Object.assign(this, { ctx, name, opts });
    this.port = { posted: [], onmessage: null, postMessage(m) { this.posted.push(m); } };
  }
}

function element(props = {}) {
  const listeners = {}, classes = new Set();
  return Object.assign({
    value: '', textContent: '', clicks: 0,
    classList: { toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)), contains: (c) => classes.has(c) },
    addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
    fire: (type) => (listeners[type] || []).forEach((fn) => fn({ type })),
    click() { this.clicks++; }
  }, props);
}

/* A window with the control library and the sound library loaded; o.search is its address's query. */
function audioWindow(o = {}) {
  const win = {
    AudioContext: Context,
    AudioWorkletNode: WorkletNode,
    location: { search: o.search || '' },
    navigator: { mediaDevices: { getUserMedia: (c) => Promise.resolve({ constraints: c, getTracks: () => [] }) } },
    setTimeout,
    ...o.globals
  };
  vm.createContext(win);
  for (const f of ['Shared/web/lumenor.js', 'Shared/web/lumenor-audio.js']) {
    vm.runInContext(fs.readFileSync(path.join(REPO, f), 'utf8'), win, { filename: f });
  }
  return win;
}

const turn = () => new Promise((r) => setImmediate(r));
// Objects made inside the page's window, as plain values of this one.
const plain = (x) => JSON.parse(JSON.stringify(x));

/* ---- the sources ---- */

const { Lumenor } = audioWindow();
const ctx48 = new Context({ sampleRate: 48000 });

/* The largest difference between x[i0 ... i1) and scale * f(i), the scale taken from the samples. */
function misfit(x, i0, i1, f) {
  let num = 0, den = 0, worst = 0;
  for (let i = i0; i < i1; i++) { num += x[i] * f(i); den += f(i) * f(i); }
  const k = num / den;
  for (let i = i0; i < i1; i++) worst = Math.max(worst, Math.abs(x[i] - k * f(i)));
  return { k, worst };
}

function peak(buf) {
  let p = 0;
  for (const ch of buf.data) for (const v of ch) p = Math.max(p, Math.abs(v));
  return p;
}

test('the drum loop: two bars at 104 BPM, the same every time, peaking at 0.7', () => {
  const a = Lumenor.sounds.drumLoop(ctx48), b = Lumenor.sounds.drumLoop(ctx48);
  const beat = 60 / 104;
  assert.equal(a.length, Math.floor(8 * beat * 48000 + 0.5));
  assert.equal(a.numberOfChannels, 2);
  assert.deepEqual(a.data, b.data, 'sample for sample');
  assert.ok(Math.abs(peak(a) - 0.7) < 1e-7);

  // From the end of the first hat (0.15 s) to the second (half a beat) only the first kick, past
  // its click, and the first bass note (55 Hz) sound, in the middle.
  const kick = (t) => Math.sin(TAU * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
  const bass = (t) => (Math.sin(TAU * 55 * t) + 0.3 * Math.sin(2 * TAU * 55 * t) + 0.12 * Math.sin(3 * TAU * 55 * t)) *
                      0.3 * (0.45 + 0.55 * Math.exp(-t / 0.25));
  const fit = misfit(a.data[0], 7200, Math.floor(beat / 2 * 48000 + 0.5), (i) => kick(i / 48000) + bass(i / 48000));
  assert.ok(fit.worst < 1e-6, `kick and bass off by ${fit.worst}`);
  assert.deepEqual(a.data[0].subarray(7200, 13800), a.data[1].subarray(7200, 13800));

  const c = Lumenor.sounds.drumLoop(new Context({ sampleRate: 44100 }));
  assert.equal(c.length, Math.floor(8 * beat * 44100 + 0.5));
  assert.deepEqual(c.data, Lumenor.sounds.drumLoop(new Context({ sampleRate: 44100 })).data);
});

test('the organ chords: four bars at 84 BPM, the same every time, peaking at 0.6', () => {
  const a = TandrelLite.chords(ctx48).main, b = TandrelLite.chords(ctx48).main;
  const beat = 60 / 84;
  assert.equal(a.length, Math.floor(16 * beat * 48000 + 0.5));
  assert.deepEqual(a.data, b.data);
  assert.ok(Math.abs(peak(a) - 0.6) < 1e-7);

  // Until the tine (beat 2) the first chord alone: D3 A3 D4 F4, spread -0.225 ... 0.225.
  const note = (f, t) => Math.sin(TAU * f * t) + 0.5 * Math.sin(2 * TAU * f * t) +
                         0.6 * (0.3 * Math.sin(3 * TAU * f * t) + 0.12 * Math.sin(6 * TAU * f * t));
  const chord = (gains) => (i) => {
    const t = i / 48000;
    return [146.83, 220, 293.66, 349.23].reduce((s, f, k) => s + gains[k] * note(f, t), 0) * Math.min(1, t / 0.015);
  };
  for (const [ch, gains] of [[0, [1, 1, 0.925, 0.775]], [1, [0.775, 0.925, 1, 1]]]) {
    const fit = misfit(a.data[ch], 0, Math.floor(2 * beat * 48000), chord(gains));
    assert.ok(fit.worst < 1e-6, `channel ${ch} off by ${fit.worst}`);
  }
});

test('pink noise: 8 seconds a channel at -18 dB RMS, new every time, not white', () => {
  const a = Lumenor.sounds.pinkNoise(ctx48), b = Lumenor.sounds.pinkNoise(ctx48);
  assert.equal(a.length, 8 * 48000);
  for (const x of a.data) {
    let sum = 0, lag = 0;
    for (let i = 0; i < x.length; i++) { sum += x[i] * x[i]; if (i) lag += x[i] * x[i - 1]; }
    assert.ok(Math.abs(Math.sqrt(sum / x.length) - Math.pow(10, -18 / 20)) < 1e-6);
    assert.ok(lag / sum > 0.5, `neighbouring samples alike (${lag / sum}), as pink noise's are`);
  }
  assert.notDeepEqual(a.data[0], b.data[0]);
  assert.notDeepEqual(a.data[0], a.data[1]);
});

test('monitor gain and sample rate rules', () => {
  const g = Lumenor.preview.monitorGain;
  for (const [db, gain] of [[0, 1], [-6, Math.pow(10, -0.3)], [-40, 0.01], [-60, 0], [-80, 0]]) {
    assert.ok(Math.abs(g(db) - gain) < 1e-15, `${db} dB`);
  }
  const r = Lumenor.preview.rateFrom;
  for (const [search, rate] of [['?rate=48000', 48000], ['?x=1&rate=192000', 192000], ['?rate=8000', 8000],
                                ['?rate=5000', null], ['?rate=200000', null], ['?rate=abc', null], ['?rate=', null], ['', null],
                                ['?rate=%', null], ['?rate=48%2', null], ['?rate=4%38000', 48000]]) {
    assert.equal(r(search), rate, search);
  }
});

/* ---- inside the plug-in ---- */

test('inside the plug-in: a silent stand-in that hands settings on and talks to the host', async () => {
  const win = fakeWindow({ bridge: true });
  win.setTimeout = setTimeout;
  load(win, 'Shared/web/kx-host.js', 'Shared/web/lumenor.js', 'Shared/web/lumenor-audio.js');
  const got = { ready: [], state: [], msg: [] };
  const a = win.Lumenor.preview({
    onReady: (x) => got.ready.push(x), onState: (s) => got.state.push(s), onMessage: (d) => got.msg.push(d)
  });
  assert.deepEqual(plain([a.host, a.ctx, a.playing]), [true, { sampleRate: 48000, currentTime: 0, state: 'running' }, false]);
  assert.equal(got.ready.length, 0, 'ready on the next turn, not at once');
  await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(got.ready, [a]);

  a.post({ type: 'state', state: { chOn: true } });
  a.post({ type: 'note', v: 3 });
  a.post('no');
  a.feed({ type: 'meter', outPk: 0.5 });
  a.start(); a.stop(); a.ensure(); a.loadFile({});
  assert.deepEqual(plain(got.state), [{ chOn: true }]);
  assert.deepEqual(win.sent, [{ id: 'kx', msg: { t: 'msg', v: { type: 'note', v: 3 } } }]);
  assert.deepEqual(got.msg, [{ type: 'meter', outPk: 0.5 }]);
});

/* ---- in a browser ---- */

function page(o = {}) {
  const win = audioWindow(o);
  const els = {
    source: element({ value: o.source || 'loop', selectedIndex: 0, options: [{ text: 'Organ chords' }] }),
    play: element(), monitor: element({ value: '-40' }), status: element(), file: element({ files: [] })
  };
  const got = { ready: 0, msg: [] };
  const a = win.Lumenor.preview({
    code: 'registerProcessor("x", X);', name: 'lumenor-x', els, inputs: o.inputs, engine: o.engine,
    custom: { keys: (ctx) => ({ main: ctx.createBuffer(2, 10, ctx.sampleRate), side: ctx.createBuffer(2, 10, ctx.sampleRate) }) },
    onReady: () => got.ready++, onMessage: (d) => got.msg.push(d)
  });
  return { win, els, a, got };
}

test('the audio engine: context, processor from a data address, node and monitor, made once', async () => {
  const { els, a, got } = page({ search: '?rate=48000', inputs: 2 });
  assert.equal(a.ctx, null, 'nothing before it is wanted');
  await Promise.all([a.ensure(), a.ensure()]);
  assert.deepEqual(plain(a.ctx.opts), { latencyHint: 'interactive', sampleRate: 48000 });
  assert.equal(a.ctx.moduleUrl, 'data:application/javascript;charset=utf-8,registerProcessor(%22x%22%2C%20X)%3B');
  assert.equal(a.node.name, 'lumenor-x');
  assert.deepEqual(plain(a.node.opts), { numberOfInputs: 2, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit' });
  assert.deepEqual(a.sideIn.to, [[a.node, 1]], 'the side-chain into the second input');
  assert.deepEqual([a.node.to[0][0], a.mon.to[0][0]], [a.mon, a.ctx.destination]);
  assert.equal(a.mon.gain.value, 0.01, 'at the slider\'s -40 dB');
  assert.equal(got.ready, 1);

  a.node.port.onmessage({ data: { type: 'meter' } });
  assert.deepEqual(got.msg, [{ type: 'meter' }]);

  els.monitor.value = '-6';
  els.monitor.fire('input');
  assert.deepEqual(a.mon.gain.calls, [['target', Math.pow(10, -6 / 20), 2, 0.02]]);
});

test('the engine\'s WebAssembly: the SIMD build where the probe validates, else the plain one, compiled for the node', async () => {
  const engine = { simd: 'x-simd.wasm', scalar: 'x.wasm' };
  for (const [simd, file, status] of [[true, 'x-simd.wasm', 200], [false, 'x.wasm', 200], [true, 'x-simd.wasm', 404]]) {
    const fetched = [];
    const globals = {
      fetch: (name) => { fetched.push(name); return Promise.resolve({ ok: status === 200, status, arrayBuffer: () => Promise.resolve(`bytes of ${name}`) }); },
      WebAssembly: { validate: (probe) => ArrayBuffer.isView(probe) && simd, compile: (bytes) => Promise.resolve({ compiled: bytes }) }
    };
    const { els, a } = page({ engine, globals });
    els.play.fire('click');
    for (let i = 0; i < 6; i++) await turn();
    assert.deepEqual(fetched, [file]);
    if (status === 200) assert.deepEqual(plain(a.node.opts.processorOptions), { module: { compiled: `bytes of ${file}` } });
    else assert.deepEqual([a.node, els.status.textContent], [null, `Audio could not start: ${file} could not be loaded (404)`]);
  }
});

test('playing: a custom sound with its side-chain, the song told, the controls and the status', async () => {
  const { els, a } = page({ source: 'keys', inputs: 2 });
  els.play.fire('click');
  await turn(); await turn(); await turn();
  const [main, side] = a.ctx.sources;
  assert.deepEqual([main.to[0][0], side.to[0][0]], [a.node, a.sideIn]);
  assert.deepEqual([main.loop, side.loop, main.when, side.when], [true, true, 2.05, 2.05]);
  assert.equal(a.playing, true);
  assert.deepEqual(plain(a.node.port.posted.slice(-1)), [{ type: 'host', playing: true, ppq: 0 }]);
  assert.deepEqual([els.play.textContent, els.play.classList.contains('on')], ['Stop', true]);
  assert.equal(els.status.textContent, 'Organ chords \u00b7 44.1 kHz');

  els.play.fire('click');
  assert.deepEqual([main.stopped, side.stopped, main.gone, a.playing], [true, true, true, false]);
  assert.deepEqual(plain(a.node.port.posted.slice(-1)), [{ type: 'host', playing: false }]);
  assert.deepEqual([els.play.textContent, els.play.classList.contains('on'), els.status.textContent], ['Play', false, 'Audio idle']);

  // The same sound again is the one already made.
  els.play.fire('click');
  await turn(); await turn(); await turn();
  assert.equal(a.ctx.sources[2].buffer, main.buffer);
});

test('files and the live input', async () => {
  // "file" before any file: the chooser opens and nothing plays.
  const f = page({ source: 'file' });
  f.els.play.fire('click');
  await turn();
  assert.deepEqual([f.els.file.clicks, f.a.playing], [1, false]);

  // A file that cannot be decoded leaves the status saying so; one that can plays under its name.
  await f.a.loadFile({ name: 'bad.txt', arrayBuffer: () => Promise.resolve(new ArrayBuffer(2)) });
  assert.equal(f.els.status.textContent, 'That file could not be read as audio');
  await f.a.loadFile({ name: 'take.wav', arrayBuffer: () => Promise.resolve(new ArrayBuffer(64)) });
  assert.deepEqual([f.a.playing, f.a.fileName, f.els.source.value, f.els.status.textContent], [true, 'take.wav', 'file', 'take.wav \u00b7 44.1 kHz']);

  // The microphone: the monitor is shut before it is asked for.
  const m = page({ source: 'input' });
  await m.a.start();
  assert.deepEqual([m.els.monitor.value, m.a.mon.gain.value], ['-60', 0]);
  assert.deepEqual(plain(m.a.stream.constraints), { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
  assert.deepEqual([m.a.src.to[0][0], m.els.status.textContent], [m.a.node, 'Live input \u00b7 monitor muted \u00b7 44.1 kHz']);
});
