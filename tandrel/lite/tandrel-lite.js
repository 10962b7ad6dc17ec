/* Tandrel Lite's face: its controls, laid out as three pedals and a mix, and the scene
   "Blossane", a meadow at dusk with one flower per effect that opens with the effect's amount
   and sways with its modulation as the engine reports it. */
(function (root) {
  'use strict';

  var TAU = Math.PI * 2;
  var KXScene = root.KXScene || require('../../Shared/web/kx-scene.js');
  var clamp = KXScene.clamp, mulberry32 = KXScene.mulberry32, rgba = KXScene.rgba, meterPos = KXScene.meterPos;
  var STEP_MS = KXScene.STEP_MS;   // the frame the easing rate below is given for

  // The full board's settings this edition holds fixed, as the preview processor names them.
  var FIXED = {
    ocSub1: 70, ocSub2: 0, ocUp: 0, ocDry: 100,
    phRate: 0.5, phDepth: 60, phCentre: 700, phFeedback: 30,
    flRate: 0.25, flDepth: 70, flManual: 2, flFeedback: 50, flMix: 50,
    chRate: 0.5, chDepth: 45, chTone: 9000,
    vbRate: 5.5, vbDepth: 30, vbRise: 0,
    trRate: 5, trShape: 0,
    roDrive: 20, roBalance: 0, roDist: 40,
    tempo: 120, out: 0,
    phStages: 's4', chMode: 'two', trType: 'amp', roSpeed: 'slow',
    ocOn: false, flOn: false, vbOn: false, roOn: false, sync: false
  };

  // Modulation rates (Hz) that carry a reported phase on between reports.
  var RATE = { ch: FIXED.chRate, ph: FIXED.phRate, tr: FIXED.trRate };

  var FLOWERS = [
    { k: 'ch', share: 0.2, c: '#d9eccd', c2: '#8fbf7a', core: '#e9e3a0', name: 'CHORUS', on: 'chOn', amt: 'chMix' },
    { k: 'ph', share: 0.5, c: '#c4abf5', c2: '#6c4fb8', core: '#f1d9a0', name: 'PHASER', on: 'phOn', amt: 'phMix' },
    { k: 'tr', share: 0.8, c: '#f6c372', c2: '#c3611f', core: '#5a2a10', name: 'TREMOLO', on: 'trOn', amt: 'trDepth' }
  ];

  // Far to near: base height (share of H), roughness, top colour, bottom colour, gradient top (share of H).
  var HILLS = [
    [0.50, 10, '#3a3450', '#2a2a3c', 0.45],
    [0.60, 14, '#2a3528', '#1c2619', 0.55],
    [0.72, 9, '#1f2c1a', '#131c10', 0.66]
  ];

  var SEED = 907;
  var OPEN_EASE = 0.08;        // per 60 Hz frame, towards the flower's target openness
  // The frame rates are the Motion setting's: while sound plays the scene draws as few as 15 frames a
  // second, each for its own moment. A scene without a face's setting runs at Full.
  var FULL = (root.KXMotion || require('../../Shared/web/kx-motion.js')).MOTIONS.full;
  var SHIMMER_RING = 0.42;     // how far a shimmering flower's light reaches past its petals, of the depth
  var GRASS_TOP = 28;          // how far above the meadow's edge a blade can reach, CSS pixels
  var HALO = 96;               // the radius of a flower's halo, CSS pixels

  function pct(x) { return Math.round(x) + ' %'; }

  var PARAMS = [
    { id: 'chOn', label: 'Chorus', toggle: true, def: 1 },
    { id: 'chMix', label: 'Chorus', min: 0, max: 100, unit: '%', def: 45, fmt: pct },
    { id: 'phOn', label: 'Phaser', toggle: true, def: 0 },
    { id: 'phMix', label: 'Phaser', min: 0, max: 100, unit: '%', def: 50, fmt: pct },
    { id: 'trOn', label: 'Tremolo', toggle: true, def: 0 },
    { id: 'trDepth', label: 'Tremolo', min: 0, max: 100, unit: '%', def: 60, fmt: pct },
    { id: 'mix', label: 'Mix', min: 0, max: 100, unit: '%', def: 100, fmt: pct }
  ];

  /* The fixed geometry of the scene at W x H CSS pixels; the same on every load at that size. */
  function build(W, H) {
    var r = mulberry32(SEED);
    var g = { W: W, H: H, ground: H - 30, hills: [], posts: [], henge: null, dots: [], blades: [] };

    HILLS.forEach(function (h) {
      var ph0 = r() * TAU, ph1 = r() * TAU, ph2 = r() * TAU, pts = [];
      for (var x = 0; x <= W + 8; x += 8) {
        pts.push([x, H * h[0] - h[1] * (0.55 * Math.sin(3.1 * x / W + ph0) +
                                         0.3 * Math.sin(7.3 * x / W + ph1) +
                                         0.15 * Math.sin(15 * x / W + ph2))]);
      }
      g.hills.push({ pts: pts, top: h[2], bottom: h[3], line: h[4] * H });
    });

    function ridgeAt(hill, x) {
      var pts = g.hills[hill].pts;
      return pts[Math.min(Math.round(x / 8), pts.length - 1)][1];
    }

    var hx = 0.65 * W, hy = ridgeAt(0, hx) + 7;
    g.henge = { x: hx, y: hy };
    for (var i = 0; i < 12; i++) {
      var a = TAU * i / 12 + 0.13, back = Math.sin(a) < 0;
      g.posts.push({
        back: back,
        x: hx + 52 * Math.cos(a),
        y: hy + 7 * Math.sin(a),
        h: (back ? 13 : 19) + 2 * r(),
        w: back ? 2.4 : 3.6
      });
    }

    for (var n = 0; n < 220; n++) {
      var x = r() * W;
      var top = ridgeAt(n % 3 === 0 ? 1 : 2, x) + 4;
      var y = top + r() * Math.max(2, g.ground - 6 - top);
      if (y > g.ground - 6) continue;
      var s = 0.7 + r() * 1.3 * (y / g.ground);
      var kind = FLOWERS[Math.floor(3 * r())].k;
      g.dots.push({ x: x, y: y, s: s, kind: kind, tw: r() * TAU });
    }

    for (var bx = 2; bx < W - 2; bx += 3.2) {
      var bh = 7 + 18 * r();
      var near = FLOWERS.some(function (f) { return Math.abs(bx - f.share * W) <= 16; });
      g.blades.push({
        x: bx + 2 * r(),
        h: near ? 0.6 * bh : bh,
        lean: (r() - 0.5) * 0.5,
        shade: r(),
        phase: TAU * r()
      });
    }
    return g;
  }

  /* The organ chords of the preview: four bars of chords with a struck tine over them. */
  var CHORDS = [
    { f: [146.83, 220, 293.66, 349.23], tine: 587.33 },
    { f: [130.81, 196, 261.63, 329.63], tine: 523.25 },
    { f: [116.54, 174.61, 233.08, 293.66], tine: 466.16 },
    { f: [130.81, 196, 246.94, 329.63], tine: 493.88 }
  ];

  function chords(ctx) {
    var rate = ctx.sampleRate, beat = 60 / 84;
    var len = Math.floor(16 * beat * rate + 0.5);
    var buf = ctx.createBuffer(2, len, rate), L = buf.getChannelData(0), R = buf.getChannelData(1);

    function note(at, dur, f, amp, pan, bright) {
      var s0 = Math.floor(at * rate + 0.5), n = Math.min(len - s0, Math.floor(dur * rate + 0.5));
      var gl = Math.min(1, 1 - pan), gr = Math.min(1, 1 + pan);
      for (var i = 0; i < n; i++) {
        var t = i / rate, w = TAU * f * t;
        var env = Math.min(1, t / 0.015) * Math.min(1, (dur - t) / 0.08);
        var v = (Math.sin(w) + 0.5 * Math.sin(2 * w) + bright * (0.3 * Math.sin(3 * w) + 0.12 * Math.sin(6 * w))) * amp * env;
        L[s0 + i] += v * gl;
        R[s0 + i] += v * gr;
      }
    }

    CHORDS.forEach(function (c, b) {
      c.f.forEach(function (f, i) { note(b * 4 * beat, 3.9 * beat, f, 0.16, (i - 1.5) * 0.15, 0.6); });
      note((4 * b + 2) * beat, 0.9 * beat, c.tine, 0.12, -0.2, 1);
      note((4 * b + 3) * beat, 0.9 * beat, c.tine * 1.5, 0.08, 0.2, 1);
    });

    var peak = 1e-9;
    for (var i = 0; i < len; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
    var k = 0.6 / peak;
    for (var j = 0; j < len; j++) { L[j] *= k; R[j] *= k; }
    return { main: buf };
  }

  /* The settings the preview's processor runs with: the fixed ones and the edition's own. */
  function previewState(v) {
    var s = {};
    Object.keys(FIXED).forEach(function (k) { s[k] = FIXED[k]; });
    s.chOn = v.chOn !== 0; s.phOn = v.phOn !== 0; s.trOn = v.trOn !== 0; s.bypass = v.bypass !== 0;
    s.chMix = v.chMix; s.phMix = v.phMix; s.trDepth = v.trDepth; s.mix = v.mix;
    return s;
  }

  /* ---------------- the scene ---------------- */

  function Scene(canvas, face, app) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.face = face;
    this.app = app;
    this.preview = null;
    this.wake = function () {};
    this.motion = function () { return face.motion ? face.motion.motion() : FULL; };
    this.live = new KXScene.Report(REPORT_KEYS, { phL: 700, trL: 1 });
    this.seen = { ch: 0, ph: 0, tr: 0 };
    this.anim = { ch: 0, ph: 0, tr: 0 };
    this.W = 860; this.H = 302; this.dpr = 1;
    this.geo = null;
    this.meters = new KXScene.Meters(face, root.document);
    this.back = { canvas: null, key: '' };     // sky, sun, hills and ring
    this.meadow = { canvas: null, key: '' };   // the back with the small flowers over it
    this.grass = { canvas: null, key: '' };    // the grass alone
    this.front = { canvas: null, key: '' };    // the earth and the names
    this.slowAt = null;                        // the moment the meadow and the grass were drawn for, s
    this.drawnAt = null;
    this.drawnKey = null;                      // what the last whole frame was drawn for
    this.busy = true;
    this.fonts = 0;   // counts the page's font loads: the names are drawn again in the new face
    this.resize();
  }

  var REPORT_KEYS = ['act', 'chPh', 'chSw', 'phPh', 'phL', 'trPh', 'trL'];

  Scene.prototype.ingest = function (x) {
    if (!x || typeof x !== 'object') return;
    var now = TandrelLite.now(), sound = this.live.take(x, now);
    this.seen.ch = this.seen.ph = this.seen.tr = now;
    // Sound brings the next frame forward; a report of silence changes nothing on a calm scene
    // (they come 30 times a second inside the plug-in, sound or not).
    if (!this.busy && sound) this.wake(this.motion().fps > 0);
  };

  Scene.prototype.resize = function () {
    var size = KXScene.fit(this.canvas, this.app, 860, 302);
    this.dpr = size.dpr;
    this.drawnKey = null;   // the canvas is empty again
    if (!this.geo || this.W !== size.W || this.H !== size.H) this.geo = build(size.W, size.H);
    this.W = size.W; this.H = size.H;
  };

  function petal(ctx, cx, cy, a, r, w) {
    var dx = Math.cos(a), dy = Math.sin(a), nx = -dy, ny = dx;
    ctx.moveTo(cx, cy);
    ctx.bezierCurveTo(cx + 0.35 * r * dx + w * nx, cy + 0.35 * r * dy + w * ny,
                      cx + 0.9 * r * dx + 0.7 * w * nx, cy + 0.9 * r * dy + 0.7 * w * ny,
                      cx + r * dx, cy + r * dy);
    ctx.bezierCurveTo(cx + 0.9 * r * dx - 0.7 * w * nx, cy + 0.9 * r * dy - 0.7 * w * ny,
                      cx + 0.35 * r * dx - w * nx, cy + 0.35 * r * dy - w * ny,
                      cx, cy);
  }

  function fillPetal(ctx, cx, cy, a, r, w, style) {
    ctx.beginPath();
    petal(ctx, cx, cy, a, r, w);
    ctx.fillStyle = style;
    ctx.fill();
  }

  function disc(ctx, x, y, r, style) {
    ctx.beginPath();
    ctx.arc(x, y, r, 0, TAU);
    ctx.fillStyle = style;
    ctx.fill();
  }

  function stem(ctx, x0, y0, x1, y1, b) {
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.quadraticCurveTo(x0 + 0.4 * b, (y0 + y1) / 2, x1, y1);
    ctx.strokeStyle = '#2f4a26';
    ctx.lineWidth = 3;
    ctx.lineCap = 'round';
    ctx.stroke();
    [[0.32, 1.15 * Math.PI], [0.55, -0.15 * Math.PI]].forEach(function (leaf) {
      var t = leaf[0];
      var x = x0 + (x1 - x0) * t + 0.8 * b * t * (1 - t), y = y0 + (y1 - y0) * t;
      fillPetal(ctx, x, y, leaf[1] + 0.004 * b, 26, 6.5, '#2c4a23');
    });
  }

  function bud(ctx, f, cx, cy, lean) {
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(lean);
    var g = ctx.createLinearGradient(0, -14, 0, 8);
    g.addColorStop(0, f.c);
    g.addColorStop(1, f.c2);
    ctx.beginPath();
    ctx.moveTo(0, -15);
    ctx.bezierCurveTo(7, -9, 7, 4, 0, 7);
    ctx.bezierCurveTo(-7, 4, -7, -9, 0, -15);
    ctx.fillStyle = g;
    ctx.fill();
    ctx.beginPath();
    ctx.moveTo(-6, 3);
    ctx.quadraticCurveTo(0, 12, 6, 3);
    ctx.quadraticCurveTo(0, 7, -6, 3);
    ctx.fillStyle = '#2f4a26';
    ctx.fill();
    ctx.restore();
  }

  function ridge(ctx, hill, W, H) {
    var g = ctx.createLinearGradient(0, hill.line - 20, 0, H);
    g.addColorStop(0, hill.top);
    g.addColorStop(1, hill.bottom);
    ctx.beginPath();
    ctx.moveTo(hill.pts[0][0], H + 1);
    hill.pts.forEach(function (p) { ctx.lineTo(p[0], p[1]); });
    ctx.lineTo(hill.pts[hill.pts.length - 1][0], H + 1);
    ctx.closePath();
    ctx.fillStyle = g;
    ctx.fill();
  }

  // Layers of the scene kept for reuse, and laid again in a box.
  Scene.prototype.cached = KXScene.cached;
  Scene.prototype.lay = KXScene.lay;
  Scene.prototype.settle = KXScene.settle;
  Scene.prototype.moveMeter = KXScene.moveMeter;
  Scene.prototype.dim = KXScene.dim;

  /* The sky, the low sun, the hills and the timber ring: warmer with more of the effect and
     cooler when bypassed; nothing else in them moves. */
  function paintBack(ctx, g, W, H, k) {
    var sky = ctx.createLinearGradient(0, 0, 0, 0.62 * H);
    sky.addColorStop(0, '#0f1424');
    sky.addColorStop(0.55, '#2a2440');
    sky.addColorStop(1, 'rgb(' + Math.round(70 + 80 * k) + ',' + Math.round(60 + 28 * k) + ',' + Math.round(80 + 4 * k) + ')');
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, W, H);

    var sx = 0.35 * W, sy = 0.5 * H;
    var halo = ctx.createRadialGradient(sx, sy, 0, sx, sy, 150);
    halo.addColorStop(0, 'rgba(255,190,120,' + 0.32 * k + ')');
    halo.addColorStop(1, 'rgba(255,190,120,0)');
    ctx.fillStyle = halo;
    ctx.fillRect(0, 0, W, H);
    disc(ctx, sx, sy, 17, 'rgba(255,214,160,' + (0.55 + 0.3 * k) + ')');

    // The far hill with the timber ring on it.
    ridge(ctx, g.hills[0], W, H);
    ctx.beginPath();
    ctx.ellipse(g.henge.x, g.henge.y + 2, 74, 9, 0, Math.PI, TAU);
    ctx.fillStyle = g.hills[0].top;
    ctx.fill();
    [true, false].forEach(function (back) {
      ctx.fillStyle = back ? '#2e2a3c' : '#1a1824';
      g.posts.forEach(function (p) {
        if (p.back === back) ctx.fillRect(p.x - p.w / 2, p.y - p.h, p.w, p.h + 2);
      });
    });
    ctx.fillStyle = '#1a1824';
    for (var n = 0; n < 12; n += 2) {
      var p0 = g.posts[n], p1 = g.posts[(n + 1) % 12];
      if (p0.back || p1.back) continue;
      var lx0 = Math.min(p0.x, p1.x) - p0.w / 2 - 1, lx1 = Math.max(p0.x, p1.x) + p0.w / 2 + 1;
      ctx.fillRect(lx0, Math.min(p0.y - p0.h, p1.y - p1.h) - 2.6, lx1 - lx0, 2.8);
    }

    ridge(ctx, g.hills[1], W, H);
    ridge(ctx, g.hills[2], W, H);
  }

  /* The small flowers, lit by their own effect and twinkling, brighter with the sound. Drawn as one
     shape per colour and opacity, the opacity in the canvas's own 8-bit steps: a few dozen fills in
     place of one for each of the 220 dots. */
  function paintDots(ctx, g, lit, L, t) {
    var colour = {};
    FLOWERS.forEach(function (f) { colour[f.k] = f.c; });
    var groups = new Map();
    g.dots.forEach(function (d) {
      var l = lit[d.kind];
      var a = Math.round(255 * clamp((0.14 + 0.5 * L * l) * l * (0.75 + 0.25 * Math.sin(0.8 * t + d.tw)), 0, 1));
      var key = d.kind + a, group = groups.get(key);
      if (!group) groups.set(key, group = { style: colour[d.kind], alpha: a / 255, dots: [] });
      group.dots.push(d);
    });
    groups.forEach(function (group) {
      ctx.globalAlpha = group.alpha;
      ctx.beginPath();
      group.dots.forEach(function (d) {
        ctx.moveTo(d.x + d.s, d.y);
        ctx.arc(d.x, d.y, d.s, 0, TAU);
      });
      ctx.fillStyle = group.style;
      ctx.fill();
    });
    ctx.globalAlpha = 1;
  }

  /* The earth below the meadow's edge, and the flowers' names on it: lit when their effect is on. */
  function paintFront(ctx, g, W, H, on) {
    var ground = g.ground;
    var earth = ctx.createLinearGradient(0, ground + 1, 0, H);
    earth.addColorStop(0, '#120f0a');
    earth.addColorStop(1, '#0b0906');
    ctx.fillStyle = earth;
    ctx.fillRect(0, ground + 1, W, H - ground - 1);
    ctx.font = '600 8.5px Montserrat, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    if ('letterSpacing' in ctx) ctx.letterSpacing = '3px';
    FLOWERS.forEach(function (f, i) {
      ctx.fillStyle = on[i] ? rgba(f.c, 0.85) : 'rgba(150,140,120,.45)';
      ctx.fillText(f.name, f.share * W + 1.5, ground + 15);
    });
  }

  Scene.prototype.draw = function (now) {
    var ctx = this.ctx, g = this.geo, W = this.W, H = this.H, ground = g.ground;
    var v = this.face.v, live = this.live, anim = this.anim, seen = this.seen;
    var t = now / 1000;

    var playing = live.sounding(now, this.preview);
    var byp = v.bypass ? 1 : 0;
    var mix = v.mix / 100;

    // The rates are given per 60 Hz frame; frames come as often as the motion needs. Without
    // frames to ease through, a change shows at once.
    var motion = this.motion();
    var steps = this.drawnAt === null ? 1 : clamp((now - this.drawnAt) / STEP_MS, 0, 15);
    this.drawnAt = now;
    var ease = motion.fps > 0 ? 1 - Math.pow(1 - OPEN_EASE, steps) : 1, easing = false;
    this.levels(now);
    var L = playing ? clamp(Math.sqrt(live.lev), 0, 1) : 0;

    var k = (0.35 + 0.65 * mix) * (1 - 0.5 * byp);
    // The meadow and the grass are drawn again only when a switch changes or their own rate allows,
    // each time for this frame's own moment, and laid on the faster frames between.
    if (this.slowAt === null || !(motion.meadowFps > 0) || t - this.slowAt >= 1 / motion.meadowFps || t < this.slowAt) this.slowAt = t;
    var slowAt = this.slowAt, self = this;
    var lit = {};
    FLOWERS.forEach(function (f) { lit[f.k] = v[f.on] && !byp ? 1 : 0.35; });

    // Where the three flowers are this frame: their openness eases towards the controls, and a
    // flower whose effect sounds sways with its modulation.
    var heads = FLOWERS.map(function (f) {
      var on = !!v[f.on], amount = v[f.amt] / 100;
      var gap = (on ? 0.12 + 0.88 * amount : 0) * (1 - 0.6 * byp) - anim[f.k];
      anim[f.k] += gap * ease;
      var moving = Math.abs(gap) > 0.002;
      if (moving) easing = true;
      var o = anim[f.k];
      var alive = playing && on && !byp;
      // Too fast for the frame rate: drawn as its envelope, a steady glow, never cycle by cycle.
      var shimmer = alive && root.KXMotion ? root.KXMotion.shimmers(RATE[f.k], motion.fps) : false;
      var ph = live[f.k + 'Ph'] + (alive ? RATE[f.k] * (now - seen[f.k]) / 1000 : 0);
      var x0 = f.share * W;
      var breeze = 2.2 * Math.sin(0.7 * t + 9 * f.share) + 0.8 * Math.sin(1.9 * t + 4 * f.share);
      var swing = alive && !shimmer ? Math.sin(TAU * ph) * (f.k === 'tr' ? 2 : 4 + 12 * o) : 0;
      return {
        f: f, on: on, amount: amount, o: o, alive: alive, shimmer: shimmer, quick: alive || moving, ph: ph, x0: x0,
        hx: x0 + breeze + swing,
        hy: 0.38 * H + 28 * (1 - o) - (f.k === 'ph' ? 6 : 0)
      };
    });
    var on = heads.map(function (h) { return h.on; });
    this.heads = heads;   // where this frame put the flowers

    // A whole frame when anything but the quick flowers changed since the last one; else only the
    // box round the quick flowers: the page then paints again just that much of the scene. The
    // still flowers (off, silent or bypassed) keep the place of the last whole frame, at most 1 / SLOW_FPS
    // old, the breeze having moved them by a fraction of a pixel since.
    var quick = heads.filter(function (h) { return h.quick; });
    var key = [slowAt, k, lit.ch, lit.ph, lit.tr, on, byp, this.fonts, this.canvas.width, this.canvas.height,
               quick.map(function (h) { return h.f.k; })].join();
    var box = null;
    if (key === this.drawnKey) {
      if (!quick.length) return this.settle(playing, easing);
      // Drawn again only when the flowers moved in it: a steady shimmer changes with the light alone.
      box = quick.map(function (h) { return self.reach(h); }).reduce(KXScene.union);
      heads = heads.filter(function (h) { return KXScene.overlap(self.reach(h), box); });
    }
    this.drawnKey = key;

    ctx.save();
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    if (box) {
      ctx.beginPath();
      ctx.rect(box.x, box.y, box.w, box.h);
      ctx.clip();
    }

    var back = this.cached(this.back, String(k), function (lc) { paintBack(lc, g, W, H, k); });
    this.lay(ctx, this.cached(this.meadow, [slowAt, k, lit.ch, lit.ph, lit.tr].join(), function (lc) {
      self.lay(lc, back);
      paintDots(lc, g, lit, L, slowAt);
    }), 0, box);

    // The three flowers: light pools and stems first, then the heads over them.
    heads.forEach(function (h) {
      var f = h.f, x0 = h.x0;
      var glow = (0.1 + 0.55 * L) * h.o * mix;
      if (glow > 0.01) {
        var pool = ctx.createRadialGradient(x0, ground - 4, 0, x0, ground - 4, 70);
        pool.addColorStop(0, rgba(f.c, 0.32 * glow));
        pool.addColorStop(1, rgba(f.c, 0));
        ctx.fillStyle = pool;
        ctx.fillRect(x0 - 72, ground - 40, 144, 44);
      }
      stem(ctx, x0, ground + 1, h.hx, h.hy + 6, 1.2 * (h.hx - x0));
    });

    heads.forEach(function (h) { self.head(h, L, mix, t); });

    var sway = motion.sway ? 1.2 + 5 * L : 0;
    this.lay(ctx, this.cached(this.grass, String(slowAt), function (lc) { KXScene.paintGrass(lc, g, sway, slowAt, GRASS_TOP); }), ground - GRASS_TOP, box);
    this.lay(ctx, this.cached(this.front, on.join() + '|' + this.fonts, function (lc) { paintFront(lc, g, W, H, on); }), ground, box);

    if (byp) this.dim(ctx, box);
    ctx.restore();

    return this.settle(playing, easing);
  };

  /* The light and the meters' levels at now: the peaks taken in since, and the fall since the last
     time, by the clock. True while the meters still move. */
  Scene.prototype.levels = function (now) {
    this.live.fall(now);
    return this.meters.aim(this.live, this.live.sounding(now, this.preview));
  };

  /* The box, in CSS pixels, that a flower stays inside whatever its sway and openness: its halo
     round the swinging head, its stem and leaves, its light pool, down to the scene's foot. */
  Scene.prototype.reach = function (h) {
    var R = HALO + 19 + 2;   // the breeze 3 px and the widest swing 16 px each way, and the edge's blur
    var x = Math.max(0, Math.floor(h.x0 - R)), y = Math.max(0, Math.floor(0.38 * this.H - 6 - HALO - 2));
    return { x: x, y: y, w: Math.min(this.W, Math.ceil(h.x0 + R)) - x, h: this.H - y };
  };

  /* Moves the input or output meter to its level, when it would show a difference. */

  /* The envelope of a motion too fast to draw: a soft band of the flower's colour between the
     radii it swings between, whose strength follows the depth. */
  function shimmerRing(ctx, f, hx, hy, r0, r1, depth) {
    if (!(depth > 0.01) || r1 <= r0) return;
    var g = ctx.createRadialGradient(hx, hy, r0, hx, hy, r1);
    g.addColorStop(0, rgba(f.c, 0));
    g.addColorStop(0.35, rgba(f.c, 0.32 * depth));
    g.addColorStop(1, rgba(f.c, 0));
    disc(ctx, hx, hy, r1, g);
  }

  Scene.prototype.head = function (h, L, mix, t) {
    var ctx = this.ctx, f = h.f, o = h.o, hx = h.hx, hy = h.hy, i, grad;
    var s2 = Math.sin(TAU * h.ph);

    var glow = (0.12 + 0.7 * L) * o * (0.5 + 0.5 * mix);
    if (glow > 0.01) {
      var halo = ctx.createRadialGradient(hx, hy, 0, hx, hy, HALO);
      halo.addColorStop(0, rgba(f.c, 0.30 * glow));
      halo.addColorStop(1, rgba(f.c, 0));
      disc(ctx, hx, hy, HALO, halo);
    }

    if (o < 0.08) {
      bud(ctx, f, hx, hy, 0.01 * (hx - h.x0));
      return;
    }

    if (f.k === 'ch') {
      var r = 14 + 44 * o;
      var drift = h.alive ? 0.18 * s2 * o : 0;
      var spread = h.alive ? clamp(this.live.chSw, 0, 6) * 0.6 * o : 0;
      for (i = 0; i < 8; i++) {
        fillPetal(ctx, hx + spread, hy, TAU * i / 8 + Math.PI / 8 + drift + 0.05 * t, 0.92 * r, 0.24 * r, rgba(f.c2, 0.55));
      }
      grad = ctx.createRadialGradient(hx, hy, 2, hx, hy, r);
      grad.addColorStop(0, '#f6f9ee');
      grad.addColorStop(0.7, f.c);
      grad.addColorStop(1, rgba(f.c2, 0.9));
      for (i = 0; i < 8; i++) {
        fillPetal(ctx, hx - 0.5 * spread, hy, TAU * i / 8 - 0.5 * drift + 0.05 * t, r, 0.26 * r, grad);
      }
      disc(ctx, hx, hy, 4 + 3 * o, f.core);
    } else if (f.k === 'ph') {
      var rp = 16 + 46 * o, u;
      if (h.alive) u = clamp(Math.log(clamp(this.live.phL, 60, 12000) / 100) / Math.log(80), 0, 1);
      else u = 0.45 + 0.1 * Math.sin(0.6 * t);
      grad = ctx.createRadialGradient(hx, hy, 2, hx, hy, rp);
      grad.addColorStop(0, '#2c1d4e');
      grad.addColorStop(clamp(0.85 * u, 0.05, 0.8), f.c2);
      grad.addColorStop(clamp(0.85 * u + 0.1, 0.12, 0.9), '#e3d6ff');
      grad.addColorStop(clamp(0.85 * u + 0.2, 0.2, 0.95), f.c);
      grad.addColorStop(1, f.c2);
      var turn = h.alive ? 0.12 * s2 : 0;
      ctx.beginPath();
      for (i = 0; i < 6; i++) petal(ctx, hx, hy, TAU * i / 6 - Math.PI / 2 + turn, rp, 0.42 * rp);
      ctx.fillStyle = grad;
      ctx.fill();
      ctx.beginPath();
      for (i = 0; i < 10; i++) {
        var a = TAU * i / 10, cx = hx + 4.5 * o * Math.cos(a), cy = hy + 4.5 * o * Math.sin(a);
        ctx.moveTo(cx + 1.4, cy);
        ctx.arc(cx, cy, 1.4, 0, TAU);
      }
      ctx.fillStyle = f.core;
      ctx.fill();
    } else {
      // Shimmering, the flower rests half-way through its breath, and a ring of light as wide as
      // the breath, as strong as the depth, stands for the motion the frames cannot show.
      var swell = h.shimmer ? 0.5 : 0.5 + 0.5 * Math.cos(TAU * h.ph);
      var breath = h.alive ? 1 - h.amount * 0.42 * swell : 1;
      var rt = (14 + 42 * o) * breath;
      h.r = rt;
      if (h.shimmer) shimmerRing(ctx, f, hx, hy, (14 + 42 * o) * (1 - 0.42 * h.amount), (14 + 42 * o) * (1 + SHIMMER_RING * h.amount), h.amount);
      grad = ctx.createRadialGradient(hx, hy, 3, hx, hy, rt);
      grad.addColorStop(0, '#fbe3a6');
      grad.addColorStop(0.6, f.c);
      grad.addColorStop(1, f.c2);
      ctx.beginPath();
      for (i = 0; i < 12; i++) petal(ctx, hx, hy, TAU * i / 12 + 0.03 * t, rt, 0.2 * rt + 2);
      ctx.fillStyle = grad;
      ctx.fill();
      disc(ctx, hx, hy, 4 + 4 * o, f.core);
      disc(ctx, hx, hy, 2 + 2 * o, 'rgba(246,195,114,.5)');
    }
  };

  /* ---------------- the face ---------------- */

  function arrange(doc, face) {
    var row = doc.getElementById('controls'), els = {};
    Array.prototype.forEach.call(row.querySelectorAll('[data-id]'), function (e) { els[e.dataset.id] = e; });
    var pedals = FLOWERS.map(function (f) {
      var box = doc.createElement('div');
      box.className = 'pedal';
      box.dataset.k = f.k;
      box.appendChild(els[f.on]);
      box.appendChild(els[f.amt]);
      row.appendChild(box);
      return { f: f, el: box };
    });
    var sep = doc.createElement('div');
    sep.className = 'sep';
    row.appendChild(sep);
    els.mix.classList.add('mixKnob');
    row.appendChild(els.mix);
    return function paintPedals() {
      pedals.forEach(function (p) { p.el.classList.toggle('off', !face.v[p.f.on]); });
    };
  }

  function start() {
    var doc = root.document;
    var app = doc.getElementById('app');
    var scene = null, preview = null, frames = null, paintPedals = function () {};

    function post() {
      if (preview) preview.post({ type: 'state', state: previewState(face.v) });
    }

    var face = root.KXLite.init({
      id: 'tandrel-lite',
      name: 'Tandrel',
      tagline: 'Chorus \u00b7 Phaser \u00b7 Tremolo \u00b7 Lite',
      full: 'Lumenor Tandrel: seven pedals in a row, octave to rotary, every rate and depth, sync, presets',
      preview: 'Preview: press Play to hear it',
      params: PARAMS,
      onChange: function () { post(); paintPedals(); if (scene) scene.wake(true); },
      onState: function (d) { if (scene && d && d.x) scene.ingest(d.x); },
      onShow: function (on) { if (frames) frames.show(on); },
      onMotion: function () { if (scene) scene.wake(true); }
    });

    paintPedals = arrange(doc, face);
    paintPedals();
    scene = new Scene(doc.getElementById('scene'), face, app);
    var oak = new KXScene.Oak(app, 0.05);
    oak.update(scene.dpr);

    var stage = root.KXScene.stage({
      doc: doc,
      face: face,
      scene: scene,
      now: function () { return TandrelLite.now(); },
      onReady: post,
      custom: { keys: chords },
      onResize: function () { oak.update(scene.dpr); }
    });
    preview = stage.preview;
    frames = stage.frames;

    TandrelLite.frames = frames;
    TandrelLite.face = face;
    TandrelLite.scene = scene;
  }

  var TandrelLite = {
    FIXED: FIXED,
    RATE: RATE,
    FLOWERS: FLOWERS,
    PARAMS: PARAMS,
    mulberry32: mulberry32,
    build: build,
    chords: chords,
    previewState: previewState,
    meterPos: meterPos,
    face: null,
    scene: null,
    frames: null,
    // The clock the scene draws and takes reports by; a test may put a fixed moment in its place.
    now: function () { return root.performance.now(); }
  };
  root.TandrelLite = TandrelLite;
  if (typeof module !== 'undefined') module.exports = TandrelLite;

  if (root.document && root.KXLite) start();
})(typeof window !== 'undefined' ? window : globalThis);
