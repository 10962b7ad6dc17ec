'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const L = require('../../Shared/web/lumenor.js');

test('fmtHz', () => {
  const cases = [[50, '50.0 Hz'], [99.95, '100.0 Hz'], [100, '100 Hz'], [440, '440 Hz'], [999.4, '999 Hz'],
                 [1000, '1.00 kHz'], [2400, '2.40 kHz'], [9999, '10.00 kHz'], [10000, '10.0 kHz'], [12000, '12.0 kHz']];
  for (const [f, text] of cases) assert.equal(L.fmtHz(f), text, String(f));
});

test('fmtDb', () => {
  const cases = [[[0], '+0.0 dB'], [[3.25, 2], '+3.25 dB'], [[-6], '-6.0 dB'], [[12, 0], '+12 dB']];
  for (const [args, text] of cases) assert.equal(L.fmtDb(...args), text, JSON.stringify(args));
});

test('parseNum reads a typed number with an optional k', () => {
  const cases = [['2.4k', 2400], ['250 hz', 250], ['-3.5 dB', -3.5], ['.5', 0.5], ['  1.5 K ', 1500],
                 ['+7', 7], ['12.', 12], ['3 k', 3000], ['1e3', 1]];
  for (const [s, x] of cases) assert.equal(L.parseNum(s), x, s);
  for (const s of ['k2', '', 'abc', '-', '.', 'Hz 40']) assert.ok(Number.isNaN(L.parseNum(s)), s);
});

test('knob travel: linear and logarithmic, both ways', () => {
  const log = { min: 20, max: 20000, skew: 'log' };
  assert.ok(Math.abs(L.knob.fromPos(0.5, log) - 632.4555) < 1e-3);
  assert.ok(Math.abs(L.knob.toPos(2000, log) - 2 / 3) < 1e-12);
  const lin = { min: -24, max: 24 };
  assert.equal(L.knob.toPos(0, lin), 0.5);
  assert.equal(L.knob.fromPos(0.75, lin), 12);
});

test('knob arc path: points on radius 50 about (61, 61), 276 degrees of travel', () => {
  // The whole travel: from -138 to +138 degrees, the large arc.
  assert.equal(L.knob.arcPath(0, 1), 'M 27.54 98.16 A 50 50 0 1 1 94.46 98.16');
  // From the middle (straight up) a quarter of the travel either way: small arcs, drawn clockwise.
  assert.equal(L.knob.arcPath(0.5, 0.75), 'M 61.00 11.00 A 50 50 0 0 1 107.68 43.08');
  assert.equal(L.knob.arcPath(0.5, 0.25), 'M 14.32 43.08 A 50 50 0 0 1 61.00 11.00');
  assert.equal(L.knob.arcPath(0.5, 0.50005), '');
  // 180 degrees is not yet the large arc; just past it is.
  assert.match(L.knob.arcPath(0, 180 / 276), / 0 0 1 /);
  assert.match(L.knob.arcPath(0, 180.5 / 276), / 0 1 1 /);
});
