'use strict';
// The plug-ins in Ardour 7, headless: its VST3 scanner, and sessions made, automated, saved,
// reopened and exported by Ardour's own Lua session tool and export tool on the dummy backend.
// KX_BUILD names the build folder. Every Ardour process runs with a time limit, in a temporary
// home of its own that is removed at the end.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { readWav, maxDifference } = require('./wav.js');

const BUILD = process.env.KX_BUILD || path.resolve(__dirname, '../../../build');
const NAME = 'Lumenor Tandrel Lite';
const VST3_DIR = path.join(BUILD, 'plugins/vst3');
const VST3_BUNDLE = path.join(VST3_DIR, `${NAME}.vst3`);
const LV2_DIR = path.join(BUILD, 'plugins/lv2');
const LV2_URI = 'urn:kexon-audio:lumenor-tandrel-lite';
const ARDOUR_LIBS = '/usr/lib/ardour7';
const RATE = 48000;
// The mix is automated to 0 up to 0.5 s. A VST3 plug-in takes the last value of each block for the
// whole block (blocks of up to 8192 samples in Ardour's renders), and the glide from the mix's
// default leaves a trace for about a fifth of a second, so the part that must be the untouched
// signal is this one.
const DRY_FROM = RATE * 0.25;
const DRY_TO = RATE * 0.3;
const RECORDED = RATE * 1.5;   // the region session.lua records
// The edition's parameters as the LV2's control ports give them, at their defaults.
const LV2_DEFAULTS = { 'Chorus': 1, 'Chorus mix': 45, 'Phaser': 0, 'Phaser mix': 50, 'Tremolo': 0,
                       'Tremolo depth': 60, 'Mix': 100 };


let home;
before(() => { home = fs.mkdtempSync(path.join(os.tmpdir(), 'kx-ardour-')); });
after(() => { fs.rmSync(home, { recursive: true, force: true }); });

