'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { fakeWindow, load } = require('./fakes');

/* A window inside the plug-in with the host attached; the app element and the size menu exist. */
function hosted(o = {}) {
  const win = load(fakeWindow({ bridge: true, width: o.width || 900, height: o.height || 560 }),
                   'Shared/web/kx-host.js');
  const app = win.add('div', 'app');
  const menu = win.add('select', 'winSize');
  menu.value = '1';
  const seen = { ui: [], state: [] };
  win.KXHost.attach({
    app, width: 900, height: 560,
    onUi: (t) => seen.ui.push(t),
    onState: (d) => { if (d.boom) throw new Error('faulty face'); seen.state.push(d); }
  });
  return { win, app, menu, seen, H: win.KXHost, msgs: (t) => win.sent.filter((s) => s.msg.t === t).map((s) => s.msg) };
}

test('in a browser the host is inactive and attaching does nothing', () => {
  const win = load(fakeWindow(), 'Shared/web/kx-host.js');
  assert.equal(win.KXHost.active, false);
  win.KXHost.attach({ app: win.add('div', 'app'), width: 900, height: 560 });
  assert.equal(win.document.body.classList.contains('hosted'), false);
  assert.doesNotThrow(() => { win.KXHost.grab('mix', true); win.KXHost.msg({ a: 1 }); });
});

test('attaching styles the page as hosted and says "ready" first', () => {
  const { win, H } = hosted();
  assert.equal(H.active, true);
  assert.equal(win.document.body.classList.contains('hosted'), true);
  assert.deepEqual(win.sent[0], { id: 'kx', msg: { t: 'ready' } });
  assert.equal(win.document.head.children.length, 1);
});

test('settings and text wait for the first record; gestures and engine messages do not', () => {
  const { win, H, msgs } = hosted();
  H.set('chMix', 60);
  H.saveUi('hello');
  H.grab('chMix', 1);
  H.msg({ n: 1 });
  assert.deepEqual(msgs('set'), []);
  assert.deepEqual(msgs('ui'), []);
  assert.deepEqual(msgs('grab'), [{ t: 'grab', id: 'chMix', v: true }]);
  assert.equal(msgs('msg').length, 1);
  assert.equal(H.fresh('chMix'), true, 'a dropped set does not count as touched');

  win.record({ p: {} });
  assert.equal(H.started, true);
  H.set('chMix', 60);
  H.grab('chMix', 0);
  assert.deepEqual(msgs('set'), [{ t: 'set', id: 'chMix', v: 60 }]);
  assert.deepEqual(msgs('grab')[1], { t: 'grab', id: 'chMix', v: false });
});

test('a value the face set stays its own for 250 ms', () => {
  const { win, H } = hosted();
  win.record({});
  win.clock.now = 1000;
  H.set('mix', 20);
  for (const [t, fresh] of [[1000, false], [1249, false], [1250, false], [1251, true]]) {
    win.clock.now = t;
    assert.equal(H.fresh('mix'), fresh, `at ${t} ms`);
  }
  assert.equal(H.fresh('chMix'), true, 'never set');
});

test('saveUi cuts the text to 8000 code units; msg turns typed arrays into plain ones', () => {
  const { win, H, msgs } = hosted();
  win.record({});
  H.saveUi('x'.repeat(10000));
  assert.equal(msgs('ui')[0].v.length, 8000);
  H.saveUi(42);
  assert.equal(msgs('ui')[1].v, '42');
  H.msg({ curve: new Float32Array([0.5, 0.25]), bytes: new DataView(new Uint8Array([7, 9]).buffer), name: 'x' });
  assert.deepEqual(msgs('msg')[0].v, { curve: [0.5, 0.25], bytes: [7, 9], name: 'x' });
});

test('records: clip within (0.2, 1] refits, ui reaches the face, a faulty face does not stop the stream', () => {
  const { win, app, H, seen } = hosted({ width: 800, height: 600 });
  assert.equal(app.style.transform, 'scale(' + 800 / 900 + ')', 'fitted at once');

  win.record({ clip: 0.5, sr: 48000, ui: 'stored' });
  assert.equal(win.document.body.style.width, '400px');
  assert.equal(win.document.body.style.height, '300px');
  assert.equal(app.style.transform, 'scale(' + 400 / 900 + ')');
  assert.equal(app.style.zoom, String(400 / 900));
  assert.equal(H.sr, 48000);
  assert.deepEqual(seen.ui, ['stored']);

  for (const clip of [0.1, 1.5, 0.503, 0.2]) {
    win.record({ clip });
    assert.equal(H.clip, 0.5, `clip ${clip} ignored`);
  }
  win.record({ clip: 0.8, sr: 0 });
  assert.equal(H.clip, 0.8);
  assert.equal(H.sr, 48000, 'a record without a rate keeps the last one');

  const before = seen.state.length;
  win.record('not a record');
  win.record([1, 2]);
  assert.equal(seen.state.length, before);
  win.record({ boom: true });
  win.record({ p: { mix: 5 } });
  assert.equal(seen.state.length, before + 1);
});

