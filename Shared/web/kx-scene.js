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

  /* A layer of a scene kept for reuse (a scene's method: this.canvas, this.dpr): redrawn by
     paint(ctx) only when its key changes, at the scene's own pixel size and scale. The layer is not
     cleared in between (that would cost a pass over all its pixels): paint covers or clears what it
     draws on. */
  function cached(layer, key, paint) {
    var c = layer.canvas;
    if (!c) c = layer.canvas = root.document.createElement('canvas');
    key += '|' + this.canvas.width + 'x' + this.canvas.height + '|' + this.dpr;
    if (layer.key !== key) {
      var lc = c.getContext('2d');
      if (c.width !== this.canvas.width || c.height !== this.canvas.height) {
        c.width = this.canvas.width;
        c.height = this.canvas.height;
      }
      lc.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
      paint(lc);
      layer.key = key;
    }
    return c;
  }

  /* Lays a layer on ctx from top (CSS pixels) down, the layer being empty above; only inside box
     (CSS pixels) when one is given: the page paints again all that a drawing covers, clipped or not.
     A scene's method, as cached. */
  function lay(ctx, c, top, box) {
    var d = this.dpr, x0 = 0, x1 = c.width, y1 = c.height;
    var y0 = clamp(Math.floor((top || 0) * d), 0, c.height - 1);
    if (box) {
      x0 = clamp(Math.floor(box.x * d), 0, c.width);
      x1 = clamp(Math.ceil((box.x + box.w) * d), x0, c.width);
      y0 = Math.max(y0, clamp(Math.floor(box.y * d), 0, c.height));
      y1 = clamp(Math.ceil((box.y + box.h) * d), 0, c.height);
    }
    if (x1 <= x0 || y1 <= y0) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(c, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
    ctx.restore();
  }

  /* The methods every face's scene has alike, laid on its prototype as `cached` and `lay` are. */

  /* Whether the next frame comes soon; returned to the frame loop. */
  function settle(playing, easing) {
    this.busy = playing || easing;
    return this.busy;
  }

  /* One meter moved to the level the frame loop worked out. */
  function moveMeter(which) { return this.meters.move(which); }

  /* The bypassed scene dimmed: the box drawn again, or the whole. */
  function dim(ctx, box) {
    ctx.fillStyle = 'rgba(6,6,10,.35)';
    if (box) ctx.fillRect(box.x, box.y, box.w, box.h);
    else ctx.fillRect(0, 0, this.W, this.H);
  }

  /* A scene's grass on a layer of its own (g: ground, W, H, blades), swaying in the breeze and
     more with the sound; top: how far above the meadow's edge a blade can reach, CSS pixels. */
  function paintGrass(ctx, g, sway, t, top) {
    var ground = g.ground;
    ctx.clearRect(0, ground - top, g.W, g.H - ground + top);
    ['#1d3018', '#28401f', '#37552a'].forEach(function (col, band) {
      ctx.beginPath();
      g.blades.forEach(function (b) {
        if ((b.shade < 0.5 ? 0 : b.shade < 0.85 ? 1 : 2) !== band) return;
        var bend = b.lean * b.h + Math.sin(1.6 * t + b.phase + 0.015 * b.x) * sway * b.h / 25;
        ctx.moveTo(b.x, ground + 1);
        ctx.quadraticCurveTo(b.x + 0.3 * bend, ground - 0.5 * b.h, b.x + bend, ground - b.h);
      });
      ctx.strokeStyle = col;
      ctx.lineWidth = 1.4;
      ctx.lineCap = 'round';
      ctx.stroke();
    });
  }

  /* The box round two boxes, and whether two boxes meet ({x, y, w, h}). */
  function union(a, b) {
    var x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return { x: x, y: y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
  }

  function overlap(a, b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  /* The stylesheet's oak drawn the same: the slab's fall from top to bottom, the warm light from
     above (of strength light; none at 0), and the grain, a light line every 19 px with a darker
     one 7 px on. */
  function paintOak(ctx, W, H, slab2, slab, light) {
    var fall = ctx.createLinearGradient(0, 0, 0, H);
    fall.addColorStop(0, slab2);
    fall.addColorStop(1, slab);
    ctx.fillStyle = fall;
    ctx.fillRect(0, 0, W, H);

    if (light > 0) {
      var rx = 1.2 * W, ry = 0.8 * H;
      ctx.save();
      ctx.translate(W / 2, 0);
      ctx.scale(1, ry / rx);
      var glow = ctx.createRadialGradient(0, 0, 0, 0, 0, rx);
      glow.addColorStop(0, 'rgba(255,214,150,' + light + ')');
      glow.addColorStop(0.6, 'rgba(255,214,150,0)');
      ctx.fillStyle = glow;
      ctx.fillRect(-W / 2, 0, W, H * rx / ry);
      ctx.restore();
    }

    for (var x = 0; x < W; x += 19) {
      ctx.fillStyle = 'rgba(255,236,200,.028)';
      ctx.fillRect(x, 0, 1, H);
      ctx.fillStyle = 'rgba(0,0,0,.10)';
      ctx.fillRect(x + 7, 0, 1, H);
    }
  }

  /* The oak behind a face as one picture in place of the stylesheet's gradients: the page paints
     what lies under the scene again with every frame, and a picture costs a fraction of the
     grain's gradients there. Made again when the size or the scale changes. light: the strength
     of the warm light from above (0: none). */
  function Oak(el, light) {
    this.el = el;
    this.light = light;
    this.key = '';
    this.url = '';
  }

  Oak.prototype.update = function (scale) {
    var el = this.el, W = el.offsetWidth, H = el.offsetHeight, key = W + 'x' + H + '@' + scale;
    if (!W || !H || key === this.key) return;
    var c = root.document.createElement('canvas');
    if (typeof c.toBlob !== 'function' || !root.URL || !root.URL.createObjectURL) return;
    this.key = key;
    c.width = Math.max(1, Math.round(W * scale));
    c.height = Math.max(1, Math.round(H * scale));
    var ctx = c.getContext('2d'), css = root.getComputedStyle(el);
    ctx.setTransform(c.width / W, 0, 0, c.height / H, 0, 0);
    paintOak(ctx, W, H, css.getPropertyValue('--lite-slab2').trim() || '#211a11',
             css.getPropertyValue('--lite-slab').trim() || '#15110b', this.light);
    var self = this;
    c.toBlob(function (blob) {
      if (!blob || self.key !== key) return;
      var old = self.url;
      self.url = root.URL.createObjectURL(blob);
      el.style.backgroundImage = 'url("' + self.url + '")';
      el.style.backgroundSize = '100% 100%';
      if (old) root.URL.revokeObjectURL(old);
    });
  };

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
    cached: cached,
    lay: lay,
    settle: settle,
    moveMeter: moveMeter,
    dim: dim,
    paintGrass: paintGrass,
    union: union,
    overlap: overlap,
    Oak: Oak,
    stage: stage
  };
  root.KXScene = KXScene;
  if (typeof module !== 'undefined') module.exports = KXScene;
})(typeof window !== 'undefined' ? window : globalThis);
