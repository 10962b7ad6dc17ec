'use strict';
/* The LV2 bundle as lilv's tools see it: listed, its ports, its class, and the host parameters it
   publishes read from its Turtle with a real reader (sordi). */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { URI, RENDER, lv2Env, run, scratchDir } = require('./host-env.js');
const { readNTriples } = require('./ntriples.js');
const { readWav, maxDifference } = require('../ardour/wav.js');

const LV2 = 'http://lv2plug.in/ns/lv2core#';
const PATCH = 'http://lv2plug.in/ns/ext/patch#';
const UNITS = 'http://lv2plug.in/ns/extensions/units#';

const OPTIONS_HOST = process.env.KX_OPTIONS_HOST;   // our small lilv host: tests/hosts/lv2/options-host.c

/* The edition's parameters besides the bypass (which hosts get as the `enabled` port): name,
   range and default in their own units, as the stand-alone application shows them. */
const EDITION = [
  { id: 'chOn', name: 'Chorus', min: 0, max: 1, def: 1 },
  { id: 'chMix', name: 'Chorus mix', min: 0, max: 100, def: 45 },
  { id: 'phOn', name: 'Phaser', min: 0, max: 1, def: 0 },
  { id: 'phMix', name: 'Phaser mix', min: 0, max: 100, def: 50 },
  { id: 'trOn', name: 'Tremolo', min: 0, max: 1, def: 0 },
  { id: 'trDepth', name: 'Tremolo depth', min: 0, max: 100, def: 60 },
  { id: 'mix', name: 'Mix', min: 0, max: 100, def: 100 },
];
const SWITCHES = new Set(['chOn', 'phOn', 'trOn']);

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

const lv2info = () => readLv2Info(run('lv2info', [URI]));
const bundleDir = () => lv2Env().LV2_PATH.split(':')[0];

test('lv2ls lists the plug-in once', () => {
  const uris = run('lv2ls', []).split('\n');
  assert.equal(uris.filter((u) => u === URI).length, 1, uris.join('\n'));
});

test('lv2info: a chorus/modulator plug-in by Kexon Audio that reports its latency', () => {
  const { head } = lv2info();
  assert.match(head, /^\s*Name:\s+Lumenor Tandrel Lite$/m);
  assert.match(head, /^\s*Class:\s+(Chorus|Modulator) Plugin$/m);
  assert.match(head, /^\s*Author:\s+Kexon Audio$/m);
  assert.match(head, /^\s*Has latency:\s+yes, reported by port \d+$/m);
});

test('lv2info: two audio inputs, two outputs, the enabled switch and the latency port', () => {
  const { ports } = lv2info();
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

/* Every parameter as an input control port, the form every host shows and automates: its ID as the
   symbol, its name, range, default, how it steps, and its unit (lv2info does not print units: they
   are read from the Turtle). No parameter is published twice, as a property too. */
test('lv2info: every parameter is an input control port with its name, range, default and unit', () => {
  const { ports } = lv2info();
  const turtle = readNTriples(run('sordi', [path.join(bundleDir(), 'Lumenor Tandrel Lite.lv2', 'dsp.ttl')]));
  const portNodes = turtle.objects(URI, LV2 + 'port');
  const nodeOf = (symbol) => portNodes.find((n) => turtle.objects(n, LV2 + 'symbol')[0]?.value === symbol);

  for (const want of EDITION) {
    const found = ports.filter((p) => p.Symbol[0] === want.id);
    assert.equal(found.length, 1, `${want.id}: ${found.length} ports`);
    const [port] = found;
    assert.ok(port.Type.includes(LV2 + 'ControlPort') && port.Type.includes(LV2 + 'InputPort'), want.id);
    assert.deepEqual({ id: want.id, name: port.Name[0], min: Number(port.Minimum[0]), max: Number(port.Maximum[0]),
                       def: Number(port.Default[0]) }, { id: want.id, name: want.name, min: want.min, max: want.max, def: want.def });
    const properties = port.Properties ?? [];
    assert.equal(properties.includes(LV2 + 'toggled'), SWITCHES.has(want.id), `${want.id}: a switch is toggled, a knob is not`);
    const units = turtle.objects(nodeOf(want.id), UNITS + 'unit');
    assert.deepEqual(units, SWITCHES.has(want.id) ? [] : [UNITS + 'pc'], `${want.id}: unit`);
  }
  // The bypass is the `enabled` port only; the other control inputs are the edition's parameters.
  const controlInputs = ports.filter((p) => p.Type.includes(LV2 + 'ControlPort') && p.Type.includes(LV2 + 'InputPort'));
  assert.deepEqual(controlInputs.map((p) => p.Symbol[0]).sort(),
                   ['enabled', 'freeWheeling', ...EDITION.map((e) => e.id)].sort());
  assert.deepEqual(turtle.objects(URI, PATCH + 'writable'), []);
  assert.deepEqual(turtle.objects(URI, PATCH + 'readable'), []);
});

/* The block-length option in each layout hosts send it (Audacity's atom:Int of eight bytes among
   them), or not at all: the plug-in is instantiated every time and plays what the render tool
   renders, to the sample. */
test('lilv host: every block-length option layout instantiates and sounds as the render tool', () => {
  const dir = scratchDir('lilv-options');
  const input = path.join(dir, 'in.wav');
  run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '32', '-e', 'floating-point', input,
              'synth', '1.5', 'sine', '220', 'sine', '331', 'remix', '1', '2', 'gain', '-6']);
  const reference = path.join(dir, 'render.wav');
  run(RENDER, ['--quiet', '--no-tail', input, reference]);
  const want = readWav(reference).channels;

  for (const layout of ['int4', 'int8', 'long8', 'nominal', 'none']) {
    const output = path.join(dir, `${layout}.wav`);
    const said = run(OPTIONS_HOST, [URI, layout, '1', input, output]);
    assert.match(said, /^events \d+$/m, layout);
    const got = readWav(output).channels;
    for (let c = 0; c < 2; ++c) {
      assert.equal(got[c].length, want[c].length, `${layout}: length`);
      const diff = maxDifference(got[c], want[c]);
      assert.ok(diff.worst <= 1e-6, `${layout}, channel ${c}: differs from the render by ${diff.worst} at ${diff.where}`);
    }
  }
});

/* An hour of blocks at 48 kHz (the test signal played over and over) with nothing changed: the
   plug-in writes no message to its output, where it once sent the bypass on every block. */
test('lilv host: an hour of unchanged blocks produces no output messages', () => {
  const dir = scratchDir('lilv-quiet');
  const input = path.join(dir, 'in.wav');
  run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '32', '-e', 'floating-point', input, 'synth', '1.5', 'pinknoise']);
  const said = run(OPTIONS_HOST, [URI, 'int4', String(3600 / 1.5), input, path.join(dir, 'out.wav')], { seconds: 100 });
  assert.match(said, /^events 0$/m);
});
