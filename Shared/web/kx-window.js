/* The window kit: holds a page at its designed size and scales it as one picture.
   The chosen size lives in local storage, so the page reopens at the size last picked. */
(function (root) {
  'use strict';

  var SIZES = [
    { value: '0.75', text: '75 %' },
    { value: '0.9', text: '90 %' },
    { value: '1', text: '100 %' },
    { value: '1.1', text: '110 %' },
    { value: '1.25', text: '125 %' },
    { value: '1.5', text: '150 %' },
    { value: 'fit', text: 'Fit' }
  ];
  var STORE = 'kxwin2.';
  var MARGIN = 16;        // room kept round the page in "fit"
  var SETTLE_MS = 80;     // a window drag sends a burst of resizes: apply once it settles

  var CSS =
    'html:has(body.win),body.win{height:100%}' +
    'body.win{margin:0;padding:0;overflow:hidden;display:grid;place-items:center}' +
    '.app.win,#app.win{width:var(--w);height:var(--h);max-width:none;flex:none;overflow:hidden;margin:0}' +
    '.kxWinSize{font:inherit;font-size:11px}';

  function isMode(m) {
    for (var i = 0; i < SIZES.length; i++) if (SIZES[i].value === m) return true;
    return false;
  }

  /* The scale for a mode in a browser window of vw x vh, for a page designed at w x h. */
  function scaleFor(mode, vw, vh, w, h) {
    var fit = Math.min(vw / (w + MARGIN), vh / (h + MARGIN));
    fit = Math.min(2, Math.max(0.5, fit));
    if (mode === 'fit') return fit;
    if (mode === '1') return Math.min(1, fit);
    return Number(mode);
  }

  function storage() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }

  /* The stored mode, else `fallback` when it is one, else 100 %. */
  function readMode(key, fallback) {
    var s = storage(), m = null;
    try { m = s ? s.getItem(STORE + key) : null; } catch (e) { m = null; }
    if (isMode(m)) return m;
    return isMode(fallback) ? fallback : '1';
  }

  /* The menu's mode for a scale, when one of its fixed sizes is that scale. */
  function modeFor(scale) {
    for (var i = 0; i < SIZES.length; i++) {
      if (SIZES[i].value !== 'fit' && Math.abs(Number(SIZES[i].value) - scale) < 0.005) return SIZES[i].value;
    }
    return null;
  }

  function writeMode(key, mode) {
    try { storage().setItem(STORE + key, mode); } catch (e) { /* not kept: fine */ }
  }

  function addCss(doc) {
    if (doc.getElementById('kxWinCss')) return;
    var st = doc.createElement('style');
    st.id = 'kxWinCss';
    st.textContent = CSS;
    doc.head.appendChild(st);
  }

  /* `opening`: the mode to start in when none is stored (a host that opens the page at the size
     it kept itself). */
  function init(app, w, h, key, sel, opening) {
    var doc = root.document;
    var state = { mode: readMode(key, opening), busy: false, timer: 0 };
    addCss(doc);
    doc.body.classList.add('win');
    app.classList.add('win');
    app.style.setProperty('--w', w + 'px');
    app.style.setProperty('--h', h + 'px');

    function apply() {
      app.style.zoom = scaleFor(state.mode, root.innerWidth, root.innerHeight, w, h);
      state.busy = true;
      try {
        root.dispatchEvent(new root.Event('kxwindow'));
        root.dispatchEvent(new root.Event('resize'));
      } finally {
        state.busy = false;
      }
    }

    sel = sel || doc.getElementById('winSize');
    if (sel) {
      while (sel.firstChild) sel.removeChild(sel.firstChild);
      sel.classList.add('kxWinSize');
      SIZES.forEach(function (s) {
        var opt = doc.createElement('option');
        opt.value = s.value;
        opt.textContent = s.text;
        sel.appendChild(opt);
      });
      sel.value = state.mode;
      sel.title = 'Window size \u2014 designed at ' + w + ' \u00d7 ' + h;
      sel.addEventListener('change', function () {
        state.mode = isMode(sel.value) ? sel.value : '1';
        writeMode(key, state.mode);
        apply();
      });
    }

    root.addEventListener('resize', function () {
      if (state.busy) return;
      if (state.mode !== 'fit' && state.mode !== '1') return;
      root.clearTimeout(state.timer);
      state.timer = root.setTimeout(apply, SETTLE_MS);
    });

    apply();
  }

  /* For pages that build themselves: window the element #app once the document has loaded. */
  function auto(key, w, h) {
    function go() {
      var app = root.document.getElementById('app');
      if (app && !app.classList.contains('win')) init(app, w, h, key);
    }
    if (root.document.readyState === 'complete') go();
    else root.addEventListener('load', go);
  }

  var KXWindow = { init: init, auto: auto, SIZES: SIZES, scaleFor: scaleFor, readMode: readMode, modeFor: modeFor };
  root.KXWindow = KXWindow;

  var me = root.document && root.document.currentScript;
  if (me && me.dataset && me.dataset.auto !== undefined) {
    auto(me.dataset.auto, Number(me.dataset.w) || 1180, Number(me.dataset.h) || 760);
  }

  if (typeof module !== 'undefined') module.exports = KXWindow;
})(typeof window !== 'undefined' ? window : globalThis);
