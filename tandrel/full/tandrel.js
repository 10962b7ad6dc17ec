/* Lumenor Tandrel's face: the seven pedals of the board in a row, octave to rotary, the board strip
   (tempo, sync, mix, output, bypass, meters, presets) and the scene "Blossane" with a flower for
   each pedal. The controls come from the Lite kit, the window from the window kit. */
(function (root) {
  'use strict';

  // Designed so that at the window kit's smallest size (75 %) the captions keep 8 px and the values 9 px.
  var WIDTH = 1360, HEIGHT = 800;

  function pct(x) { return Math.round(x) + ' %'; }
  function num(x) { return String(Math.round(x)); }
  function hz(x) { return root.Lumenor ? root.Lumenor.fmtHz(x) : x.toFixed(2) + ' Hz'; }
  function rate(x) { return (x < 1 ? x.toFixed(2) : x < 10 ? x.toFixed(1) : String(Math.round(x))) + ' Hz'; }
  function ms(x) { return (x < 10 ? x.toFixed(1) : String(Math.round(x))) + ' ms'; }
  function db(x) { return root.Lumenor ? root.Lumenor.fmtDb(x) : x.toFixed(1) + ' dB'; }

  function knob(id, label, min, max, def, fmt, more) {
    var s = { id: id, label: label, min: min, max: max, def: def, fmt: fmt };
    Object.keys(more || {}).forEach(function (k) { s[k] = more[k]; });
    return s;
  }

  // The board's settings with its captions, ranges and defaults, pedal by pedal.
  var PEDALS = [
    { k: 'oc', name: 'Octave', on: 'ocOn', params: [
      knob('ocSub1', 'OCT \u22121', 0, 100, 70, pct), knob('ocSub2', 'OCT \u22122', 0, 100, 0, pct),
      knob('ocUp', 'OCT +1', 0, 100, 0, pct), knob('ocDry', 'DRY', 0, 100, 100, pct)] },
    { k: 'ph', name: 'Phaser', on: 'phOn', params: [
      knob('phRate', 'RATE', 0.02, 10, 0.5, rate, { log: true }), knob('phDepth', 'DEPTH', 0, 100, 60, num),
      knob('phCentre', 'CENTRE', 100, 4000, 700, hz, { log: true }), knob('phFeedback', 'FEEDBACK', -95, 95, 30, pct, { bipolar: true }),
      knob('phMix', 'PHASE MIX', 0, 100, 50, pct), { id: 'phStages', label: 'Stages', choices: ['4', '6', '8', '12'], def: 0 }] },
    { k: 'fl', name: 'Flanger', on: 'flOn', params: [
      knob('flRate', 'RATE', 0.02, 10, 0.25, rate, { log: true }), knob('flDepth', 'DEPTH', 0, 100, 70, num),
      knob('flManual', 'MANUAL', 0.2, 10, 2, ms, { log: true }), knob('flFeedback', 'FEEDBACK', -95, 95, 50, pct, { bipolar: true }),
      knob('flMix', 'FLANGE MIX', 0, 100, 50, pct)] },
    { k: 'ch', name: 'Chorus', on: 'chOn', params: [
      knob('chRate', 'RATE', 0.05, 10, 0.5, rate, { log: true }), knob('chDepth', 'DEPTH', 0, 100, 45, pct),
      knob('chTone', 'TONE', 1000, 16000, 9000, hz, { log: true }), knob('chMix', 'CHORUS MIX', 0, 100, 45, pct),
      { id: 'chMode', label: 'Voices', choices: ['Stereo', 'Tri', 'Dimension'], def: 0 }] },
    { k: 'vb', name: 'Vibrato', on: 'vbOn', params: [
      knob('vbRate', 'RATE', 0.5, 12, 5.5, rate, { log: true }), knob('vbDepth', 'DEPTH', 0, 100, 30, num),
      knob('vbRise', 'RISE', 0, 2000, 0, ms)] },
    { k: 'tr', name: 'Tremolo', on: 'trOn', params: [
      knob('trRate', 'RATE', 0.1, 20, 5, rate, { log: true }), knob('trDepth', 'DEPTH', 0, 100, 60, pct),
      knob('trShape', 'SHAPE', 0, 100, 0, pct), { id: 'trType', label: 'Type', choices: ['Amp', 'Pan', 'Harmonic'], def: 0 }] },
    { k: 'ro', name: 'Rotary', on: 'roOn', params: [
      knob('roDrive', 'DRIVE', 0, 100, 20, pct), knob('roBalance', 'BALANCE', -100, 100, 0, pct, { bipolar: true }),
      knob('roDist', 'MIC DISTANCE', 0, 100, 40, pct), { id: 'roSpeed', label: 'Speed', choices: ['Slow', 'Fast', 'Brake'], def: 0 }] }
  ];
  var DEF_ON = { chOn: 1 };

  var STRIP = [
    knob('tempo', 'TEMPO', 40, 240, 120, function (x) { return Math.round(x) + ' BPM'; }, { step: 1 }),
    { id: 'sync', label: 'Sync', toggle: true, on: 'Sync', def: 0 },
    knob('mix', 'MIX', 0, 100, 100, pct),
    knob('out', 'OUTPUT', -24, 24, 0, db, { bipolar: true }),
    { id: 'bypass', label: 'Bypass', toggle: true, on: 'Bypass', def: 0 }
  ];

  var PARAMS = [];
  PEDALS.forEach(function (p) {
    PARAMS.push({ id: p.on, label: p.name, toggle: true, on: 'On', def: DEF_ON[p.on] || 0 });
    p.params.forEach(function (s) { PARAMS.push(s); });
  });
  STRIP.forEach(function (s) { PARAMS.push(s); });

  /* The settings the preview's processor runs with: every setting, switches as booleans, a choice
     by its index. */
  function previewState(v) {
    var s = {};
    PARAMS.forEach(function (p) { s[p.id] = p.toggle ? v[p.id] !== 0 : v[p.id]; });
    s.bypass = v.bypass !== 0;
    return s;
  }

  /* Puts the built controls into their pedals and the strip; returns the pedals' painter. */
  function arrange(doc, face) {
    var row = doc.getElementById('controls'), pedals = doc.getElementById('pedals'), strip = doc.getElementById('strip');
    var els = {};
    Array.prototype.forEach.call(row.querySelectorAll('[data-id]'), function (e) { els[e.dataset.id] = e; });
    var boxes = PEDALS.map(function (p) {
      var box = doc.createElement('section');
      box.className = 'pedal';
      box.dataset.k = p.k;
      box.setAttribute('aria-label', p.name);
      var head = doc.createElement('header');
      var name = doc.createElement('h2');
      name.textContent = p.name;
      head.appendChild(name);
      head.appendChild(els[p.on]);
      box.appendChild(head);
      var grid = doc.createElement('div');
      grid.className = 'pedalControls';
      p.params.forEach(function (s) { grid.appendChild(els[s.id]); });
      box.appendChild(grid);
      pedals.appendChild(box);
      return { p: p, el: box };
    });
    STRIP.forEach(function (s) { strip.insertBefore(els[s.id], strip.querySelector('.stripEnd')); });
    row.remove();
    return function paintPedals() {
      boxes.forEach(function (b) { b.el.classList.toggle('off', !face.v[b.p.on]); });
    };
  }

  function start() {
    var doc = root.document;
    var app = doc.getElementById('app');
    var scene = null, preview = null, frames = null, bar = null, paintPedals = function () {};

    function post() {
      if (preview) preview.post({ type: 'state', state: previewState(face.v) });
    }

    var face = root.KXLite.init({
      id: 'tandrel',
      name: 'Tandrel',
      tagline: 'Seven pedals \u00b7 Octave to Rotary',
      preview: 'Preview: press Play to hear it',
      width: WIDTH,
      height: HEIGHT,
      typing: true,
      params: PARAMS,
      onChange: function (id) {
        post();
        paintPedals();
        if (bar) bar.moved(id);
        if (scene) scene.wake(true);
      },
      onState: function (d) {
        if (!d) return;
        if (bar) bar.record(d);
        if (scene && d.x) scene.ingest(d.x);
      },
      onShow: function (on) { if (frames) frames.show(on); },
      onMotion: function () { if (scene) scene.wake(true); }
    });

    paintPedals = arrange(doc, face);
    paintPedals();
    bar = root.TandrelBar.init(doc, face, PARAMS);

    scene = new root.TandrelScene.Scene(doc.getElementById('scene'), face, app);
    var oak = new root.KXScene.Oak(app, 0);
    oak.update(scene.dpr);
    var stage = root.KXScene.stage({
      doc: doc,
      face: face,
      scene: scene,
      now: function () { return Tandrel.now(); },
      onReady: post,
      onResize: function () { oak.update(scene.dpr); }
    });
    preview = stage.preview;
    frames = stage.frames;

    Tandrel.face = face;
    Tandrel.scene = scene;
    Tandrel.frames = frames;
    Tandrel.bar = bar;
  }

  var Tandrel = {
    WIDTH: WIDTH,
    HEIGHT: HEIGHT,
    PEDALS: PEDALS,
    PARAMS: PARAMS,
    previewState: previewState,
    face: null,
    scene: null,
    frames: null,
    bar: null,
    now: function () { return root.performance.now(); }
  };
  root.Tandrel = Tandrel;
  if (typeof module !== 'undefined') module.exports = Tandrel;

  if (root.document && root.KXLite && root.TandrelBar && root.TandrelScene) start();
})(typeof window !== 'undefined' ? window : globalThis);
