/* The seven-effect board of the preview, the same board as the plug-in's, in two self-contained
   functions whose source text goes into the worklet module after the frame (lumenor-worklet.js):
   `lumenorTandrelMath` returns the board's tables and formulas, `lumenorTandrelWorklet(B, M)`
   builds the board processor on the frame B with the maths M and registers it. */

function lumenorTandrelMath() {
  'use strict';

  const TAU = 2 * Math.PI;

  // The note values a synced rate can take: one LFO cycle in quarter notes, longest first
  // (4 bars, 2 bars, 1 bar, 1/2, 1/4, 1/8, 1/8 triplet, 1/16, 1/16 triplet, 1/32).
  const DIVS = [16, 8, 4, 2, 1, 0.5, 1 / 3, 0.25, 1 / 6, 0.125];

  // The band, in Hz, in which each moving effect's synced rate may fall.
  const RANGE = {
    chorus: { lo: 0.05, hi: 10 },
    flanger: { lo: 0.02, hi: 10 },
    phaser: { lo: 0.02, hi: 10 },
    tremolo: { lo: 0.1, hi: 20 },
    vibrato: { lo: 0.5, hi: 12 }
  };

  // Chorus voicings: the delay swing each way at DEPTH 100 (ms) and three taps a side, each
  // [LFO offset left, LFO offset right (cycles), centre delay (ms), level].
  const CH_MODES = [
    { swing: 4, taps: [[0, 0.5, 11, 1], [0.5, 0, 11, 0], [0, 0.5, 11, 0]] },                   // Stereo
    { swing: 3.5, taps: [[0, 0.5, 9, 0.6], [1 / 3, 5 / 6, 14, 0.6], [2 / 3, 1 / 6, 20, 0.6]] }, // Tri
    { swing: 1.6, taps: [[0, 0.25, 10, 0.72], [0.5, 0.75, 10, 0.72], [0, 0.25, 10, 0]] }       // Dimension
  ];

  // The Octave's voices (octave below, two below, octave above): pitch ratio and grain length.
  const OC_VOICES = [{ ratio: 0.5, ms: 32 }, { ratio: 0.25, ms: 24 }, { ratio: 2, ms: 16 }];
  const OC_WANDER = 12.5;     // how far a head may wander from where it starts, ms
  const OC_FMIN = 40;         // lowest note looked for, Hz
  const OC_WIN = 1024;        // window table steps over one grain
  const OC_RING = 2048;       // decimated values kept by the pitch finder

  // The rotary cabinet: crossover, and per rotor its speeds (turns per second), inertia (time
  // constants speeding up and slowing down, s), Doppler swing each way (ms), and the depth of its
  // level movement for a microphone distance d in percent, am - amDist d / 100.
  const RO = {
    xover: 800,
    horn: { slow: 0.8, fast: 6.7, up: 0.35, down: 0.6, swingMs: 0.58, am: 0.85, amDist: 0.5 },
    drum: { slow: 0.67, fast: 5.7, up: 2.0, down: 1.7, swingMs: 0.25, am: 0.45, amDist: 0.25 }
  };

  const PH_OCT = 2, PH_STEREO = 0.25;     // phaser: octaves each way at DEPTH 100; right LFO lead
  const FL_OCT = 2, FL_STEREO = 0.25;     // flanger: the same
  const PH_STAGES = [4, 6, 8, 12];
  const TR_XOVER = 800, TR_EDGE = 0.001, TR_SHAPE = 20;
  const VB_MAX = 0.02;                    // largest vibrato swing, seconds

  // The index of DIVS whose rate at bpm lies in lo ... hi and is nearest to hz on a log scale
  // (the longer note on a tie), or -1 when none does.
  function divIndex(bpm, hz, lo, hi) {
    let best = -1, bestError = 1e9;
    for (let i = 0; i < DIVS.length; i++) {
      const f = bpm / 60 / DIVS[i];
      if (f < lo * 0.999 || f > hi * 1.001) continue;
      const error = Math.abs(Math.log(f / hz));
      if (error < bestError) {
        bestError = error;
        best = i;
      }
    }
    return best;
  }

  // The rate an effect heads for: the knob rate, or with sync the nearest note value of the tempo.
  function targetRate(sync, bpm, knobHz, band) {
    if (!sync) return knobHz;
    const i = divIndex(bpm, knobHz, band.lo, band.hi);
    return i < 0 ? knobHz : bpm / 60 / DIVS[i];
  }

  // Quarter notes per LFO cycle when the rate is a note value of the tempo, else 0 (free).
  function cycleBeats(sync, bpm, knobHz, band) {
    if (!sync) return 0;
    const i = divIndex(bpm, knobHz, band.lo, band.hi);
    return i < 0 ? 0 : DIVS[i];
  }

  /* A synced LFO locked to the song: the phase after a block that ran on to ph, where `cycles` is
     the song position at the block's end in cycles. The song's own phase at the first block of a
     lock, else pulled towards it by the share `pull`, the shorter way round. */
  const SONG_SECONDS = 0.015;   // how quickly a phase that strayed is pulled back
  function songFollow(ph, first, cycles, pull) {
    const target = cycles - Math.floor(cycles);
    if (first) return target;
    let d = target - ph;
    d -= Math.floor(d + 0.5);
    const v = ph + d * pull;
    return v - Math.floor(v);
  }

  // A glide step that lands on its target once within eps.
  function glide(cur, target, k, eps) {
    const v = cur + (target - cur) * k;
    return Math.abs(target - v) < eps ? target : v;
  }

  // The coefficient that moves a glide with time constant `seconds` through `samples`.
  function glideCoeff(samples, seconds, fs) {
    return 1 - Math.exp(-samples / (seconds * fs));
  }

  // The S-curve of every switch.
  function ease(f) {
    return f * f * (3 - 2 * f);
  }

  // A one-pole low-pass coefficient, z += a (x - z), with its corner at hz.
  function onePole(hz, fs) {
    return 1 - Math.exp(-TAU * hz / fs);
  }

  // Lines are powers of two, at least 256 samples and at least the wanted length.
  function lineSize(wanted) {
    let size = 256;
    while (size < wanted) size *= 2;
    return size;
  }

  // The line read d samples back from the newest sample at w: four-point Hermite between whole
  // samples, a straight line under one sample, exact on whole samples. A delay that is not a
  // number still reads inside the line (the board's runaway check clears it).
  function rd(line, mask, w, d) {
    if (!(d >= 0)) d = 0;
    else if (d > mask - 3) d = mask - 3;
    const i = Math.floor(d), f = d - i;
    const y0 = line[(w - i) & mask];
    if (f === 0) return y0;
    const y1 = line[(w - i - 1) & mask];
    if (i === 0) return y0 + f * (y1 - y0);
    const ym = line[(w - i + 1) & mask], y2 = line[(w - i - 2) & mask];
    const c1 = 0.5 * (y1 - ym);
    const c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2;
    const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
  }

  // The safety inside a feedback loop: untouched up to twice full scale, never past three times.
  // Its tanh from one exponential, the same arithmetic as the native engine's.
  function lim(x) {
    const m = Math.abs(x);
    if (m <= 2) return x;
    const t = Math.exp(-2 * (m - 2));
    return (x < 0 ? -1 : 1) * (2 + (1 - t) / (1 + t));
  }

  // An effect's own MIX on an equal-power law.
  function mixDry(percent) { return Math.cos(percent / 100 * Math.PI / 2); }
  function mixWet(percent) { return Math.sin(percent / 100 * Math.PI / 2); }

  // The all-pass coefficient that puts a phaser stage's 90-degree point at fc (below 0.45 fs).
  function phCoefficient(fc, fs) {
    const t = Math.tan(Math.PI * Math.min(fc, 0.45 * fs) / fs);
    return (t - 1) / (t + 1);
  }

  // The chorus swing each way, ms: above 1 Hz it shrinks with the rate.
  function chSwing(depth, rate, modeSwing) {
    return depth / 100 * modeSwing / Math.max(1, rate);
  }

  // The vibrato swing, seconds, whose pitch deviation peaks at `cents` upwards.
  function vbSwing(cents, rate) {
    return Math.min(VB_MAX, (Math.pow(2, cents / 1200) - 1) / (TAU * rate));
  }

  // The peak pitch deviation of a vibrato swing of A samples, cents.
  function vbCents(rate, A, fs) {
    return A > 0 ? 1200 * Math.log2(1 + TAU * rate * A / fs) : 0;
  }

  // The tremolo's wave: a sine at SHAPE 0, flattening towards a square, always reaching +-1.
  function trWave(ph, shape) {
    const s = Math.sin(TAU * ph);
    const k = TR_SHAPE * (shape / 100) * (shape / 100);
    return k < 0.001 ? s : Math.tanh(k * s) / Math.tanh(k);
  }

  // The level swings between 1 (u = 1) and 1 - d (u = -1).
  function trAmp(d, u) { return 1 - d * (1 - u) / 2; }

  // Left and right move against each other at constant power.
  function trPanL(d, u) { return Math.SQRT2 * Math.cos(Math.PI / 4 * (1 + d * u)); }
  function trPanR(d, u) { return Math.SQRT2 * Math.sin(Math.PI / 4 * (1 + d * u)); }

  // A rotor's inertia over one inner block: quicker speeding up than slowing down; within reach
  // of its speed it is put there exactly, and a braking one within 0.02 turns per second stops.
  function roSpin(speed, target, rotor, m, fs) {
    const T = target > speed ? rotor.up : rotor.down;
    speed += (target - speed) * glideCoeff(m, T, fs);
    return Math.abs(target - speed) < (target === 0 ? 0.02 : 1e-4) ? target : speed;
  }

  function roSpeedOf(rotor, choice) {
    return choice === 0 ? rotor.slow : choice === 1 ? rotor.fast : 0;
  }

  // An angle in turns, back into 0 ... 1.
  function wrap(a) {
    a -= Math.floor(a);
    return a < 1 ? a : 0;
  }

  return {
    TAU, DIVS, RANGE, CH_MODES, OC_VOICES, OC_WANDER, OC_FMIN, OC_WIN, OC_RING, RO,
    PH_OCT, PH_STEREO, FL_OCT, FL_STEREO, PH_STAGES, TR_XOVER, TR_EDGE, TR_SHAPE, VB_MAX,
    divIndex, targetRate, cycleBeats, SONG_SECONDS, songFollow, glide, glideCoeff, ease, onePole, lineSize, rd, lim, mixDry, mixWet,
    phCoefficient, chSwing, vbSwing, vbCents, trWave, trAmp, trPanL, trPanR, roSpin, roSpeedOf, wrap
  };
}

