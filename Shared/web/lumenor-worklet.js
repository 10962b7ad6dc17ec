/* The preview's processing glue. `lumenorWorkletBase` is never called on the page: its source
   text goes into the worklet module (see lumenor-audio.js), where it runs in the browser's audio
   thread and returns the processor class every preview engine is driven by. So it must reach
   nothing outside itself but the worklet's globals (AudioWorkletProcessor, sampleRate,
   WebAssembly).

   The sound itself is the plug-in's own C++ (frame and engine), compiled to WebAssembly: the page
   compiles the module and hands it to the node in `processorOptions.module`. The module speaks a
   small C interface whose functions share a prefix (`static get prefix()` of the processor):
   create at a rate, the settings list, the settings and the two channels in its memory, process,
   the transport, the delay, the meter and the report. Here are only the page's side of it: its
   messages, the meters it posts, the load, and what a fault does. */
function lumenorWorkletBase() {
  'use strict';

  const LIMIT = 64;                   // what a fault passes through is cleaned as the frame cleans
  const TINY = 1e-20;
  const METER_SPAN = 512;             // samples between two meter messages, at least
  const FAULTS_POSTED = 3;
  const BAD_OUTPUT_TEXT = 'output was not a number';
  const PICK = 1, TOGGLE = 2;         // the module's kinds of setting (0 is a knob)

  // The worklet scope of some browsers has no `performance`.
  const clock = typeof performance === 'object' && performance && typeof performance.now === 'function'
    ? () => performance.now()
    : () => Date.now();

  // NaN and dust become silence; anything hotter than LIMIT is held at it.
  function clean(x) {
    if (!(Math.abs(x) >= TINY)) return 0;
    return x > LIMIT ? LIMIT : x < -LIMIT ? -LIMIT : x;
  }

  // The two channels of a stereo input (channel 0 for both when there is one) in `pair`, or null
  // when a channel is missing or of another length.
  function channelsOf(input, n, pair) {
    const a = input && input[0], b = input && (input.length > 1 ? input[1] : input[0]);
    if (!(a && b && a.length === n && b.length === n)) return null;
    pair[0] = a;
    pair[1] = b;
    return pair;
  }

  // The shortest decimal that is the same 32-bit float as x: 0.02, not 0.019999999552965164.
  function decimal(x) {
    for (let digits = 1; digits < 9; digits++) {
      const d = Number(x.toPrecision(digits));
      if (Math.fround(d) === x) return d;
    }
    return x;
  }

  function textOf(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  /* The module instantiated, its C interface bound to one engine made at fs. The audio thread
     has no text decoder: names are ASCII, read a byte at a time. */
  class Engine {
    constructor(module, prefix, fs) {
      if (!(module instanceof WebAssembly.Module)) module = new WebAssembly.Module(module);
      let grown = true;
      const instance = new WebAssembly.Instance(module, {
        env: { emscripten_notify_memory_growth: () => { grown = true; } },
        wasi_snapshot_preview1: { proc_exit: (code) => { throw new Error(`the engine stopped (${code})`); } }
      });
      const x = instance.exports, call = (name) => x[prefix + '_' + name];
      if (x._initialize) x._initialize();
      this.call = call;
      this.memory = x.memory;
      this.h = call('create')(fs);
      if (!this.h) throw new Error(`no engine at ${fs} Hz`);
      this.grown = () => { const g = grown; grown = false; return g; };
      this.views();
      this.capacity = call('capacity')();
      this.process = call('process');
      this.meterOf = call('meter');
      this.reportOf = call('report');
    }

    // Views of the module's memory, made again whenever it has grown (and only then: nothing is
    // made anew in a render call, so the audio thread makes no garbage).
    views() {
      if (!this.grown()) return;
      const c = this.call, buffer = this.memory.buffer, h = this.h;
      this.bytes = new Uint8Array(buffer);
      this.settings = new Float32Array(buffer, c('settings')(h), c('setting_count')());
      this.left = new Float32Array(buffer, c('left')(h), c('capacity')());
      this.right = new Float32Array(buffer, c('right')(h), c('capacity')());
      this.meterValues = new Float64Array(buffer, c('meter')(h), c('meter_count')());
      this.reportValues = new Float32Array(buffer, c('report')(h), c('report_count')());
      this.span = 0;
    }

    // The first m samples of both channels, kept while m and the memory stay the same.
    channels(m) {
      this.views();
      if (this.span !== m) {
        this.span = m;
        this.io = [this.left.subarray(0, m), this.right.subarray(0, m)];
      }
      return this.io;
    }

    text(at) {
      const bytes = this.bytes;
      let s = '';
      while (bytes[at] !== 0) s += String.fromCharCode(bytes[at++]);
      return s;
    }

    // The settings list: [{ id, kind, min, max, def }] in position order, the numbers as written
    // in the board's list.
    list() {
      const c = this.call, out = [];
      for (let i = 0; i < c('setting_count')(); i++) {
        out.push({ id: this.text(c('setting_id')(i)), kind: c('setting_kind')(i), min: decimal(c('setting_min')(i)),
                   max: decimal(c('setting_max')(i)), def: decimal(c('setting_default')(i)) });
      }
      return out;
    }

    reportKeys() {
      const c = this.call, keys = [];
      for (let i = 0; i < c('report_count')(); i++) keys.push(this.text(c('report_key')(i)));
      return keys;
    }

    // Since the last look: input peak, output peak, delay, samples rendered, bad sub-blocks.
    meter() {
      this.meterOf(this.h);
      this.views();
      return this.meterValues;
    }

    report() {
      this.reportOf(this.h);
      this.views();
      return this.reportValues;
    }
  }

  /* Every setting by name, from the module's list: a knob { min, max, def }, a pick
     { options, def } by the processor's keys for it (`static get choices()`), a toggle
     { bool, def }. */
  function declarations(list, choices) {
    const d = {};
    list.forEach((s, position) => {
      if (s.kind === TOGGLE) d[s.id] = { position, bool: true, def: s.def > 0.5 };
      else if (s.kind === PICK) {
        const options = (choices && choices[s.id]) || Array.from({ length: s.max + 1 }, (_, i) => i);
        d[s.id] = { position, options, def: options[Math.round(s.def)] };
      } else d[s.id] = { position, min: s.min, max: s.max, def: s.def };
    });
    return d;
  }

  /* The processor: settings by message, tested against their declarations and written into the
     module; the host's transport; the input into the module and its output back; the load, the
     meters, and the faults. Until the first settings arrive the engine does not run and the
     input passes through, cleaned. */
  class LumenorProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super(options);
      const o = (options && options.processorOptions) || {};
      this.fs = sampleRate;
      this.engine = new Engine(o.module, this.constructor.prefix, sampleRate);
      this.decl = declarations(this.engine.list(), this.constructor.choices);
      this.names = Object.keys(this.decl);
      this.keys = this.engine.reportKeys();
      // Made in one go: a large object filled key by key is kept as a hash table.
      this.p = Object.fromEntries(this.names.map((k) => [k, this.decl[k].def]));
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };
      this.ready = false;
      this.pair = [null, null];

      this.peaks = new Float64Array(2);   // input and output peaks since the last meter
      this.latency = 0;
      this.span = 0;
      this.busy = 0;
      this.budget = 0;
      this.load = 0;
      this.overruns = 0;
      this.faults = 0;

      this.port.onmessage = (e) => this.receive(e.data);
    }

    /* ---- messages ---- */

    receive(d) {
      if (!d || typeof d !== 'object') return;
      try {
        if (d.type === 'state') this.applyState(d.state);
        else if (d.type === 'host') this.applyHost(d);
        else if (typeof this.message === 'function') this.message(d);
      } catch (e) {
        this.fault(textOf(e));
      }
    }

    // Each declared setting tested against its declaration; a switch left out is off.
    applyState(s) {
      if (!s || typeof s !== 'object') return;
      const p = this.p, settings = this.engine.settings;
      for (const k of this.names) {
        const d = this.decl[k], v = s[k];
        if (d.bool) p[k] = v === true;
        else if (d.options) {
          // A choice by the processor's key for it, or by its index (a face that has only the board's list)
          if (d.options.indexOf(v) >= 0) p[k] = v;
          else if (Number.isInteger(v) && v >= 0 && v < d.options.length) p[k] = d.options[v];
        }
        else if (typeof v === 'number' && v === v) p[k] = v < d.min ? d.min : v > d.max ? d.max : v;
        settings[d.position] = d.bool ? (p[k] ? 1 : 0) : d.options ? d.options.indexOf(p[k]) : p[k];
      }
      // Asked once, as a host asks after preparing; the engine's first block then takes the mix,
      // the level and the bypass at once, as in the plug-in.
      if (!this.ready) this.latency = this.engine.call('latency_hint')(this.engine.h);
      this.ready = true;
    }

    applyHost(d) {
      const h = this.host;
      h.ppq = this.songPosition();
      if (typeof d.bpm === 'number' && d.bpm > 1 && d.bpm < 2000) { h.bpm = d.bpm; h.hasBpm = true; }
      else if (d.bpm === null) h.hasBpm = false;
      if (typeof d.playing === 'boolean') h.playing = d.playing;
      if (typeof d.ppq === 'number' && Number.isFinite(d.ppq)) { h.ppq = d.ppq; h.hasPosition = true; }
      else if (d.ppq === null) h.hasPosition = false;
      this.engine.call('transport')(this.engine.h, h.bpm, h.hasBpm, h.playing, h.hasPosition, h.ppq);
    }

    // The delay the engine applies (before it runs: the one it will start with).
    wantedDelay() {
      return this.latency;
    }

    // Where the song is: it moves on with every sample while the host plays with a position.
    songPosition() {
      return this.engine.call('song_position')(this.engine.h);
    }

    /* ---- the render call ---- */

    process(inputs, outputs) {
      const out = outputs[0];
      if (!out || out.length === 0) return true;
      const began = clock();
      const n = out[0].length;

      const input = channelsOf(inputs[0], n, this.pair);
      if (this.ready) {
        try {
          this.render(input, out, n);
        } catch (e) {
          this.passThrough(input, out, n);
          this.fault(textOf(e));
        }
      } else {
        this.passThrough(input, out, n);
      }

      const busy = clock() - began, budget = n / this.fs * 1000;
      this.busy += busy;
      this.budget += budget;
      if (busy >= Math.ceil(budget) + 1) this.overruns += 1;
      if (this.budget >= 1000) {
        this.load = this.busy / this.budget;
        this.busy = this.budget = 0;
      }

      if (this.ready && this.span >= METER_SPAN) this.meter();
      return true;
    }

    // n frames through the engine, as many at a time as its channels hold.
    render(input, out, n) {
      const e = this.engine, peaks = this.peaks;
      for (let at = 0; at < n; at += e.capacity) {
        const m = Math.min(e.capacity, n - at), whole = m === n;
        let [l, r] = e.channels(m);
        if (!input) {
          l.fill(0);
          r.fill(0);
        } else if (whole) {
          l.set(input[0]);
          r.set(input[1]);
        } else {
          l.set(input[0].subarray(at, at + m));
          r.set(input[1].subarray(at, at + m));
        }
        e.process(e.h, m);
        [l, r] = e.channels(m);
        out[0].set(l, at);
        if (out.length > 1) out[1].set(r, at);

        const meter = e.meter();
        if (meter[0] > peaks[0]) peaks[0] = meter[0];
        if (meter[1] > peaks[1]) peaks[1] = meter[1];
        this.latency = meter[2];
        this.span += meter[3];
        if (meter[4] > 0) this.fault(BAD_OUTPUT_TEXT, false);
      }
    }

    // The cleaned input, channel for channel; silence without one.
    passThrough(input, out, n) {
      for (let c = 0; c < out.length && c < 2; c++) {
        const o = out[c];
        for (let i = 0; i < n; i++) o[i] = input ? clean(input[c][i]) : 0;
      }
    }

    // The engine starts clean (it has already, after bad output); the first few faults are told.
    fault(text, restart = true) {
      this.faults += 1;
      if (restart) {
        try {
          this.engine.call('recover')(this.engine.h);
        } catch (e) {
          // A second error must not hide the first.
        }
      }
      if (this.faults <= FAULTS_POSTED) this.port.postMessage({ type: 'fault', message: text });
    }

    meter() {
      const m = {
        type: 'meter',
        inPk: this.peaks[0],
        outPk: this.peaks[1],
        latency: this.latency,
        load: this.load,
        overruns: this.overruns,
        span: this.span
      };
      const values = this.engine.report(), keys = this.keys;
      for (let i = 0; i < keys.length; i++) m[keys[i]] = values[i];
      this.peaks.fill(0);
      this.span = 0;
      this.port.postMessage(m);
    }
  }

  return { LumenorProcessor, Engine, clean };
}

if (typeof module !== 'undefined') module.exports = lumenorWorkletBase;
