/* What the faces' scenes share: the engine's report as it comes in and ages, the light and the
   meters' levels by the clock, the canvas at the display's pixel size, the seeded generator that lays
   a scene out the same on every load, and the preview and frame loop a scene is drawn in. Each face
   keeps its own drawing. */
(function (root) {
  'use strict';

  var LIVE_MS = 400;          // a report that saw audio keeps the scene alive this long
  var LEVEL_FALL = 0.94;      // per 60 Hz frame, the light and the meters fall back
  var STEP_MS = 1000 / 60;    // the frame the rate above is given for
  var MAX_DPR = 3;

  function clamp(x, a, b) { return Math.min(b, Math.max(a, x)); }

  function mulberry32(seed) {
    var a = seed >>> 0;
    return function () {
      a = (a + 0x6D2B79F5) >>> 0;
      var t = Math.imul(a ^ (a >>> 15), 1 | a);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  function rgba(hex, a) {
    var n = parseInt(hex.slice(1), 16);
    return 'rgba(' + (n >> 16) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' + a + ')';
  }

  /* Meter position of a peak on a 60 dB scale. */
  function meterPos(x) {
    return clamp((20 * Math.log10(Math.max(x, 1e-6)) + 60) / 60, 0, 1);
  }

  /* The engine's report as a scene reads it: the values of `keys` (at first those of `initial`, else
     0), the peaks since the levels were last worked out, the moment a report last saw sound, and
     the light (lev, the output's) and the input's level. */
  function Report(keys, initial) {
    this.keys = keys;
    keys.forEach(function (k) { this[k] = initial && k in initial ? initial[k] : 0; }, this);
    this.at = 0;
    this.inPk = 0;
    this.outPk = 0;
    this.lev = 0;
    this.inLev = 0;
    this.levelAt = null;
  }

  /* Takes a report at now; true when it saw sound. */
  Report.prototype.take = function (x, now) {
    this.keys.forEach(function (k) {
      if (typeof x[k] === 'number' && isFinite(x[k])) this[k] = x[k];
    }, this);
    if (typeof x.inPk === 'number' && isFinite(x.inPk)) this.inPk = Math.max(this.inPk, x.inPk);
    if (typeof x.outPk === 'number' && isFinite(x.outPk)) this.outPk = Math.max(this.outPk, x.outPk);
    if (x.live === false) return false;
    this.at = now;
    return true;
  };

  /* Sound came lately, and the preview (when there is one) still plays. */
  Report.prototype.sounding = function (now, preview) {
    return this.at > 0 && now - this.at < LIVE_MS && (!preview || !!preview.playing);
  };

  /* The levels at now: the peaks taken in since, and the fall since the last time, by the clock. */
  Report.prototype.fall = function (now) {
    var steps = this.levelAt === null ? 1 : clamp((now - this.levelAt) / STEP_MS, 0, 1e4);
    this.levelAt = now;
    var fall = Math.pow(LEVEL_FALL, steps);
    this.lev = Math.max(this.outPk, fall * this.lev);
    this.inLev = Math.max(this.inPk, fall * this.inLev);
    this.inPk = this.outPk = 0;
  };

  /* The input and output meters: what each shows, and what the last frame found for it. */
  function Meters(face, doc) {
    this.face = face;
    this.els = { inp: doc.getElementById('mIn'), out: doc.getElementById('mOut') };
    this.shown = { inp: -1, out: -1 };
    this.due = { inp: 0, out: 0 };
  }

  /* Aims the meters at the report's levels, or at rest without sound; true while they still move. */
  Meters.prototype.aim = function (report, sounding) {
    this.due.inp = sounding ? meterPos(report.inLev) : 0;
    this.due.out = sounding ? meterPos(report.lev) : 0;
    return sounding || this.shown.inp > 0 || this.shown.out > 0;
  };

  /* Moves a meter to x, only when it would show a difference: each move restyles the page. */
  Meters.prototype.set = function (which, x) {
    if (Math.abs(x - this.shown[which]) < 0.002 && (x > 0 || this.shown[which] === 0)) return false;
    this.shown[which] = x;
    this.face.meter(this.els[which], x);
    return true;
  };

  /* Moves a meter to where the last frame found it. */
  Meters.prototype.move = function (which) { return this.set(which, this.due[which]); };

  /* Sizes the canvas to its box (W0 x H0 CSS pixels while it has none) times the display's pixel
     ratio and the page's zoom: the scene is sharp at any size and on any screen. */
  function fit(canvas, app, W0, H0) {
    var box = canvas.parentElement;
    var W = box ? box.clientWidth : 0, H = box ? box.clientHeight : 0;
    if (!W || !H) { W = W0; H = H0; }
    var z = parseFloat(app.style.zoom);
    if (!isFinite(z) || z <= 0) z = 1;
    var dpr = Math.min(MAX_DPR, (root.devicePixelRatio || 1) * z);
    canvas.width = Math.round(W * dpr);
    canvas.height = Math.round(H * dpr);
    return { W: W, H: H, dpr: dpr };
  }

  /* A face's preview sound (in an ordinary browser) and its one frame loop for the scene and the
     meters, at the Motion setting's rates, nothing while the face is out of sight; a record with
     sound, a control or a new size wakes it. o: doc, face, scene (with motion, draw, levels,
     moveMeter, ingest, resize; given preview and wake), now (the clock), onReady (the preview is
     ready for the face's settings), custom (the preview's own sounds), onResize. Returns
     { preview, frames }. */
  function stage(o) {
    var doc = o.doc, scene = o.scene, preview = null, L = root.Lumenor;
    if (!o.face.HOST && L && typeof L.preview === 'function') {
      var parts = [root.lumenorWorkletBase, root.lumenorTandrelWorklet].map(String);
      preview = L.preview({
        code: 'const B=(' + parts[0] + ')();(' + parts[1] + ')(B);',
        name: 'lumenor-tandrel',
        engine: root.lumenorTandrelEngine,
        custom: o.custom,
        els: {
          source: doc.getElementById('source'),
          play: doc.getElementById('play'),
          monitor: doc.getElementById('monitor'),
          status: doc.getElementById('liteStatus'),
          file: doc.getElementById('audioFile')
        },
        onReady: o.onReady,
        onMessage: function (d) { if (d && d.type === 'meter') scene.ingest(d); }
      });
      scene.preview = preview;
    } else if (!o.face.HOST) {
      // No sound library on this page: no Play button that cannot play.
      doc.getElementById('previewBox').hidden = true;
    }

    var frames = root.KXFrames.loop({
      motion: scene.motion,
      now: o.now,
      draw: function (now) { return scene.draw(now); },
      levels: function (now) { return scene.levels(now); },
      meters: [function () { return scene.moveMeter('inp'); }, function () { return scene.moveMeter('out'); }]
    });
    scene.wake = frames.wake;

    function resize() { scene.resize(); if (o.onResize) o.onResize(); frames.wake(true); }
    root.addEventListener('resize', resize);
    root.addEventListener('kxwindow', resize);
    if (doc.fonts) {
      // The names are drawn again in the face's own type once it has come.
      doc.fonts.addEventListener('loadingdone', function () { scene.fonts++; frames.wake(true); });
      if (doc.fonts.ready) doc.fonts.ready.then(function () { scene.fonts++; frames.wake(true); });
    }
    return { preview: preview, frames: frames };
  }

  var KXScene = {
    LIVE_MS: LIVE_MS,
    STEP_MS: STEP_MS,
    clamp: clamp,
    mulberry32: mulberry32,
    rgba: rgba,
    meterPos: meterPos,
    Report: Report,
    Meters: Meters,
    fit: fit,
    stage: stage
  };
  root.KXScene = KXScene;
  if (typeof module !== 'undefined') module.exports = KXScene;
})(typeof window !== 'undefined' ? window : globalThis);
