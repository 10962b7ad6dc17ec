'use strict';
/* The full edition's factory presets as LV2 hosts find them: listed by lilv with their names, each
   giving every control port its value (read from the bundle's Turtle with sordi), the sound of
   those port values the sound of the render tool's --preset, and a preset chosen in jalv's console
   setting jalv's controls. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { RENDER, lv2Env, run, scratchDir } = require('./host-env.js');
const { readNTriples } = require('./ntriples.js');
const { readWav, maxDifference } = require('../ardour/wav.js');
const { jalvConsole, controlValues, stop } = require('./jalv-console.js');

const URI = 'urn:kexon-audio:lumenor-tandrel';
const LV2 = 'http://lv2plug.in/ns/lv2core#';
const PSET = 'http://lv2plug.in/ns/ext/presets#';
const RDF_TYPE = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#type';
const RDFS_LABEL = 'http://www.w3.org/2000/01/rdf-schema#label';
const OPTIONS_HOST = process.env.KX_OPTIONS_HOST;

const bundle = (name) => path.join(lv2Env().LV2_PATH.split(':')[0], `${name}.lv2`);
const factoryNames = () => run(RENDER, ['--list-presets']).trim().split('\n').map((line) => line.split('\t')[0]);

/* Each preset of the bundle in file order: its URI, label and port values by symbol. */
function bundlePresets(name) {
  const manifest = path.join(bundle(name), 'manifest.ttl');
  const text = run('sordi', [manifest]);
  const turtle = readNTriples(text);
  const number = (uri) => Number(/(\d+)$/.exec(uri)[1]);   // ...:presetN, N the program's place from 1
  const subjects = [...new Set([...text.matchAll(/^<([^>]+)> <[^>]+#type> <[^>]+presets#Preset> \.$/gm)].map((m) => m[1]))]
    .sort((a, b) => number(a) - number(b));
  return subjects.map((uri) => {
    assert.deepEqual(turtle.objects(uri, RDF_TYPE), [PSET + 'Preset']);
    const ports = {};
    for (const node of turtle.objects(uri, LV2 + 'port'))
      ports[turtle.one(node, LV2 + 'symbol').value] = Number(turtle.one(node, PSET + 'value').value);
    return { uri, label: turtle.one(uri, RDFS_LABEL).value, ports };
  });
}

/* The plug-in's input control ports that are its parameters, with their ranges. */
function parameterPorts() {
  const turtle = readNTriples(run('sordi', [path.join(bundle('Lumenor Tandrel'), 'dsp.ttl')]));
  const ports = {};
  for (const node of turtle.objects(URI, LV2 + 'port')) {
    const types = turtle.objects(node, RDF_TYPE);
    const symbol = turtle.one(node, LV2 + 'symbol').value;
    if (types.includes(LV2 + 'ControlPort') && types.includes(LV2 + 'InputPort') && !['enabled', 'freeWheeling'].includes(symbol))
      ports[symbol] = { min: Number(turtle.one(node, LV2 + 'minimum').value), max: Number(turtle.one(node, LV2 + 'maximum').value) };
  }
  return ports;
}

test('the factory presets are listed by lilv, each with its name and every control port\'s value', () => {
  const names = factoryNames();
  assert.ok(names.length >= 24, names.join('\n'));
  const presets = bundlePresets('Lumenor Tandrel');
  assert.deepEqual(presets.map((p) => p.label), names);

  const ports = parameterPorts();
  assert.equal(Object.keys(ports).length, 42, 'every setting but the bypass, which is the enabled port');
  for (const preset of presets) {
    assert.deepEqual(Object.keys(preset.ports).sort(), Object.keys(ports).sort(), preset.label);
    for (const [symbol, value] of Object.entries(preset.ports))
      assert.ok(value >= ports[symbol].min && value <= ports[symbol].max, `${preset.label}: ${symbol} ${value}`);
  }
  const jet = presets.find((p) => p.label === 'Jet Phase').ports;
  // The output level's symbol is "out_2": "out" is the plug-in's event output.
  assert.deepEqual([jet.phOn, jet.phStages, jet.phRate, jet.phFeedback, jet.chOn, jet.out_2], [1, 3, 0.12, 70, 0, -3]);

  // lilv's own reader finds them for the plug-in, and none for the Lite, whose one program is no preset.
  const info = run('lv2info', [URI]);
  for (const name of names) assert.match(info, new RegExp(`^\\s+${name.replace(/[-]/g, '\\$&')}$`, 'm'));
  assert.deepEqual(bundlePresets('Lumenor Tandrel Lite'), []);
});

test('lilv host: a preset\'s port values sound as the render tool\'s --preset', () => {
  const dir = scratchDir('lv2-presets');
  const input = path.join(dir, 'in.wav');
  run('sox', ['-n', '-r', '48000', '-c', '2', '-b', '32', '-e', 'floating-point', input,
              'synth', '1.5', 'sine', '220', 'sine', '331', 'remix', '1', '2', 'gain', '-6']);
  const presets = bundlePresets('Lumenor Tandrel');

  // Presets without the Octave or the Rotary, whose delay a host reads before the ports are set.
  for (const name of ['Jet Phase', 'Eighties Wide', 'Metal Flange']) {
    const reference = path.join(dir, `${name}-render.wav`);
    run(RENDER, ['--quiet', '--no-tail', '--preset', name, input, reference]);
    const output = path.join(dir, `${name}-lv2.wav`);
    const settings = Object.entries(presets.find((p) => p.label === name).ports).map(([s, v]) => `${s}=${v}`);
    run(OPTIONS_HOST, [URI, 'int4', '1', input, output, ...settings]);
    const want = readWav(reference).channels, got = readWav(output).channels;
    for (let c = 0; c < 2; ++c) {
      assert.equal(got[c].length, want[c].length, `${name}: length`);
      const diff = maxDifference(got[c], want[c]);
      // The port values cross as decimal text, a rate's last bit with them: 1e-5, not the 1e-6
      // of a setting the host leaves alone.
      assert.ok(diff.worst <= 1e-5, `${name}, channel ${c}: differs from the render by ${diff.worst} at ${diff.where}`);
    }
  }
});

/* jalv on a JACK server of its own (dummy driver). */
let jackd, env;

before(async () => {
  env = lv2Env({ JACK_DEFAULT_SERVER: `kx-lv2-presets-${process.pid}`, JACK_NO_START_SERVER: '1' });
  jackd = spawn('jackd', ['--no-realtime', '-d', 'dummy', '-r', '48000', '-p', '256'], { env, stdio: 'ignore' });
  run('jack_wait', ['-w', '-t', '20'], { env, seconds: 25 });
});

after(() => stop(jackd));

test('jalv: a preset chosen in its console sets every control to the preset\'s value', async () => {
  const preset = bundlePresets('Lumenor Tandrel').find((p) => p.label === 'Overdriven Organ');
  const said = await jalvConsole([URI], ['presets', `preset ${preset.uri}`, 'controls'], env);

  assert.ok(said.includes(`${preset.uri} (Overdriven Organ)`), `jalv's list of presets:\n${said}`);
  const values = controlValues(said.slice(said.lastIndexOf('ocSub1 = ')));   // what its "controls" printed last
  for (const [symbol, value] of Object.entries(preset.ports))
    assert.ok(Math.abs(values[symbol] - value) < 1e-4, `${symbol}: jalv shows ${values[symbol]}, the preset ${value}\n${said}`);
});
