/* The preview's worklet module run outside a browser: the module text exactly as the page builds
   it, evaluated with a minimal stand-in for the audio thread's globals (AudioWorkletProcessor
   with a message port, registerProcessor, sampleRate). Used by the render tool, its benchmark
   and the tests. */
'use strict';

const path = require('path');

const REPO = path.resolve(__dirname, '..', '..');
const lumenorWorkletBase = require(path.join(REPO, 'Shared', 'web', 'lumenor-worklet.js'));
const { lumenorTandrelMath, lumenorTandrelWorklet } = require(path.join(REPO, 'tandrel', 'tandrel-dsp.js'));

/* The module as "tandrel-lite.js" joins it: frame, maths, then the board on both. */
function moduleText() {
  return 'const B=(' + String(lumenorWorkletBase) + ')();const M=(' + String(lumenorTandrelMath) +
         ')();(' + String(lumenorTandrelWorklet) + ')(B,M);';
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
   the parameters of a function around the module's text (a separate global object, as the vm
   module makes, would slow every reach for Math by an order of magnitude). */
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

/* A new board processor at sampleRate. */
function boardProcessor(sampleRate) {
  const Board = loadModule(sampleRate)['lumenor-tandrel'];
  return new Board({ numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
}

/* Runs the processor over stereo input (two Float32Arrays of one length) in render quanta of
   128 frames, the last one shorter where the input ends; returns the two output channels. Like
   the browser, it hands the processor the same few arrays on every call. `beforeBlock`, when
   given, is called with each quantum's first sample before the processor renders it (where the
   page's messages arrive: between render calls). */
function renderBlocks(proc, inL, inR, quantum = 128, beforeBlock = null) {
  const n = inL.length;
  const outL = new Float32Array(n), outR = new Float32Array(n);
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

module.exports = { moduleText, loadModule, boardProcessor, renderBlocks, PortStandIn, REPO };
