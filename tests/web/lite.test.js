'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const KXLite = require('../../Shared/web/kx-lite.js');
const { fakeWindow, load } = require('./fakes');

const pct = { id: 'chMix', min: 0, max: 100, unit: '%', def: 45 };

test('travel of a value and back: linear, logarithmic, stepped', () => {
  const log = { min: 20, max: 20000, log: true };
  const stepped = { min: 0, max: 10, step: 0.5 };
  assert.equal(KXLite.toTravel(pct, 45), 0.45);
  assert.equal(KXLite.fromTravel(pct, 0.45), 45);
  assert.equal(KXLite.fromTravel(pct, -0.2), 0, 'limited to the travel');
  assert.equal(KXLite.fromTravel(pct, 1.3), 100);
  assert.ok(Math.abs(KXLite.fromTravel(log, 0.5) - 632.4555) < 1e-3);
  assert.ok(Math.abs(KXLite.toTravel(log, 200) - 1 / 3) < 1e-12);
  assert.equal(KXLite.fromTravel(stepped, 0.33), 3.5);
  assert.equal(KXLite.fromTravel(stepped, 0.31), 3);
});

test('shown text: the format, else one decimal and the unit', () => {
  assert.equal(KXLite.shown({ fmt: (x) => Math.round(x) + ' %' }, 44.6), '45 %');
  assert.equal(KXLite.shown(pct, 44.66), '44.7 %');
  assert.equal(KXLite.shown({ min: 0, max: 1 }, 0.25), '0.3');
});

test('knob arcs: angles clockwise from straight up, radius 30', () => {
  // The track, from -2.36 to +2.36 radians: the large arc.
  assert.equal(KXLite.arc(-2.36, 2.36, 30), 'M -21.13 21.29 A 30 30 0 1 1 21.13 21.29');
  // chMix at 45: the value reaches -2.36 + 4.72 * 0.45 = -0.236 radians.
  assert.equal(KXLite.arc(-2.36, -0.236, 30), 'M -21.13 21.29 A 30 30 0 0 1 -7.01 -29.17');
});

/* The kit's values in a page hosted by the fake bridge, with the given face hooks. */
function hostedValues(hooks = {}) {
  const win = load(fakeWindow({ bridge: true }), 'Shared/web/kx-host.js', 'Shared/web/kx-lite.js');
  win.add('select', 'winSize').value = '1';
  const changes = [];
  const m = win.KXLite.values([
    { id: 'chOn', label: 'Chorus', toggle: true, def: 1 },
    pct,
    { id: 'mode', label: 'Mode', choices: ['a', 'b', 'c'] }
  ], { paint: () => {}, onChange: (id, x) => changes.push([id, x]), onState: hooks.onState });
  win.KXHost.attach({ app: win.add('div', 'app'), width: 900, height: 560, onState: m.take });
  const sets = () => win.sent.filter((s) => s.msg.t === 'set').map((s) => [s.msg.id, s.msg.v]);
  return { win, m, changes, sets };
}

test('set limits knobs, ignores repeats, and reaches the host only after the first record', () => {
  const { win, m, changes, sets } = hostedValues();
  assert.equal(win.KXLite.HOST, true);
  assert.deepEqual({ ...m.v }, { chOn: 1, chMix: 45, mode: 0, bypass: 0 });

  m.set('chMix', 60);
  assert.deepEqual(sets(), [], 'nothing before the first record');
  assert.equal(m.v.chMix, 60, 'the face still moves');

  win.record({ p: {} });
  m.set('chMix', 250);
  m.set('chMix', 100);
  m.set('chOn', 0);
  m.set('mode', 2);
  m.set('bypass', 1);
  m.set('mode', 7);
  assert.deepEqual(sets(), [['chMix', 100], ['chOn', false], ['mode', 2], ['bypass', 1], ['mode', 7]],
                   'switches as booleans, knobs limited, menus and bypass as numbers');
  assert.deepEqual(changes.map((c) => c[0]), ['chMix', 'chMix', 'chOn', 'mode', 'bypass', 'mode']);

  m.set('chMix', 40, true);
  assert.equal(sets().length, 5, 'a value from the host is not sent back');
});

test('records move the values unless the face moved them in the last 250 ms', () => {
  const states = [];
  const { win, m, changes } = hostedValues({ onState: (d) => states.push(d) });
  win.clock.now = 5000;
  win.record({ p: { chOn: false, chMix: 45.0, mode: 1, bypass: true, other: 3 } });
  assert.deepEqual({ ...m.v }, { chOn: 0, chMix: 45, mode: 1, bypass: 1 });
  assert.deepEqual(changes, [['chOn', 0], ['mode', 1], ['bypass', 1]], 'an unchanged 45 is no change');
  assert.equal(states.length, 1);

  m.set('chMix', 70);
  win.clock.now = 5100;
  win.record({ p: { chMix: 60, chOn: true } });
  assert.equal(m.v.chMix, 70, 'dragged 100 ms ago: the echo does not move it');
  assert.equal(m.v.chOn, 1);
  win.clock.now = 5300;
  win.record({ p: { chMix: 60 } });
  assert.equal(m.v.chMix, 60);

  win.record({ p: { chMix: '10', mode: null, bypass: undefined } });
  assert.deepEqual({ ...m.v }, { chOn: 1, chMix: 60, mode: 1, bypass: 1 }, 'neither number nor boolean: ignored');
  win.record({ p: { chMix: 180 } });
  assert.equal(m.v.chMix, 180, 'the host\'s values are taken as they come');
});

test('waiting: inside the plug-in, no record for longer than two of the heartbeats (one a second)', () => {
  const { win, m } = hostedValues();
  win.clock.now = 2000;
  assert.equal(m.waiting(), false);
  win.clock.now = 2501;
  assert.equal(m.waiting(), true);
  win.record({});
  win.clock.now = 5001;
  assert.equal(m.waiting(), false);
  win.clock.now = 5002;
  assert.equal(m.waiting(), true);

  const browser = load(fakeWindow(), 'Shared/web/kx-host.js', 'Shared/web/kx-lite.js');
  browser.clock.now = 1e6;
  assert.equal(browser.KXLite.HOST, false);
  assert.equal(browser.KXLite.values([pct], { paint: () => {} }).waiting(), false);
});
