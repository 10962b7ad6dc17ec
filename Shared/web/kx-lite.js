/* The kit shared by the Lite faces: chassis text, the row of controls on the plate, the power
   button, the meters, and the talking with the plug-in through the host script. */
(function (root) {
  'use strict';

  var W = 900, H = 560;           // the designed size of a Lite face; a larger face gives its own
  var A = 2.36;                   // the knob's travel runs from -A to +A radians, 0 straight up
  var TRACK_R = 30;
  var DRAG_PX = 180, FINE_PX = 700;
  var WHEEL = 0.01, KEY = 0.02, KEY_FINE = 0.005;
  var QUIET_MS = 2500;            // no record for this long (records come at least once a second): the plug-in is not talking
  var SVG = 'http://www.w3.org/2000/svg';

  var HOST = !!(root.KXHost && root.KXHost.active);

  function clamp(x, a, b) { return Math.min(b, Math.max(a, x)); }
  function now() { return root.performance.now(); }

  /* Travel 0..1 of a value of description s, and back. */
  function toTravel(s, x) {
    return s.log ? Math.log(x / s.min) / Math.log(s.max / s.min) : (x - s.min) / (s.max - s.min);
  }
  function fromTravel(s, t) {
    t = clamp(t, 0, 1);
    var x = s.log ? s.min * Math.pow(s.max / s.min, t) : s.min + (s.max - s.min) * t;
    return s.step ? Math.round(x / s.step) * s.step : x;
  }
  function shown(s, x) {
    if (s.fmt) return s.fmt(x);
    var n = String(Math.round(x * 10) / 10);
    return s.unit ? n + ' ' + s.unit : n;
  }

  /* The SVG arc between two angles (radians clockwise from straight up) at radius r. */
  function arc(a0, a1, r) {
    function pt(a) { return (Math.sin(a) * r).toFixed(2) + ' ' + (-Math.cos(a) * r).toFixed(2); }
    return 'M ' + pt(a0) + ' A ' + r + ' ' + r + ' 0 ' + (a1 - a0 > Math.PI ? 1 : 0) + ' 1 ' + pt(a1);
  }

  /* The values of a face and how they move: set by the user, or taken from the host's records.
     hooks: paint() after any change, onChange(id, x), onState(d) after each record. */
  function values(params, hooks) {
    var v = {}, declared = {}, lastState = 0;
    params.forEach(function (p) { declared[p.id] = p; v[p.id] = p.def || 0; });
    v.bypass = 0;

    function changed(id, x) {
      hooks.paint();
      if (hooks.onChange) hooks.onChange(id, x);
    }

    function set(id, x, fromHost) {
      var s = declared[id];
      if (s && !s.toggle && !s.choices) x = clamp(x, s.min, s.max);
      if (x === v[id]) return;
      v[id] = x;
      if (HOST && !fromHost) root.KXHost.set(id, s && s.toggle ? !!x : x);
      changed(id, x);
    }

    function take(d) {
      lastState = now();
      var p = d && d.p;
      if (p && typeof p === 'object') {
        Object.keys(v).forEach(function (id) {
          var x = p[id];
          if (typeof x !== 'number' && typeof x !== 'boolean') return;
          if (root.KXHost && !root.KXHost.fresh(id)) return;
          x = Number(x);
          if (x === v[id]) return;
          v[id] = x;
          changed(id, x);
        });
      }
      if (hooks.onState) hooks.onState(d);
    }

    function waiting() { return HOST && now() - lastState > QUIET_MS; }

    return { v: v, declared: declared, set: set, take: take, waiting: waiting };
  }

  function svg(tag, attrs) {
    var e = root.document.createElementNS(SVG, tag);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  function make(tag, cls, text) {
    var e = root.document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  /* Typing a value: a click on the knob's value text opens a field holding it; Enter or leaving
     the field sets what was typed (read by the control library's parser, "2.4k" as 2400), Escape
     or text that is no number keeps the value. */
  function entry(s, model, text, paint) {
    var open = null;
    text.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    text.addEventListener('click', function () {
      if (open) return;
      var input = make('input');
      var done = false;
      open = input;
      input.value = shown(s, model.v[s.id]);
      input.setAttribute('aria-label', s.label);
      text.textContent = '';
      text.appendChild(input);
      input.focus();
      input.select();
      function end(commit) {
        if (done) return;
        done = true;
        var parse = root.Lumenor && root.Lumenor.parseNum;
        var x = parse ? parse(input.value) : parseFloat(input.value);
        open = null;
        input.remove();
        if (commit && isFinite(x)) model.set(s.id, s.step ? Math.round(x / s.step) * s.step : x);
        paint();
      }
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.key === 'Enter') end(true);
        else if (e.key === 'Escape') end(false);
      });
      input.addEventListener('blur', function () { end(true); });
    });
    return function () { return open !== null; };
  }

  function buildKnob(s, model, app, typing) {
    var box = make('div', 'liteKnob');
    box.tabIndex = 0;
    box.dataset.id = s.id;
    box.setAttribute('role', 'slider');
    box.setAttribute('aria-label', s.label);
    box.setAttribute('aria-valuemin', s.min);
    box.setAttribute('aria-valuemax', s.max);

    var pic = svg('svg', { viewBox: '-40 -40 80 80', 'aria-hidden': 'true' });
    var grad = svg('radialGradient', { id: 'lk_' + s.id, cx: '35%', cy: '28%', r: '85%' });
    [[0, 'var(--lite-metal2)'], [0.5, 'var(--lite-metal)'], [1, '#3b2a12']].forEach(function (st) {
      grad.appendChild(svg('stop', { offset: st[0], style: 'stop-color:' + st[1] }));
    });
    var defs = svg('defs', {});
    defs.appendChild(grad);
    pic.appendChild(defs);
    pic.appendChild(svg('circle', { class: 'dial', r: 35 }));
    pic.appendChild(svg('path', { class: 't', d: arc(-A, A, TRACK_R) }));
    var valueArc = svg('path', { class: 'a', d: '' });
    pic.appendChild(valueArc);
    pic.appendChild(svg('circle', { r: 23, fill: 'url(#lk_' + s.id + ')', stroke: '#140f07' }));
    pic.appendChild(svg('circle', { r: 18, fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
    var needle = svg('line', { class: 'n', x1: 0, y1: -8, x2: 0, y2: -20 });
    pic.appendChild(needle);
    var text = make('b');
    box.appendChild(pic);
    box.appendChild(make('i', null, s.label));
    box.appendChild(text);

    function set(t) { model.set(s.id, fromTravel(s, t)); }
    function travel() { return toTravel(s, model.v[s.id]); }

    var drag = null;
    box.addEventListener('pointerdown', function (e) {
      box.setPointerCapture(e.pointerId);
      drag = { y: e.clientY, t0: travel() };
      if (HOST) root.KXHost.grab(s.id, true);
      box.focus();
      e.preventDefault();
    });
    box.addEventListener('pointermove', function (e) {
      if (!drag || !box.hasPointerCapture(e.pointerId)) return;
      var z = parseFloat(root.getComputedStyle(app).zoom);
      if (!isFinite(z) || z <= 0) z = 1;
      set(drag.t0 + (drag.y - e.clientY) / z / (e.shiftKey ? FINE_PX : DRAG_PX));
    });
    function end(e) {
      if (!drag) return;
      drag = null;
      if (box.hasPointerCapture(e.pointerId)) box.releasePointerCapture(e.pointerId);
      if (HOST) root.KXHost.grab(s.id, false);
    }
    box.addEventListener('pointerup', end);
    box.addEventListener('pointercancel', end);
    box.addEventListener('lostpointercapture', end);   // the capture can go without a pointerup
    box.addEventListener('dblclick', function () { model.set(s.id, s.def || 0); });
    box.addEventListener('wheel', function (e) {
      e.preventDefault();
      set(travel() + (e.deltaY < 0 ? WHEEL : -WHEEL));
    }, { passive: false });
    box.addEventListener('keydown', function (e) {
      var d = e.shiftKey ? KEY_FINE : KEY;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') set(travel() + d);
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') set(travel() - d);
      else return;
      e.preventDefault();
    });

    var typingNow = function () { return false; };
    var knob = {
      el: box,
      paint: function () {
        var x = model.v[s.id];
        var a = -A + 2 * A * clamp(toTravel(s, x), 0, 1);
        var a0 = s.bipolar ? 0 : -A;
        valueArc.setAttribute('d', Math.abs(a - a0) < 0.01 ? '' : arc(Math.min(a0, a), Math.max(a0, a), TRACK_R));
        needle.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI) + ')');
        if (!typingNow()) text.textContent = shown(s, x);
        box.setAttribute('aria-valuenow', x);
        box.setAttribute('aria-valuetext', shown(s, x));
      }
    };
    if (typing) typingNow = entry(s, model, text, knob.paint);
    return knob;
  }

  function buildSwitch(s, model) {
    var box = make('div', 'liteSwitch');
    box.dataset.id = s.id;
    var btn = make('button', 'liteBtn', s.on || 'On');
    btn.type = 'button';
    btn.setAttribute('aria-label', s.label);
    btn.addEventListener('click', function () { model.set(s.id, model.v[s.id] ? 0 : 1); });
    box.appendChild(btn);
    box.appendChild(make('i', null, s.label));
    return {
      el: box,
      paint: function () { btn.setAttribute('aria-pressed', String(!!model.v[s.id])); }
    };
  }

  function buildMenu(s, model) {
    var box = make('div', 'liteSwitch');
    box.dataset.id = s.id;
    var sel = make('select', 'liteBtn');
    sel.setAttribute('aria-label', s.label);
    s.choices.forEach(function (c, i) {
      var opt = make('option', null, c);
      opt.value = String(i);
      sel.appendChild(opt);
    });
    sel.addEventListener('change', function () { model.set(s.id, Number(sel.value)); });
    box.appendChild(sel);
    box.appendChild(make('i', null, s.label));
    return {
      el: box,
      paint: function () {
        if (root.document.activeElement !== sel) sel.selectedIndex = model.v[s.id];
      }
    };
  }

  function meter(elm, t) {
    if (!elm) return;
    var bar = elm.querySelector('i');
    if (!bar) { bar = make('i'); elm.appendChild(bar); }
    bar.style.height = clamp(t, 0, 1) * 100 + '%';
  }

  /* o.width, o.height: the face's designed size (a Lite's 900 x 560 when not given); o.typing:
     the knobs take typed values. */
  function init(o) {
    var doc = root.document;
    var fw = o.width || W, fh = o.height || H;
    var app = doc.getElementById('app') || doc.querySelector('.lite');
    var controls = [];
    var power = doc.getElementById('litePower');

    function paint() {
      controls.forEach(function (c) { c.paint(); });
      if (power) {
        power.setAttribute('aria-pressed', String(!model.v.bypass));
        power.textContent = model.v.bypass ? 'Off' : 'On';
      }
    }

    var model = values(o.params || [], { paint: paint, onChange: o.onChange, onState: o.onState });

    var name = doc.querySelector('.liteName');
    if (name) {
      name.textContent = '';
      name.appendChild(make('b', null, o.name));
      name.appendChild(make('span', null, o.tagline || 'Lite'));
    }
    var foot = doc.querySelector('.liteFoot');
    if (foot) {
      foot.textContent = '';
      var status = make('span', null, o.preview || 'Preview: a sound to hear it with, in the browser');
      status.id = 'liteStatus';
      var get = make('span', 'liteGet', 'Get the full version');
      if (o.full) get.title = String(o.full);
      foot.appendChild(status);
      foot.appendChild(get);
    }
    var seal = doc.querySelector('.liteSeal');
    if (seal) seal.textContent = 'Lite \u00b7 Free';

    var plate = doc.querySelector('.litePlate');
    var row = (plate && plate.querySelector('.liteControls')) || plate;
    (o.params || []).forEach(function (s) {
      var c = s.toggle ? buildSwitch(s, model) : s.choices ? buildMenu(s, model) : buildKnob(s, model, app, !!o.typing);
      controls.push(c);
      if (row) row.appendChild(c.el);
    });

    if (power) power.addEventListener('click', function () { model.set('bypass', model.v.bypass === 0 ? 1 : 0); });

    // The Motion setting, kept with the face's text inside the plug-in (a JSON object, whose other
    // keys are left as they are).
    var ui = {}, paced = 0;
    var motion = root.KXMotion ? root.KXMotion.setting({
      key: 'kx-' + o.id,
      select: doc.getElementById('motion'),
      host: HOST,
      save: function (mode) {
        ui.motion = mode;
        root.KXHost.saveUi(JSON.stringify(ui));
      },
      onChange: function (mode) {
        var pace = root.KXMotion.MOTIONS[mode].meters;
        if (HOST && pace !== paced) root.KXHost.pace(paced = pace);
        if (o.onMotion) o.onMotion(mode);
      }
    }) : null;

    function takeUi(text) {
      var u = null;
      try { u = JSON.parse(text); } catch (e) { u = null; }
      ui = u && typeof u === 'object' && !Array.isArray(u) ? u : {};
      if (motion) motion.restore(ui.motion);
    }

    if (HOST) {
      root.KXHost.attach({
        app: app, width: fw, height: fh, onState: model.take, onUi: takeUi, onShow: o.onShow,
        pace: paced = motion ? motion.motion().meters : 0
      });
    }
    if (root.KXWindow) {
      var opening = HOST ? root.KXWindow.modeFor(root.KXHost.openingScale) : null;
      root.KXWindow.init(app, fw, fh, 'kx-' + o.id, null, opening);
    }

    paint();

    return {
      v: model.v,
      set: model.set,
      meter: meter,
      HOST: HOST,
      waiting: model.waiting,
      declared: model.declared,
      motion: motion
    };
  }

  var KXLite = {
    init: init,
    HOST: HOST,
    // the value rules, for the faces and their tests
    toTravel: toTravel,
    fromTravel: fromTravel,
    shown: shown,
    arc: arc,
    values: values
  };
  root.KXLite = KXLite;
  if (typeof module !== 'undefined') module.exports = KXLite;
})(typeof window !== 'undefined' ? window : globalThis);
