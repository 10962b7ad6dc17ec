/* The face's one frame loop: the scene and the meters, at the rates of the Motion setting, and
   nothing at all while the face cannot be seen (the page hidden, or the editor out of sight, as
   the plug-in tells it). What the page costs follows how many times a second it is painted
   again, so every frame is drawn for its own moment, only when due. */
(function (root) {
  'use strict';

  var DISPLAY_MS = 1000 / 60;   // the wait for a frame ends this much early: the frame waits for the display

  /* o: motion() (the current rates, see KXMotion), draw(now) (one scene frame; true while the
     scene moves by itself: sound or an opening flower), levels(now) (the meters' levels for this
     moment; true while they still move), meters (functions, each moving one meter, true when it
     moved), now() (the clock). Returns { wake(scene), show(shown), frames, meterMoves }. */
  function loop(o) {
    var doc = root.document;
    var timer = 0, due = Infinity, pending = false, busy = true, forced = true;
    var sceneAt = 0, meterAt = 0, metering = false, moving = true, shown = true;
    var L = { frames: 0, meterMoves: 0 };

    function hidden() { return !shown || !!(doc && doc.hidden); }

    function gap(fps) { return fps > 0 ? 1000 / fps : Infinity; }

    function frame() {
      pending = false;
      if (hidden()) return;
      var now = o.now(), m = o.motion();
      if (forced || now >= sceneAt - DISPLAY_MS / 2) {
        forced = false;
        busy = !!o.draw(now);
        L.frames++;
        sceneAt = now + gap(busy ? m.fps : m.calmFps);
      }
      if (now >= meterAt - DISPLAY_MS / 2) {
        moving = !!o.levels(now);
        meterAt = now + gap(m.meters);
        if (!metering) {
          metering = true;
          moveMeters(0);
        }
      }
      schedule(Math.min(sceneAt, moving ? meterAt : Infinity));
    }

    // Each meter in a display frame of its own after the scene's: the page repaints one box round
    // all that changed in a frame, and the two meters, at the plate's two ends, would take the
    // whole plate with its knobs, and with the scene nearly the whole face.
    function moveMeters(i) {
      root.requestAnimationFrame(function () {
        if (hidden() || pending || i >= o.meters.length) { metering = false; return; }
        var moved = false;
        for (; i < o.meters.length && !moved; i++) moved = !!o.meters[i]();
        if (moved) L.meterMoves++;
        if (i < o.meters.length) moveMeters(i);
        else metering = false;
      });
    }

    function schedule(at) {
      if (hidden() || pending || !isFinite(at) || (timer && due <= at)) return;
      if (timer) root.clearTimeout(timer);
      due = at;
      timer = root.setTimeout(function () {
        timer = 0;
        due = Infinity;
        pending = true;
        root.requestAnimationFrame(frame);
      }, Math.max(0, at - o.now() - DISPLAY_MS / 2));
    }

    function stop() {
      if (timer) root.clearTimeout(timer);
      timer = 0;
      due = Infinity;
    }

    /* Something to show: with scene, a scene frame as soon as the display allows (a control, a
       new size); without, the meters (sound has come). */
    L.wake = function (scene) {
      if (scene) forced = true;
      if (!moving) meterAt = 0;
      moving = true;
      schedule(o.now());
    };

    /* The plug-in says whether the editor can be seen. */
    L.show = function (on) {
      shown = !!on;
      if (hidden()) stop();
      else L.wake(true);
    };

    if (doc && typeof doc.addEventListener === 'function') {
      doc.addEventListener('visibilitychange', function () {
        if (hidden()) stop();
        else L.wake(true);
      });
    }
    L.wake(true);
    return L;
  }

  var KXFrames = { loop: loop };
  root.KXFrames = KXFrames;
  if (typeof module !== 'undefined') module.exports = KXFrames;
})(typeof window !== 'undefined' ? window : globalThis);
