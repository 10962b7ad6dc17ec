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
const { PARAMETERS } = require('../lv2/parameters.js');

const BUILD = process.env.KX_BUILD || path.resolve(__dirname, '../../../build');
const VST3_DIR = path.join(BUILD, 'plugins/vst3');
const LV2_DIR = path.join(BUILD, 'plugins/lv2');
const RENDER = process.env.KX_RENDER;   // the render tool: it lists the factory presets
const ARDOUR_LIBS = '/usr/lib/ardour7';
const RATE = 48000;
// The mix is automated to 0 up to 0.5 s. A VST3 plug-in takes the last value of each block for the
// whole block (blocks of up to 8192 samples in Ardour's renders), and the glide from the mix's
// default leaves a trace for about a fifth of a second, so the part that must be the untouched
// signal is this one.
const DRY_FROM = RATE * 0.25;
const DRY_TO = RATE * 0.3;
const RECORDED = RATE * 1.5;   // the region session.lua records

// Each edition with the parameters the session sets (as fractions of their range) and automates
// (Mix first, which makes the dry stretch); the full edition's automation moves rates and depths
// of effects switched in, its presets are listed and one is loaded. Its LV2's controls are the
// ports the lilv test checks, by name.
const EDITIONS = [
  { key: 'Lite', name: 'Lumenor Tandrel Lite', uri: 'urn:kexon-audio:lumenor-tandrel-lite', version: '0.2.0',
    set: { 'Tremolo': 1, 'Tremolo depth': 0.8, 'Chorus mix': 0.3 }, automate: ['Mix'] },
  { key: 'full', name: 'Lumenor Tandrel', uri: 'urn:kexon-audio:lumenor-tandrel', version: '0.3.0',
    set: { 'Tremolo': 1, 'Tremolo Depth': 0.8, 'Chorus Mix': 0.3, 'Phaser': 1, 'Phaser Stages': 1, 'Flanger': 1 },
    automate: ['Mix', 'Phaser Rate', 'Flanger Depth', 'Chorus Depth'], presets: true },
];
for (const edition of EDITIONS)
  edition.lv2Defaults = Object.fromEntries(PARAMETERS[edition.key.toLowerCase()].map((p) => [p.name, p.def]));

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

const vst3Bundle = (edition) => path.join(VST3_DIR, `${edition.name}.vst3`);

function scanVst3(edition) {
  return run(path.join(ARDOUR_LIBS, 'ardour-vst3-scanner'), ['-f', '-v', vst3Bundle(edition)],
             { LD_LIBRARY_PATH: ARDOUR_LIBS });
}

for (const edition of EDITIONS) {
  test(`VST3 scanner: Ardour's scanner accepts ${edition.name} and caches it with its name, maker and category`, () => {
    const output = scanVst3(edition);
    assert.match(output, new RegExp(`Found Plugin: ${edition.name}$`, 'm'));
    const cacheDir = path.join(home, 'cache/ardour7/vst');
    const infos = fs.readdirSync(cacheDir).filter((f) => f.endsWith('.v3i'))
      .map((f) => fs.readFileSync(path.join(cacheDir, f), 'utf8').match(/<VST3Info [^>]*>/)?.[0] ?? '')
      .filter((info) => info.includes(`name="${edition.name}"`));
    assert.equal(infos.length, 1, `caches of ${edition.name}: ${infos.join('\n')}`);
    for (const [key, value] of [['vendor', 'Kexon Audio'], ['category', 'Fx|Modulation'],
                                ['version', edition.version], ['n_inputs', '2'], ['n_outputs', '2']])
      assert.ok(infos[0].includes(`${key}="${value}"`), `${key}="${value}" missing in ${infos[0]}`);
  });
}

// "KX <what> <fields...>" lines of the session script.
function reports(output) {
  return output.split('\n').filter((l) => l.startsWith('KX ')).map((l) => l.slice(3).split('\t'));
}

function params(lines, tag) {
  const out = {};
  for (const [what, t, name, value, state, lower, upper] of lines)
    if (what === 'param' && t === tag) out[name] = { value: Number(value), state: Number(state), lower: Number(lower), upper: Number(upper) };
  return out;
}

// The edition's parameters among the controls Ardour lists (its own bypass and free-wheeling
// among them), to six figures: a port's float default such as 0.02 comes back as 0.0199999996.
function editionValues(edition, shown) {
  return Object.fromEntries(Object.keys(edition.lv2Defaults).map((name) => [name, Number(shown[name]?.value.toPrecision(6))]));
}

