'use strict';
/* Both editions' LV2 bundles as lilv's tools see them: listed, their ports, their class, and the
   host parameters each publishes read from its Turtle with a real reader (sordi); and their sound
   in our lilv host. */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { EDITIONS, RENDER, lv2Env, run, scratchDir } = require('./host-env.js');
const { readNTriples } = require('./ntriples.js');
const { PARAMETERS } = require('./parameters.js');
const { readWav, maxDifference } = require('../ardour/wav.js');

const LV2 = 'http://lv2plug.in/ns/lv2core#';
const PATCH = 'http://lv2plug.in/ns/ext/patch#';
const UNITS = 'http://lv2plug.in/ns/extensions/units#';

const OPTIONS_HOST = process.env.KX_OPTIONS_HOST;   // our small lilv host: tests/hosts/lv2/options-host.c

/* lv2info's text: the lines before the first port, and each port's "Key: value" lines. */
function readLv2Info(text) {
  const [head, ...portTexts] = text.split(/\n\s*Port \d+:\n/);
  const ports = portTexts.map((block) => {
    const port = {};
    let key = null;
    for (const line of block.split('\n')) {
      const m = /^\s*([A-Z][\w ]*):\s*(.*)$/.exec(line);   // a value may be a URI: "http:" is no key
      if (m) { key = m[1]; port[key] = m[2] ? [m[2]] : []; } else if (key && line.trim()) port[key].push(line.trim());
    }
    return port;
  });
  return { head, ports };
}

const lv2info = (edition) => readLv2Info(run('lv2info', [edition.uri]));
const bundleDir = () => lv2Env().LV2_PATH.split(':')[0];

test('lv2ls lists each edition once', () => {
  const uris = run('lv2ls', []).split('\n');
  for (const { uri } of EDITIONS) assert.equal(uris.filter((u) => u === uri).length, 1, uris.join('\n'));
});

for (const edition of EDITIONS) {
  const params = PARAMETERS[edition.key];
  const symbolOf = (want) => want.symbol ?? want.id;

  test(`${edition.name}: lv2info: a chorus/modulator plug-in by Kexon Audio that reports its latency`, () => {
    const { head } = lv2info(edition);
    assert.match(head, new RegExp(`^\\s*Name:\\s+${edition.name}$`, 'm'));
    assert.match(head, /^\s*Class:\s+(Chorus|Modulator) Plugin$/m);
    assert.match(head, /^\s*Author:\s+Kexon Audio$/m);
    assert.match(head, /^\s*Has latency:\s+yes, reported by port \d+$/m);
  });

  test(`${edition.name}: lv2info: two audio inputs, two outputs, the enabled switch and the latency port`, () => {
    const { ports } = lv2info(edition);
    const is = (port, kind) => port.Type.includes(LV2 + kind);
    const audio = (dir) => ports.filter((p) => is(p, 'AudioPort') && is(p, dir)).map((p) => p.Designation[0]);
    const PG = 'http://lv2plug.in/ns/ext/port-groups#';
    assert.deepEqual(audio('InputPort'), [PG + 'left', PG + 'right']);
    assert.deepEqual(audio('OutputPort'), [PG + 'left', PG + 'right']);

    const enabled = ports.filter((p) => p.Symbol[0] === 'enabled');
    assert.equal(enabled.length, 1);
    assert.ok(is(enabled[0], 'ControlPort') && is(enabled[0], 'InputPort'));
    assert.deepEqual(enabled[0].Designation, [LV2 + 'enabled']);
    assert.ok(enabled[0].Properties.includes(LV2 + 'toggled'));
    assert.equal(Number(enabled[0].Default[0]), 1, 'a new instance is not bypassed');

    const latency = ports.filter((p) => p.Designation?.[0] === LV2 + 'latency');
    assert.equal(latency.length, 1);
    assert.ok(is(latency[0], 'ControlPort') && is(latency[0], 'OutputPort'));
    assert.ok(latency[0].Properties.includes(LV2 + 'reportsLatency'));
  });

  /* Every parameter as an input control port, the form every host shows and automates: its ID as
     the symbol, its name, range, default, how it steps (a switch toggled, a choice an integer
     with its labels as scale points), and its unit (lv2info does not print units: they are read
     from the Turtle). No parameter is published twice, as a property too. */
  test(`${edition.name}: lv2info: every parameter is an input control port with its name, range, default, steps and unit`, () => {
    const { ports } = lv2info(edition);
    const turtle = readNTriples(run('sordi', [path.join(bundleDir(), `${edition.name}.lv2`, 'dsp.ttl')]));
    const portNodes = turtle.objects(edition.uri, LV2 + 'port');
    const nodeOf = (symbol) => portNodes.find((n) => turtle.objects(n, LV2 + 'symbol')[0]?.value === symbol);
    // lv2info prints six decimals: a float's range like 0.02 comes back as 0.020000.
    const near = (a, b) => Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b));

    for (const want of params) {
      const symbol = symbolOf(want);
      const found = ports.filter((p) => p.Symbol[0] === symbol);
      assert.equal(found.length, 1, `${symbol}: ${found.length} ports`);
      const [port] = found;
      assert.ok(port.Type.includes(LV2 + 'ControlPort') && port.Type.includes(LV2 + 'InputPort'), symbol);
      const got = { name: port.Name[0], min: Number(port.Minimum[0]), max: Number(port.Maximum[0]), def: Number(port.Default[0]) };
      assert.equal(got.name, want.name, symbol);
      for (const key of ['min', 'max', 'def']) assert.ok(near(got[key], want[key]), `${symbol}: ${key} ${got[key]}, not ${want[key]}`);

      const properties = port.Properties ?? [];
      assert.equal(properties.includes(LV2 + 'toggled'), !!want.toggled, `${symbol}: a switch is toggled, nothing else`);
      assert.equal(properties.includes(LV2 + 'integer'), !!want.labels, `${symbol}: a choice is an integer, nothing else`);
      assert.equal(properties.includes(LV2 + 'enumeration'), !!want.labels, `${symbol}: a choice is an enumeration`);
      if (want.labels) {
        const points = (port['Scale Points'] ?? []).map((line) => /^(-?[\d.]+) = "(.*)"$/.exec(line))
          .map((m) => m && [Number(m[1]), m[2]]).sort((a, b) => a[0] - b[0]);   // lilv lists them in no order
        assert.deepEqual(points, want.labels.map((label, i) => [i, label]), `${symbol}: scale points`);
      }
      const units = turtle.objects(nodeOf(symbol), UNITS + 'unit');
      assert.deepEqual(units, want.unit ? [UNITS + want.unit] : [], `${symbol}: unit`);
    }
    // The bypass is the `enabled` port only; the other control inputs are the edition's parameters.
    const controlInputs = ports.filter((p) => p.Type.includes(LV2 + 'ControlPort') && p.Type.includes(LV2 + 'InputPort'));
    assert.deepEqual(controlInputs.map((p) => p.Symbol[0]).sort(), ['enabled', 'freeWheeling', ...params.map(symbolOf)].sort());
    assert.deepEqual(turtle.objects(edition.uri, PATCH + 'writable'), []);
    assert.deepEqual(turtle.objects(edition.uri, PATCH + 'readable'), []);
  });
}

