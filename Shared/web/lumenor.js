/* The series' control library: number formats, a typed-value parser, a rotary knob with a
   printed scale, and a segmented switch. No global state: each control lives in its closure. */
(function (root) {
  'use strict';

  var SVG = 'http://www.w3.org/2000/svg';
  var C = 61, R = 50, SWEEP = 276, START = -138;
  var DRAG_PX = 190;      // pixels of drag for the whole travel
  var FINE = 0.15;        // Shift: finer drag

  function clamp(v, a, b) { return Math.min(b, Math.max(a, v)); }

  function el(tag, cls, text) {
    var e = root.document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  function fmtHz(f) {
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + ' Hz';
  }

  function fmtDb(v, d) {
    return (v >= 0 ? '+' : '') + v.toFixed(d === undefined ? 1 : d) + ' dB';
  }

  var NUM = /^([+-]?(?:\d+\.?\d*|\.\d+))\s*(k?)/;

  function parseNum(s) {
    var m = NUM.exec(String(s).trim().toLowerCase());
    if (!m) return NaN;
    return parseFloat(m[1]) * (m[2] ? 1000 : 1);
  }

  /* Travel position 0..1 of a value, and back. */
  function toPos(v, o) {
    return o.skew === 'log' ? Math.log(v / o.min) / Math.log(o.max / o.min) : (v - o.min) / (o.max - o.min);
  }
  function fromPos(p, o) {
    return o.skew === 'log' ? o.min * Math.pow(o.max / o.min, p) : o.min + p * (o.max - o.min);
  }

  function point(p) {
    var a = (START + SWEEP * p) * Math.PI / 180;
    return (C + R * Math.sin(a)).toFixed(2) + ' ' + (C - R * Math.cos(a)).toFixed(2);
  }

  /* The SVG path of the arc between two travel positions. */
  function arcPath(p0, p1) {
    if (p0 > p1) { var s = p0; p0 = p1; p1 = s; }
    if (p1 - p0 < 1e-4) return '';
    var large = (p1 - p0) * SWEEP > 180 ? 1 : 0;
    return 'M ' + point(p0) + ' A ' + R + ' ' + R + ' 0 ' + large + ' 1 ' + point(p1);
  }

  function scalePath() {
    var d = '';
    for (var i = 0; i <= 20; i++) {
      var a = (START + SWEEP * i / 20) * Math.PI / 180, r0 = i % 2 ? 56 : 54;
      d += 'M' + (C + r0 * Math.sin(a)).toFixed(2) + ' ' + (C - r0 * Math.cos(a)).toFixed(2) +
           'L' + (C + 60 * Math.sin(a)).toFixed(2) + ' ' + (C - 60 * Math.cos(a)).toFixed(2);
    }
    return d;
  }

  function svg(tag, attrs) {
    var e = root.document.createElementNS(SVG, tag);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  function knob(o) {
    var format = o.format || function (x) { return String(Math.round(x * 100) / 100); };
    var def = o.def !== undefined ? o.def : o.value;
    var v = clamp(o.value, o.min, o.max);
    var origin = o.origin !== undefined ? toPos(o.origin, o) : 0;
    var entry = null;

    var box = el('div', 'knobBox'), wrap = el('div', 'knobWrap');
    var body = el('div', 'knob'), marker = el('div', 'marker');
    var valueEl = el('div', 'value'), labelEl = el('div', 'label', o.label);
    var pic = svg('svg', { viewBox: '0 0 122 122', width: 122, height: 122, 'aria-hidden': 'true' });
    pic.appendChild(svg('path', { d: scalePath(), stroke: '#8e9499', 'stroke-width': 1, opacity: 0.75, fill: 'none' }));
    pic.appendChild(svg('path', { d: arcPath(0, 1), stroke: '#d6b66d30', 'stroke-width': 1.5, fill: 'none', 'stroke-linecap': 'round' }));
    var arc = svg('path', { d: '', stroke: '#d6b66d', 'stroke-width': 2.5, fill: 'none', 'stroke-linecap': 'round' });
    pic.appendChild(arc);
    body.tabIndex = 0;
    body.setAttribute('role', 'slider');
    body.setAttribute('aria-label', o.label || '');
    body.appendChild(marker);
    wrap.appendChild(pic);
    wrap.appendChild(body);
    box.appendChild(wrap);
    box.appendChild(valueEl);
    box.appendChild(labelEl);

    function paint() {
      var p = toPos(v, o);
      marker.style.transform = 'translateX(-50%) rotate(' + (START + p * SWEEP) + 'deg)';
      arc.setAttribute('d', arcPath(origin, p));
      if (!entry) valueEl.textContent = format(v);
      body.setAttribute('aria-valuetext', format(v));
    }

    function set(x, fire) {
      if (typeof x !== 'number' || isNaN(x)) return;
      x = clamp(x, o.min, o.max);
      if (x === v && !fire) { paint(); return; }
      v = x;
      paint();
      if (fire && o.onInput) o.onInput(v);
    }

    function nudge(d) {
      set(fromPos(clamp(toPos(v, o) + d, 0, 1), o), true);
    }

    var lastY = 0;
    body.addEventListener('pointerdown', function (e) {
      lastY = e.clientY;
      body.setPointerCapture(e.pointerId);
    });
    body.addEventListener('pointermove', function (e) {
      if (!body.hasPointerCapture(e.pointerId)) return;
      var dy = lastY - e.clientY;
      lastY = e.clientY;
      if (dy) nudge(dy / DRAG_PX * (e.shiftKey ? FINE : 1));
    });
    body.addEventListener('wheel', function (e) {
      e.preventDefault();
      var d = e.shiftKey ? 0.002 : 0.012;
      nudge(e.deltaY < 0 ? d : -d);
    }, { passive: false });
    body.addEventListener('dblclick', function () { set(def, true); });
    body.addEventListener('keydown', function (e) {
      var d = e.shiftKey ? 0.001 : 0.01;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') nudge(d);
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') nudge(-d);
      else return;
      e.preventDefault();
    });

    valueEl.addEventListener('click', function () {
      if (entry) return;
      var input = el('input');
      var done = false;
      entry = input;
      input.value = format(v);
      valueEl.textContent = '';
      valueEl.appendChild(input);
      input.focus();
      input.select();
      function end(commit) {
        if (done) return;
        done = true;
        var x = parseNum(input.value);
        entry = null;
        input.remove();
        if (commit && isFinite(x)) set(x, true);
        else paint();
      }
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.key === 'Enter') end(true);
        else if (e.key === 'Escape') end(false);
      });
      input.addEventListener('blur', function () { end(true); });
    });

    paint();
    return {
      el: box,
      set: set,
      get: function () { return v; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  function seg(o) {
    var v = o.value, buttons = [];
    var box = el('div', 'segBox');
    if (o.label) box.appendChild(el('span', 'cap', o.label));
    var row = el('div', 'seg');
    (o.options || []).forEach(function (opt) {
      var b = el('button', null, opt[1]);
      b.type = 'button';
      b.addEventListener('click', function () {
        if (opt[0] === v) return;
        set(opt[0]);
        if (o.onChange) o.onChange(v);
      });
      buttons.push({ value: opt[0], el: b });
      row.appendChild(b);
    });
    box.appendChild(row);

    function set(x) {
      v = x;
      buttons.forEach(function (b) { b.el.classList.toggle('on', b.value === v); });
    }

    set(v);
    return {
      el: box,
      set: set,
      get: function () { return v; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  // The knob's geometry, for pages that draw alongside it.
  knob.C = C; knob.R = R; knob.SWEEP = SWEEP; knob.START = START;
  knob.toPos = toPos; knob.fromPos = fromPos; knob.arcPath = arcPath;

  // The preview's sound library adds its own members to the same global later.
  var L = root.Lumenor || {};
  L.clamp = clamp; L.el = el; L.fmtHz = fmtHz; L.fmtDb = fmtDb; L.parseNum = parseNum;
  L.knob = knob; L.seg = seg;
  root.Lumenor = L;
  if (typeof module !== 'undefined') module.exports = L;
})(typeof window !== 'undefined' ? window : globalThis);