function lumenorTandrelWorklet(B, M) {
  'use strict';

  const {
    TAU, CH_MODES, OC_VOICES, OC_WANDER, OC_FMIN, OC_WIN, OC_RING, RO, RANGE,
    PH_OCT, PH_STEREO, FL_OCT, FL_STEREO, PH_STAGES, TR_XOVER, TR_EDGE, VB_MAX,
    targetRate, cycleBeats, SONG_SECONDS, songFollow, glide, glideCoeff, ease, onePole, lineSize, rd, lim, mixDry, mixWet,
    phCoefficient, chSwing, vbSwing, vbCents, trWave, trAmp, trPanL, trPanR, roSpin, roSpeedOf, wrap
  } = M;
  const { biquad, filt, flush, tiny, Oversampler, Adaa } = B;
  // The Rotary amplifier's delay: four times the rate and back, and the antialiasing of its curve.
  const RO_LATENCY = B.OS_LATENCY + B.ADAA_LATENCY;
  const RO_RING = 128;     // the plain signal's rings, a power of two above RO_LATENCY

  const INNER = 32;
  const PH_KEYS = ['s4', 's6', 's8', 's12'];
  const CH_KEYS = ['two', 'three', 'dim'];
  const TR_KEYS = ['amp', 'pan', 'harm'];
  const RO_KEYS = ['slow', 'fast', 'brake'];

  // The board's settings; mix, out and bypass are the frame's.
  const SETTINGS = {
    ocSub1: { min: 0, max: 100, def: 70 },
    ocSub2: { min: 0, max: 100, def: 0 },
    ocUp: { min: 0, max: 100, def: 0 },
    ocDry: { min: 0, max: 100, def: 100 },
    phRate: { min: 0.02, max: 10, def: 0.5 },
    phDepth: { min: 0, max: 100, def: 60 },
    phCentre: { min: 100, max: 4000, def: 700 },
    phFeedback: { min: -95, max: 95, def: 30 },
    phMix: { min: 0, max: 100, def: 50 },
    flRate: { min: 0.02, max: 10, def: 0.25 },
    flDepth: { min: 0, max: 100, def: 70 },
    flManual: { min: 0.2, max: 10, def: 2 },
    flFeedback: { min: -95, max: 95, def: 50 },
    flMix: { min: 0, max: 100, def: 50 },
    chRate: { min: 0.05, max: 10, def: 0.6 },
    chDepth: { min: 0, max: 100, def: 50 },
    chTone: { min: 1000, max: 16000, def: 8000 },
    chMix: { min: 0, max: 100, def: 50 },
    vbRate: { min: 0.5, max: 12, def: 5.5 },
    vbDepth: { min: 0, max: 100, def: 30 },
    vbRise: { min: 0, max: 2000, def: 0 },
    trRate: { min: 0.1, max: 20, def: 5 },
    trDepth: { min: 0, max: 100, def: 60 },
    trShape: { min: 0, max: 100, def: 0 },
    roDrive: { min: 0, max: 100, def: 20 },
    roBalance: { min: -100, max: 100, def: 0 },
    roDist: { min: 0, max: 100, def: 40 },
    tempo: { min: 40, max: 240, def: 120 },
    phStages: { options: PH_KEYS, def: 's4' },
    chMode: { options: CH_KEYS, def: 'two' },
    trType: { options: TR_KEYS, def: 'amp' },
    roSpeed: { options: RO_KEYS, def: 'slow' },
    ocOn: { bool: true, def: false },
    phOn: { bool: true, def: false },
    flOn: { bool: true, def: false },
    chOn: { bool: true, def: false },
    vbOn: { bool: true, def: false },
    trOn: { bool: true, def: false },
    roOn: { bool: true, def: false },
    sync: { bool: true, def: false }
  };

  /* What every stage is handed for one inner block: the board's arrays with the block's offset o
     and length m, the block's glide and fade coefficients, the settings and the choices. */
  class InnerBlock {
    constructor() {
      this.L = null; this.R = null; this.o = 0; this.m = 0;
      this.kc = 0; this.ks = 0; this.fstep = 0; this.fs = 48000;
      this.p = null;
      this.stages = 0; this.mode = 0; this.type = 0; this.speed = 0;
    }
  }

  // A left and a right line of 32-bit samples written together at one position.
  class LinePair {
    constructor(wanted) {
      const size = lineSize(wanted);
      this.l = new Float32Array(size);
      this.r = new Float32Array(size);
      this.mask = size - 1;
      this.w = 0;
    }
    clear() { this.l.fill(0); this.r.fill(0); }
    // Writes the block into the line, in the runs between its wraps: an effect that is skipped
    // keeps its line filled so, and the chorus writes its block before it reads.
    fill(b) {
      const L = b.L, R = b.R, o = b.o, m = b.m, l = this.l, r = this.r, mask = this.mask;
      const w0 = (this.w + 1) & mask, first = Math.min(m, mask + 1 - w0);
      for (let i = 0; i < first; i++) {
        l[w0 + i] = L[o + i];
        r[w0 + i] = R[o + i];
      }
      for (let i = first; i < m; i++) {
        l[i - first] = L[o + i];
        r[i - first] = R[o + i];
      }
      this.w = (this.w + m) & mask;
    }
  }

  /* How far an effect is switched in and whether its glides are primed; the moving effects also
     carry their LFO. move() returns the eased share at the block's end and keeps the start's. */
  class Stage {
    constructor() {
      this.fade = 0; this.primed = false;
      this.ph = 0; this.rate = 0;
      // The song lock, set by the board for each block: quarter notes per cycle (0: free), whether
      // this block follows the song, the song's position at its end in cycles, the pull's share.
      this.song = { beats: 0, on: false, cycles: 0, pull: 1 };
      this.held = false;        // the last block followed the song
      this.fd0 = 0;
      this.mixFor = NaN; this.dryT = 1; this.wetT = 0;
    }
    skipped(on) { return !on && this.fade <= 0; }
    sounding() { return this.fade > 0; }
    move(on, fstep) {
      this.fd0 = ease(this.fade);
      this.fade = on ? Math.min(1, this.fade + fstep) : Math.max(0, this.fade - fstep);
      return ease(this.fade);
    }
    rest() { this.fade = 0; this.primed = false; }
    // The equal-power pair of the effect's MIX, worked out again only when MIX has moved.
    mixOf(percent) {
      if (percent === this.mixFor) return;
      this.mixFor = percent;
      this.dryT = mixDry(percent);
      this.wetT = mixWet(percent);
    }
    // The rate glides, then the phase runs on to the block's end.
    advance(target, kc, m, fs) {
      this.rate = glide(this.rate, target, kc, 1e-6);
      this.ph += this.rate * m / fs;
      this.ph -= Math.floor(this.ph);
      const song = this.song;
      if (song.on) this.ph = songFollow(this.ph, !this.held, song.cycles, song.pull);
      this.held = song.on;
    }
  }

  /* The line read as rd reads it over a block of m samples written after w0, at the delays in
     `delays` (which may be out itself), into out. Written out rather than calling rd: a hot
     function calling rd more than about three times runs out of the compiler's inlining budget,
     and every call that is not inlined boxes its numbers. */
  function readAt(out, line, mask, w0, m, delays) {
    const top = mask - 3;
    for (let i = 0; i < m; i++) {
      const dv = delays[i], d = dv >= 0 ? (dv > top ? top : dv) : 0;
      const w = w0 + 1 + i, k = Math.floor(d), f = d - k;
      const y0 = line[(w - k) & mask], y1 = line[(w - k - 1) & mask];
      let y = y0;
      if (f !== 0) {
        if (k === 0) {
          y = y0 + f * (y1 - y0);
        } else {
          const ym = line[(w - k + 1) & mask], y2 = line[(w - k - 2) & mask];
          const c1 = 0.5 * (y1 - ym);
          const c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2;
          const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
          y = ((c3 * f + c2) * f + c1) * f + y0;
        }
      }
      out[i] = y;
    }
  }

  // The line read over a block at a delay moving from d0 by step a sample, into out.
  function readRun(out, line, mask, w0, m, d0, step) {
    let d = d0;
    for (let i = 0; i < m; i++) {
      d += step;
      out[i] = d;
    }
    readAt(out, line, mask, w0, m, out);
  }

  /* ---------------- Octave ---------------- */

  // A peak of the correlation at b, between its neighbours a and c.
  function isPeak(a, b, c) { return b >= a && b > c; }

  // Where the top of a parabola through three neighbours lies, relative to the middle one.
  function vertex(a, b, c) {
    const den = a - 2 * b + c;
    return den < 0 ? 0.5 * (a - c) / den : 0;
  }

  const OC_LEVELS = ['ocSub1', 'ocSub2', 'ocUp'];   // each voice's level setting

  class PitchFinder {
    constructor(fs) {
      this.fs = fs;
      this.D = Math.max(1, Math.round(fs / 8000));
      this.fd = fs / this.D;
      this.hpA = onePole(30, fs);
      this.d1 = biquad('lp', 1800, 0.5412, fs);
      this.d2 = biquad('lp', 1800, 1.3066, fs);
      this.dz1 = new Float64Array(2);
      this.dz2 = new Float64Array(2);
      this.hop = Math.max(8, Math.round(0.01 * this.fd));
      this.tmin = Math.max(2, Math.floor(this.fd / 1300));
      this.tmax = Math.ceil(this.fd / OC_FMIN);
      this.nw = Math.round(0.02 * this.fd);
      this.db = new Float32Array(OC_RING);
      this.lin = new Float64Array(this.tmax + this.nw + 8);
      this.r = new Float64Array(this.tmax + 4);
      this.dw = 0;
      this.clear();
    }

    clear() {
      this.restart(0);
      this.lev = 0;
    }

    // History and period forgotten, the high-pass starting at `first` so it hears no step.
    restart(first) {
      this.db.fill(0);
      this.dz1.fill(0);
      this.dz2.fill(0);
      this.dn = 0;
      this.hopN = 0;
      this.per = this.hz = this.clar = 0;
      this.hpz = first;
    }

    decimate(mono) {
      this.hpz += this.hpA * (mono - this.hpz);
      const v = filt(this.d2, this.dz2, filt(this.d1, this.dz1, mono - this.hpz));
      if (++this.dn < this.D) return false;
      this.dn = 0;
      this.dw = (this.dw + 1) & (OC_RING - 1);
      this.db[this.dw] = v;
      return true;
    }

    // The block's input, both sides summed, a sample at a time.
    hear(L, R, o, m) {
      for (let i = 0; i < m; i++) this.listen(L[o + i] + R[o + i]);
    }

    listen(mono) {
      if (this.decimate(mono) && ++this.hopN >= this.hop) {
        this.hopN = 0;
        this.ocFind();
      }
    }

    // The normalised autocorrelation for lags tmin - 1 ... tmax + 1; false when too quiet.
    ocCorr() {
      const lin = this.lin, r = this.r, db = this.db, nw = this.nw, tmin = this.tmin, tmax = this.tmax;
      for (let k = 0; k <= nw + tmax + 1; k++) lin[k] = db[(this.dw - k) & (OC_RING - 1)];
      let e0 = 0;
      for (let k = 0; k < nw; k++) e0 += lin[k] * lin[k];
      this.lev = Math.sqrt(e0 / nw) * 0.5;
      if (e0 < nw * 1e-9) return false;

      let et = e0;
      for (let t = 0; t <= tmin - 2; t++) et += lin[t + nw] * lin[t + nw] - lin[t] * lin[t];
      for (let t = tmin - 1; t <= tmax + 1; t++) {
        let c = 0;
        for (let k = 0; k < nw; k++) c += lin[k] * lin[k + t];
        r[t] = 2 * c / (e0 + et + 1e-30);
        et += lin[t + nw] * lin[t + nw] - lin[t] * lin[t];
      }
      return true;
    }

    ocFind() {
      if (!this.ocCorr()) { this.hz = this.clar = 0; return; }
      const r = this.r, tmin = this.tmin, tmax = this.tmax;

      // The first lag after the correlation has come down from lag 0.
      let t0 = tmin;
      while (t0 <= tmax && r[t0] > 0.3) t0++;
      t0 = Math.max(t0, tmin + 1);

      let best = -1, bestV = -2;
      for (let t = t0; t < tmax; t++) {
        if (r[t] > bestV && isPeak(r[t - 1], r[t], r[t + 1])) {
          bestV = r[t];
          best = t;
        }
      }
      if (best < 0) { this.hz = this.clar = 0; return; }

      // The first peak nearly as strong: a multiple of the period can match as well as the period.
      let pv = bestV, p = best;
      for (let t = t0; t <= best; t++) {
        const a = r[t - 1], b = r[t], c = r[t + 1];
        if (!isPeak(a, b, c)) continue;
        const dx = vertex(a, b, c);
        const top = b - 0.25 * (a - c) * dx;
        if (top >= 0.9 * bestV) {
          pv = top;
          p = t + dx;
          break;
        }
      }

      // The q-th peak lies q periods out: reading it divides its error by q.
      for (let q = 2; q <= 63; q++) {
        const t = Math.floor(q * p + 0.5);
        if (t >= tmax) break;
        let u = t;
        if (r[t - 1] > r[u]) u = t - 1;
        if (r[t + 1] > r[u]) u = t + 1;
        if (u <= tmin || u >= tmax) break;
        const a = r[u - 1], b = r[u], c = r[u + 1];
        if (b < a || b < c || b < 0.85 * pv) break;
        p = (u + vertex(a, b, c)) / q;
      }

      this.per = p * this.D;
      if (pv > 0.9) {
        this.hz = this.fs / this.per;
        this.clar = Math.min(pv, 1);
      } else {
        this.hz = 0;
        this.clar = Math.max(pv, 0);
      }
    }

    settle() {
      flush(this.dz1);
      flush(this.dz2);
      this.hpz = tiny(this.hpz);
    }

    sum() { return this.dz1[0] + this.dz2[0] + this.hpz + this.per; }
  }

  // One pitch shifter: two read heads on one line taking turns, each jumping a whole number of
  // periods so that both read the same wave.
  class OcVoice {
    constructor(voice, fs) {
      this.inc = 1 - voice.ratio;
      this.tg = voice.ms * fs / 1000;
      this.dph = 1 / this.tg;
      const wander = OC_WANDER * fs / 1000;
      this.S = this.inc > 0 ? wander + 2 : wander + this.tg * -this.inc + 2;
      this.rest();
    }

    rest() {
      this.ph = 0;
      this.dA = this.S;
      this.dB = this.S + this.inc * this.tg / 2;
      this.lvl = 0;
    }

    ocJump(other, per) {
      const S = this.S;
      if (!(per > 4)) return S;
      if (this.inc > 0) {
        const k = Math.max(0, Math.floor((other - S) / per + 0.5));
        let d = other - k * per;
        if (d < 2 && k > 0) d += per;
        return d < 2 || d > S + 2 * per + this.tg ? S : d;
      }
      const k = Math.max(0, Math.floor((S - other) / per + 0.5));
      let d = other + k * per;
      const need = this.tg * -this.inc + 2;
      if (d < need) d += per * Math.ceil((need - d) / per);
      return d > S + 2 * per + this.tg ? S : d;
    }
  }

  // One side of a voice over a block: the two heads read at their delays, blended by the
  // window, at a level moving from l0 by dl a sample, added to acc.
  function ocRead(acc, line, mask, w0, m, hdA, hdB, hgA, l0, dl, rA, rB) {
    readAt(rA, line, mask, w0, m, hdA);
    readAt(rB, line, mask, w0, m, hdB);
    let lv = l0;
    for (let i = 0; i < m; i++) {
      const gA = hgA[i], gB = 1 - gA;
      lv += dl;
      acc[i] += lv * (gA * rA[i] + gB * rB[i]);
    }
  }

  class Octave {
    constructor(fs) {
      this.fs = fs;
      const wanted = 0.12 * fs + 64;
      this.plain = new LinePair(wanted);
      this.ul = new Float32Array(this.plain.l.length);
      this.ur = new Float32Array(this.plain.l.length);
      this.hi = this.plain.mask + 1 - 8;
      this.aa1 = biquad('lp', 0.2 * fs, 0.5412, fs);
      this.aa2 = biquad('lp', 0.2 * fs, 1.3066, fs);
      this.zl1 = new Float64Array(2); this.zl2 = new Float64Array(2);
      this.zr1 = new Float64Array(2); this.zr2 = new Float64Array(2);
      this.pitch = new PitchFinder(fs);
      this.sh = OC_VOICES.map((v) => new OcVoice(v, fs));
      this.win = new Float32Array(OC_WIN + 1);
      for (let i = 0; i < OC_WIN; i++) {
        const s = Math.sin(Math.PI * i / OC_WIN);
        this.win[i] = s * s;
      }
      this.accL = new Float64Array(INNER);    // the output of the current inner block
      this.accR = new Float64Array(INNER);
      this.hdA = new Float64Array(INNER);     // a voice's heads over the current inner block
      this.hdB = new Float64Array(INNER);
      this.hgA = new Float64Array(INNER);
      this.rA = new Float64Array(INNER);      // one side's reads by each head
      this.rB = new Float64Array(INNER);
      this.clear();
    }

    clear() {
      this.plain.clear();
      this.ul.fill(0);
      this.ur.fill(0);
      this.zl1.fill(0); this.zl2.fill(0); this.zr1.fill(0); this.zr2.fill(0);
      this.pitch.clear();
      for (const v of this.sh) v.rest();
      this.dryG = 1;
      this.primed = false;
    }

    // Coming into circuit: the filtered lines and the pitch finder refilled from the plain line.
    ocPrime() {
      const plain = this.plain, mask = plain.mask, w = plain.w;
      const n = Math.min(mask + 1 - 4, Math.round(0.1 * this.fs));
      this.zl1.fill(0); this.zl2.fill(0); this.zr1.fill(0); this.zr2.fill(0);
      this.pitch.restart(plain.l[(w - n + 1) & mask] + plain.r[(w - n + 1) & mask]);
      this.primed = false;
      for (let k = n - 1; k >= 0; k--) {
        const i = (w - k) & mask;
        const xl = plain.l[i], xr = plain.r[i];
        this.ul[i] = filt(this.aa2, this.zl2, filt(this.aa1, this.zl1, xl));
        this.ur[i] = filt(this.aa2, this.zr2, filt(this.aa1, this.zr1, xr));
        this.pitch.decimate(xl + xr);
      }
      for (const v of this.sh) v.rest();
      this.pitch.ocFind();
    }

    // In circuit, lat samples late; the untouched signal of these samples goes to dryL, dryR.
    process(b, lat, dryL, dryR) {
      const p = b.p, L = b.L, R = b.R, o = b.o, m = b.m;
      const dryT = p.ocDry / 100;
      if (!this.primed) {
        this.dryG = dryT;
        for (let k = 0; k < 3; k++) this.sh[k].lvl = p[OC_LEVELS[k]] / 100;
        this.primed = true;
      }
      const g0 = this.dryG;
      this.dryG = glide(g0, dryT, b.kc, 1e-5);
      const dg = (this.dryG - g0) / m;
      let g = g0;

      const plain = this.plain, pl = plain.l, pr = plain.r, mask = plain.mask, w0 = plain.w;
      let w = w0;
      for (let i = 0; i < m; i++) {
        const xl = L[o + i], xr = R[o + i];
        w = (w + 1) & mask;
        pl[w] = xl;
        pr[w] = xr;
        this.ul[w] = filt(this.aa2, this.zl2, filt(this.aa1, this.zl1, xl));
        this.ur[w] = filt(this.aa2, this.zr2, filt(this.aa1, this.zr1, xr));

        const yl = pl[(w - lat) & mask], yr = pr[(w - lat) & mask];
        dryL[o + i] = yl;
        dryR[o + i] = yr;
        g += dg;
        this.accL[i] = g * yl;
        this.accR[i] = g * yr;
      }
      plain.w = w;
      this.pitch.hear(L, R, o, m);

      for (let k = 0; k < 3; k++) {
        const v = this.sh[k], l0 = v.lvl;
        v.lvl = glide(l0, p[OC_LEVELS[k]] / 100, b.kc, 1e-5);
        if (l0 === 0 && v.lvl === 0) continue;
        // The octave above reads the low-passed lines, as it reads at double speed.
        const up = v.inc < 0;
        this.sing(v, up ? this.ul : plain.l, up ? this.ur : plain.r, m, w0, l0);
      }
      for (let i = 0; i < m; i++) {
        L[o + i] = this.accL[i];
        R[o + i] = this.accR[i];
      }
    }

    // The heads move first over the whole block (their delays and window gains into hdA, hdB,
    // hgA), then each side is read in a loop of its own: two reads a loop stay inlined.
    sing(v, lineL, lineR, m, w0, l0) {
      const per = this.pitch.per, top = this.hi, mask = this.plain.mask, win = this.win;
      const hdA = this.hdA, hdB = this.hdB, hgA = this.hgA, inc = v.inc, dph = v.dph;
      let ph = v.ph, dA = v.dA, dB = v.dB;
      for (let i = 0; i < m; i++) {
        // Each head jumps where the window has silenced it: A at the grain's start, B half-way.
        const p0 = ph;
        ph += dph;
        if (ph >= 1) {
          ph -= 1;
          dA = +v.ocJump(dB, per);      // a number: the heads stay unboxed through the jumps
        } else if (p0 < 0.5 && ph >= 0.5) {
          dB = +v.ocJump(dA, per);
        }
        dA = Math.min(Math.max(dA + inc, 1), top);
        dB = Math.min(Math.max(dB + inc, 1), top);
        const x = ph * OC_WIN, xi = Math.floor(x);
        hgA[i] = win[xi] + (x - xi) * (win[xi + 1] - win[xi]);
        hdA[i] = dA;
        hdB[i] = dB;
      }
      v.ph = ph;
      v.dA = dA;
      v.dB = dB;
      const dl = (v.lvl - l0) / m;
      ocRead(this.accL, lineL, mask, w0, m, hdA, hdB, hgA, l0, dl, this.rA, this.rB);
      ocRead(this.accR, lineR, mask, w0, m, hdA, hdB, hgA, l0, dl, this.rA, this.rB);
    }

    settle() {
      flush(this.zl1); flush(this.zl2); flush(this.zr1); flush(this.zr2);
      this.pitch.settle();
    }

    sum() {
      let s = this.zl1[0] + this.zl2[0] + this.zr1[0] + this.zr2[0] + this.pitch.sum() + this.dryG;
      for (const v of this.sh) s += v.dA + v.dB;
      return s;
    }
  }

  /* ---------------- Phaser ---------------- */

  // The chain's outputs after 4, 6, 8 and 12 stages, blended by their weights; only the first
  // `groups` counts are heard, so the stages past them are not computed.
  function phChain(z, a, x, wt, groups) {
    let t = x, acc = 0, s = 0;
    for (let g = 0; g < groups; g++) {
      for (const end = PH_STAGES[g]; s < end; s++) {
        const y = a * t + z[s];
        z[s] = t - a * y;
        t = y;
      }
      acc += wt[g] * t;
    }
    return acc;
  }

  // Keeps the loudness about where it was as FEEDBACK rises.
  function phScale(fb) { return 1 - 0.5 * fb * fb; }

  class Phaser extends Stage {
    constructor() {
      super();
      this.zl = new Float64Array(12);
      this.zr = new Float64Array(12);
      this.wt = new Float64Array(4);
      this.wcur = new Float64Array(4);    // the weights sample by sample within a block
      this.wstep = new Float64Array(4);
      this.rate = 0.5;
      this.cen = this.fcL = this.fcR = 700;
      this.dep = this.fb = 0;
      this.dry = 1;
      this.wet = 0;
      this.aL = this.aR = 0;
      this.clear();
    }

    clear() {
      this.rest();
      this.ph = 0;
      this.zl.fill(0);
      this.zr.fill(0);
      this.lastL = this.lastR = 0;
    }

    process(b, target) {
      const p = b.p, on = p.phOn;
      if (this.skipped(on)) return;     // nothing to keep filled
      if (this.fade === 0) {
        this.zl.fill(0);
        this.zr.fill(0);
        this.lastL = this.lastR = 0;
        this.primed = false;
      }
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;
      const m = b.m, fs = b.fs, chosen = b.stages;
      const cenT = p.phCentre, depT = p.phDepth, fbT = p.phFeedback / 100;
      this.mixOf(p.phMix);
      const dryT = this.dryT, wetT = this.wetT;
      const wt = this.wt;

      if (!this.primed) {
        this.rate = target;
        this.cen = cenT;
        this.dep = depT;
        this.fb = fbT;
        this.dry = dryT;
        this.wet = wetT;
        wt.fill(0);
        wt[chosen] = 1;
      }

      this.advance(target, b.kc, m, fs);
      // The centre moves slowly and by ratio: a fast sweep of the corner is a thump.
      this.cen *= Math.pow(cenT / this.cen, b.ks);
      if (Math.abs(this.cen / cenT - 1) < 1e-4) this.cen = cenT;
      this.dep = glide(this.dep, depT, b.kc, 1e-4);

      // A change of the number of stages is a 20 ms blend of the chain's outputs, the weights
      // moving a sample at a time (a step each block would buzz at the block rate).
      const wcur = this.wcur, wstep = this.wstep;
      let groups = 1;
      for (let g = 0; g < 4; g++) {
        const w0 = wt[g];
        wt[g] = glide(w0, g === chosen ? 1 : 0, b.kc, 1e-4);
        wcur[g] = w0;
        wstep[g] = (wt[g] - w0) / m;
        if (wt[g] !== 0 || w0 !== 0) groups = g + 1;
      }

      const octaves = this.dep / 100 * PH_OCT;
      this.fcL = this.corner(this.ph, octaves);
      this.fcR = this.corner(this.ph + PH_STEREO, octaves);
      const aL1 = phCoefficient(this.fcL, fs), aR1 = phCoefficient(this.fcR, fs);
      if (!this.primed) {
        this.aL = aL1;
        this.aR = aR1;
        this.primed = true;
      }

      const fb0 = this.fb, dry0 = this.dry, wet0 = this.wet;
      this.fb = glide(fb0, fbT, b.kc, 1e-5);
      this.dry = glide(dry0, dryT, b.kc, 1e-5);
      this.wet = glide(wet0, wetT, b.kc, 1e-5);
      const k0 = phScale(fb0);

      let al = this.aL, ar = this.aR, f = fd0, g = fb0, k = k0, dg = dry0, wg = wet0;
      const dal = (aL1 - al) / m, dar = (aR1 - ar) / m, df = (fd1 - fd0) / m, dfb = (this.fb - fb0) / m;
      const dk = (phScale(this.fb) - k0) / m, ddg = (this.dry - dry0) / m, dwg = (this.wet - wet0) / m;
      const L = b.L, R = b.R, o = b.o, zl = this.zl, zr = this.zr;
      let lastL = this.lastL, lastR = this.lastR;

      if (groups === 1) {
        // Four stages alone, the usual case: the chains' memories kept in registers. Unrolled, the
        // chain's output is a^4 v + (((z0 a + z1) a + z2) a + z3): worked out that way first, the
        // feedback waits for two operations on v rather than four stages of them.
        let w0 = wcur[0];
        const dw0 = wstep[0];
        let l0 = zl[0], l1 = zl[1], l2 = zl[2], l3 = zl[3], r0 = zr[0], r1 = zr[1], r2 = zr[2], r3 = zr[3];
        for (let i = 0; i < m; i++) {
          al += dal; ar += dar; f += df; g += dfb; k += dk; dg += ddg; wg += dwg; w0 += dw0;
          const xl = L[o + i], xr = R[o + i];
          const vl = lim(k * xl + g * lastL);
          const vr = lim(k * xr + g * lastR);
          const al2 = al * al, ar2 = ar * ar;
          const yl4 = al2 * al2 * vl + (((l0 * al + l1) * al + l2) * al + l3);
          const yr4 = ar2 * ar2 * vr + (((r0 * ar + r1) * ar + r2) * ar + r3);
          let yl = al * vl + l0; l0 = vl - al * yl;
          let t = yl; yl = al * t + l1; l1 = t - al * yl;
          t = yl; yl = al * t + l2; l2 = t - al * yl;
          l3 = yl - al * yl4;
          let yr = ar * vr + r0; r0 = vr - ar * yr;
          t = yr; yr = ar * t + r1; r1 = t - ar * yr;
          t = yr; yr = ar * t + r2; r2 = t - ar * yr;
          r3 = yr - ar * yr4;
          lastL = 0 + w0 * yl4;
          lastR = 0 + w0 * yr4;
          L[o + i] = xl + f * (dg * vl + wg * lastL - xl);
          R[o + i] = xr + f * (dg * vr + wg * lastR - xr);
        }
        zl[0] = l0; zl[1] = l1; zl[2] = l2; zl[3] = l3;
        zr[0] = r0; zr[1] = r1; zr[2] = r2; zr[3] = r3;
      } else {
        for (let i = 0; i < m; i++) {
          al += dal; ar += dar; f += df; g += dfb; k += dk; dg += ddg; wg += dwg;
          for (let w = 0; w < groups; w++) wcur[w] += wstep[w];
          const xl = L[o + i], xr = R[o + i];
          // The plain part is taken after the feedback is added, so the notches stay where the
          // number of stages puts them whatever the FEEDBACK.
          const vl = lim(k * xl + g * lastL);
          const vr = lim(k * xr + g * lastR);
          lastL = phChain(zl, al, vl, wcur, groups);
          lastR = phChain(zr, ar, vr, wcur, groups);
          L[o + i] = xl + f * (dg * vl + wg * lastL - xl);
          R[o + i] = xr + f * (dg * vr + wg * lastR - xr);
        }
      }

      this.lastL = lastL;
      this.lastR = lastR;
      this.aL = aL1;
      this.aR = aR1;
    }

    // The corner at an LFO phase, Hz.
    corner(phase, octaves) {
      return Math.min(Math.max(this.cen * Math.pow(2, octaves * Math.sin(TAU * phase)), 20), 18000);
    }

    settle() {
      flush(this.zl);
      flush(this.zr);
      this.lastL = tiny(this.lastL);
      this.lastR = tiny(this.lastR);
    }

    sum() {
      return this.lastL + this.lastR + this.zl[0] + this.zl[11] + this.zr[0] + this.zr[11] + this.aL + this.aR + this.ph;
    }
  }

  /* ---------------- Flanger ---------------- */

  // Keeps the loudness of a ringing comb where it was as FEEDBACK rises.
  function flScale(fb) { return Math.sqrt(Math.max(0, 1 - fb * fb)); }

  class Flanger extends Stage {
    constructor(fs) {
      super();
      this.line = new LinePair(0.016 * fs + 16);
      this.damp = onePole(9000, fs);
      this.rate = 0.25;
      this.man = 2;
      this.dep = this.fb = 0;
      this.dry = 1;
      this.wet = 0;
      this.dL = this.dR = 100;
      this.clear();
    }

    clear() {
      this.line.clear();
      this.rest();
      this.ph = 0;
      this.lpL = this.lpR = 0;
    }

    process(b, target) {
      const p = b.p, on = p.flOn;
      if (this.skipped(on)) {
        this.line.fill(b);      // the flanger comes in on sound
        return;
      }
      if (this.fade === 0) {
        this.lpL = this.lpR = 0;
        this.primed = false;
      }
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;
      const m = b.m, fs = b.fs;
      const manT = p.flManual, depT = p.flDepth, fbT = p.flFeedback / 100;
      this.mixOf(p.flMix);
      const dryT = this.dryT, wetT = this.wetT;

      if (!this.primed) {
        this.rate = target;
        this.man = manT;
        this.dep = depT;
        this.fb = fbT;
        this.dry = dryT;
        this.wet = wetT;
      }

      this.advance(target, b.kc, m, fs);
      this.man = glide(this.man, manT, b.kc, 1e-5);
      this.dep = glide(this.dep, depT, b.kc, 1e-4);

      const octaves = this.dep / 100 * FL_OCT;
      const dL1 = this.delayAt(this.ph, octaves, fs), dR1 = this.delayAt(this.ph + FL_STEREO, octaves, fs);
      if (!this.primed) {
        this.dL = dL1;
        this.dR = dR1;
        this.primed = true;
      }

      const fb0 = this.fb, dry0 = this.dry, wet0 = this.wet;
      this.fb = glide(fb0, fbT, b.kc, 1e-5);
      this.dry = glide(dry0, dryT, b.kc, 1e-5);
      this.wet = glide(wet0, wetT, b.kc, 1e-5);
      const k0 = flScale(fb0);

      let dl = this.dL, dr = this.dR, f = fd0, g = fb0, k = k0, dg = dry0, wg = wet0;
      const ddl = (dL1 - dl) / m, ddr = (dR1 - dr) / m, df = (fd1 - fd0) / m, dfb = (this.fb - fb0) / m;
      const dk = (flScale(this.fb) - k0) / m, ddg = (this.dry - dry0) / m, dwg = (this.wet - wet0) / m;
      const L = b.L, R = b.R, o = b.o, line = this.line, ll = line.l, lr = line.r, mask = line.mask;
      const damp = this.damp;
      let lpL = this.lpL, lpR = this.lpR;

      for (let i = 0; i < m; i++) {
        dl += ddl; dr += ddr; f += df; g += dfb; k += dk; dg += ddg; wg += dwg;
        const xl = L[o + i], xr = R[o + i];
        const w = line.w = (line.w + 1) & mask;
        // Read before the slot at w is written.
        const yl = rd(ll, mask, w, dl), yr = rd(lr, mask, w, dr);
        lpL += damp * (yl - lpL);
        lpR += damp * (yr - lpR);
        // The scale and the feedback come in with the fade, so the line never holds a step.
        const gain = 1 + f * (k - 1);
        const vl = lim(xl * gain + f * g * lpL);
        const vr = lim(xr * gain + f * g * lpR);
        ll[w] = vl;
        lr[w] = vr;
        L[o + i] = xl + f * (dg * vl + wg * yl - xl);
        R[o + i] = xr + f * (dg * vr + wg * yr - xr);
      }

      this.lpL = lpL;
      this.lpR = lpR;
      this.dL = dL1;
      this.dR = dR1;
    }

    // The delay at an LFO phase, samples: 0.1 ... 12 ms, and never under two samples, so the slot
    // about to be written is never read.
    delayAt(phase, octaves, fs) {
      const ms = Math.min(Math.max(this.man * Math.pow(2, octaves * Math.sin(TAU * phase)), 0.1), 12);
      return Math.max(2, ms * fs / 1000);
    }

    settle() {
      this.lpL = tiny(this.lpL);
      this.lpR = tiny(this.lpR);
    }

    sum() { return this.lpL + this.lpR + this.dL + this.dR + this.ph + this.fb; }
  }

  /* ---------------- Chorus ---------------- */

  // One tap of one side over a block of m samples written after w0: the line read at a delay
  // moving from d by step a sample, times g, put into acc (the first tap) or added to it.
  // The read is the line's four-point Hermite, written out: a tap's delay is always several
  // samples and never whole but by chance, within the line.
  function chTap(acc, line, mask, w0, m, d0, step, g0, gstep, first) {
    let d = d0, g = g0;
    for (let i = 0; i < m; i++) {
      d += step;
      g += gstep;   // a change of mode moves the level a sample at a time
      const w = w0 + 1 + i, k = Math.floor(d), f = d - k;
      const ym = line[(w - k + 1) & mask], y0 = line[(w - k) & mask];
      const y1 = line[(w - k - 1) & mask], y2 = line[(w - k - 2) & mask];
      const c1 = 0.5 * (y1 - ym);
      const c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2;
      const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
      const y = g * (f === 0 ? y0 : ((c3 * f + c2) * f + c1) * f + y0);
      acc[i] = first ? y : acc[i] + y;
    }
  }

  class Chorus extends Stage {
    constructor(fs) {
      super();
      this.line = new LinePair(0.032 * fs + 16);
      this.off = new Float64Array(6);
      this.cen = new Float64Array(6);
      this.g = new Float64Array(3);           // tap levels at the end of this block
      this.g0 = new Float64Array(3);          // and of the last one
      this.d = new Float64Array(6);
      this.dn = new Float64Array(6);
      this.off0 = new Float64Array(6);
      this.cen0 = new Float64Array(6);
      this.live = new Uint8Array(3);          // whether a tap's delay was worked out last block
      this.accL = new Float64Array(INNER);    // the taps' sum over the current inner block
      this.accR = new Float64Array(INNER);
      this.rate = 0.6;
      this.swing = 0;
      this.dry = 1;
      this.wet = 0;
      this.a = 1;
      this.toneFor = NaN;
      this.aTone = 1;
      this.clear();
    }

    clear() {
      this.line.clear();
      this.rest();
      this.ph = 0;
      this.zl = this.zr = 0;
    }

    process(b, target) {
      const p = b.p, on = p.chOn;
      if (this.skipped(on)) {
        this.line.fill(b);
        return;
      }
      if (this.fade === 0) {
        this.zl = this.zr = 0;
        this.primed = false;
      }
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;
      const m = b.m, fs = b.fs, mode = CH_MODES[b.mode];
      this.mixOf(p.chMix);
      const dryT = this.dryT, wetT = this.wetT;
      if (p.chTone !== this.toneFor) {
        this.toneFor = p.chTone;
        this.aTone = onePole(p.chTone, fs);
      }
      const aT = this.aTone, ms = fs / 1000;
      const off = this.off, cen = this.cen, g = this.g, d = this.d, dn = this.dn;

      if (!this.primed) {
        this.rate = target;
        this.swing = chSwing(p.chDepth, target, mode.swing) * ms;
        this.a = aT;
        this.dry = dryT;
        this.wet = wetT;
        for (let v = 0; v < 3; v++) {
          const tap = mode.taps[v];
          off[v] = tap[0];
          off[v + 3] = tap[1];
          cen[v] = cen[v + 3] = tap[2] * ms;
          g[v] = tap[3];
        }
      }

      // Where the last block left the LFO: a tap that comes in finds its delay there.
      const ph0 = this.ph, sw0 = this.swing, off0 = this.off0, cen0 = this.cen0;
      off0.set(off);
      cen0.set(cen);
      const g0 = this.g0;
      g0.set(g);
      this.advance(target, b.kc, m, fs);
      this.swing = glide(this.swing, chSwing(p.chDepth, this.rate, mode.swing) * ms, b.kc, 1e-5);
      for (let v = 0; v < 3; v++) {
        const tap = mode.taps[v];
        off[v] = glide(off[v], tap[0], b.kc, 1e-5);
        off[v + 3] = glide(off[v + 3], tap[1], b.kc, 1e-5);
        cen[v] = cen[v + 3] = glide(cen[v], tap[2] * ms, b.kc, 1e-4);
        g[v] = glide(g[v], tap[3], b.kc, 1e-4);
      }

      // Only the sounding taps' delays are worked out (two sines a tap).
      const live = this.live;
      for (let v = 0; v < 3; v++) {
        const sounds = v === 0 || g[v] !== 0 || g0[v] !== 0;
        if (sounds || !this.primed) {
          if (this.primed && !live[v]) {
            d[v] = cen0[v] + sw0 * Math.sin(TAU * (ph0 + off0[v]));
            d[v + 3] = cen0[v + 3] + sw0 * Math.sin(TAU * (ph0 + off0[v + 3]));
          }
          dn[v] = cen[v] + this.swing * Math.sin(TAU * (this.ph + off[v]));
          dn[v + 3] = cen[v + 3] + this.swing * Math.sin(TAU * (this.ph + off[v + 3]));
        }
        live[v] = sounds ? 1 : 0;
      }
      if (!this.primed) {
        d.set(dn);
        this.primed = true;
      }

      const a0 = this.a, dry0 = this.dry, wet0 = this.wet;
      this.a = glide(a0, aT, b.kc, 1e-6);
      this.dry = glide(dry0, dryT, b.kc, 1e-5);
      this.wet = glide(wet0, wetT, b.kc, 1e-5);

      // Every tap reads at least 5 ms back, further than the block, so the block goes into the
      // line first and each sounding tap is then read over the whole block in a loop of its own;
      // a silent tap is not read.
      const line = this.line, ll = line.l, lr = line.r, mask = line.mask, w0 = line.w;
      line.fill(b);
      const accL = this.accL, accR = this.accR;
      for (let v = 0; v < 3; v++) {
        if (v > 0 && g[v] === 0 && g0[v] === 0) continue;
        const gstep = (g[v] - g0[v]) / m;
        chTap(accL, ll, mask, w0, m, d[v], (dn[v] - d[v]) / m, g0[v], gstep, v === 0);
        chTap(accR, lr, mask, w0, m, d[v + 3], (dn[v + 3] - d[v + 3]) / m, g0[v], gstep, v === 0);
      }

      let k = a0, f = fd0, dg = dry0, wg = wet0;
      const dk = (this.a - a0) / m, df = (fd1 - fd0) / m, ddg = (this.dry - dry0) / m, dwg = (this.wet - wet0) / m;
      const L = b.L, R = b.R, o = b.o;
      let zl = this.zl, zr = this.zr;

      for (let i = 0; i < m; i++) {
        const xl = L[o + i], xr = R[o + i];
        k += dk; f += df; dg += ddg; wg += dwg;
        zl += k * (accL[i] - zl);
        zr += k * (accR[i] - zr);
        L[o + i] = xl + f * (dg * xl + wg * zl - xl);
        R[o + i] = xr + f * (dg * xr + wg * zr - xr);
      }

      this.zl = zl;
      this.zr = zr;
      d.set(dn);
    }

    settle() {
      this.zl = tiny(this.zl);
      this.zr = tiny(this.zr);
    }

    sum() {
      let s = this.zl + this.zr + this.ph + this.swing;
      for (let t = 0; t < 6; t++) s += this.d[t];
      return s;
    }
  }

  /* ---------------- Vibrato ---------------- */

  class Vibrato extends Stage {
    constructor(fs) {
      super();
      this.line = new LinePair(0.044 * fs + 16);
      this.top = VB_MAX * fs;
      this.rate = 5.5;
      this.clear();
    }

    clear() {
      this.line.clear();
      this.rest();
      this.ph = 0;
      this.A = this.d = 0;
      this.lvl = 1;
      this.quiet = 0;
    }

    process(b, target) {
      const p = b.p, on = p.vbOn;
      if (this.skipped(on)) {
        this.line.fill(b);
        return;
      }
      if (this.fade === 0) {
        this.primed = false;
        this.lvl = 0;
        this.quiet = 0;
      }
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;
      const m = b.m, fs = b.fs;

      if (!this.primed) {
        this.rate = target;
        this.A = this.d = 0;
        this.primed = true;
      }
      this.advance(target, b.kc, m, fs);

      // Past 80 ms of silence the rise starts again while it is still quiet: the swing goes to
      // nothing where only silence is in the line, so the next note starts from a settled zero
      // depth and rises (gliding down under a sounding note would send the pitch far sharp).
      const rise = p.vbRise;
      if (rise >= 1 && this.quiet > 0.08 * fs) this.lvl = this.A = 0;
      else this.lvl = rise < 1 ? 1 : Math.min(1, this.lvl + m * 1000 / (fs * rise));
      const seconds = vbSwing(p.vbDepth * this.lvl, this.rate);
      this.A = Math.min(glide(this.A, seconds * fs, b.kc, 1e-4), this.top);

      const d1 = this.A * (1 + Math.sin(TAU * this.ph));
      let dl = this.d, f = fd0;
      const ddl = (d1 - dl) / m, df = (fd1 - fd0) / m;
      const L = b.L, R = b.R, o = b.o, line = this.line, ll = line.l, lr = line.r, mask = line.mask;
      let pk = 0, w = line.w;

      for (let i = 0; i < m; i++) {
        const xl = L[o + i], xr = R[o + i];
        w = (w + 1) & mask;
        ll[w] = xl;
        lr[w] = xr;
        dl += ddl;
        f += df;
        pk = Math.max(pk, Math.abs(xl));
        L[o + i] = xl + f * (rd(ll, mask, w, dl) - xl);
        R[o + i] = xr + f * (rd(lr, mask, w, dl) - xr);
      }
      line.w = w;
      this.d = d1;

      // Silence counted, for the rise above; a note ends it.
      if (pk < 0.003) this.quiet += m;
      else if (pk > 0.01) this.quiet = 0;
    }

    sum() { return this.A + this.d + this.ph; }
  }

  /* ---------------- Tremolo ---------------- */

  class Tremolo extends Stage {
    constructor(fs) {
      super();
      this.a = onePole(TR_XOVER, fs);
      this.edge = 1 - Math.exp(-INNER / (TR_EDGE * fs));   // the square's edge over a whole inner block
      this.rate = 5;
      this.dep = this.shp = 0;
      this.wA = 1;
      this.wP = this.wH = 0;
      this.llo = this.lhi = this.rlo = this.rhi = 1;
      this.clear();
    }

    clear() {
      this.rest();
      this.ph = 0;
      this.zl = this.zr = this.us = 0;
    }

    process(b, target) {
      const p = b.p, on = p.trOn;
      if (this.skipped(on)) return;     // nothing to keep filled
      const m = b.m, fs = b.fs, type = b.type;
      const tA = type === 0 ? 1 : 0, tP = type === 1 ? 1 : 0, tH = type === 2 ? 1 : 0;
      const depT = p.trDepth / 100, shpT = p.trShape;

      if (this.fade === 0) this.primed = false;
      if (!this.primed) this.zl = this.zr = 0;
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;

      if (!this.primed) {
        this.rate = target;
        this.dep = depT;
        this.shp = shpT;
        this.wA = tA;
        this.wP = tP;
        this.wH = tH;
      }
      this.dep = glide(this.dep, depT, b.kc, 1e-5);
      this.shp = glide(this.shp, shpT, b.kc, 1e-3);
      this.wA = glide(this.wA, tA, b.kc, 1e-4);
      this.wP = glide(this.wP, tP, b.kc, 1e-4);
      this.wH = glide(this.wH, tH, b.kc, 1e-4);
      this.advance(target, b.kc, m, fs);

      // The edges of a square are held to about a millisecond, so they do not click.
      const raw = trWave(this.ph, this.shp);
      const edge = m === INNER ? this.edge : 1 - Math.exp(-m / (TR_EDGE * fs));
      this.us = this.primed ? this.us + (raw - this.us) * edge : raw;

      const d = this.dep, u = this.us, wA = this.wA, wP = this.wP, wH = this.wH;
      const gA = trAmp(d, u), gH = trAmp(d, -u), gPl = trPanL(d, u), gPr = trPanR(d, u);
      const llo1 = wA * gA + wP * gPl + wH * gA;
      const lhi1 = wA * gA + wP * gPl + wH * gH;
      const rlo1 = wA * gA + wP * gPr + wH * gA;
      const rhi1 = wA * gA + wP * gPr + wH * gH;
      if (!this.primed) {
        this.llo = llo1;
        this.lhi = lhi1;
        this.rlo = rlo1;
        this.rhi = rhi1;
        this.primed = true;
      }

      let lo = this.llo, hi = this.lhi, rl = this.rlo, rh = this.rhi, f = fd0;
      const dlo = (llo1 - lo) / m, dhi = (lhi1 - hi) / m, drl = (rlo1 - rl) / m, drh = (rhi1 - rh) / m;
      const df = (fd1 - fd0) / m;
      const L = b.L, R = b.R, o = b.o, a = this.a;
      let zl = this.zl, zr = this.zr;

      for (let i = 0; i < m; i++) {
        lo += dlo; hi += dhi; rl += drl; rh += drh; f += df;
        const xl = L[o + i], xr = R[o + i];
        zl += a * (xl - zl);    // the low band; the high band is what is left
        zr += a * (xr - zr);
        // z lo + (x - z) hi - x, arranged so that gains of 1 give back the input exactly.
        L[o + i] = xl + f * (zl * (lo - hi) + xl * (hi - 1));
        R[o + i] = xr + f * (zr * (rl - rh) + xr * (rh - 1));
      }

      this.zl = zl;
      this.zr = zr;
      this.llo = llo1;
      this.lhi = lhi1;
      this.rlo = rlo1;
      this.rhi = rhi1;
    }

    settle() {
      this.zl = tiny(this.zl);
      this.zr = tiny(this.zr);
    }

    sum() { return this.zl + this.zr + this.ph + this.us + this.llo + this.lhi + this.rlo + this.rhi; }
  }

  /* ---------------- Rotary ---------------- */

  /* The amplifier's curve works at four times the rate, so that DRIVE does not fold its overtones
     back into the sound; the RO_LATENCY samples that costs are in the board's delay while the
     Rotary is switched on, and the plain signal it fades against is kept as late. */
  class Rotary extends Stage {
    constructor(fs) {
      super();
      this.fs = fs;
      this.os = new Oversampler();
      this.amp = new Adaa();
      this.ringL = new Float64Array(RO_RING);
      this.ringR = new Float64Array(RO_RING);
      this.rp = 0;           // where the rings take the next sample
      this.wait = 0;         // samples before the fade may rise, after coming in
      this.lateL = new Float64Array(INNER);
      this.lateR = new Float64Array(INNER);
      this.driven = new Float64Array(INNER);
      this.wide = new Float64Array(4 * INNER);
      const size = lineSize(0.004 * fs + 16);
      this.bm = new Float32Array(size);
      this.mask = size - 1;
      this.w = 0;
      this.hA = this.dA = this.hS = this.dS = 0;
      this.dist = 40;
      this.kd = this.gh = this.gd = 1;
      this.driveFor = NaN;
      this.kdDrive = 1;
      this.dl = new Float64Array(4);
      this.gn = new Float64Array(4);
      this.at = new Float64Array(2);
      this.dlT = new Float64Array(4);
      this.gnT = new Float64Array(4);
      this.atT = new Float64Array(2);
      this.dd = new Float64Array(4);
      this.dg = new Float64Array(4);
      this.r0 = new Float64Array(INNER);      // the four reads over the current inner block
      this.r1 = new Float64Array(INNER);
      this.r2 = new Float64Array(INNER);
      this.r3 = new Float64Array(INNER);
      const xover = Math.min(RO.xover, 0.45 * fs);
      this.hpC = biquad('hp', xover, 0.5, fs);
      this.lpC = biquad('lp', xover, 0.5, fs);
      this.hpL = new Float64Array(2); this.hpR = new Float64Array(2);
      this.lpL = new Float64Array(2); this.lpR = new Float64Array(2);
      this.dopH = RO.horn.swingMs * fs / 1000;
      this.dopD = RO.drum.swingMs * fs / 1000;
      this.clear();
    }

    clear() {
      this.bm.fill(0);
      this.rest();
      this.hpL.fill(0); this.hpR.fill(0); this.lpL.fill(0); this.lpR.fill(0);
      this.tL = this.tR = 0;
      this.os.clear();
      this.amp.clear();
      this.ringL.fill(0);
      this.ringR.fill(0);
      this.wait = 0;
      // The rotors keep their motion through a clear, unless it has stopped being a number.
      if (!Number.isFinite(this.hA)) this.hA = 0;
      if (!Number.isFinite(this.dA)) this.dA = 0;
      if (!Number.isFinite(this.hS)) this.hS = 0;
      if (!Number.isFinite(this.dS)) this.dS = 0;
    }

    stop() { this.hA = this.dA = this.hS = this.dS = 0; }

    // The amplifier's delay has just gone into the board's, or out of it: everything starts clean.
    // Come in while sound plays, the fade waits until the amplifier and the line hold sound.
    restart(waitForSound) {
      this.clear();
      if (waitForSound) this.wait = RO_LATENCY + Math.round(0.004 * this.fs);
    }

    // The input's mono sum through the amplifier into `driven`, the input itself into the rings,
    // and lateL, lateR get it back RO_LATENCY samples late. kd and mk move on straight lines.
    drive(b, kd0, kd1, mk0, mk1) {
      const L = b.L, R = b.R, o = b.o, m = b.m, mask = RO_RING - 1;
      const ringL = this.ringL, ringR = this.ringR, lateL = this.lateL, lateR = this.lateR;
      const driven = this.driven, wide = this.wide, rp = this.rp;
      for (let i = 0; i < m; i++) {
        const at = rp + i, xl = L[o + i], xr = R[o + i];
        ringL[at & mask] = xl;
        ringR[at & mask] = xr;
        lateL[i] = ringL[(at - RO_LATENCY) & mask];
        lateR[i] = ringR[(at - RO_LATENCY) & mask];
        driven[i] = 0.5 * (xl + xr);
      }
      this.rp = (rp + m) & mask;

      // Each gain holds for the four samples its input sample becomes.
      this.os.up(driven, 0, m, wide);
      let k = kd0;
      const dk = (kd1 - kd0) / m;
      for (let i = 0; i < m; i++) {
        k += dk;
        for (let j = 4 * i; j < 4 * i + 4; j++) wide[j] *= k;
      }
      this.amp.run(wide, 4 * m);
      let g = mk0;
      const dg = (mk1 - mk0) / m;
      for (let i = 0; i < m; i++) {
        g += dg;
        for (let j = 4 * i; j < 4 * i + 4; j++) wide[j] *= g;
      }
      this.os.down(wide, m, driven);
    }

    // `inCircuit`: the board's delay holds the amplifier's. Without it the Rotary is not in the chain.
    process(b, inCircuit) {
      if (!inCircuit) return;
      const p = b.p, L = b.L, R = b.R, o = b.o, m = b.m, fs = this.fs;
      const bm = this.bm, mask = this.mask;
      if (p.roDrive !== this.driveFor) {
        this.driveFor = p.roDrive;
        this.kdDrive = Math.pow(10, p.roDrive * 0.24 / 20);
      }
      // Come in while sound plays, it waits before its fade may rise.
      const waiting = this.wait > 0;
      this.wait = Math.max(0, this.wait - m);
      const on = p.roOn && !waiting;
      const lateL = this.lateL, lateR = this.lateR;
      if (this.skipped(on)) {
        // Silent but in the chain: the sound goes through late, and the amplifier and the line go
        // on filling, at the gain the cabinet will come in with; the rotors stand still.
        const kd = this.kd = this.kdDrive, mk = Math.pow(kd, -0.55);
        this.drive(b, kd, kd, mk, mk);
        let w = this.w;
        for (let i = 0; i < m; i++) {
          const l = lateL[i], r = lateR[i];
          w = (w + 1) & mask;
          bm[w] = 0.5 * (l + r);
          L[o + i] = l;
          R[o + i] = r;
        }
        this.w = w;
        return;
      }
      if (this.fade === 0) {
        this.primed = false;
        this.hpL.fill(0); this.hpR.fill(0); this.lpL.fill(0); this.lpR.fill(0);
        this.tL = this.tR = 0;
      }
      const fd1 = this.move(on, b.fstep), fd0 = this.fd0;

      const tH = roSpeedOf(RO.horn, b.speed), tD = roSpeedOf(RO.drum, b.speed);
      const balance = p.roBalance / 100;
      const ghT = balance < 0 ? 1 + balance : 1, gdT = balance > 0 ? 1 - balance : 1;
      const kdT = this.kdDrive, distT = p.roDist;

      // A cabinet that comes in is found at its speed.
      if (!this.primed) {
        this.dist = distT;
        this.kd = kdT;
        this.gh = ghT;
        this.gd = gdT;
        this.hS = tH;
        this.dS = tD;
      }
      this.hS = roSpin(this.hS, tH, RO.horn, m, fs);
      this.dS = roSpin(this.dS, tD, RO.drum, m, fs);
      this.hA = wrap(this.hA + this.hS * m / fs);
      this.dA = wrap(this.dA - this.dS * m / fs);     // the drum turns the other way

      this.dist = glide(this.dist, distT, b.kc, 1e-3);
      const amH = RO.horn.am - RO.horn.amDist * this.dist / 100;
      const amD = RO.drum.am - RO.drum.amDist * this.dist / 100;
      const spr = 0.25 - 0.15 * this.dist / 100;     // each microphone's angle from the front
      const mkH = 1 / Math.sqrt(1 - amH / 2), mkD = 1 / Math.sqrt(1 - amD / 2);
      const c0 = Math.cos(TAU * (this.hA + spr)), c1 = Math.cos(TAU * (this.hA - spr));
      const c2 = Math.cos(TAU * (this.dA + spr)), c3 = Math.cos(TAU * (this.dA - spr));

      this.gh = glide(this.gh, ghT, b.kc, 1e-5);
      this.gd = glide(this.gd, gdT, b.kc, 1e-5);

      // At the block's end: delays never under 3 samples, so the newest sample is never read.
      const dopH = this.dopH, dopD = this.dopD, dlT = this.dlT, gnT = this.gnT, atT = this.atT;
      dlT[0] = dopH + 3 - dopH * c0;
      dlT[1] = dopH + 3 - dopH * c1;
      dlT[2] = dopD + 3 - dopD * c2;
      dlT[3] = dopD + 3 - dopD * c3;
      gnT[0] = this.gh * mkH * (1 - amH * (1 - c0) / 2);
      gnT[1] = this.gh * mkH * (1 - amH * (1 - c1) / 2);
      gnT[2] = this.gd * mkD * (1 - amD * (1 - c2) / 2);
      gnT[3] = this.gd * mkD * (1 - amD * (1 - c3) / 2);
      // The horn is brighter facing the microphone: 2500 Hz facing away to 8000 Hz facing it.
      atT[0] = onePole(2500 + 2750 * (1 + c0), fs);
      atT[1] = onePole(2500 + 2750 * (1 + c1), fs);
      const dl = this.dl, gn = this.gn, at = this.at;
      if (!this.primed) {
        dl.set(dlT);
        gn.set(gnT);
        at.set(atT);
        this.primed = true;
      }

      // The amplifier comes out a little louder when quiet and a little quieter when loud as
      // DRIVE comes up.
      const kd0 = this.kd;
      this.kd = glide(kd0, kdT, b.kc, 1e-5);
      this.drive(b, kd0, this.kd, Math.pow(kd0, -0.55), Math.pow(this.kd, -0.55));
      const df = (fd1 - fd0) / m;

      const dd = this.dd, dg = this.dg;
      for (let j = 0; j < 4; j++) {
        dd[j] = (dlT[j] - dl[j]) / m;
        dg[j] = (gnT[j] - gn[j]) / m;
      }
      let n0 = gn[0], n1 = gn[1], n2 = gn[2], n3 = gn[3];
      let a0 = at[0], a1 = at[1];
      const da0 = (atT[0] - a0) / m, da1 = (atT[1] - a1) / m;
      const hpC = this.hpC, lpC = this.lpC, hpL = this.hpL, hpR = this.hpR, lpL = this.lpL, lpR = this.lpR;
      // The amplifier's block goes into the line first: every read is at least 3 samples back,
      // so none reaches a sample of this block that is not yet written. Then each of the four
      // microphone reads runs over the block in a loop of its own.
      const driven = this.driven, w0 = this.w;
      let w = w0, f = fd0;
      for (let i = 0; i < m; i++) {
        const x = 0.5 * (lateL[i] + lateR[i]);
        f += df;
        // The amplifier comes in with the effect's fade, so the line never holds a step.
        w = (w + 1) & mask;
        bm[w] = x + f * (driven[i] - x);
      }
      const r0 = this.r0, r1 = this.r1, r2 = this.r2, r3 = this.r3;
      readRun(r0, bm, mask, w0, m, dl[0], dd[0]);
      readRun(r1, bm, mask, w0, m, dl[1], dd[1]);
      readRun(r2, bm, mask, w0, m, dl[2], dd[2]);
      readRun(r3, bm, mask, w0, m, dl[3], dd[3]);

      let tL = this.tL, tR = this.tR;
      f = fd0;
      for (let i = 0; i < m; i++) {
        const xl = lateL[i], xr = lateR[i];
        f += df;
        n0 += dg[0]; n1 += dg[1]; n2 += dg[2]; n3 += dg[3];
        a0 += da0; a1 += da1;
        // The horn band is taken with its sign inverted.
        tL += a0 * (-filt(hpC, hpL, r0[i]) - tL);
        tR += a1 * (-filt(hpC, hpR, r1[i]) - tR);
        const uL = filt(lpC, lpL, r2[i]);
        const uR = filt(lpC, lpR, r3[i]);

        const yl = n0 * tL + n2 * uL, yr = n1 * tR + n3 * uR;
        L[o + i] = xl + f * (yl - xl);
        R[o + i] = xr + f * (yr - xr);
      }

      this.w = w;
      this.tL = tL;
      this.tR = tR;
      dl.set(dlT);
      gn.set(gnT);
      at.set(atT);
    }

    settle() {
      flush(this.hpL); flush(this.hpR); flush(this.lpL); flush(this.lpR);
      this.tL = tiny(this.tL);
      this.tR = tiny(this.tR);
    }

    sum() {
      return this.hpL[0] + this.hpR[0] + this.lpL[0] + this.lpR[0] + this.tL + this.tR +
             this.hA + this.dA + this.hS + this.dS + this.kd + this.dl[0] + this.dl[1] + this.dl[2] + this.dl[3];
    }
  }

  /* ---------------- the board ---------------- */

  /* Octave -> Phaser -> Flanger -> Chorus -> Vibrato -> Tremolo -> Rotary, each with its own
     switch, in inner blocks of 32 samples. The frame keeps the untouched signal, the mix, the
     output level and the bypass; the board eases its own output around the Octave's change of
     delay, which the frame then makes. */
  class LumenorTandrel extends B.LumenorProcessor {
    static get settings() { return SETTINGS; }

    start() {
      const fs = this.fs;
      this.kFull = this.kc = glideCoeff(INNER, 0.02, fs);
      this.ksFull = this.ks = glideCoeff(INNER, 0.06, fs);
      this.fstep = 0;

      this.ocLat = Math.round(0.02 * fs);
      this.latSeen = 0;
      this.swReady = this.swAsked = false;
      this.swG = 1;
      this.latAsk = this.swHold = 0;
      this.swK = new Float64Array(128);
      // The Octave's plain copy while the Rotary's delay is in too.
      this.spareL = new Float64Array(128);
      this.spareR = new Float64Array(128);

      this.rtCh = 0.6;
      this.rtFl = 0.25;
      this.rtPh = 0.5;
      this.rtTr = 5;
      this.rtVb = 5.5;
      this.ratesFor = NaN;      // the tempo the rates were worked out for; NaN: work them out

      this.octave = new Octave(fs);
      this.phaser = new Phaser();
      this.flanger = new Flanger(fs);
      this.chorus = new Chorus(fs);
      this.vibrato = new Vibrato(fs);
      this.tremolo = new Tremolo(fs);
      this.rotary = new Rotary(fs);
      this.moving = [this.phaser, this.flanger, this.chorus, this.vibrato, this.tremolo];
      this.block = new InnerBlock();
      this.block.fs = fs;
      this.changed();
    }

    // Everything back to rest: lines silent, memories zero, every effect faded out.
    clearAll() {
      this.octave.clear();
      this.phaser.clear();
      this.flanger.clear();
      this.chorus.clear();
      this.vibrato.clear();
      this.tremolo.clear();
      this.rotary.clear();
    }

    changed() {
      const p = this.p, b = this.block;
      b.stages = Math.max(0, PH_KEYS.indexOf(p.phStages));
      b.mode = Math.max(0, CH_KEYS.indexOf(p.chMode));
      b.type = Math.max(0, TR_KEYS.indexOf(p.trType));
      b.speed = Math.max(0, RO_KEYS.indexOf(p.roSpeed));
      this.ratesFor = NaN;
    }

    // The Octave's delay and the Rotary amplifier's add up; each is in while its switch is on.
    wantedDelayOfBoard() { return (this.p.ocOn ? this.ocLat : 0) + (this.p.roOn ? RO_LATENCY : 0); }
    // Which of the two a delay of the frame holds.
    octaveIn(delay) { return this.ocLat > 0 && (delay === this.ocLat || delay === this.ocLat + RO_LATENCY); }
    rotaryIn(delay) { return delay === RO_LATENCY || delay === this.ocLat + RO_LATENCY; }
    octaveInCircuit() { return this.octaveIn(this.lat); }
    rotaryInCircuit() { return this.rotaryIn(this.lat); }
    // How long the board stays down after the frame has made a change to `delay`: while the
    // frame's dry lines refill and its gate comes back up.
    holdFor(delay) { return delay + Math.ceil(0.004 * this.fs) + 256; }

    reset() {
      // The same delay: a fresh start, or the frame's restart after a fault.
      if (this.lat === this.latSeen) {
        this.clearAll();
        return;
      }
      // The frame has made a change of delay: the lines keep their sound.
      const before = this.latSeen;
      this.latSeen = this.lat;
      if (this.octaveInCircuit() && !this.octaveIn(before)) this.octave.ocPrime();
      if (this.rotaryInCircuit() !== this.rotaryIn(before)) this.rotary.restart(this.rotaryInCircuit() && this.swAsked);
      if (this.swAsked) {
        this.swAsked = false;
        this.swHold = this.holdFor(this.lat);
      }
    }

    latencyFor() {
      const want = this.wantedDelayOfBoard();
      if (this.swReady) return this.latAsk;
      // The first question after start: the delay is simply there, with no easing.
      this.swReady = true;
      this.swAsked = false;
      this.latAsk = want;
      this.swG = 1;
      this.swHold = 0;
      return want;
    }

    updateRates() {
      const h = this.host, p = this.p;
      const tempo = h.hasBpm ? Math.min(Math.max(h.bpm, 20), 999) : p.tempo;
      if (tempo === this.ratesFor) return;
      this.ratesFor = tempo;
      const sync = p.sync;
      this.rtPh = targetRate(sync, tempo, p.phRate, RANGE.phaser);
      this.rtFl = targetRate(sync, tempo, p.flRate, RANGE.flanger);
      this.rtCh = targetRate(sync, tempo, p.chRate, RANGE.chorus);
      this.rtVb = targetRate(sync, tempo, p.vbRate, RANGE.vibrato);
      this.rtTr = targetRate(sync, tempo, p.trRate, RANGE.tremolo);
      this.phaser.song.beats = cycleBeats(sync, tempo, p.phRate, RANGE.phaser);
      this.flanger.song.beats = cycleBeats(sync, tempo, p.flRate, RANGE.flanger);
      this.chorus.song.beats = cycleBeats(sync, tempo, p.chRate, RANGE.chorus);
      this.vibrato.song.beats = cycleBeats(sync, tempo, p.vbRate, RANGE.vibrato);
      this.tremolo.song.beats = cycleBeats(sync, tempo, p.trRate, RANGE.tremolo);
    }

    /* While the host plays with a position, each synced LFO follows the song: at the end of the
       inner block o ... o + m, taken back by the Octave's delay, since the effects after it work
       on sound that is that late. An effect coming in from silence takes the song's phase at once. */
    followSong(o, m) {
      const h = this.host, fs = this.fs;
      const playing = h.playing && h.hasPosition;
      const late = this.octaveInCircuit() ? this.ocLat : 0;
      const qn = h.ppq + (o + m - late) / fs * h.bpm / 60;
      const pull = playing ? 1 - Math.exp(-m / (SONG_SECONDS * fs)) : 1;
      for (const fx of this.moving) {
        const s = fx.song;
        s.on = playing && s.beats > 0;
        s.cycles = s.on ? qn / s.beats : 0;
        s.pull = pull;
        if (fx.fade === 0) fx.held = false;
      }
    }

    // The board's side of a change of delay: down over 10 ms while a change is wanted or being
    // made, held down until the frame has refilled, then up over 10 ms. Fills swK; false when
    // not easing.
    planEase(n) {
      const want = this.wantedDelayOfBoard();
      // Asked for a delay the frame already has (the switch went back before the frame acted):
      // no change will come, so take it as made rather than wait for it.
      if (this.swAsked && this.latAsk === this.lat) {
        this.swAsked = false;
        this.swHold = this.holdFor(this.lat);
      }
      if (this.swHold > 0 && !this.swAsked) this.swHold -= n;
      const down = want !== this.latAsk || this.swAsked || this.swHold > 0;
      if (!down && this.swG >= 1) return false;

      const step = 1 / (0.01 * this.fs), swK = this.swK;
      let g = this.swG;
      for (let i = 0; i < n; i++) {
        g = down ? Math.max(0, g - step) : Math.min(1, g + step);
        swK[i] = ease(g);
      }
      this.swG = g;
      return true;
    }

    run(L, R, n) {
      this.updateRates();
      const easing = this.planEase(n), swK = this.swK, b = this.block;
      b.L = L;
      b.R = R;
      b.p = this.p;

      for (let o = 0; o < n; o += INNER) {
        const m = Math.min(INNER, n - o);
        b.o = o;
        b.m = m;
        b.kc = m === INNER ? this.kFull : glideCoeff(m, 0.02, this.fs);
        b.ks = m === INNER ? this.ksFull : glideCoeff(m, 0.06, this.fs);
        b.fstep = m / (0.02 * this.fs);
        this.followSong(o, m);

        // The Octave's plain copy is the untouched signal only while its delay is the whole delay.
        const rotaryIn = this.rotaryInCircuit();
        if (this.octaveInCircuit()) {
          this.octave.process(b, this.ocLat, rotaryIn ? this.spareL : this.dryL, rotaryIn ? this.spareR : this.dryR);
        } else {
          this.octave.plain.fill(b);
        }

        // What leaves the Octave is eased, so the lines after it hold silence between two smooth
        // fades rather than the jump in time.
        if (easing) {
          for (let i = o; i < o + m; i++) {
            L[i] *= swK[i];
            R[i] *= swK[i];
          }
        }

        this.phaser.process(b, this.rtPh);
        this.flanger.process(b, this.rtFl);
        this.chorus.process(b, this.rtCh);
        this.vibrato.process(b, this.rtVb);
        this.tremolo.process(b, this.rtTr);
        this.rotary.process(b, rotaryIn);
      }

      // ... and what the effects after it still sound fades with it.
      if (easing) {
        for (let i = 0; i < n; i++) {
          L[i] *= swK[i];
          R[i] *= swK[i];
        }
      }

      const want = this.wantedDelayOfBoard();
      if (this.swG === 0 && want !== this.latAsk) {
        this.latAsk = want;
        this.swAsked = true;
      }
      this.checkRunaway();
    }

    // Tiny memories are put to rest; a state that is not a number, or has run away, clears the
    // board.
    checkRunaway() {
      let sum = 0;
      if (this.octaveInCircuit()) { this.octave.settle(); sum += this.octave.sum(); }
      if (this.phaser.sounding()) { this.phaser.settle(); sum += this.phaser.sum(); }
      if (this.flanger.sounding()) { this.flanger.settle(); sum += this.flanger.sum(); }
      if (this.chorus.sounding()) { this.chorus.settle(); sum += this.chorus.sum(); }
      if (this.vibrato.sounding()) sum += this.vibrato.sum();
      if (this.tremolo.sounding()) { this.tremolo.settle(); sum += this.tremolo.sum(); }
      if (this.rotary.sounding()) { this.rotary.settle(); sum += this.rotary.sum(); }
      if (!(Math.abs(sum) < 1e12)) {
        this.rotary.stop();
        this.clearAll();
      }
    }

    extra(o) {
      const inCircuit = this.octaveInCircuit(), toMs = 1000 / this.fs;
      const ch = this.chorus, fl = this.flanger, ph = this.phaser, tr = this.tremolo, vb = this.vibrato;
      const ro = this.rotary, pitch = this.octave.pitch;
      o.act = (inCircuit ? 1 : 0) | (ph.sounding() ? 2 : 0) | (fl.sounding() ? 4 : 0) | (ch.sounding() ? 8 : 0) |
              (vb.sounding() ? 16 : 0) | (tr.sounding() ? 32 : 0) | (ro.sounding() ? 64 : 0);
      o.chPh = ch.ph; o.chSw = ch.swing * toMs;
      o.flPh = fl.ph; o.flL = fl.dL * toMs; o.flR = fl.dR * toMs;
      o.phPh = ph.ph; o.phL = ph.fcL; o.phR = ph.fcR;
      o.trPh = tr.ph; o.trL = tr.llo; o.trR = tr.rlo; o.trU = tr.us;
      o.vbPh = vb.ph; o.vbCt = vbCents(vb.rate, vb.A, this.fs); o.vbMs = vb.A * toMs;
      o.roHA = ro.hA; o.roDA = ro.dA; o.roHS = ro.hS; o.roDS = ro.dS;
      o.ocHz = inCircuit ? pitch.hz : 0;
      o.ocCl = inCircuit ? pitch.clar : 0;
      o.ocLv = inCircuit ? pitch.lev : 0;
    }
  }

  registerProcessor('lumenor-tandrel', LumenorTandrel);
  return LumenorTandrel;
}

if (typeof module !== 'undefined') module.exports = { lumenorTandrelMath, lumenorTandrelWorklet };