/* What each edition plays in our lilv host: the Lite at its defaults; the full edition with every
   effect but the Octave and the Rotary in, choices away from their first label, and the song
   lock on at a tempo of its own (the board's tempo: the host gives none). The Octave and the
   Rotary bring a delay the host reads from the first block, before these ports were heard. The
   values are whole or short decimals, which cross as text unchanged. */
const PLAYED = {
  lite: {},
  full: { phOn: 1, flOn: 1, vbOn: 1, trOn: 1, phStages: 2, chMode: 1, trType: 1, sync: 1, tempo: 93,
          flFeedback: -40, vbDepth: 20, trDepth: 50, mix: 80, out_2: -3 },
};

/* The render tool's arguments for the same settings: the port symbols are the parameters' IDs. */
const renderSettings = (played) => Object.entries(played)
  .flatMap(([symbol, value]) => ['--set', `${symbol === 'out_2' ? 'out' : symbol}=${value}`]);

/* The block-length option in each layout hosts send it (Audacity's atom:Int of eight bytes among
   them), or not at all: the plug-in is instantiated every time and plays what the render tool
   renders, to the sample. The full board's glides step per 128-sample sub-block counted from each
   block's start, so it plays in blocks of whole sub-blocks here as in the render (512): other
   splits sound apart by up to 4e-4. */
test('lilv host: every block-length option layout instantiates and sounds as the render tool', () => {
  const dir = scratchDir('lilv-options');
  const input = path.join(dir, 'in.wav');
  run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '32', '-e', 'floating-point', input,
              'synth', '1.5', 'sine', '220', 'sine', '331', 'remix', '1', '2', 'gain', '-6']);

  for (const edition of EDITIONS) {
    const played = PLAYED[edition.key];
    const reference = path.join(dir, `${edition.key}-render.wav`);
    run(RENDER, ['--quiet', '--no-tail', ...edition.render, ...renderSettings(played), input, reference]);
    const want = readWav(reference).channels;
    const blocks = edition.key === 'full' ? ['--sub-blocks'] : [];

    for (const layout of ['int4', 'int8', 'long8', 'nominal', 'none']) {
      const what = `${edition.name}, ${layout}`;
      const output = path.join(dir, `${edition.key}-${layout}.wav`);
      const settings = Object.entries(played).map(([symbol, value]) => `${symbol}=${value}`);
      const said = run(OPTIONS_HOST, [...blocks, edition.uri, layout, '1', input, output, ...settings]);
      assert.match(said, /^events \d+$/m, what);
      const got = readWav(output).channels;
      for (let c = 0; c < 2; ++c) {
        assert.equal(got[c].length, want[c].length, `${what}: length`);
        const diff = maxDifference(got[c], want[c]);
        assert.ok(diff.worst <= 1e-6, `${what}, channel ${c}: differs from the render by ${diff.worst} at ${diff.where}`);
      }
    }
  }
});

/* An hour of blocks at 48 kHz (the test signal played over and over) with nothing changed: the
   plug-in writes no message to its output, where it once sent the bypass on every block. */
test('lilv host: an hour of unchanged blocks produces no output messages', () => {
  const dir = scratchDir('lilv-quiet');
  const input = path.join(dir, 'in.wav');
  run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '32', '-e', 'floating-point', input, 'synth', '1.5', 'pinknoise']);
  for (const edition of EDITIONS) {
    const said = run(OPTIONS_HOST, [edition.uri, 'int4', String(3600 / 1.5), input, path.join(dir, `${edition.key}.wav`)], { seconds: 100 });
    assert.match(said, /^events 0$/m, edition.name);
  }
});
