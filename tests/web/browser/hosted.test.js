'use strict';
/* The face inside the plug-in, behind a stand-in for the editor's bridge. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const EDITOR = { width: 900, height: 560 };
const DEFAULTS = { chOn: true, chMix: 45, phOn: false, phMix: 50, trOn: false, trDepth: 60, mix: 100, bypass: false };
const record = (page, d) => page.evaluate((r) => window.__kxRecord(r), d);
const value = (page, id) => page.$eval(`[data-id=${id}]`, (e) => Number(e.getAttribute('aria-valuenow')));

test('a host that opens the face at a size of the menu keeps it: the menu shows it and asks for it', async () => {
  // The web view's storage is new at every opening; the editor opens at the size kept in the state.
  const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 1125, height: 700 } });
  assert.deepEqual(await h.sent(page), [{ t: 'ready' }, { t: 'pace', v: 15 }, { t: 'zoom', v: 1.25 }]);
  assert.equal(await page.$eval('#winSize', (e) => e.value), '1.25');
});

test('attaching: "ready", then one "zoom"; nothing set before the first record', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR });
  assert.deepEqual(await h.sent(page), [{ t: 'ready' }, { t: 'pace', v: 15 }, { t: 'zoom', v: 1 }]);
  assert.deepEqual(await page.evaluate(() => [KXHost.active, KXLite.HOST, document.body.classList.contains('hosted')]), [true, true, true]);
  for (const hidden of ['#play', '#source', '.mon', '#previewBox']) {
    assert.equal(await page.$eval(hidden, (e) => getComputedStyle(e).display), 'none', hidden);
  }
  assert.equal(await page.$eval('#liteStatus', (e) => getComputedStyle(e).visibility), 'hidden');

  await page.focus('[data-id=chMix]');
  await page.keyboard.press('ArrowUp');
  await page.click('#litePower');
  assert.equal(await value(page, 'chMix'), 47, 'the face moves');
  assert.deepEqual(await h.sent(page, 'set'), [], 'but tells the host nothing yet');
  await page.waitForFunction(() => TandrelLite.face.waiting(), null, { polling: 50 });   // 2.5 s without records

  const waiting = await page.evaluate((d) => { window.__kxRecord(d); return TandrelLite.face.waiting(); },
                                      { p: DEFAULTS, x: {}, ui: '', sr: 48000, standalone: true });
  assert.equal(waiting, false, 'a record has just arrived');
  assert.equal(await value(page, 'chMix'), 45, 'the first record says what the host holds');
  assert.equal(await page.$eval('#litePower', (e) => e.textContent), 'On');
  await page.focus('[data-id=chMix]');
  await page.keyboard.press('ArrowUp');
  await page.click('#litePower');
  await page.click('[data-id=trOn] button');
  assert.deepEqual(await h.sent(page, 'set'), [
    { t: 'set', id: 'chMix', v: 47 }, { t: 'set', id: 'bypass', v: 1 }, { t: 'set', id: 'trOn', v: true }]);
  assert.deepEqual(await page.$eval('#litePower', (e) => [e.textContent, e.getAttribute('aria-pressed')]), ['Off', 'false']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a drag is framed by "grab" true and false, and covers the travel at the editor\'s scale', async () => {
  for (const [scale, px] of [[1, 180], [1.5, 270]]) {
    const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 900 * scale, height: 560 * scale } });
    await record(page, { p: DEFAULTS });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom), String(scale));
    const c = await h.centre(page, '[data-id=trDepth] svg');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - px * 0.4, { steps: 4 });
    await page.mouse.up();
    const msgs = (await h.sent(page)).filter((m) => m.t === 'grab' || m.t === 'set');
    assert.deepEqual(msgs[0], { t: 'grab', id: 'trDepth', v: true });
    assert.deepEqual(msgs[msgs.length - 1], { t: 'grab', id: 'trDepth', v: false });
    assert.ok(msgs.length >= 3 && msgs.slice(1, -1).every((m) => m.t === 'set' && m.id === 'trDepth'));
    assert.ok(Math.abs(msgs[msgs.length - 2].v - 100) < 1e-9, `at scale ${scale}: 0.4 of the travel from 60 reaches 100`);
    await page.context().close();
  }
});

test('a drag whose pointer capture is taken away still closes its gesture', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR });
  await record(page, { p: DEFAULTS });
  const c = await h.centre(page, '[data-id=trDepth] svg');
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x, c.y - 20, { steps: 2 });
  // What the browser does when the element leaves the page or another takes the pointer.
  // The loss is told with the next pointer event.
  await page.$eval('[data-id=trDepth]', (e) => e.releasePointerCapture(1));
  await page.mouse.move(c.x, c.y - 22);
  const grabs = () => h.sent(page, 'grab');
  assert.deepEqual(await grabs(), [{ t: 'grab', id: 'trDepth', v: true }, { t: 'grab', id: 'trDepth', v: false }]);
  await page.mouse.up();
  assert.equal((await grabs()).length, 2, 'the release adds nothing');
  await page.context().close();
});

test('records move the controls, except one the user moved in the last 250 ms', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR });
  await record(page, { p: { ...DEFAULTS, mix: 30, phOn: true, bypass: true } });
  assert.deepEqual(await page.evaluate(() => ({ ...TandrelLite.face.v })),
                   { chOn: 1, chMix: 45, phOn: 1, phMix: 50, trOn: 0, trDepth: 60, mix: 30, bypass: 1 });
  assert.equal(await page.$eval('[data-id=mix] b', (e) => e.textContent), '30 %');
  assert.equal(await page.$eval('.pedal[data-k=ph]', (e) => e.classList.contains('off')), false);
  assert.equal(await page.$eval('#litePower', (e) => e.textContent), 'Off');

  // The user's key and the host's echo of an older value, in one turn of the page.
  await page.focus('[data-id=chMix]');
  await page.evaluate(() => {
    document.querySelector('[data-id=chMix]').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
    window.__kxRecord({ p: { chMix: 10, mix: 80 } });
  });
  assert.deepEqual([await value(page, 'chMix'), await value(page, 'mix')], [47, 80]);
  await page.waitForTimeout(300);
  await record(page, { p: { chMix: 10 } });
  assert.equal(await value(page, 'chMix'), 10, 'later, the host\'s value wins');
  await page.context().close();
});

test('the size menu asks the editor for window sizes', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR, mode: '1.25' });
  await page.selectOption('#winSize', '0.9');
  await page.selectOption('#winSize', 'fit');
  await page.selectOption('#winSize', '1');
  assert.deepEqual((await h.sent(page, 'zoom')).map((m) => m.v), [1.25, 0.9, 1]);
  // The page itself is not zoomed: the editor's new size is what scales it.
  assert.equal(await page.$eval('#app', (e) => e.style.transform), 'scale(1)');
  await page.context().close();
});

test('the scene inside the plug-in: report, light, meters, and buds with everything off', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: EDITOR });
  // With the page's clock held still the levels do not fall: the meters keep what the record showed.
  // It is held a second ahead, past every frame and meter move already due.
  const bars = await page.evaluate((d) => new Promise((done) => {
    const T = performance.now() + 1000, clock = TandrelLite.now;
    TandrelLite.now = () => T;
    window.__kxRecord(d);
    const read = () => ['mIn', 'mOut'].map((id) => (document.querySelector(`#${id} i`) || {}).style?.height);
    (function wait(n) {
      requestAnimationFrame(() => {
        if (read()[1] !== '100%' && n < 90) return wait(n + 1);
        TandrelLite.now = clock;
        done(read());
      });
    })(0);
  }), { p: DEFAULTS, x: { live: true, chPh: 0.25, phL: 'x', trL: 0.5, inPk: 0.001, outPk: 1 } });
  assert.deepEqual(bars, ['0%', '100%'], 'a peak of 1 tops the output meter; 0.001 (-60 dB) is the bottom');
  const live = await page.evaluate(() => ({ ...TandrelLite.scene.live }));
  assert.deepEqual([live.chPh, live.phL, live.trL], [0.25, 700, 0.5], 'non-numbers are ignored key by key');
  // No report for 400 ms: the sound has stopped, and the meters drop.
  await page.waitForFunction(() => document.querySelector('#mOut i').style.height === '0%');

  await record(page, { p: { ...DEFAULTS, chOn: false }, x: { live: false } });
  await page.waitForFunction(() => Object.values(TandrelLite.scene.anim).every((o) => o < 0.08));
  await page.waitForTimeout(100);
  const pixels = await page.evaluate(() => {
    const { W, H, geo, anim } = TandrelLite.scene;
    const ctx = document.getElementById('scene').getContext('2d');
    return TandrelLite.FLOWERS.map((f) => {
      // A bud hangs at 0.38 H + 28 (1 - o), 6 higher for the phaser; the breeze moves it by 3 px at most.
      const x0 = Math.round(f.share * W), y0 = Math.round(0.38 * H + 28 * (1 - anim[f.k]) - (f.k === 'ph' ? 6 : 0));
      const bud = ctx.getImageData(x0 - 12, y0 - 16, 24, 26).data;
      const [c, c2] = [f.c, f.c2].map((hx) => [1, 3, 5].map((i) => parseInt(hx.slice(i, i + 2), 16)));
      let budLike = 0;
      for (let i = 0; i < bud.length; i += 4) {
        // close to a colour between the petal and the deep colour
        for (let k = 0; k <= 10; k++) {
          const m = c.map((v, j) => v + (c2[j] - v) * k / 10);
          if (Math.hypot(bud[i] - m[0], bud[i + 1] - m[1], bud[i + 2] - m[2]) < 30) { budLike++; break; }
        }
      }
      const name = ctx.getImageData(x0 - 30, geo.ground + 9, 62, 12).data;
      let brightest = [0, 0, 0];
      for (let i = 0; i < name.length; i += 4) {
        if (name[i] + name[i + 1] + name[i + 2] > brightest[0] + brightest[1] + brightest[2]) brightest = [name[i], name[i + 1], name[i + 2]];
      }
      return { k: f.k, budLike, brightest };
    });
  });
  for (const p of pixels) {
    // The drop of a bud, 22 x 10 pixels, in the colours between petal and deep colour.
    assert.ok(p.budLike > 60 && p.budLike < 400, `${p.k}: ${p.budLike} bud-coloured pixels`);
    const [r, g, b] = p.brightest;
    assert.ok(r >= g && g >= b && r < 110, `${p.k}: the name is drawn grey (${p.brightest})`);
  }
  await h.screenshot(page, 'hosted-all-off');
  await page.context().close();
});

test('screenshots inside the plug-in at 100 % and 60 %', async () => {
  for (const [scale, name] of [[1, 'hosted-100'], [0.6, 'hosted-60']]) {
    const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 900 * scale, height: 560 * scale } });
    await record(page, { p: { ...DEFAULTS, phOn: true, trOn: true, phMix: 70 },
                         x: { live: true, chPh: 0.2, chSw: 3, phPh: 0.4, phL: 2400, trPh: 0.1, inPk: 0.3, outPk: 0.5 } });
    const fit = await page.evaluate(() => {
      const r = document.getElementById('app').getBoundingClientRect();
      return [[r.x, r.y, r.width, r.height], document.body.style.width, document.getElementById('scene').width];
    });
    assert.deepEqual(fit, [[0, 0, 900 * scale, 560 * scale], `${900 * scale}px`, Math.round(860 * scale)],
                     'the whole face fills the editor, and the canvas is as sharp as the scale');
    await h.screenshot(page, name);
    await page.context().close();
  }
});
