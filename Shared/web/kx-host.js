/* The face's side of the bridge to the plug-in. In a browser there is no bridge: the host
   reports itself inactive and every send quietly goes nowhere. */
(function (root) {
  'use strict';

  var UI_MAX = 8000;      // the editor keeps no more of the face's text than this
  var ECHO_MS = 250;      // a value the face just set is not overwritten by the host's echo
  var BG = '#050506';     // the editor's own background

  var CSS =
    'body.hosted{background:var(--kx-ground,' + BG + ')}' +
    'body.hosted.win{display:block;place-items:normal;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0}' +
    'html:has(body.hosted){overflow:hidden;background:' + BG + '}' +
    '[data-kxhost]{zoom:1!important}' +
    'body.hosted .std{display:none}' +
    '.kxHostHide{visibility:hidden!important}' +
    'body.hosted #app{border-radius:0;box-shadow:none}' +
    'body.hosted #source,body.hosted #play,body.hosted .mon{display:none}';

  var juce = root.__JUCE__;
  var backend = juce && juce.backend;

  function now() { return root.performance.now(); }

  // A lone half of a surrogate pair (a text cut mid-character) would make the editor refuse the
  // whole message: it becomes U+FFFD instead.
  function wellFormed(key, v) {
    return typeof v === 'string'
      ? v.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd')
      : v;
  }

  // The message as JSON held to ASCII: the Linux web view's channel to the editor counts
  // characters where it should count bytes, so one character beyond ASCII would derail it for good.
  function asciiJson(value) {
    return JSON.stringify(value, wellFormed).replace(/[\u007f-\uffff]/g, function (c) {
      return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4);
    });
  }

  // What the bridge's emitEvent would post, but escaped.
  function send(msg) {
    try { root.__JUCE__.postMessage(asciiJson({ eventId: 'kx', payload: msg })); } catch (e) { /* no host */ }
  }

  // A link or file dropped on the window would replace the face with whatever it names: the
  // page takes no drops anywhere, and says so while the drag is over it.
  function refuseDrop(e) {
    e.preventDefault();
    if (e.type === 'dragover' && e.dataTransfer) e.dataTransfer.dropEffect = 'none';
  }
  if (typeof root.addEventListener === 'function') {
    root.addEventListener('dragover', refuseDrop, true);
    root.addEventListener('drop', refuseDrop, true);
  }

  function plain(v) {
    if (!ArrayBuffer.isView(v)) return v;
    if (v instanceof DataView) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    return Array.from(v);
  }

  var H = {
    active: !!(juce && backend),
    clip: 1,
    touched: {},
    sr: 0,
    started: false
  };

  H.set = function (id, value) {
    if (!H.started) return;
    H.touched[id] = now();
    send({ t: 'set', id: id, v: value });
  };

  /* A request of the face's own kind, { t, v }: a preset to load, save or delete. */
  H.post = function (t, v) {
    if (!H.started) return;
    send({ t: t, v: v });
  };

  H.grab = function (id, on) {
    send({ t: 'grab', id: id, v: !!on });
  };

  H.saveUi = function (text) {
    if (!H.started) return;
    send({ t: 'ui', v: String(text).slice(0, UI_MAX) });
  };

  H.msg = function (o) {
    var v = o;
    if (o && typeof o === 'object' && !ArrayBuffer.isView(o)) {
      v = Array.isArray(o) ? [] : {};
      Object.keys(o).forEach(function (k) { v[k] = plain(o[k]); });
    } else {
      v = plain(o);
    }
    send({ t: 'msg', v: v });
  };

  /* How many records a second the face can use: the editor sends no more (at most 30). */
  H.pace = function (perSecond) {
    send({ t: 'pace', v: perSecond });
  };

  H.fresh = function (id) {
    return !(id in H.touched) || now() - H.touched[id] > ECHO_MS;
  };

  H.attach = function (o) {
    if (!H.active) return;
    var doc = root.document, app = o.app, scale = 1, asked = 0;

    var st = doc.createElement('style');
    st.textContent = CSS;
    doc.head.appendChild(st);
    doc.body.classList.add('hosted');
    (o.hide || []).forEach(function (sel) {
      doc.querySelectorAll(sel).forEach(function (e) { e.classList.add('kxHostHide'); });
    });

    // The face is scaled by a transform, not by CSS zoom: under zoom some web views keep text at
    // 9 px or more and labels outgrow their boxes. Faces still read their scale as the zoom.
    app.style.zoom = '';
    app.setAttribute('data-kxhost', '');
    Object.defineProperty(app.style, 'zoom', {
      configurable: true,
      get: function () { return String(scale); },
      set: function () { /* the host owns the scale */ }
    });
    var realStyle = root.getComputedStyle;
    root.getComputedStyle = function (el, pseudo) {
      var cs = realStyle.call(root, el, pseudo);
      if (el !== app) return cs;
      return new Proxy(cs, {
        get: function (t, k) {
          if (k === 'zoom') return String(scale);
          if (k === 'getPropertyValue') {
            return function (name) { return name === 'zoom' ? String(scale) : t.getPropertyValue(name); };
          }
          var v = t[k];
          return typeof v === 'function' ? v.bind(t) : v;
        }
      });
    };

    // The whole face, as large as the window allows with its shape kept, in the window's middle.
    // A window of another shape than the face (a host that sizes it as the user drags) shows the
    // face's ground beside it: the face gives it as --kx-ground, and may place it by --kx-top and
    // --kx-bottom, where its own top and bottom edges are.
    function fit() {
      var vw = root.innerWidth * H.clip, vh = root.innerHeight * H.clip;
      var z = Math.min(vw / o.width, vh / o.height);
      doc.body.style.width = vw + 'px';
      doc.body.style.height = vh + 'px';
      if (z > 0.05 && isFinite(z)) {
        scale = z;
        var left = (vw - o.width * z) / 2, top = (vh - o.height * z) / 2;
        app.style.marginLeft = left + 'px';
        app.style.marginTop = top + 'px';
        app.style.transformOrigin = '0 0';
        app.style.transform = 'scale(' + z + ')';
        doc.body.style.setProperty('--kx-top', top + 'px');
        doc.body.style.setProperty('--kx-bottom', (top + o.height * z) + 'px');
      }
    }

    // Each size the window kit applies becomes a request to the editor for a window that size.
    root.addEventListener('kxwindow', function () {
      fit();
      var menu = doc.getElementById('winSize');
      var mode = menu ? menu.value : '1';
      var z = mode === 'fit' ? 1 : (Number(mode) || 1);
      if (z !== asked) {
        asked = z;
        send({ t: 'zoom', v: z });
      }
    });

    root.addEventListener('resize', fit);
    if (typeof root.ResizeObserver === 'function') new root.ResizeObserver(fit).observe(doc.documentElement);

    root.__JUCE__.backend.addEventListener('kxState', function (d) {
      if (!d || typeof d !== 'object' || Array.isArray(d)) return;
      if (typeof d.clip === 'number' && d.clip > 0.2 && d.clip <= 1 && Math.abs(d.clip - H.clip) > 0.004) {
        H.clip = d.clip;
        fit();
      }
      if (d.sr) H.sr = d.sr;
      try {
        if (typeof d.ui === 'string' && o.onUi) o.onUi(d.ui);
        if (o.onState) o.onState(d);
      } catch (e) { /* one faulty record must not stop the stream */ }
      H.started = true;
    });

    // Whether the editor can be seen: out of sight the face draws nothing, and gets no records.
    root.__JUCE__.backend.addEventListener('kxShow', function (on) {
      try { if (o.onShow) o.onShow(on !== false); } catch (e) { /* the stream goes on */ }
    });

    fit();
    // The size the host opened the face at: the editor keeps the size last chosen in the plug-in's
    // state, while the web view's own storage lasts only as long as the view.
    H.openingScale = scale;
    send({ t: 'ready' });
    if (o.pace) H.pace(o.pace);
  };

  /* For faces built round one knob with two memory slots, A and B. */
  H.oneKnob = function (c) {
    var S = c.S, sent = {};

    function clamp(x, a, b) { return Math.min(b, Math.max(a, x)); }

    function values() {
      var s = S.slots[S.slot], out = { amount: s.amt, character: s.preset, bypass: S.bypass };
      var more = c.more ? c.more() : null;
      if (more) Object.keys(more).forEach(function (k) { out[k] = more[k]; });
      return out;
    }

    return {
      push: function () {
        var v = values();
        Object.keys(v).forEach(function (k) {
          if (sent[k] !== v[k]) { sent[k] = v[k]; H.set(k, v[k]); }
        });
      },
      save: function () {
        H.saveUi(JSON.stringify({ slot: S.slot, slots: S.slots, extra: c.extra ? c.extra() : undefined }));
      },
      onUi: function (text) {
        var u;
        try { u = JSON.parse(text); } catch (e) { return; }
        if (!u || typeof u !== 'object' || Array.isArray(u)) return;
        ['A', 'B'].forEach(function (k) {
          var from = u.slots && u.slots[k], to = S.slots[k];
          if (!from || !to) return;
          if (isFinite(from.amt) && typeof from.amt === 'number') to.amt = clamp(from.amt, 0, 1);
          if (isFinite(from.preset) && typeof from.preset === 'number') {
            to.preset = clamp(Math.round(from.preset), 0, c.count - 1);
          }
        });
        if (u.slot === 'A' || u.slot === 'B') S.slot = u.slot;
        if (c.restore) c.restore(u);
      },
      onState: function (d) {
        var p = (d && d.p) || {}, s = S.slots[S.slot], changed = false;
        if (typeof p.amount === 'number' && isFinite(p.amount) && H.fresh('amount') &&
            Math.abs(p.amount - s.amt) > 1e-4) {
          s.amt = clamp(p.amount, 0, 1);
          changed = true;
        }
        if (typeof p.character === 'number' && H.fresh('character') && Math.round(p.character) !== s.preset) {
          s.preset = clamp(Math.round(p.character), 0, c.count - 1);
          changed = true;
        }
        if (typeof p.bypass === 'boolean' && H.fresh('bypass') && p.bypass !== S.bypass) {
          S.bypass = p.bypass;
          changed = true;
        }
        if (typeof d.ui === 'string') changed = true;
        if (c.take && c.take(p, d)) changed = true;
        if (changed) {
          sent = values();
          c.paint();
        }
      }
    };
  };

  root.KXHost = H;
  if (typeof module !== 'undefined') module.exports = H;
})(typeof window !== 'undefined' ? window : globalThis);
