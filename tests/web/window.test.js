'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const KXWindow = require('../../Shared/web/kx-window.js');
const { fakeWindow, load } = require('./fakes');

test('the scale of each mode in a browser window, for a page designed at 900 x 560', () => {
  const small = Math.min(700 / 916, 450 / 576);   // 0.764: the window's width limits
  const cases = [
    // mode, window, scale
    ['1', 700, 450, small],
    ['fit', 700, 450, small],
    ['1.25', 700, 450, 1.25],
    ['1', 1920, 1080, 1],
    ['fit', 1920, 1080, 1080 / 576],
    ['fit', 3000, 2000, 2],
    ['fit', 300, 200, 0.5],
    ['1', 300, 200, 0.5],
    ['0.75', 3000, 2000, 0.75]
  ];
  for (const [mode, vw, vh, z] of cases) {
    assert.ok(Math.abs(KXWindow.scaleFor(mode, vw, vh, 900, 560) - z) < 1e-12, `${mode} in ${vw} x ${vh}`);
  }
});

test('the stored mode counts only when it is one of the sizes on offer', () => {
  const cases = [[{ 'kxwin2.kx-a': '1.5' }, undefined, '1.5'], [{ 'kxwin2.kx-a': 'fit' }, undefined, 'fit'],
                 [{ 'kxwin2.kx-a': '2' }, undefined, '1'], [{ 'kxwin2.kx-b': '1.5' }, undefined, '1'], [{}, undefined, '1'],
                 // A host's opening size counts only when nothing is stored, and only as a size on offer.
                 [{}, '1.25', '1.25'], [{ 'kxwin2.kx-a': '0.9' }, '1.25', '0.9'], [{}, '1.3', '1'], [{}, null, '1']];
  for (const [storage, opening, mode] of cases) {
    const win = load(fakeWindow({ storage }), 'Shared/web/kx-window.js');
    assert.equal(win.KXWindow.readMode('kx-a', opening), mode, JSON.stringify([storage, opening]));
  }
  const { modeFor } = load(fakeWindow(), 'Shared/web/kx-window.js').KXWindow;
  assert.deepEqual([modeFor(1.25), modeFor(1.2502), modeFor(0.75), modeFor(1.3), modeFor(2)], ['1.25', '1.25', '0.75', null, null]);
  const refusing = fakeWindow();
  Object.defineProperty(refusing, 'localStorage', { get() { throw new Error('denied'); } });
  assert.equal(load(refusing, 'Shared/web/kx-window.js').KXWindow.readMode('kx-a'), '1');
});