const fraction = ({ value, lower, upper }) => (value - lower) / (upper - lower);

function stereo([left, right]) {
  return [readWav(left).channels[0], readWav(right).channels[0]];
}

for (const edition of EDITIONS) for (const [format, plugin] of [['LV2', edition.uri], ['VST3', edition.name]]) {
  describe(`${edition.key} ${format} in an Ardour session`, () => {
    let session;
    let created;
    let input;
    const NAME = edition.name;

    const lua = (step, extra = {}) => reports(run('ardour7-lua', [path.join(__dirname, 'session.lua')], {
      KX_SESSION: session, KX_FORMAT: format, KX_PLUGIN: plugin, KX_STEP: step,
      KX_SET: Object.entries(edition.set).map(([n, v]) => `${n}=${v}`).join(';'), KX_AUTOMATE: edition.automate.join(';'), ...extra,
    }));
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

    // Made by the first test that runs, not in a `before` hook: node runs a suite's hooks even
    // where its name pattern leaves none of the suite's tests to run.
    const setUp = () => {
      if (created) return;
      if (format === 'VST3') scanVst3(edition); // Ardour loads VST3 plug-ins from its scan cache
      session = path.join(home, `session-${edition.key}-${format}`);
      created = lua('create');
      input = stereo(created.find((l) => l[0] === 'input').slice(1));
    };

    test('the plug-in goes on the track and the automated mix reaches it', () => {
      setUp();
      assert.ok(created.some((l) => l[0] === 'plugin' && l[1] === NAME && l[2] === 'Kexon Audio'));
      if (format === 'LV2') {
        // Every parameter a control at the plug-in's own default, in its own units: none at 0.
        const shown = params(created, 'defaults');
        assert.deepEqual(editionValues(edition, shown), edition.lv2Defaults);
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
      setUp();
      const first = exportSession(path.join(home, `${edition.key}-${format}-first.wav`));
      const reopened = lua('reopen');
      assert.ok(reopened.some((l) => l[0] === 'plugin' && l[1] === NAME));
      assert.deepEqual(reopened.filter((l) => l[0] === 'points'), edition.automate.map((name) => ['points', name, '3']));
      const before = params(created, 'set');
      const after = params(reopened, 'reopened');
      for (const name of edition.automate)
        assert.equal(after[name].state, before[name].state, `the automation of ${name} is no longer playing`);
      // The values set come back from the controls, the LV2's ports as the VST3's parameters, and
      // agree with the plug-in's state that Ardour restored with them.
      for (const [name, share] of Object.entries(edition.set)) {
        assert.ok(Math.abs(after[name].value - before[name].value) < 1e-6, `${name}: ${after[name].value} != ${before[name].value}`);
        assert.ok(Math.abs(fraction(after[name]) - share) < 1e-6, `${name}: at ${fraction(after[name])} of its range, not ${share}`);
      }
      if (format === 'LV2') {
        // Nothing neither set nor automated moved from its default.
        const expected = { ...edition.lv2Defaults };
        for (const name of [...Object.keys(edition.set), ...edition.automate]) expected[name] = Number(after[name].value.toPrecision(6));
        assert.deepEqual(editionValues(edition, after), expected);
      }
      const second = exportSession(path.join(home, `${edition.key}-${format}-second.wav`));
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

    // Every factory preset found by its label among the plug-in's presets, which Ardour's preset
    // menu lists (its Lua API gives no list of a VST3's). "Jet Phase" loaded by its label: the
    // settings whose share of their range is the same in every format (switches, a choice, a
    // linear knob) read as the preset gives them.
    if (edition.presets) test('the factory presets are in Ardour\'s preset list, and one loaded by its label sets the parameters', () => {
      setUp();
      const factory = run(RENDER, ['--list-presets']).trim().split('\n').map((line) => line.split('\t')[0]);
      const said = lua('presets', { KX_PRESET: 'Jet Phase', KX_PRESETS: factory.join(';') });
      assert.deepEqual(said.filter((l) => l[0] === 'preset').map((l) => l[1]), factory);
      const shown = params(said, 'preset');
      const want = { 'Phaser': 1, 'Chorus': 0, 'Phaser Stages': 1, 'Phaser Feedback': (70 + 95) / 190, 'Flanger': 0 };
      for (const [name, share] of Object.entries(want))
        assert.ok(Math.abs(fraction(shown[name]) - share) < 1e-4, `${name}: at ${fraction(shown[name])} of its range, the preset's ${share}`);
    });
  });
}
