/* The scene "Blossane" of the full face: a meadow at dusk with one large flower over each pedal,
   octave to rotary. A flower opens with its effect's amount and, while the effect sounds, moves
   with that effect's own modulation as the engine reports it; the light follows the output level.
   Drawn through the shared frame loop at the Motion setting's rates. */
(function (root) {
  'use strict';

  var TAU = Math.PI * 2;
  var KXScene = root.KXScene || require('../../Shared/web/kx-scene.js');
  var clamp = KXScene.clamp, mulberry32 = KXScene.mulberry32, rgba = KXScene.rgba;
  var STEP_MS = KXScene.STEP_MS;   // the frame the easing rate below is given for
  var SEED = 1907;
  var OPEN_EASE = 0.08;       // per 60 Hz frame, towards the flower's openness
  var STILL = (root.KXMotion || require('../../Shared/web/kx-motion.js')).MOTIONS.still;   // without a face's setting
  var GRASS_TOP = 24;         // how far above the meadow's edge a blade can reach, CSS pixels

  // The engine's report, as the board publishes it: phases in turns, swings and delays in ms, the
  // phaser's corners in Hz, the tremolo's gains, the vibrato's cents, the rotary's angles (turns)
  // and speeds (turns a second), the octave's pitch, clarity and level.
  var REPORT_KEYS = ['act', 'chPh', 'chSw', 'flPh', 'flL', 'flR', 'phPh', 'phL', 'phR', 'trPh', 'trL', 'trR',
                     'trU', 'vbPh', 'vbCt', 'vbMs', 'roHA', 'roDA', 'roHS', 'roDS', 'ocHz', 'ocCl', 'ocLv'];

  function pc(v, id) { return clamp(v[id] / 100, 0, 1); }

  // One flower per pedal, in the pedals' order: colours, petals, what opens it, the rate its phase
  // runs at between reports, and the bit of the report's `act` that says the effect sounds.
  var FLOWERS = [
    { k: 'oc', name: 'OCTAVE', c: '#9cc3f0', c2: '#3f6fb0', core: '#e8f0ff', petals: 5, on: 'ocOn', bit: 1,
      amount: function (v) { return Math.max(pc(v, 'ocSub1'), pc(v, 'ocSub2'), pc(v, 'ocUp')); }, rate: null },
    { k: 'ph', name: 'PHASER', c: '#c4abf5', c2: '#6c4fb8', core: '#f1d9a0', petals: 6, on: 'phOn', bit: 2,
      amount: function (v) { return pc(v, 'phMix'); }, rate: 'phRate' },
    { k: 'fl', name: 'FLANGER', c: '#f2a7bd', c2: '#b04a6e', core: '#ffe6ee', petals: 10, on: 'flOn', bit: 4,
      amount: function (v) { return pc(v, 'flMix'); }, rate: 'flRate' },
    { k: 'ch', name: 'CHORUS', c: '#d9eccd', c2: '#8fbf7a', core: '#e9e3a0', petals: 8, on: 'chOn', bit: 8,
      amount: function (v) { return pc(v, 'chMix'); }, rate: 'chRate' },
    { k: 'vb', name: 'VIBRATO', c: '#9fe3d8', c2: '#2f8f83', core: '#f0fff8', petals: 7, on: 'vbOn', bit: 16,
      amount: function (v) { return pc(v, 'vbDepth'); }, rate: 'vbRate' },
    { k: 'tr', name: 'TREMOLO', c: '#f6c372', c2: '#c3611f', core: '#5a2a10', petals: 12, on: 'trOn', bit: 32,
      amount: function (v) { return pc(v, 'trDepth'); }, rate: 'trRate' },
    { k: 'ro', name: 'ROTARY', c: '#f3a283', c2: '#b2472c', core: '#ffe0c8', petals: 4, on: 'roOn', bit: 64,
      amount: function (v) { return 0.5 + 0.5 * pc(v, 'roDrive'); }, rate: null }
  ];

  /* The fixed geometry at W x H CSS pixels: the same on every load at that size. */
  function build(W, H) {
    var r = mulberry32(SEED), g = { W: W, H: H, ground: H - 26, hills: [], dots: [], blades: [] };
    [[0.52, 12, '#383350', '#262638'], [0.66, 10, '#24321f', '#161f12']].forEach(function (h) {
      var p0 = r() * TAU, p1 = r() * TAU, pts = [];
      for (var x = 0; x <= W + 10; x += 10) {
        pts.push([x, H * h[0] - h[1] * (0.6 * Math.sin(3.3 * x / W + p0) + 0.4 * Math.sin(8.1 * x / W + p1))]);
      }
      g.hills.push({ pts: pts, top: h[2], bottom: h[3], line: h[0] * H });
    });
    for (var n = 0; n < 260; n++) {
      var x = r() * W, y = H * 0.6 + r() * (g.ground - 6 - H * 0.6);
      g.dots.push({ x: x, y: y, s: 0.6 + 1.2 * r() * (y / g.ground), f: Math.floor(7 * r()), tw: r() * TAU });
    }
    for (var bx = 2; bx < W - 2; bx += 3.4) {
      g.blades.push({ x: bx + 2 * r(), h: 6 + 16 * r(), lean: (r() - 0.5) * 0.5, shade: r(), phase: TAU * r() });
    }
    return g;
  }

  function petal(ctx, cx, cy, a, len, wid) {
    var ca = Math.cos(a), sa = Math.sin(a), tx = cx + ca * len, ty = cy + sa * len;
    var px = -sa * wid, py = ca * wid;
    ctx.moveTo(cx, cy);
    ctx.bezierCurveTo(cx + ca * len * 0.35 + px, cy + sa * len * 0.35 + py, tx + px * 0.4, ty + py * 0.4, tx, ty);
    ctx.bezierCurveTo(tx - px * 0.4, ty - py * 0.4, cx + ca * len * 0.35 - px, cy + sa * len * 0.35 - py, cx, cy);
  }

  function ring(ctx, hx, hy, n, a0, len, wid, fill) {
    ctx.beginPath();
    for (var i = 0; i < n; i++) petal(ctx, hx, hy, a0 + TAU * i / n, len, wid);
    ctx.fillStyle = fill;
    ctx.fill();
  }

  function dot(ctx, x, y, r, fill) {
    ctx.beginPath();
    ctx.arc(x, y, Math.max(0.1, r), 0, TAU);
    ctx.fillStyle = fill;
    ctx.fill();
  }

  function Scene(canvas, face, app) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.face = face;
    this.app = app;
    this.preview = null;
    this.wake = function () {};
    this.motion = function () { return face.motion ? face.motion.motion() : STILL; };
    this.live = new KXScene.Report(REPORT_KEYS);
    this.seenAt = 0;
    this.anim = FLOWERS.map(function () { return 0; });
    this.drawnAt = null;
    this.meters = new KXScene.Meters(face, root.document);
    this.back = { canvas: null, key: '' };    // sky, sun, hills and the small flowers
    this.grass = { canvas: null, key: '' };   // the grass alone
    this.front = { canvas: null, key: '' };   // the earth and the names
    this.slowAt = null;                       // the moment the grass was drawn for, s
    this.drawnKey = null;                     // what the last whole frame was drawn for
    this.drawn = [];                          // the flowers as the last frame drew them
    this.heads = [];
    this.busy = true;
    this.fonts = 0;
    this.resize();
  }

  Scene.prototype.ingest = function (x) {
    if (!x || typeof x !== 'object') return;
    var now = root.Tandrel ? root.Tandrel.now() : root.performance.now();
    var sound = this.live.take(x, now);
    this.seenAt = now;
    if (!this.busy && sound) this.wake(this.motion().fps > 0);
  };

  Scene.prototype.resize = function () {
    var size = KXScene.fit(this.canvas, this.app, 1200, 240);
    this.dpr = size.dpr;
    this.W = size.W;
    this.H = size.H;
    this.geo = build(size.W, size.H);
    this.drawnKey = null;   // the canvas is empty again
  };

  // Layers of the scene kept for reuse, and laid again in a box.
  Scene.prototype.cached = KXScene.cached;
  Scene.prototype.lay = KXScene.lay;
  Scene.prototype.settle = KXScene.settle;
  Scene.prototype.moveMeter = KXScene.moveMeter;
  Scene.prototype.dim = KXScene.dim;

  /* The sky, the hills and the small flowers, warmer with more of the effect; nothing in them moves. */
  function paintBack(ctx, g, W, H, warm, lit) {
    var sky = ctx.createLinearGradient(0, 0, 0, 0.66 * H);
    sky.addColorStop(0, '#0f1424');
    sky.addColorStop(0.55, '#2a2440');
    sky.addColorStop(1, 'rgb(' + Math.round(70 + 80 * warm) + ',' + Math.round(60 + 28 * warm) + ',' + Math.round(80 + 4 * warm) + ')');
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, W, H);
    var sx = 0.5 * W, sy = 0.55 * H, sun = ctx.createRadialGradient(sx, sy, 0, sx, sy, 190);
    sun.addColorStop(0, 'rgba(255,190,120,' + 0.3 * warm + ')');
    sun.addColorStop(1, 'rgba(255,190,120,0)');
    ctx.fillStyle = sun;
    ctx.fillRect(0, 0, W, H);
    dot(ctx, sx, sy, 16, 'rgba(255,214,160,' + (0.5 + 0.3 * warm) + ')');
    g.hills.forEach(function (hill) {
      var grad = ctx.createLinearGradient(0, hill.line - 20, 0, H);
      grad.addColorStop(0, hill.top);
      grad.addColorStop(1, hill.bottom);
      ctx.beginPath();
      ctx.moveTo(0, H + 1);
      hill.pts.forEach(function (p) { ctx.lineTo(p[0], p[1]); });
      ctx.lineTo(W + 10, H + 1);
      ctx.closePath();
      ctx.fillStyle = grad;
      ctx.fill();
    });
    FLOWERS.forEach(function (f, i) {
      ctx.beginPath();
      g.dots.forEach(function (d) {
        if (d.f !== i) return;
        ctx.moveTo(d.x + d.s, d.y);
        ctx.arc(d.x, d.y, d.s, 0, TAU);
      });
      ctx.fillStyle = rgba(f.c, lit[i] ? 0.55 : 0.16);
      ctx.fill();
    });
  }

  /* The earth below the meadow's edge, and the flowers' names on it: lit when their pedal is on. */
  function paintFront(ctx, g, W, H, lit) {
    var ground = g.ground;
    ctx.fillStyle = '#0d0b07';
    ctx.fillRect(0, ground + 1, W, H - ground - 1);
    ctx.font = '600 10px Montserrat, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    if ('letterSpacing' in ctx) ctx.letterSpacing = '3px';
    FLOWERS.forEach(function (f, i) {
      ctx.fillStyle = lit[i] ? rgba(f.c, 0.85) : 'rgba(150,140,120,.45)';
      ctx.fillText(f.name, (i + 0.5) / FLOWERS.length * W + 1.5, ground + 13);
    });
    if ('letterSpacing' in ctx) ctx.letterSpacing = '0px';
  }

  /* The light and the meters' levels at now; true while the meters still move. */
  Scene.prototype.levels = function (now) {
    this.live.fall(now);
    return this.meters.aim(this.live, this.playing(now));
  };

  Scene.prototype.playing = function (now) { return this.live.sounding(now, this.preview); };


  /* Where each flower is at now, and how it moves: its phase carried on from the last report at its
     effect's rate (the rotary at its horn's reported speed). */
  Scene.prototype.place = function (now, ease, playing, byp) {
    var v = this.face.v, live = this.live, W = this.W, H = this.H, anim = this.anim, self = this;
    var motion = this.motion(), t = now / 1000, easing = false;
    var since = (now - this.seenAt) / 1000;
    var heads = FLOWERS.map(function (f, i) {
      var on = !!v[f.on], amount = f.amount(v);
      var gap = (on ? 0.12 + 0.88 * amount : 0) * (1 - 0.6 * byp) - anim[i];
      anim[i] += gap * ease;
      if (Math.abs(gap) > 0.002) easing = true;
      var o = anim[i];
      var alive = playing && on && !byp && (!live.act || (live.act & f.bit) !== 0);
      var hz = f.k === 'ro' ? Math.abs(live.roHS) : f.rate ? v[f.rate] : 0;
      var ph = f.k === 'ro' ? live.roHA : f.k === 'oc' ? 0 : live[f.k + 'Ph'];
      if (alive) ph += hz * since;
      var shimmer = alive && root.KXMotion ? root.KXMotion.shimmers(hz, motion.fps) : false;
      var x0 = (i + 0.5) / FLOWERS.length * W;
      var breeze = 2 * Math.sin(0.7 * t + 1.3 * i) + 0.7 * Math.sin(1.9 * t + 0.6 * i);
      var swing = alive && !shimmer && f.k !== 'ro' ? Math.sin(TAU * ph) * (3 + 8 * o) : 0;
      return {
        f: f, i: i, on: on, amount: amount, o: o, alive: alive, shimmer: shimmer, ph: ph, hz: hz, x0: x0,
        hx: x0 + breeze + swing, hy: 0.42 * H + 24 * (1 - o)
      };
    });
    self.heads = heads;
    return easing;
  };

  /* The size of a flower's head at openness o: the flowers keep to their pedal's width. */
  Scene.prototype.radius = function (o) { return (12 + 46 * o) * Math.min(1, this.W / FLOWERS.length / 170); };

  /* A flower as place found it, in the light L of its moment. */
  Scene.prototype.head = function (h) {
    var ctx = this.ctx, f = h.f, o = h.o, hx = h.hx, hy = h.hy, live = this.live;
    var r = this.radius(o), s = Math.sin(TAU * h.ph), turn = 0.04 * h.t, grad;
    var glow = (0.12 + 0.7 * h.L) * o;
    if (glow > 0.01) {
      var halo = ctx.createRadialGradient(hx, hy, 0, hx, hy, 2 * r + 20);
      halo.addColorStop(0, rgba(f.c, 0.3 * glow));
      halo.addColorStop(1, rgba(f.c, 0));
      dot(ctx, hx, hy, 2 * r + 20, halo);
    }
    if (o < 0.08) {
      ctx.beginPath();
      petal(ctx, hx, hy + 8, -Math.PI / 2, 20, 6);
      ctx.fillStyle = f.c2;
      ctx.fill();
      return;
    }
    grad = ctx.createRadialGradient(hx, hy, 2, hx, hy, r);
    grad.addColorStop(0, '#fbf6ea');
    grad.addColorStop(0.6, f.c);
    grad.addColorStop(1, f.c2);
    var move = h.alive && !h.shimmer;
    if (h.shimmer) {
      var band = ctx.createRadialGradient(hx, hy, 0.7 * r, hx, hy, 1.4 * r);
      band.addColorStop(0, rgba(f.c, 0));
      band.addColorStop(0.4, rgba(f.c, 0.3 * h.amount));
      band.addColorStop(1, rgba(f.c, 0));
      dot(ctx, hx, hy, 1.4 * r, band);
    }
    switch (f.k) {
      case 'oc':   // three tiers, one for each voice, opening with its level; the core glows with the pitch found
        ring(ctx, hx, hy, 5, -Math.PI / 2 + turn, r * (0.7 + 0.3 * pc(this.face.v, 'ocSub2')), 0.5 * r, rgba(f.c2, 0.8));
        ring(ctx, hx, hy, 5, -Math.PI / 2 + Math.PI / 5 + turn, r * (0.6 + 0.4 * pc(this.face.v, 'ocSub1')), 0.42 * r, grad);
        ring(ctx, hx, hy, 5, -Math.PI / 2, 0.45 * r * (0.6 + 0.4 * pc(this.face.v, 'ocUp')), 0.3 * r, rgba('#ffffff', 0.5));
        dot(ctx, hx, hy, 3 + 4 * o + (h.alive ? 5 * clamp(live.ocLv * 4, 0, 1) * clamp(live.ocCl, 0, 1) : 0), f.core);
        break;
      case 'ph': {  // bright rings sweep out and in with the phaser's moving corner
        var u = h.alive ? clamp(Math.log(clamp(live.phL, 60, 12000) / 100) / Math.log(80), 0, 1) : 0.45;
        var pg = ctx.createRadialGradient(hx, hy, 2, hx, hy, r);
        pg.addColorStop(0, '#2c1d4e');
        pg.addColorStop(clamp(0.85 * u, 0.05, 0.8), f.c2);
        pg.addColorStop(clamp(0.85 * u + 0.1, 0.12, 0.9), '#e3d6ff');
        pg.addColorStop(clamp(0.85 * u + 0.2, 0.2, 0.95), f.c);
        pg.addColorStop(1, f.c2);
        ring(ctx, hx, hy, 6, -Math.PI / 2 + (move ? 0.12 * s : 0), r, 0.42 * r, pg);
        dot(ctx, hx, hy, 3 + 3 * o, f.core);
        break;
      }
      case 'fl': {  // the petals reach with the delay's sweep
        var reach = move ? 1 - 0.25 * h.amount * (0.5 + 0.5 * s) : 1;
        ring(ctx, hx, hy, 10, turn, r * reach, 0.16 * r + 1.5, grad);
        dot(ctx, hx, hy, 3 + 3 * o, f.core);
        break;
      }
      case 'ch': {  // two rings drift apart with the voices' swing
        var spread = move ? clamp(live.chSw, 0, 6) * 0.6 * o : 0, drift = move ? 0.18 * s * o : 0;
        ring(ctx, hx + spread, hy, 8, Math.PI / 8 + drift + turn, 0.92 * r, 0.24 * r, rgba(f.c2, 0.55));
        ring(ctx, hx - 0.5 * spread, hy, 8, -0.5 * drift + turn, r, 0.26 * r, grad);
        dot(ctx, hx, hy, 4 + 3 * o, f.core);
        break;
      }
      case 'vb': {  // the head rocks with the pitch's wobble
        var rock = move ? 0.25 * s * h.amount : 0;
        ring(ctx, hx, hy, 7, -Math.PI / 2 + rock, r, 0.34 * r, grad);
        dot(ctx, hx, hy, 3 + 3 * o, f.core);
        break;
      }
      case 'tr': {  // the flower breathes with the level's beat
        var breath = move ? 1 - h.amount * 0.42 * (0.5 + 0.5 * Math.cos(TAU * h.ph)) : 1;
        ring(ctx, hx, hy, 12, turn, r * breath, 0.2 * r * breath + 2, grad);
        dot(ctx, hx, hy, 4 + 4 * o, f.core);
        break;
      }
      default: {    // the rotary: four petals turning as the horn turns, a drum ring under them
        var horn = h.alive ? TAU * live.roHA : 0, drum = h.alive ? TAU * live.roDA : 0;
        if (h.shimmer) horn = drum = 0;
        ring(ctx, hx, hy, 8, -drum, 0.7 * r, 0.2 * r, rgba(f.c2, 0.7));
        ring(ctx, hx, hy, 4, horn, r, 0.36 * r, grad);
        dot(ctx, hx, hy, 3 + 4 * o, f.core);
      }
    }
  };

  /* The box, in CSS pixels, that a flower stays inside at openness o whatever its sway: its halo
     round the swinging head, its stem, down to the scene's foot. */
  Scene.prototype.reach = function (h, o) {
    var R = 2 * this.radius(o) + 20 + 2.7 + 3 + 8 * o + 2;   // the halo, the breeze, the widest swing, the edge's blur
    var x = Math.max(0, Math.floor(h.x0 - R)), y = Math.max(0, Math.floor(0.42 * this.H + 24 * (1 - o) - R));
    return { x: x, y: y, w: Math.min(this.W, Math.ceil(h.x0 + R)) - x, h: this.H - y };
  };

  Scene.prototype.draw = function (now) {
    var ctx = this.ctx, g = this.geo, W = this.W, H = this.H, v = this.face.v, live = this.live, self = this;
    var motion = this.motion(), t = now / 1000;
    var steps = this.drawnAt === null ? 1 : clamp((now - this.drawnAt) / STEP_MS, 0, 15);
    this.drawnAt = now;
    var ease = motion.fps > 0 ? 1 - Math.pow(1 - OPEN_EASE, steps) : 1;
    var playing = this.playing(now), byp = v.bypass ? 1 : 0;
    this.levels(now);
    var L = playing ? clamp(Math.sqrt(live.lev), 0, 1) : 0;
    var easing = this.place(now, ease, playing, byp);
    var lit = this.heads.map(function (h) { return h.on && !byp ? 1 : 0; });
    var warm = (0.35 + 0.65 * clamp(v.mix / 100, 0, 1)) * (1 - 0.5 * byp);
    // The light and the moment a flower is drawn for, kept with it: a flower that neither sounds
    // nor opens is drawn again as the last whole frame drew it.
    this.heads.forEach(function (h) { h.L = L; h.t = t; });

    // The grass is drawn again only when its own rate allows, each time for this frame's moment,
    // and laid on the faster frames between.
    if (this.slowAt === null || !(motion.meadowFps > 0) || t - this.slowAt >= 1 / motion.meadowFps || t < this.slowAt) this.slowAt = t;
    var slowAt = this.slowAt;

    // A whole frame when anything but the quick flowers (sounding or opening) changed since the
    // last one; else only the box round the quick flowers, where the others are drawn as the last
    // frame drew them: the page then paints again just that much of the scene.
    var drawn = this.drawn, heads = this.heads;
    var quick = heads.filter(function (h, i) { return h.alive || !drawn[i] || Math.abs(h.o - drawn[i].o) > 0.001; });
    var key = [slowAt, warm, lit, byp, this.fonts, this.canvas.width, this.canvas.height, v.ocSub1, v.ocSub2, v.ocUp,
               quick.map(function (h) { return h.f.k; })].join();
    var box = null;
    if (key === this.drawnKey && drawn.length === heads.length) {
      if (!quick.length) return this.settle(playing, easing);
      box = quick.map(function (h) { return self.reach(h, Math.max(h.o, drawn[h.i].o)); }).reduce(KXScene.union);
      heads = heads.map(function (h) { return quick.indexOf(h) >= 0 ? h : drawn[h.i]; })
        .filter(function (h) { return KXScene.overlap(self.reach(h, h.o), box); });
      heads.forEach(function (h) { drawn[h.i] = h; });
    } else {
      this.drawn = heads.slice();
    }
    this.drawnKey = key;

    ctx.save();
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    if (box) {
      ctx.beginPath();
      ctx.rect(box.x, box.y, box.w, box.h);
      ctx.clip();
    }
    this.lay(ctx, this.cached(this.back, [warm.toFixed(2), lit.join('')].join(), function (lc) { paintBack(lc, g, W, H, warm, lit); }), 0, box);

    var ground = g.ground;
    heads.forEach(function (h) {
      ctx.beginPath();
      ctx.moveTo(h.x0, ground + 1);
      ctx.quadraticCurveTo(h.x0 + 0.5 * (h.hx - h.x0), (ground + h.hy) / 2, h.hx, h.hy + 6);
      ctx.strokeStyle = '#2f4a26';
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      ctx.stroke();
    });
    heads.forEach(function (h) { self.head(h); });

    var sway = motion.sway ? 1.2 + 5 * L : 0;
    this.lay(ctx, this.cached(this.grass, String(slowAt), function (lc) { KXScene.paintGrass(lc, g, sway, slowAt, GRASS_TOP); }), ground - GRASS_TOP, box);
    this.lay(ctx, this.cached(this.front, lit.join('') + '|' + this.fonts, function (lc) { paintFront(lc, g, W, H, lit); }), ground, box);
    if (byp) this.dim(ctx, box);
    ctx.restore();
    return this.settle(playing, easing);
  };

  var TandrelScene = { Scene: Scene, FLOWERS: FLOWERS, REPORT_KEYS: REPORT_KEYS, build: build };
  root.TandrelScene = TandrelScene;
  if (typeof module !== 'undefined') module.exports = TandrelScene;
})(typeof window !== 'undefined' ? window : globalThis);
