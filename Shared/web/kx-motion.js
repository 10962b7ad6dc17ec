/* The face's Motion setting: how much the page moves, and so what it costs the machine. Full
   draws the scene 15 times a second while sound plays; Calm a few times a second, without the
   grass's sway; Still only when a control changes, the meters alone moving. The choice follows
   the system's wish for reduced motion until the user makes one; inside the plug-in it is kept
   with the face's text in the plug-in's state, in a browser in its local storage. */
(function (root) {
  'use strict';

  // Per choice: scene frames a second while the flowers move with the sound or open, while only
  // the breeze moves, how often the meadow (small flowers, grass) is drawn again, meter moves a
  // second (each), and whether the grass sways.
  var MOTIONS = {
    full: { label: 'Full', fps: 15, calmFps: 3, meadowFps: 5, meters: 15, sway: true },
    calm: { label: 'Calm', fps: 4, calmFps: 1, meadowFps: 1, meters: 10, sway: false },
    still: { label: 'Still', fps: 0, calmFps: 0, meadowFps: 0, meters: 5, sway: false }
  };
  var ORDER = ['full', 'calm', 'still'];
  var KEY = 'kxmotion.';

  function reduced() {
    return !!(root.matchMedia && root.matchMedia('(prefers-reduced-motion: reduce)').matches);
  }

  /* The choice the system asks for when the user has made none. */
  function preferred() { return reduced() ? 'still' : 'full'; }

  /* A modulation faster than a quarter of the frame rate is drawn as its envelope: sampled cycle by
     cycle it would alias into a slow false wobble. */
  function shimmers(hz, fps) { return !(fps > 0) || hz > fps / 4; }

  /* The setting of one face. o: key (the face's), select (the menu, optional), host (inside the
     plug-in: the choice goes into the face's text, with save(text)), onChange(mode). */
  function setting(o) {
    var storage = null;
    try { storage = root.localStorage || null; } catch (e) { storage = null; }
    var chosen = null;   // the user's choice, null while the system's wish rules
    if (!o.host && storage) {
      try { chosen = ORDER.indexOf(storage.getItem(KEY + o.key)) >= 0 ? storage.getItem(KEY + o.key) : null; } catch (e) { chosen = null; }
    }
    var s = { mode: chosen || preferred() };

    function apply(mode) {
      if (mode === s.mode) return;
      s.mode = mode;
      if (o.select) o.select.value = mode;
      if (o.onChange) o.onChange(mode);
    }

    s.motion = function () { return MOTIONS[s.mode]; };

    /* The user's choice: kept, and applied. */
    s.choose = function (mode) {
      if (ORDER.indexOf(mode) < 0) return;
      chosen = mode;
      if (o.host) {
        if (o.save) o.save(mode);
      } else if (storage) {
        try { storage.setItem(KEY + o.key, mode); } catch (e) { /* not kept */ }
      }
      apply(mode);
    };

    /* What the plug-in's state holds: a choice, or none (the system's wish rules). */
    s.restore = function (mode) {
      chosen = ORDER.indexOf(mode) >= 0 ? mode : null;
      apply(chosen || preferred());
    };

    if (o.select) {
      var sel = o.select;
      sel.textContent = '';
      ORDER.forEach(function (m) {
        var opt = root.document.createElement('option');
        opt.value = m;
        opt.textContent = MOTIONS[m].label;
        sel.appendChild(opt);
      });
      sel.value = s.mode;
      sel.title = 'Motion: Full, Calm (a few frames a second), or Still (only the meters move)';
      sel.addEventListener('change', function () { s.choose(sel.value); });
    }

    // The system's wish may change while the page is open; it rules until the user chooses.
    if (root.matchMedia) {
      var q = root.matchMedia('(prefers-reduced-motion: reduce)');
      if (q && typeof q.addEventListener === 'function') {
        q.addEventListener('change', function () { if (!chosen) apply(preferred()); });
      }
    }
    return s;
  }

  var KXMotion = { MOTIONS: MOTIONS, ORDER: ORDER, preferred: preferred, shimmers: shimmers, setting: setting };
  root.KXMotion = KXMotion;
  if (typeof module !== 'undefined') module.exports = KXMotion;
})(typeof window !== 'undefined' ? window : globalThis);
