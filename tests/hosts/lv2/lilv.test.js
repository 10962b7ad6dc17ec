'use strict';
/* The LV2 bundle as lilv's tools see it: listed, its ports, its class, and the host parameters it
   publishes read from its Turtle with a real reader (sordi). */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { URI, lv2Env, run } = require('./host-env.js');
const { readNTriples } = require('./ntriples.js');

const LV2 = 'http://lv2plug.in/ns/lv2core#';
const PATCH = 'http://lv2plug.in/ns/ext/patch#';
const RDFS = 'http://www.w3.org/2000/01/rdf-schema#';
const RDF_TYPE = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#type';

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

test('the bundle publishes the edition\'s parameters with their names, ranges and defaults', () => {
  const turtle = readNTriples(run('sordi', [path.join(bundleDir(), 'Lumenor Tandrel Lite.lv2', 'dsp.ttl')]));
  const writable = turtle.objects(URI, PATCH + 'writable');
  const readable = turtle.objects(URI, PATCH + 'readable');
  const number = (s, p) => Number(turtle.one(s, p).value);

  for (const want of EDITION) {
    const property = `${URI}:${want.id}`;
    assert.ok(writable.includes(property) && readable.includes(property), `${want.id} is not a host parameter`);
    assert.ok(turtle.objects(property, RDF_TYPE).includes(LV2 + 'Parameter'), want.id);
    assert.deepEqual({
      id: want.id,
      name: turtle.one(property, RDFS + 'label').value,
      min: number(property, LV2 + 'minimum'),
      max: number(property, LV2 + 'maximum'),
      def: number(property, LV2 + 'default'),
    }, want);
    assert.equal(turtle.objects(property, LV2 + 'portProperty').includes(LV2 + 'toggled'), SWITCHES.has(want.id),
      `${want.id}: a switch is toggled, a knob is not`);
  }
});
