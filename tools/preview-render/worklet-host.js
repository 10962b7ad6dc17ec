/* The preview's worklet module run outside a browser: the module text exactly as the page builds
   it, evaluated with a minimal stand-in for the audio thread's globals (AudioWorkletProcessor
   with a message port, registerProcessor, sampleRate), and the board's WebAssembly compiled from
   the built page folder as the page compiles it. Used by the render tool, its benchmark and the
   tests. */
'use strict';

const fs = require('fs');
const path = require('path');

const REPO = path.resolve(__dirname, '..', '..');
const WEB_DIR = path.resolve(process.env.KX_WEB_DIR || path.join(REPO, 'build', 'web', 'lite'));
const lumenorWorkletBase = require(path.join(REPO, 'Shared', 'web', 'lumenor-worklet.js'));
const { lumenorTandrelWorklet, lumenorTandrelEngine } = require(path.join(REPO, 'tandrel', 'tandrel-dsp.js'));
const { simdProbe } = require(path.join(REPO, 'Shared', 'web', 'lumenor-audio.js')).preview;

/* The module as "tandrel-lite.js" joins it: the frame's glue, then the board's on it. */
function moduleText() {
  return 'const B=(' + String(lumenorWorkletBase) + ')();(' + String(lumenorTandrelWorklet) + ')(B);';
}

/* The board's WebAssembly, compiled once: the SIMD build where this engine runs it, as on the page
   (KX_SCALAR=1 takes the other). */
const compiled = {};
function engineModule(simd = !process.env.KX_SCALAR && WebAssembly.validate(simdProbe)) {
  const name = simd ? lumenorTandrelEngine.simd : lumenorTandrelEngine.scalar;
  if (!compiled[name]) {
    const file = path.join(WEB_DIR, name);
    if (!fs.existsSync(file)) throw new Error(`no ${name} in ${WEB_DIR}: build the target kx_web_page first`);
    compiled[name] = new WebAssembly.Module(fs.readFileSync(file));
  }
  return compiled[name];
}

/* A message port's processor side: what the processor posts is kept in `posted` (or handed to
   `onpost` when set); send() delivers a structured copy to the processor, as the page's port does. */
class PortStandIn {
  constructor() {
    this.onmessage = null;
    this.onpost = null;
    this.posted = [];
  }
  postMessage(data) {
    if (this.onpost) this.onpost(data);
    else this.posted.push(data);
  }
  send(data) {
    if (this.onmessage) this.onmessage({ data: structuredClone(data) });
  }
}

/* The processors the module registers, by name, for a context at sampleRate. The stand-ins are
   the parameters of a function around the module's text. */
function loadModule(sampleRate, code = moduleText()) {
  const registered = {};
  class AudioWorkletProcessor {
    constructor() { this.port = new PortStandIn(); }
  }
  const registerProcessor = (name, cls) => { registered[name] = cls; };
  new Function('sampleRate', 'AudioWorkletProcessor', 'registerProcessor', code)(
    sampleRate, AudioWorkletProcessor, registerProcessor);
  return registered;
}

/* A new board processor at sampleRate, as the page makes its node. */
function boardProcessor(sampleRate, module = engineModule()) {
  const Board = loadModule(sampleRate)['lumenor-tandrel'];
  return new Board({ numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { module } });
}

/* Runs the processor over stereo input (two Float32Arrays of one length) in render quanta of
   128 frames, the last one shorter where the input ends; returns the two output channels. Like
   the browser, it hands the processor the same few arrays on every call. `beforeBlock`, when
   given, is called with each quantum's first sample before the processor renders it (where the
   page's messages arrive: between render calls). `into`, when given, is the two output arrays
   to fill (at least as long as the input), so that a long render makes no garbage per block. */
function renderBlocks(proc, inL, inR, quantum = 128, beforeBlock = null, into = null) {
  const n = inL.length;
  const [outL, outR] = into || [new Float32Array(n), new Float32Array(n)];
  let io = null;
  for (let at = 0; at < n; at += quantum) {
    const m = Math.min(quantum, n - at);
    if (!io || io.m !== m) {
      io = { m, inputs: [[new Float32Array(m), new Float32Array(m)]], outputs: [[new Float32Array(m), new Float32Array(m)]] };
    }
    const [a, b] = io.inputs[0], [ol, or] = io.outputs[0];
    // Copied sample by sample: a view per quantum would be garbage the timing counts.
    for (let i = 0; i < m; i++) {
      a[i] = inL[at + i];
      b[i] = inR[at + i];
    }
    if (beforeBlock) beforeBlock(at);
    proc.process(io.inputs, io.outputs, {});
    outL.set(ol, at);
    outR.set(or, at);
  }
  return [outL, outR];
}

module.exports = { moduleText, engineModule, loadModule, boardProcessor, renderBlocks, PortStandIn, REPO, WEB_DIR };
