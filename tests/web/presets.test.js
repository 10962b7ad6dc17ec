'use strict';
/* The preset rules of the full face's browser preview: the factory file read strictly, a preset's
   values over the board's defaults, the user's presets in storage, stepping round the list. */
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const P = require('../../tandrel/full/tandrel-presets.js');
const { PARAMS } = require('../../tandrel/full/tandrel.js');

const declared = Object.fromEntries(PARAMS.map((p) => [p.id, p]));
const fixture = fs.readFileSync(path.join(__dirname, 'fixtures', 'presets.json'), 'utf8');

function memory() {
  const m = {};
  return { getItem: (k) => (k in m ? m[k] : null), setItem: (k, v) => { m[k] = String(v); }, m };
}

test('the face describes all 43 board settings once', () => {
  assert.equal(PARAMS.length, 43);
  assert.equal(new Set(PARAMS.map((p) => p.id)).size, 43);
});

test('a preset starts from the defaults with every effect and the song lock off, choices by label or index', () => {
  const [clear, tri] = P.factory(fixture, declared);
  assert.equal(clear.values.chOn, 1);
  assert.equal(clear.values.chRate, 0.4);
  assert.equal(clear.values.chMode, 0);
  assert.equal(clear.values.phRate, 0.5);         // a default the preset leaves alone
  for (const id of ['ocOn', 'phOn', 'flOn', 'vbOn', 'trOn', 'roOn', 'sync']) assert.equal(clear.values[id], 0, id);
  assert.equal(tri.values.chMode, 1);
  assert.equal(clear.group, 'Choruses');
});

test('a broken factory file is refused whole, with the reason', () => {
  const one = (settings, name = 'X') => JSON.stringify({ presets: [{ name, group: 'G', settings }] });
  const cases = [
    ['not json', /JSON|Unexpected/],
    [JSON.stringify({ list: [] }), /no "presets" list/],
    [one({ chRate: 99 }), /chRate: 99 is outside 0.05 to 10/],
    [one({ chMode: 'Quad' }), /chMode: no choice "Quad"/],
    [one({ chMode: 3 }), /chMode: no choice 3/],
    [one({ nope: 1 }), /no setting "nope"/],
    [one({ bypass: 1 }), /no setting "bypass"/],
    [one({ chOn: 2 }), /chOn: not 0 or 1/],
    [one({}, ' padded '), /no proper name/],
    [JSON.stringify({ presets: [{ name: 'A', settings: {} }, { name: 'A', settings: {} }] }), /two presets are named "A"/]
  ];
  for (const [text, why] of cases) assert.throws(() => P.factory(text, declared), why, text);
});

test('user presets: saved beside the factory ones, listed after them by name, kept, deleted', () => {
  const store = memory();
  const factory = P.factory(fixture, declared);
  const book = P.book(factory, declared, store);
  const v = Object.assign({}, factory[0].values, { chMix: 77, bypass: 1 });
  assert.deepEqual(book.save('  Zed   one ', v), { ok: true, name: 'Zed one' });
  assert.equal(book.save('Alpha', v).ok, true);
  assert.deepEqual(book.save('clear chorus', v), { ok: false, note: P.TAKEN });   // any case
  assert.equal(book.save('   ', v).ok, false);
  assert.deepEqual(book.list().map((p) => [p.name, p.user]),
    [['Clear Chorus', false], ['Wide Tri', false], ['Slow Leslie', false], ['Jet Flange', false], ['Alpha', true], ['Zed one', true]]);
  assert.equal(book.values('Zed one').chMix, 77);
  assert.equal('bypass' in book.values('Zed one'), false);   // a preset never carries the bypass

  const again = P.book(factory, declared, store);                 // the next visit
  assert.equal(again.values('Alpha').chMix, 77);
  assert.equal(again.remove('Clear Chorus').ok, false);
  assert.equal(again.remove('Nobody').ok, false);
  assert.equal(again.remove('Alpha').ok, true);
  assert.equal(P.book(factory, declared, store).values('Alpha'), null);
});

test('stored presets that break the rules are left out, the rest kept', () => {
  const store = memory();
  store.setItem('kxpresets.tandrel', JSON.stringify({ Good: { chMix: 20 }, Bad: { chMix: 'loud' }, 'Clear Chorus': { chMix: 1 } }));
  const book = P.book(P.factory(fixture, declared), declared, store);
  assert.deepEqual(book.list().filter((p) => p.user).map((p) => p.name), ['Good']);
  store.setItem('kxpresets.tandrel', '{broken');
  assert.equal(P.book([], declared, store).list().length, 0);
});

test('previous and next go round the list; from no preset they start at an end', () => {
  const list = [{ name: 'a' }, { name: 'b' }, { name: 'c' }];
  const cases = [['a', 1, 'b'], ['c', 1, 'a'], ['a', -1, 'c'], ['', 1, 'a'], ['', -1, 'c'], ['gone', 1, 'a']];
  for (const [from, d, to] of cases) assert.equal(P.step(list, from, d), to, `${from} ${d}`);
  assert.equal(P.step([], 'a', 1), '');
});
