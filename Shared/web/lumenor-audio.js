/* The preview's sound: in an ordinary browser the page plays test sounds through its own
   processor, running as an AudioWorklet in the browser's audio thread, and out at the monitor
   level. Adds `Lumenor.preview` and `Lumenor.sounds` to the control library's global, which must
   be loaded first. Inside the plug-in the host makes the sound: `Lumenor.preview` then returns a
   silent stand-in of the same shape. */
(function (root) {
  'use strict';

  var L = root.Lumenor || {};
  var TAU = Math.PI * 2;

  var MONITOR_OFF_DB = -60;         // at or below this the monitor is shut
  var MONITOR_TIME = 0.02;          // time constant of a monitor move, s
  var START_AHEAD = 0.05;           // a source starts this long after "now", s
  var RATE_MIN = 8000, RATE_MAX = 192000;
  var PINK_SECONDS = 8;
  var PINK_RMS = Math.pow(10, -18 / 20);
  var DATA_URL = 'data:application/javascript;charset=utf-8,';
  // The smallest module with a SIMD instruction (i8x16.splat): valid where WebAssembly SIMD runs.
  var SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                   10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

  var TEXT = {
    idle: 'Audio idle',
    failed: 'Audio could not start: ',
    unreadable: 'That file could not be read as audio',
    reading: 'Reading ',
    input: 'Live input \u00b7 monitor muted',
    pink: 'Pink noise',
    loop: 'Drum loop'
  };

  /* Monitor gain of a slider value in dB. */
  function monitorGain(db) {
    return db <= MONITOR_OFF_DB ? 0 : Math.pow(10, db / 20);
  }

  /* The sample rate asked for by the page address's query value `rate` (8000 ... 192000), or
     null for the browser's own. */
  function rateFrom(search) {
    var m = /[?&]rate=([^&#]*)/.exec(search || '');
    if (!m || m[1] === '') return null;
    var v;
    try { v = Number(decodeURIComponent(m[1])); } catch (e) { return null; }   // a stray '%': no rate asked
    return v >= RATE_MIN && v <= RATE_MAX ? v : null;
  }

  /* Pink noise, equal energy per octave, each channel at -18 dB RMS; different every time. */
  function pinkNoise(ctx) {
    var len = Math.round(PINK_SECONDS * ctx.sampleRate);
    var buf = ctx.createBuffer(2, len, ctx.sampleRate);
    for (var ch = 0; ch < 2; ch++) {
      var x = buf.getChannelData(ch), sum = 0;
      var b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
      for (var i = 0; i < len; i++) {
        var w = Math.random() * 2 - 1;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        var v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
        b6 = 0.115926 * w;
        x[i] = v;
        sum += v * v;
      }
      var k = PINK_RMS / Math.sqrt(sum / len);
      for (var j = 0; j < len; j++) x[j] *= k;
    }
    return buf;
  }

  /* Two bars of kick, snare, hats and bass at 104 BPM, the same sample for sample every time it
     is made at the same rate. */
  function drumLoop(ctx) {
    var rate = ctx.sampleRate, beat = 60 / 104;
    var len = Math.floor(8 * beat * rate + 0.5);
    var buf = ctx.createBuffer(2, len, rate);
    var left = buf.getChannelData(0), right = buf.getChannelData(1);

    // One noise generator for every instrument, drawn in the order the sounds are written.
    var seed = 7;
    function noise() {
      seed = (seed * 1103515245 + 12345) & 2147483647;
      return seed / 1073741823 - 1;
    }

    function write(at, dur, sound, pan) {
      var p = pan || 0;
      var s = Math.floor(at * rate + 0.5), n = Math.floor(dur * rate + 0.5);
      var gl = Math.min(1, 1 - p), gr = Math.min(1, 1 + p);
      for (var i = 0; i < n; i++) {
        if (s + i < 0 || s + i >= len) continue;
        var v = sound(i / rate);
        left[s + i] += v * gl;
        right[s + i] += v * gr;
      }
    }

    function kick(t) {
      var v = Math.sin(TAU * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
      return t < 0.004 ? v + 0.3 * noise() : v;
    }
    function snare(level) {
      return function (t) {
        return (noise() * 0.5 * Math.exp(-t / 0.085) + Math.sin(TAU * 190 * t) * 0.4 * Math.exp(-t / 0.05)) * level;
      };
    }
    var lastHat = 0;
    function hat(level) {
      return function (t) {
        var w = noise(), v = (w - lastHat) * level * Math.exp(-t / 0.028);
        lastHat = w;
        return v;
      };
    }
    function bass(f) {
      var dur = 2 * beat - 0.02;
      return function (t) {
        return (Math.sin(TAU * f * t) + 0.3 * Math.sin(2 * TAU * f * t) + 0.12 * Math.sin(3 * TAU * f * t)) * 0.3 *
               Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (dur - t) / 0.02);
      };
    }

    [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach(function (b) { write(b * beat, 0.6, kick); });
    [1, 3, 5, 7].forEach(function (b) { write(b * beat, 0.4, snare(1), 0.1); });
    write(7.5 * beat, 0.3, snare(0.5), -0.1);
    for (var b = 0; b < 16; b++) {
      var odd = b % 2 === 1;
      write(b * beat / 2, 0.15, hat(odd ? 0.2 : 0.11), odd ? 0.35 : -0.35);
    }
    [55, 55, 65.41, 49].forEach(function (f, i) { write(2 * i * beat, 2 * beat - 0.02, bass(f)); });

    var peak = 0;
    for (var i = 0; i < len; i++) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    var k = 0.7 / peak;
    for (var j = 0; j < len; j++) { left[j] *= k; right[j] *= k; }
    return buf;
  }

  /* The engine's WebAssembly, compiled on the page for the worklet: o.simd where the browser
     runs SIMD, else o.scalar (file names beside the page). */
  function compileEngine(o) {
    var W = root.WebAssembly;
    if (!W) return Promise.reject(new Error('this browser runs no WebAssembly'));
    var name = W.validate(SIMD_PROBE) ? o.simd : o.scalar;
    return root.fetch(name).then(function (r) {
      if (!r.ok) throw new Error(name + ' could not be loaded (' + r.status + ')');
      return r.arrayBuffer();
    }).then(function (bytes) {
      return W.compile(bytes);
    });
  }

  function errorText(e) {
    return e && e.message ? e.message : String(e);
  }

  /* Inside the plug-in: the same shape, no sound. Settings go to `onState`, other messages to the
     plug-in through the host script; what the plug-in reports is handed in with feed(). */
  function hostedPreview(o) {
    var a = {
      host: true,
      ctx: { sampleRate: 48000, currentTime: 0, state: 'running' },
      node: null, mon: null, src: null, sideSrc: null, stream: null, file: null, fileName: '',
      playing: false, buffers: {}, sideIn: null,
      onState: o.onState || null
    };
    a.post = function (msg) {
      if (!msg || typeof msg !== 'object') return;
      if (msg.type === 'state') { if (a.onState) a.onState(msg.state); }
      else root.KXHost.msg(msg);
    };
    a.feed = function (d) { if (o.onMessage) o.onMessage(d); };
    a.ensure = a.start = a.stop = a.loadFile = function () {};
    root.setTimeout(function () { if (o.onReady) o.onReady(a); }, 0);
    return a;
  }

  /* The preview: audio context, processor node, sources, monitor and the page's controls.
     o: code, name, engine { simd, scalar } (the processor's WebAssembly, handed to it compiled
     as processorOptions.module), els { source, play, monitor, status, file }, onMessage, onReady,
     tap, inputs, custom { id: function (ctx) -> { main, side } }. */
  function preview(o) {
    o = o || {};
    if (root.KXHost && root.KXHost.active) return hostedPreview(o);

    var els = o.els || {};
    var custom = o.custom || {};
    var making = null;
    var a = {
      host: false,
      ctx: null, node: null, mon: null, src: null, sideSrc: null, stream: null,
      file: null, fileName: '', playing: false, buffers: {}, sideIn: null
    };

    function status(text) { if (els.status) els.status.textContent = text; }

    function slider() {
      var v = els.monitor ? Number(els.monitor.value) : 0;
      return isFinite(v) ? v : 0;
    }

    function button(on) {
      if (!els.play) return;
      els.play.textContent = on ? 'Stop' : 'Play';
      els.play.classList.toggle('on', on);
    }

    function chooseFile() { if (els.file) els.file.click(); }

    a.post = function (msg, transfer) {
      if (!a.node) return;
      if (transfer) a.node.port.postMessage(msg, transfer);
      else a.node.port.postMessage(msg);
    };

    /* The audio engine, made once: the context, the processor loaded from a data address, its
       WebAssembly, the node and the monitor. */
    a.ensure = function () {
      if (!making) {
        making = make().catch(function (e) {
          making = null;    // the next start tries again
          throw e;
        });
      }
      return making;
    };

    function make() {
      return Promise.resolve().then(function () {
        if (!a.ctx) {
          var opts = { latencyHint: 'interactive' }, rate = rateFrom(root.location && root.location.search);
          if (rate) opts.sampleRate = rate;
          a.ctx = new (root.AudioContext || root.webkitAudioContext)(opts);
        }
        return Promise.all([a.ctx.audioWorklet.addModule(DATA_URL + encodeURIComponent(o.code || '')),
                            o.engine ? compileEngine(o.engine) : null]);
      }).then(function (made) {
        var two = o.inputs === 2;
        var options = {
          numberOfInputs: two ? 2 : 1,
          numberOfOutputs: 1,
          outputChannelCount: [2],
          channelCount: 2,
          channelCountMode: 'explicit'
        };
        if (made[1]) options.processorOptions = { module: made[1] };
        var node = new root.AudioWorkletNode(a.ctx, o.name, options);
        node.onprocessorerror = function () { status(TEXT.failed + 'the sound engine stopped'); };
        if (two) {
          a.sideIn = a.ctx.createGain();
          a.sideIn.connect(node, 0, 1);
        }
        a.mon = a.ctx.createGain();
        a.mon.gain.value = monitorGain(slider());
        node.connect(a.mon);
        a.mon.connect(a.ctx.destination);
        node.port.onmessage = function (e) { if (o.onMessage) o.onMessage(e.data); };
        a.node = node;
        if (o.onReady) o.onReady(a);
        return a;
      });
    }

    // A built-in sound by key, made on first use and kept.
    function sound(key, make) {
      if (!a.buffers[key]) a.buffers[key] = make(a.ctx);
      return a.buffers[key];
    }

    function looping(buffer, into, when) {
      var s = a.ctx.createBufferSource();
      s.buffer = buffer;
      s.loop = true;
      s.connect(into);
      s.start(when);
      return s;
    }

    function began(label) {
      if (o.tap) o.tap(a);
      a.playing = true;
      a.post({ type: 'host', playing: true, ppq: 0 });
      button(true);
      status(label + ' \u00b7 ' + (a.ctx.sampleRate / 1000).toFixed(1) + ' kHz');
    }

    // The microphone, with the monitor shut first so that it cannot howl through the speakers.
    function startInput() {
      if (els.monitor) els.monitor.value = String(MONITOR_OFF_DB);   // the slider stops at its lowest
      a.mon.gain.cancelScheduledValues(a.ctx.currentTime);
      a.mon.gain.value = 0;
      return root.navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }
      }).then(function (stream) {
        a.stream = stream;
        a.src = a.ctx.createMediaStreamSource(stream);
        a.src.connect(a.node);
        began(TEXT.input);
      });
    }

    a.start = function () {
      var kind = els.source ? els.source.value : 'loop';
      // Asked for a file that has not been chosen: the chooser, while the click still counts.
      if (kind === 'file' && !a.file) {
        chooseFile();
        return Promise.resolve();
      }
      return a.ensure().then(function () {
        return a.ctx.resume();
      }).then(function () {
        a.stop();
        if (kind === 'input') return startInput();

        var main, side = null, label;
        if (custom[kind]) {
          var made = sound(kind, custom[kind]);
          main = made.main;
          side = made.side || null;
          var opt = els.source && els.source.options && els.source.options[els.source.selectedIndex];
          label = opt ? opt.text : kind;
        } else if (kind === 'file') {
          main = a.file;
          label = a.fileName;
        } else if (kind === 'pink') {
          main = sound('pink', pinkNoise);
          label = TEXT.pink;
        } else {
          main = sound('loop', drumLoop);
          label = TEXT.loop;
        }
        var when = a.ctx.currentTime + START_AHEAD;
        a.src = looping(main, a.node, when);
        if (side && a.sideIn) a.sideSrc = looping(side, a.sideIn, when);
        began(label);
      }).catch(function (e) {
        a.stop();
        status(TEXT.failed + errorText(e));
      });
    };

    a.stop = function () {
      [a.src, a.sideSrc].forEach(function (s) {
        if (!s) return;
        try { s.disconnect(); } catch (e) { /* already gone */ }
        try { if (s.stop) s.stop(); } catch (e) { /* already stopped */ }
      });
      a.src = a.sideSrc = null;
      if (a.stream) {
        a.stream.getTracks().forEach(function (t) { t.stop(); });
        a.stream = null;
      }
      a.playing = false;
      a.post({ type: 'host', playing: false });
      button(false);
    };

    function bytesOf(file) {
      if (typeof file.arrayBuffer === 'function') return file.arrayBuffer();
      return new Promise(function (resolve, reject) {
        var r = new root.FileReader();
        r.onload = function () { resolve(r.result); };
        r.onerror = function () { reject(r.error); };
        r.readAsArrayBuffer(file);
      });
    }

    // decodeAudioData with callbacks as well, for browsers that give no promise.
    function decode(bytes) {
      return new Promise(function (resolve, reject) {
        var p = a.ctx.decodeAudioData(bytes, resolve, reject);
        if (p && typeof p.then === 'function') p.then(resolve, reject);
      });
    }

    /* A file of the user's: decoded, then played; what was playing goes on if it cannot be read. */
    a.loadFile = function (file) {
      if (!file) return Promise.resolve();
      var ready = a.ensure();
      status(TEXT.reading + file.name + '\u2026');
      return ready.then(function () {
        return bytesOf(file).then(decode).then(function (buffer) {
          a.file = buffer;
          a.fileName = file.name;
          if (els.source) els.source.value = 'file';
          return a.start();
        }, function () {
          status(TEXT.unreadable);
        });
      }, function (e) {
        status(TEXT.failed + errorText(e));
      });
    };

    if (els.play) {
      els.play.addEventListener('click', function () {
        if (a.playing) {
          a.stop();
          status(TEXT.idle);
        } else {
          a.start();
        }
      });
    }
    if (els.source) {
      els.source.addEventListener('change', function () {
        if (els.source.value === 'file') chooseFile();
        else if (a.playing) a.start();
      });
    }
    if (els.file) {
      els.file.addEventListener('change', function () {
        var f = els.file.files && els.file.files[0];
        els.file.value = '';    // the same file can be chosen again
        if (f) a.loadFile(f);
      });
    }
    if (els.monitor) {
      els.monitor.addEventListener('input', function () {
        if (a.mon) a.mon.gain.setTargetAtTime(monitorGain(slider()), a.ctx.currentTime, MONITOR_TIME);
      });
    }

    return a;
  }

  preview.monitorGain = monitorGain;
  preview.rateFrom = rateFrom;
  preview.simdProbe = SIMD_PROBE;
  L.preview = preview;
  L.sounds = { pinkNoise: pinkNoise, drumLoop: drumLoop };
  root.Lumenor = L;
  if (typeof module !== 'undefined') module.exports = L;
})(typeof window !== 'undefined' ? window : globalThis);