test('the face reads the host\'s scale as its zoom and cannot change it', () => {
  const { win, app } = hosted({ width: 450, height: 280 });
  assert.equal(app.getAttribute('data-kxhost'), '');
  assert.equal(app.style.zoom, '0.5');
  app.style.zoom = 3;
  assert.equal(app.style.zoom, '0.5');
  assert.equal(win.getComputedStyle(app).zoom, '0.5');
  assert.equal(win.getComputedStyle(app).getPropertyValue('zoom'), '0.5');
  assert.equal(win.getComputedStyle(app).color, 'ink', 'other properties pass through');
  const other = win.add('div', 'other');
  assert.equal(win.getComputedStyle(other).zoom, '1');
});

test('each applied window size asks the editor for that size once', () => {
  const { win, menu, msgs } = hosted();
  const pick = (value) => { menu.value = value; win.dispatchEvent(new win.Event('kxwindow')); };
  pick('1');
  pick('1.25');
  pick('1.25');
  pick('fit');
  pick('fit');
  pick('0.75');
  pick('nonsense');
  assert.deepEqual(msgs('zoom').map((m) => m.v), [1, 1.25, 1, 0.75, 1]);
});

test('oneKnob pushes only what changed and takes slots back from the stored text', () => {
  const { win, H, msgs } = hosted();
  win.record({});
  const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false };
  let painted = 0;
  const k = H.oneKnob({ S, count: 4, paint: () => painted++ });
  k.push();
  k.push();
  assert.deepEqual(msgs('set').map((m) => [m.id, m.v]), [['amount', 0.5], ['character', 1], ['bypass', false]]);
  S.slots.A.amt = 0.75;
  k.push();
  assert.deepEqual(msgs('set').slice(3).map((m) => [m.id, m.v]), [['amount', 0.75]]);

  k.onUi(JSON.stringify({ slot: 'B', slots: { A: { amt: 7, preset: 9.4 }, B: { amt: -1, preset: 1.6 } } }));
  assert.deepEqual(S.slots, { A: { amt: 1, preset: 3 }, B: { amt: 0, preset: 2 } });
  assert.equal(S.slot, 'B');
  k.onUi('not json');
  assert.equal(S.slot, 'B');

  win.clock.now = 10000;
  k.onState({ p: { amount: 0.4, character: 2, bypass: false } });
  assert.equal(S.slots.B.amt, 0.4);
  assert.equal(painted, 1);
  k.onState({ p: { amount: 0.40001, character: 2.2, bypass: false } });
  assert.equal(painted, 1, 'within 1e-4 and the same preset: no change');
});

test('messages go out as ASCII-only JSON and arrive whole, a split character as U+FFFD', () => {
  const { win, H } = hosted();
  win.record({});
  const clef = '\ud834\udd1e';
  const cases = [
    ['accents and signs', 'Crème ✓ – 50 %', 'Crème ✓ – 50 %'],
    ['a character beyond 16 bits', 'clef ' + clef, 'clef ' + clef],
    ['line and paragraph separators', 'a\u2028b\u2029c\u007f', 'a\u2028b\u2029c\u007f'],
    ['a pair cut by the 8000 limit', 'x'.repeat(7999) + clef, 'x'.repeat(7999) + '\ufffd'],
    ['lone halves', '\udd1e<\ud834', '\ufffd<\ufffd'],
    ['quotes and backslashes', '"\\u00e9\\"', '"\\u00e9\\"']
  ];
  for (const [name, text, arrives] of cases) {
    const before = win.posted.length;
    H.saveUi(text);
    assert.equal(win.posted.length, before + 1, name);
    const raw = win.posted[before];
    assert.match(raw, /^[\x20-\x7e]*$/, name);
    assert.deepEqual(JSON.parse(raw), { eventId: 'kx', payload: { t: 'ui', v: arrives } }, name);
  }
  H.msg({ name: 'é' });
  assert.match(win.posted[win.posted.length - 1], /"name":"\\u00e9"/);
});

test('the page takes no drops: dragover and drop are refused wherever they land, hosted or not', () => {
  const drag = (win, type) => {
    const e = { type, defaultPrevented: false, dataTransfer: { dropEffect: 'copy' },
                preventDefault() { this.defaultPrevented = true; } };
    win.dispatchEvent(e);
    return e;
  };
  for (const [name, win] of [['hosted', hosted().win], ['preview', load(fakeWindow(), 'Shared/web/kx-host.js')]]) {
    const over = drag(win, 'dragover');
    assert.equal(over.defaultPrevented, true, name);
    assert.equal(over.dataTransfer.dropEffect, 'none', name);
    assert.equal(drag(win, 'drop').defaultPrevented, true, name);
    assert.equal(drag(win, 'dragstart').defaultPrevented, false, name);
  }
});
