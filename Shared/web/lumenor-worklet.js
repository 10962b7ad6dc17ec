/* The preview's processing frame. `lumenorWorkletBase` is never called on the page: its source
   text goes into the worklet module (see lumenor-audio.js), where it runs in the browser's audio
   thread and returns the frame class and the building blocks an effect is made of. So it must
   reach nothing outside itself but the worklet's globals (AudioWorkletProcessor, sampleRate). */
function lumenorWorkletBase() {
  'use strict';

  const DLEN = 131072;                // dry line length (a power of two)
  const DMASK = DLEN - 1;
  const MAX_LATENCY = DLEN - 4096;
  const LIMIT = 64;                   // cleaned input never exceeds this magnitude
  const TINY = 1e-20;                 // below this a value is denormal dust
  const BAD_OUTPUT = 1e9;             // no sound of ours reaches this
  const GLIDE_SECONDS = 0.02;         // mix, output level and bypass
  const GATE_SECONDS = 0.01;          // fade around a change of delay
  const SNAP = 1e-5;                  // a glide this close to its target lands on it
  const METER_SPAN = 512;             // samples between two meter messages, at least
  const FAULTS_POSTED = 3;
  const BAD_OUTPUT_TEXT = 'output was not a number';

  // The worklet scope of some browsers has no `performance`.
  const clock = typeof performance === 'object' && performance && typeof performance.now === 'function'
    ? () => performance.now()
    : () => Date.now();

  // Dust becomes 0.
  function tiny(x) {
    return Math.abs(x) < TINY ? 0 : x;
  }

  // NaN and dust become silence; anything hotter than LIMIT is held at it.
  function clean(x) {
    if (!(Math.abs(x) >= TINY)) return 0;
    return x > LIMIT ? LIMIT : x < -LIMIT ? -LIMIT : x;
  }

  // A stereo input cleaned into L and R: left from channel 0, right from channel 1 (or 0).
  // Silence when a channel is missing or of another length; says whether there was input.
  function takeStereo(input, n, L, R) {
    const a = input && input[0], b = input && (input.length > 1 ? input[1] : input[0]);
    if (!a || !b || a.length !== n || b.length !== n) {
      L.fill(0);
      R.fill(0);
      return false;
    }
    for (let i = 0; i < n; i++) {
      L[i] = clean(a[i]);
      R[i] = clean(b[i]);
    }
    return true;
  }

  // x when it is a number that is not NaN, else the fallback.
  function num(x, fallback) {
    return typeof x === 'number' && x === x ? x : fallback;
  }

  // Every element that is not finite or is dust becomes 0.
  function flush(a) {
    for (let i = 0; i < a.length; i++) {
      const v = a[i];
      if (!(Math.abs(v) >= TINY && Math.abs(v) < Infinity)) a[i] = 0;
    }
  }

  // A second-order low-pass or high-pass ('lp', 'hp'), normalised by a0, its corner limited to
  // 5 Hz ... 0.45 fs.
  function biquad(kind, hz, q, fs) {
    const w = 2 * Math.PI * Math.min(Math.max(hz, 5), 0.45 * fs) / fs;
    const c = Math.cos(w), alpha = Math.sin(w) / (2 * q), a0 = 1 + alpha;
    const high = kind === 'hp';
    const b0 = (high ? 1 + c : 1 - c) / 2 / a0;
    return { b0: b0, b1: (high ? -(1 + c) : 1 - c) / a0, b2: b0, a1: -2 * c / a0, a2: (1 - alpha) / a0 };
  }

  // One sample through a biquad in transposed direct form II; z holds its two memories.
  function filt(c, z, x) {
    const y = c.b0 * x + z[0];
    z[0] = c.b1 * x - c.a1 * y + z[1];
    z[1] = c.b2 * x - c.a2 * y;
    return y;
  }

  /* ---- four times the rate, for a curve that would alias at the rate itself ---- */

  // The modified Bessel function of the first kind, order 0, from its power series.
  function besselI0(x) {
    const h = x / 2;
    let term = 1, sum = 1;
    for (let k = 1; k < 200; k++) {
      term *= h / k;
      const add = term * term;
      sum += add;
      if (add < sum * 1e-20) break;
    }
    return sum;
  }

  /* A half-band low-pass of 2M + 1 taps (M odd): the middle tap is 1/2, every other tap 0, and
     the J = (M + 1) / 2 taps each side at odd distances 2j + 1 from the middle are c[j]. A
     Kaiser-windowed sinc scaled to sum to exactly 1/2 a side; made of sums, products, quotients and
     square roots only, so the plug-in's copy comes out with the very same taps. */
  function halfBand(M, beta) {
    const J = (M + 1) / 2, c = new Float64Array(J), whole = besselI0(beta);
    let sum = 0;
    for (let j = 0; j < J; j++) {
      const k = 2 * j + 1, r = k / M;
      const window = besselI0(beta * Math.sqrt(1 - r * r)) / whole;
      c[j] = ((j & 1) !== 0 ? -1 : 1) / (Math.PI * k) * window;
      sum += c[j];
    }
    for (let j = 0; j < J; j++) c[j] *= 0.25 / sum;
    return c;
  }

  // The taps' share of one output: the samples either side of x[at] paired, as far as M back.
  function branch(c, x, at) {
    let s = 0;
    for (let j = 0; j < c.length; j++) s += c[j] * (x[at + j] + x[at - 1 - j]);
    return s;
  }

  // x holds n new samples from `from` on, the M before them in reach; out gets 2 n.
  function interpolate(c, x, from, n, out) {
    const D = c.length - 1;
    for (let i = 0; i < n; i++) {
      out[2 * i] = 2 * branch(c, x, from + i - D);
      out[2 * i + 1] = x[from + i - D];
    }
  }

  /* Up and down in two half-band stages each way. Up, each stage puts a filtered sample between
     every two; down, each filters and keeps every other one. The stages make M1 + M2 / 2 samples
     of delay; the last keeps the phase that takes half a sample of it back: OS_LATENCY. Up to
     OS_MAX samples at the rate in one call. */
  const OS_LATENCY = 80;
  const OS_MAX = 32;
  const OS_M1 = 73, OS_M2 = 15;

  class Oversampler {
    constructor() {
      this.one = halfBand(OS_M1, 9);
      this.two = halfBand(OS_M2, 8);
      this.in1 = new Float64Array(OS_M1 + OS_MAX);
      this.even1 = new Float64Array(OS_M1 + OS_MAX);
      this.odd1 = new Float64Array(OS_M1 + OS_MAX);
      this.in2 = new Float64Array(OS_M2 + 2 * OS_MAX);
      this.even2 = new Float64Array(OS_M2 + 2 * OS_MAX);
      this.odd2 = new Float64Array(OS_M2 + 2 * OS_MAX);
      this.up2 = new Float64Array(2 * OS_MAX);
    }

    clear() {
      this.in1.fill(0); this.even1.fill(0); this.odd1.fill(0);
      this.in2.fill(0); this.even2.fill(0); this.odd2.fill(0);
    }

    // n samples at the rate (x from `from`) become 4 n in x4.
    up(x, from, n, x4) {
      const in1 = this.in1, in2 = this.in2, up2 = this.up2;
      for (let i = 0; i < n; i++) in1[OS_M1 + i] = x[from + i];
      interpolate(this.one, in1, OS_M1, n, up2);
      in1.copyWithin(0, n, n + OS_M1);
      for (let i = 0; i < 2 * n; i++) in2[OS_M2 + i] = up2[i];
      interpolate(this.two, in2, OS_M2, 2 * n, x4);
      in2.copyWithin(0, 2 * n, 2 * n + OS_M2);
    }

    // 4 n samples in x4 come back as n at the rate in y.
    down(x4, n, y) {
      const even2 = this.even2, odd2 = this.odd2, even1 = this.even1, odd1 = this.odd1;
      const one = this.one, two = this.two, D1 = one.length - 1, D2 = two.length - 1;
      for (let t = 0; t < 2 * n; t++) {
        even2[OS_M2 + t] = x4[2 * t];
        odd2[OS_M2 + t] = x4[2 * t + 1];
      }
      for (let t = 0; t < 2 * n; t++) {
        // Even samples through the taps, odd ones through the middle.
        const v = 0.5 * odd2[OS_M2 + t - D2 - 1] + branch(two, even2, OS_M2 + t - D2);
        (t % 2 === 0 ? even1 : odd1)[OS_M1 + (t >> 1)] = v;
      }
      even2.copyWithin(0, 2 * n, 2 * n + OS_M2);
      odd2.copyWithin(0, 2 * n, 2 * n + OS_M2);
      for (let t = 0; t < n; t++) {
        // Here the other phase: odd samples through the taps, even ones through the middle.
        y[t] = 0.5 * even1[OS_M1 + t - D1] + branch(one, odd1, OS_M1 + t - D1);
      }
      even1.copyWithin(0, n, n + OS_M1);
      odd1.copyWithin(0, n, n + OS_M1);
    }
  }

  /* tanh with first-order antiderivative antialiasing: each output is the mean of tanh over the
     straight line from the previous input to this one, (F(u1) - F(u0)) / (u1 - u0) with
     F(u) = ln cosh u. Where the curve is straight that is a two-sample average, half a sample late
     and a little dull at the top; an 8-tap correction, flat to the eighth power of the frequency,
     restores the top and makes it 4 samples late in all: at four times the rate, ADAA_LATENCY
     samples of the rate. Up to ADAA_MAX samples in one call. */
  const ADAA_LATENCY = 1;
  const ADAA_MAX = 128;
  const ADAA_CLOSE = 1e-4;

  // ln(1 + e^(-2a)); only differences of it count, to a few parts in 1e16 absolute, so the plain
  // logarithm of 1 + t serves as well as log1p.
  function adaaTail(a) { return Math.log(1 + Math.exp(-2 * a)); }

  class Adaa {
    constructor() {
      this.mean = new Float64Array(7 + ADAA_MAX);
      this.clear();
    }

    clear() {
      this.u0 = 0;
      this.g0 = adaaTail(0);
      this.mean.fill(0);
    }

    // n samples of u become tanh in place, antialiased and corrected.
    run(u, n) {
      const m = this.mean;
      let u0 = this.u0, g0 = this.g0;
      for (let i = 0; i < n; i++) {
        // ln cosh u = |u| + ln(1 + e^(-2|u|)) - ln 2, the difference taken a part at a time; inputs
        // too close for the quotient take the curve at their middle.
        const x = u[i], a = Math.abs(x), g = adaaTail(a), du = x - u0;
        m[7 + i] = Math.abs(du) > ADAA_CLOSE ? ((a - Math.abs(u0)) + (g - g0)) / du : Math.tanh(0.5 * (x + u0));
        u0 = x;
        g0 = g;
      }
      this.u0 = u0;
      this.g0 = g0;
      for (let i = 0; i < n; i++) {
        const b = 7 + i;
        u[i] = (93 * (m[b - 3] + m[b - 4]) - 37 * (m[b - 2] + m[b - 5]) + 9 * (m[b - 1] + m[b - 6]) - (m[b] + m[b - 7])) * (1 / 128);
      }
      m.copyWithin(0, n, n + 7);
    }
  }

  function glide(from, to, k) {
    const next = from + (to - from) * k;
    return Math.abs(to - next) < SNAP ? to : next;
  }

  function textOf(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  /* Every setting of a processor, by name: its own declarations, and mix, out and bypass unless
     it declares them itself. */
  function declarations(own) {
    const d = Object.assign({}, own || {});
    if (!d.mix) d.mix = { min: 0, max: 100, def: 100 };
    if (!d.out) d.out = { min: -48, max: 48, def: 0 };
    if (!d.bypass) d.bypass = { bool: true, def: false };
    return d;
  }

  /* The frame every preview processor is built on: settings by message, cleaned input, dry
     alignment with the processor's delay, changes of delay behind a gate, mix, output level and
     bypass with glides, recovery from faults, the load measure and meter messages. A processor
     declares its settings as `static get settings()` and supplies start, reset, latencyFor,
     changed, run and extra; it must not use the frame's members mix, gain, byp, gate, lat, wait,
     started, dry and dpos for its own fields. */
  class LumenorProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super(options);
      this.fs = sampleRate;
      this.decl = declarations(this.constructor.settings);
      this.names = Object.keys(this.decl);
      // Made in one go: a large object filled key by key is kept as a hash table, slow to read in
      // every block.
      this.p = Object.fromEntries(this.names.map((k) => [k, this.decl[k].def]));
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };

      this.ready = false;
      this.started = false;
      this.mix = 1;
      this.gain = 1;
      this.byp = 0;
      this.gate = 1;
      this.lat = 0;
      this.wait = 0;
      this.dry = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.dpos = 0;

      this.n = 0;
      this.L = this.R = this.dryL = this.dryR = this.sideL = this.sideR = null;
      this.hasSide = false;
      this.sideSilent = false;

      this.peaks = new Float64Array(2);   // input and output peaks since the last meter
      this.span = 0;
      this.busy = 0;
      this.budget = 0;
      this.load = 0;
      this.overruns = 0;
      this.faults = 0;

      this.port.onmessage = (e) => this.receive(e.data);
      this.start();
      this.reset();
    }

    // What a processor supplies. run works in place on L and R (64-bit arrays of n samples).
    start() {}
    reset() {}
    latencyFor() { return 0; }
    changed() {}
    run() {}
    extra() {}

    // The delay the processor asks for, as the frame applies it.
    wantedDelay() {
      const want = Math.round(num(this.latencyFor(), 0));
      return want > MAX_LATENCY ? MAX_LATENCY : want > 0 ? want : 0;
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
      const p = this.p;
      for (const k of this.names) {
        const d = this.decl[k], v = s[k];
        if (d.bool) p[k] = v === true;
        else if (d.options) { if (d.options.indexOf(v) >= 0) p[k] = v; }
        else if (typeof v === 'number' && v === v) p[k] = v < d.min ? d.min : v > d.max ? d.max : v;
      }
      if (!this.ready) {
        // The first settings are there at once, as in the first block of the plug-in.
        this.mix = this.mixTarget();
        this.gain = this.gainTarget();
        this.byp = this.bypassTarget();
        this.ready = true;
      }
      this.changed();
    }

    applyHost(d) {
      const h = this.host;
      if (typeof d.bpm === 'number' && d.bpm > 1 && d.bpm < 2000) { h.bpm = d.bpm; h.hasBpm = true; }
      else if (d.bpm === null) h.hasBpm = false;
      if (typeof d.playing === 'boolean') h.playing = d.playing;
      if (typeof d.ppq === 'number' && Number.isFinite(d.ppq)) { h.ppq = d.ppq; h.hasPosition = true; }
      else if (d.ppq === null) h.hasPosition = false;
    }

    mixTarget() { return this.p.mix / 100; }
    gainTarget() { return Math.pow(10, this.p.out / 20); }
    bypassTarget() { return this.p.bypass ? 1 : 0; }

    /* ---- the render call ---- */

    process(inputs, outputs) {
      const out = outputs[0];
      if (!out || out.length === 0) return true;
      const began = clock();
      const n = out[0].length;
      if (n !== this.n) this.size(n);

      this.take(inputs[0], n);
      this.takeSide(inputs[1], n);
      try {
        this.render(n);
      } catch (e) {
        this.take(inputs[0], n);    // the input passes through this block
        this.fault(textOf(e));
      }
      out[0].set(this.L);
      if (out.length > 1) out[1].set(this.R);
      this.span += n;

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

    // 64-bit, as in the plug-in: 32-bit arrays would round the sound between every two stages of
    // a processor, and the preview would drift from the plug-in by an ulp or more.
    size(n) {
      this.n = n;
      this.L = new Float64Array(n);
      this.R = new Float64Array(n);
      this.dryL = new Float64Array(n);
      this.dryR = new Float64Array(n);
      this.sideL = new Float64Array(n);
      this.sideR = new Float64Array(n);
      this.sideSilent = true;
    }

    // The main input cleaned into L and R; the side input into sideL and sideR, noting whether
    // there is one.
    take(input, n) {
      takeStereo(input, n, this.L, this.R);
    }

    // Without a side input its arrays are silenced once, not in every block.
    takeSide(input, n) {
      const a = input && input[0];
      if (!a && !this.hasSide && this.sideSilent) return;
      this.hasSide = takeStereo(input, n, this.sideL, this.sideR);
      this.sideSilent = !this.hasSide;
    }

    render(n) {
      const L = this.L, R = this.R, dL = this.dryL, dR = this.dryR, fs = this.fs;

      const gate0 = this.gate;
      this.stepGate(n);
      const gate1 = this.gate;

      // The untouched signal, late by exactly the processor's delay; the input's peak on the way.
      const lineL = this.dry[0], lineR = this.dry[1], dpos = this.dpos, lat = this.lat;
      let inAcc = 0;
      for (let i = 0; i < n; i++) {
        const w = (dpos + i) & DMASK, r = (dpos + i - lat) & DMASK;
        const xl = L[i], xr = R[i];
        lineL[w] = xl;
        lineR[w] = xr;
        dL[i] = lineL[r];
        dR[i] = lineR[r];
        const al = Math.abs(xl), ar = Math.abs(xr);
        if (al > inAcc) inAcc = al;
        if (ar > inAcc) inAcc = ar;
      }
      this.dpos = (dpos + n) & DMASK;

      this.run(L, R, n);

      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += n / fs * h.bpm / 60;

      const k = 1 - Math.exp(-n / (fs * GLIDE_SECONDS));
      const m0 = this.mix, g0 = this.gain, b0 = this.byp;
      const m1 = this.mix = glide(m0, this.mixTarget(), k);
      const g1 = this.gain = glide(g0, this.gainTarget(), k);
      const b1 = this.byp = glide(b0, this.bypassTarget(), k);

      // With nothing gliding, the ramps below are their starting values throughout.
      const steady = m0 === m1 && g0 === g1 && b0 === b1 && gate0 === gate1;
      const wet0 = m0 * (1 - b0), gain0 = (g0 + b0 * (1 - g0)) * (gate0 * gate0 * (3 - 2 * gate0));
      let bad = false, outAcc = 0;
      for (let i = 0; i < n; i++) {
        let wet = wet0, g = gain0;
        if (!steady) {
          const f = (i + 1) / n;
          const b = b0 + (b1 - b0) * f;
          wet = (m0 + (m1 - m0) * f) * (1 - b);
          const level = g0 + (g1 - g0) * f;
          const gl = gate0 + (gate1 - gate0) * f;
          g = (level + b * (1 - level)) * (gl * gl * (3 - 2 * gl));   // the gate on the S-curve
        }
        let l = (dL[i] + wet * (L[i] - dL[i])) * g;
        let r = (dR[i] + wet * (R[i] - dR[i])) * g;
        if (!(Math.abs(l) < BAD_OUTPUT && Math.abs(r) < BAD_OUTPUT)) {
          l = r = 0;
          bad = true;
        }
        L[i] = l;
        R[i] = r;
        const al = Math.abs(l), ar = Math.abs(r);
        if (al > outAcc) outAcc = al;
        if (ar > outAcc) outAcc = ar;
      }

      const peaks = this.peaks;
      if (inAcc > peaks[0]) peaks[0] = inAcc;
      if (outAcc > peaks[1]) peaks[1] = outAcc;
      if (bad) this.fault(BAD_OUTPUT_TEXT);
    }

    // A change of delay is made only behind a closed gate: fade down, switch and clear, hold while
    // the emptied dry lines fill again, fade up. The very first block simply starts with it.
    stepGate(n) {
      const step = n / (this.fs * GATE_SECONDS);
      const want = this.wantedDelay();
      if (this.wait > 0) this.wait = Math.max(0, this.wait - n);

      if (want === this.lat) {
        this.gate = this.wait > 0 ? Math.max(0, this.gate - step) : Math.min(1, this.gate + step);
      } else if (this.gate !== 0 && this.started) {
        this.gate = Math.max(0, this.gate - step);
      } else {
        this.lat = want;
        this.wait = this.started ? want : 0;
        this.reset();
        this.clearDry();
        this.gate = this.started ? 0 : 1;
      }
      this.started = true;
    }

    clearDry() {
      this.dry[0].fill(0);
      this.dry[1].fill(0);
    }

    // The processor starts clean; the first few faults are told to the page.
    fault(text) {
      this.faults += 1;
      try {
        this.reset();
      } catch (e) {
        // A second error must not hide the first.
      }
      this.clearDry();
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (this.faults <= FAULTS_POSTED) this.port.postMessage({ type: 'fault', message: text });
    }

    meter() {
      const m = {
        type: 'meter',
        inPk: this.peaks[0],
        outPk: this.peaks[1],
        latency: this.lat,
        load: this.load,
        overruns: this.overruns,
        span: this.span
      };
      this.extra(m);
      this.peaks.fill(0);
      this.span = 0;
      this.port.postMessage(m);
    }
  }

  return { LumenorProcessor, tiny, clean, num, DLEN, biquad, filt, flush, Oversampler, OS_LATENCY, Adaa, ADAA_LATENCY };
}

if (typeof module !== 'undefined') module.exports = lumenorWorkletBase;
