'use strict';
/* How much the face moves: the Motion setting's rates, nothing drawn while hidden, the system's
   wish for reduced motion, and a fast modulation drawn as a steady shimmer. Frames are counted on
   the page's own clock, moved by the test. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const EDITOR = { width: 900, height: 560 };
const ALL_ON = { chOn: true, chMix: 45, phOn: true, phMix: 50, trOn: true, trDepth: 60, mix: 100, bypass: false };

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

/* Records with sound 30 times a second on the page's clock, the phases moving at the rates given
   (Hz), the peaks changing every record so that the meters always have a move to make. */
function playSound(page, p = ALL_ON, rates = { ch: 0.5, ph: 0.5, tr: 5 }) {
  return page.evaluate(([p, rates]) => {
    let n = 0;
    window.__kxRecord({ p });
    setInterval(() => {
      const s = performance.now() / 1000;
      n++;
      window.__kxRecord({ p, x: { live: true, act: 1, chPh: (rates.ch * s) % 1, chSw: 3, phPh: (rates.ph * s) % 1,
                                  phL: 900, trPh: (rates.tr * s) % 1, trL: 0.7,
                                  inPk: 0.02 + 0.9 * ((0.37 * n) % 1), outPk: 0.02 + 0.9 * ((0.61 * n) % 1) } });
    }, 1000 / 30);
  }, [p, rates]);
}

const counts = (page) => page.evaluate(() => ({ frames: TandrelLite.frames.frames, meters: TandrelLite.frames.meterMoves }));

/* Frames and meter moves over ms of the page's clock. */
async function countOver(page, ms) {
  const a = await counts(page);
  await page.clock.runFor(ms);
  const b = await counts(page);
  return { frames: b.frames - a.frames, meters: b.meters - a.meters };
}

test('each Motion choice draws at its own rate while sound plays', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR, clock: true });
  await playSound(page);
  // choice, scene frames and meter moves (both meters) in 2 s
  for (const [mode, frames, meters] of [['full', 30, 60], ['calm', 8, 40], ['still', 0, 20]]) {
    await page.selectOption('#motion', mode);
    await page.clock.runFor(500);
    const got = await countOver(page, 2000);
    assert.ok(Math.abs(got.frames - frames) <= 2, `${mode}: ${got.frames} scene frames in 2 s, ${frames} wanted`);
    assert.ok(Math.abs(got.meters - meters) <= 4, `${mode}: ${got.meters} meter moves in 2 s, ${meters} wanted`);
  }
  // Still: a control moved draws the scene once more, at once (counted from before the click: the
  // page's clock also runs by itself, so the frame may come before the click returns).
  const still = await counts(page);
  await page.click('[data-id=phOn] button');
  await page.clock.runFor(100);
  assert.equal((await counts(page)).frames - still.frames, 1);
  assert.deepEqual(await h.sent(page, 'pace'), [{ t: 'pace', v: 15 }, { t: 'pace', v: 10 }, { t: 'pace', v: 5 }], 'records asked for as often as the meters move');
  assert.deepEqual((await h.sent(page, 'ui')).map((m) => JSON.parse(m.v)), [{ motion: 'full' }, { motion: 'calm' }, { motion: 'still' }]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('hidden, the face draws nothing; shown again, a frame at once', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR, clock: true });
  await playSound(page);
  await page.clock.runFor(500);
  const hide = {
    page: () => page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    }),
    editor: () => page.evaluate(() => window.__kxShow(false))
  };
  const show = {
    page: () => page.evaluate(() => { delete document.hidden; document.dispatchEvent(new Event('visibilitychange')); }),
    editor: () => page.evaluate(() => window.__kxShow(true))
  };
  for (const how of ['page', 'editor']) {
    await hide[how]();
    assert.deepEqual(await countOver(page, 2000), { frames: 0, meters: 0 }, `${how} hidden`);
    await show[how]();
    const back = await countOver(page, 100);
    assert.ok(back.frames >= 1 && back.meters >= 1, `${how} shown: ${JSON.stringify(back)} in 100 ms`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the choice: the system\'s wish for reduced motion until one is made, kept with the face', async () => {
  const motion = (page) => page.evaluate(() => [document.getElementById('motion').value, TandrelLite.face.motion.mode]);

  let page = await h.openPage(browser, server, { reducedMotion: 'reduce' });
  assert.deepEqual(await motion(page), ['still', 'still'], 'reduced motion asked for: Still');
  await page.selectOption('#motion', 'calm');
  await page.reload();
  assert.deepEqual(await motion(page), ['calm', 'calm'], 'a browser keeps the choice in its storage');
  await page.context().close();

  page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR, reducedMotion: 'reduce' });
  assert.deepEqual(await motion(page), ['still', 'still']);
  await page.evaluate(() => window.__kxRecord({ p: {}, ui: '{"motion":"calm","other":1}' }));
  assert.deepEqual(await motion(page), ['calm', 'calm'], 'the plug-in\'s state holds a choice');
  await page.selectOption('#motion', 'full');
  assert.deepEqual((await h.sent(page, 'ui')).map((m) => JSON.parse(m.v)), [{ motion: 'full', other: 1 }], 'the face\'s other text kept');
  await page.evaluate(() => window.__kxRecord({ p: {}, ui: '' }));
  assert.deepEqual(await motion(page), ['still', 'still'], 'a project without a choice: the system\'s wish again');
  await page.context().close();

  page = await h.openPage(browser, server);
  assert.deepEqual(await motion(page), ['full', 'full'], 'no wish: Full');
  await page.context().close();
});

test('a 10 Hz tremolo at 15 frames a second is a steady shimmer, with no slow wobble', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR, clock: true });
  await page.evaluate(() => {
    TandrelLite.RATE.tr = 10;
    window.drawn = [];
    const s = TandrelLite.scene, draw = s.draw;
    s.draw = function (now) {
      const busy = draw.call(this, now);
      const at = (k) => s.heads.find((h) => h.f.k === k);
      window.drawn.push({ r: at('tr').r, trX: at('tr').hx, chX: at('ch').hx - at('ch').x0, shimmer: at('tr').shimmer });
      return busy;
    };
  });
  await playSound(page, { ...ALL_ON, trDepth: 100 }, { ch: 0.5, ph: 0.5, tr: 10 });
  await page.clock.runFor(1500);
  await page.evaluate(() => { window.drawn = []; });
  await page.clock.runFor(2000);
  const drawn = await page.evaluate(() => window.drawn);
  const span = (k) => Math.max(...drawn.map((d) => d[k])) - Math.min(...drawn.map((d) => d[k]));
  assert.ok(drawn.length >= 28 && drawn.every((d) => d.shimmer), `${drawn.length} frames, all of them shimmering`);
  assert.ok(span('r') < 0.5, `the tremolo's size moved by ${span('r').toFixed(2)} px over 2 s`);
  assert.ok(span('trX') < 6, `its head by ${span('trX').toFixed(2)} px (the breeze alone)`);
  assert.ok(span('chX') > 10, `while the 0.5 Hz chorus still sways, by ${span('chX').toFixed(1)} px`);
  await page.context().close();
});