// Ardour's settings, caches and scan results go to the temporary home, never the user's.
function run(command, args, extraEnv = {}, seconds = 120) {
  const env = {
    ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'), LV2_PATH: LV2_DIR, VST3_PATH: VST3_DIR, ...extraEnv,
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(command, args, { env, encoding: 'utf8', timeout: seconds * 1000, killSignal: 'SIGKILL' });
  assert.equal(result.error, undefined, `${command}: ${result.error}`);
  const output = `${result.stdout}\n${result.stderr}`;
  assert.equal(result.status, 0, `${command} ${args.join(' ')} ended with ${result.status}/${result.signal}:\n${output}`);
  return output;
}

function scanVst3() {
  return run(path.join(ARDOUR_LIBS, 'ardour-vst3-scanner'), ['-f', '-v', VST3_BUNDLE],
             { LD_LIBRARY_PATH: ARDOUR_LIBS });
}

test('VST3 scanner: Ardour\'s scanner accepts the bundle and caches it with our name, maker and category', () => {
  const output = scanVst3();
  assert.match(output, /Found Plugin: Lumenor Tandrel Lite/);
  const cacheDir = path.join(home, 'cache/ardour7/vst');
  const caches = fs.readdirSync(cacheDir).filter((f) => f.endsWith('.v3i'));
  assert.equal(caches.length, 1);
  const cache = fs.readFileSync(path.join(cacheDir, caches[0]), 'utf8');
  const info = cache.match(/<VST3Info [^>]*>/)?.[0] ?? '';
  for (const [key, value] of [['name', NAME], ['vendor', 'Kexon Audio'], ['category', 'Fx|Modulation'],
                              ['version', '0.2.0'], ['n_inputs', '2'], ['n_outputs', '2']])
    assert.ok(info.includes(`${key}="${value}"`), `${key}="${value}" missing in ${info}`);
});

// "KX <what> <fields...>" lines of the session script.
function reports(output) {
  return output.split('\n').filter((l) => l.startsWith('KX ')).map((l) => l.slice(3).split('\t'));
}

function params(lines, tag) {
  const out = {};
  for (const [what, t, name, value, state] of lines)
    if (what === 'param' && t === tag) out[name] = { value: Number(value), state: Number(state) };
  return out;
}

// The edition's parameters among the controls Ardour lists (its own bypass and free-wheeling among them).
function editionValues(shown) {
  return Object.fromEntries(Object.keys(LV2_DEFAULTS).map((name) => [name, shown[name]?.value]));
}

function stereo([left, right]) {
  return [readWav(left).channels[0], readWav(right).channels[0]];
}

for (const [format, plugin] of [['LV2', LV2_URI], ['VST3', NAME]]) {
  describe(`${format} in an Ardour session`, () => {
    let session;
    let created;
    let input;

    const lua = (step) => reports(run('ardour7-lua', [path.join(__dirname, 'session.lua')],
                                      { KX_SESSION: session, KX_FORMAT: format, KX_PLUGIN: plugin, KX_STEP: step }));
    // An export takes seconds; once, with both cores busy compiling, ardour7-export stalled past
    // two minutes at its start. Such a stall gets one more try, and says so.
    const exportSession = (file) => {
      const args = ['-b', 'float', '-o', file, session, 'board'];
      try {
        run('ardour7-export', args, {}, 60);
      } catch (e) {
        if (!/ETIMEDOUT/.test(String(e.message))) throw e;
        console.log(`# ardour7-export stalled for 60 s; trying once more`);
        run('ardour7-export', args, {}, 60);
      }
      return readWav(file).channels;
    };

    before(() => {
      if (format === 'VST3') scanVst3(); // Ardour loads VST3 plug-ins from its scan cache
      session = path.join(home, `session-${format}`);
      created = lua('create');
      input = stereo(created.find((l) => l[0] === 'input').slice(1));
    });

    test('the plug-in goes on the track and the automated mix reaches it', () => {
      assert.ok(created.some((l) => l[0] === 'plugin' && l[1] === NAME && l[2] === 'Kexon Audio'));
      if (format === 'LV2') {
        // Every parameter a control at the plug-in's own default, in its own units: none at 0.
        const shown = params(created, 'defaults');
        assert.deepEqual(editionValues(shown), LV2_DEFAULTS);
      }
      assert.ok(created.some((l) => l[0] === 'done'));
      const automated = stereo(created.find((l) => l[0] === 'render' && l[1] === 'automated').slice(2));
      for (let c = 0; c < 2; ++c) {
        // Mix 0 past its glide is the untouched signal, sample for sample; fully wet at the end is not.
        const dry = maxDifference(automated[c], input[c], DRY_FROM, DRY_TO);
        assert.ok(dry.worst <= 1e-6, `channel ${c}: dry part differs by ${dry.worst} at ${dry.where}`);
        const wet = maxDifference(automated[c], input[c], RATE, RATE * 3 / 2 - 64);
        assert.ok(wet.worst > 0.01, `channel ${c}: the wet part is the input`);
      }
    });

    test('saved, reopened and saved again, the session keeps its automation and its sound', () => {
      const first = exportSession(path.join(home, `${format}-first.wav`));
      const reopened = lua('reopen');
      assert.ok(reopened.some((l) => l[0] === 'plugin' && l[1] === NAME));
      assert.deepEqual(reopened.find((l) => l[0] === 'mixPoints'), ['mixPoints', '3']);
      const before = params(created, 'set');
      const after = params(reopened, 'reopened');
      assert.equal(after.Mix.state, before.Mix.state, 'the mix automation is no longer playing');
      // The values set come back from the controls, the LV2's ports as the VST3's parameters, and
      // agree with the plug-in's state that Ardour restored with them.
      for (const name of ['Chorus mix', 'Tremolo', 'Tremolo depth'])
        assert.ok(Math.abs(after[name].value - before[name].value) < 1e-6, `${name}: ${after[name].value} != ${before[name].value}`);
      if (format === 'LV2')
        assert.deepEqual(editionValues(after), { ...LV2_DEFAULTS, 'Chorus mix': 30, 'Tremolo': 1, 'Tremolo depth': 80, 'Mix': after.Mix.value });
      const second = exportSession(path.join(home, `${format}-second.wav`));
      assert.equal(second.length, 2);
      assert.equal(second[0].length, first[0].length);
      // Ardour runs the plug-in while it loads and locates, for as long as that takes, so the
      // free-running modulation starts each export at a phase of its own: the wet part of two
      // exports is alike in level, not in every sample (that needs the modulation locked to the
      // song position). The dry part must match to the sample.
      const rms = (x, from, to) => Math.sqrt(x.slice(from, to).reduce((sum, v) => sum + v * v, 0) / (to - from));
      for (let c = 0; c < 2; ++c) {
        const [a, b] = [rms(first[c], RATE, RECORDED), rms(second[c], RATE, RECORDED)];
        assert.ok(Math.abs(a - b) <= 0.05 * Math.max(a, b), `channel ${c}: wet level ${a} against ${b}`);
        const same = maxDifference(first[c], second[c], DRY_FROM, DRY_TO);
        assert.ok(same.worst <= 1e-6, `channel ${c}: exports' dry parts differ by ${same.worst} at ${same.where}`);
        // Ardour's export lines the output up with the timeline: the dry part is the input.
        const dry = maxDifference(first[c], input[c], DRY_FROM, DRY_TO);
        assert.ok(dry.worst <= 1e-6, `channel ${c}: exported dry part differs by ${dry.worst} at ${dry.where}`);
      }
    });
  });
}
