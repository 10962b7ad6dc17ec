'use strict';
/* The face in an ordinary browser: its skeleton, fonts, controls, window sizes and scene. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const value = (page, id) => page.$eval(`[data-id=${id}]`, (e) => Number(e.getAttribute('aria-valuenow')));
const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('the skeleton: elements, texts, layout at 100 %, script order', async () => {
  const page = await h.openPage(browser, server);
  assert.equal(await page.title(), 'Lumenor Tandrel Lite — Kexon Audio');
  const texts = await page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const t = (s) => q(s) && q(s).textContent;
    return {
      root: q('body > #app').className,
      kx: t('.liteTop .liteMark .kx'), maker: t('.liteMark .maker'),
      name: t('.liteName b'), tagline: t('.liteName span'), seal: t('.liteRight .liteSeal'),
      power: [t('#litePower'), q('#litePower').getAttribute('aria-pressed'), q('#litePower').title],
      sizes: [...q('#winSize').options].map((o) => [o.value, o.text]),
      sizeTitle: q('#winSize').title,
      motion: [...q('.liteRight #motion').options].map((o) => [o.value, o.text]),
      scene: q('section.liteScene').getAttribute('aria-label'),
      sources: [...q('#previewBox #source').options].map((o) => [o.value, o.text]),
      monitor: ['min', 'max', 'step', 'value'].map((k) => q('.mon #monitor').getAttribute(k)),
      meters: [...document.querySelectorAll('.litePlate > .meterBox')].map((b) => b.textContent),
      status: t('footer.liteFoot #liteStatus'),
      get: [t('.liteFoot .liteGet'), q('.liteGet').title],
      scripts: [...document.scripts].map((s) => s.getAttribute('src')),
      sheets: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href'))
    };
  });
  assert.deepEqual(texts, {
    root: 'lite tandrelLite win',
    kx: 'KX', maker: 'Kexon Audio',
    name: 'Tandrel', tagline: 'Chorus · Phaser · Tremolo · Lite', seal: 'Lite · Free',
    power: ['On', 'true', 'Tandrel Lite on, or bypassed'],
    sizes: [['0.75', '75 %'], ['0.9', '90 %'], ['1', '100 %'], ['1.1', '110 %'], ['1.25', '125 %'], ['1.5', '150 %'], ['fit', 'Fit']],
    sizeTitle: 'Window size — designed at 900 × 560',
    motion: [['full', 'Full'], ['calm', 'Calm'], ['still', 'Still']],
    scene: 'Blossane: one flower for each pedal',
    sources: [['keys', 'Organ chords'], ['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file…']],
    monitor: ['-40', '0', '1', '-6'],
    meters: ['In', 'Out'],
    status: 'Preview: press Play to hear it',
    get: ['Get the full version', 'Lumenor Tandrel: seven pedals in a row, octave to rotary, every rate and depth, sync, presets'],
    scripts: ['kx-window.js', 'kx-host.js', 'kx-motion.js', 'kx-frames.js', 'kx-scene.js', 'lumenor.js', 'lumenor-audio.js', 'lumenor-worklet.js', 'tandrel-dsp.js', 'kx-lite.js', 'tandrel-lite.js'],
    sheets: ['kx-lite.css', 'tandrel-lite.css']
  });

  // The plate: three pedals (switch above knob), a separator, the Mix knob.
  const plate = await page.evaluate(() => [...document.querySelector('#controls').children].map((e) =>
    [e.className, e.dataset.k || e.dataset.id || '', [...e.querySelectorAll('[data-id]')].map((c) => c.dataset.id).join(' ')]));
  assert.deepEqual(plate, [
    ['pedal', 'ch', 'chOn chMix'], ['pedal off', 'ph', 'phOn phMix'], ['pedal off', 'tr', 'trOn trDepth'],
    ['sep', '', ''], ['liteKnob mixKnob', 'mix', '']]);
  const knobs = await page.$$eval('.liteKnob', (ks) => ks.map((k) => [k.getAttribute('aria-label'), k.querySelector('b').textContent]));
  assert.deepEqual(knobs, [['Chorus', '45 %'], ['Phaser', '50 %'], ['Tremolo', '60 %'], ['Mix', '100 %']]);

  // The design's sizes, which the scene computes with.
  const box = (s) => page.$eval(s, (e) => { const r = e.getBoundingClientRect(); return [r.width, r.height]; });
  assert.deepEqual(await box('#app'), [900, 560]);
  assert.deepEqual(await box('#scene'), [860, 302]);
  assert.deepEqual(await box('.litePlate'), [860, 156]);
  assert.deepEqual(await box('.liteMeter'), [12, 110]);
  assert.deepEqual(await box('.pedal .liteKnob svg'), [66, 66]);
  // The Mix knob's drawing lines up with the pedals' knobs.
  const top = (s) => page.$eval(s, (e) => e.getBoundingClientRect().top);
  assert.ok(Math.abs(await top('.mixKnob svg') - await top('.pedal .liteKnob svg')) <= 1);

  // Without the preview's sound library there is no Play button that cannot play.
  const preview = await page.evaluate(() => [typeof (window.Lumenor && window.Lumenor.preview), getComputedStyle(document.getElementById('previewBox')).display]);
  assert.equal(preview[1] === 'none', preview[0] !== 'function');
  assert.deepEqual(page.errors, []);
  await h.screenshot(page, 'browser-100');
  await page.context().close();
});

test('the fonts are loaded from the page folder', async () => {
  const page = await h.openPage(browser, server);
  const faces = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].map((f) => [f.family.replace(/"/g, ''), f.weight, f.status]).sort();
  });
  assert.deepEqual(faces, [['Italiana', '400', 'loaded'], ['Montserrat', '400', 'loaded'],
                           ['Montserrat', '500', 'loaded'], ['Montserrat', '600', 'loaded']]);
  assert.equal(await page.evaluate(() => document.fonts.check('600 8.5px Montserrat') && document.fonts.check('34px Italiana')), true);
  await page.context().close();
});

test('a knob dragged 180 CSS pixels covers its travel, at any window size', async () => {
  for (const [mode, viewport, px] of [['1', { width: 1000, height: 680 }, 180], ['1.5', { width: 1400, height: 900 }, 270]]) {
    const page = await h.openPage(browser, server, { mode, viewport });
    const c = await h.centre(page, '[data-id=mix] svg');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y + px / 2, { steps: 5 });
    assert.ok(near(await value(page, 'mix'), 50), `half way at ${mode}`);
    await page.mouse.move(c.x, c.y + px + 40, { steps: 5 });
    await page.mouse.up();
    assert.equal(await value(page, 'mix'), 0, `whole travel at ${mode}, and no further`);
    assert.equal(await page.$eval('[data-id=mix] b', (e) => e.textContent), '0 %');
    assert.equal(await page.$eval('[data-id=mix] .a', (e) => e.getAttribute('d')), '', 'no value arc at the minimum');

    // With Shift, 700 pixels for the travel.
    await page.keyboard.down('Shift');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 0.4 * px / 180 * 700, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    assert.ok(near(await value(page, 'mix'), 40, 1e-6), `fine drag at ${mode}`);
    await page.context().close();
  }
});

test('wheel, keys and double click', async () => {
  const page = await h.openPage(browser, server);
  const over = async (id) => { const c = await h.centre(page, `[data-id=${id}] svg`); await page.mouse.move(c.x, c.y); };
  await over('mix');
  await page.mouse.wheel(0, -100);
  assert.equal(await value(page, 'mix'), 100, 'already at the top');
  await over('chMix');
  const scroll = await page.evaluate(() => document.scrollingElement.scrollTop);
  for (const [dy, expect] of [[-100, 46], [-3, 47], [100, 46], [100, 45]]) {
    await page.mouse.wheel(0, dy);
    await page.waitForFunction(([e]) => Math.abs(document.querySelector('[data-id=chMix]').getAttribute('aria-valuenow') - e) < 1e-6, [expect]);
  }
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), scroll);

  await page.focus('[data-id=chMix]');
  for (const [key, expect] of [['ArrowUp', 47], ['ArrowRight', 49], ['Shift+ArrowDown', 48.5], ['ArrowLeft', 46.5], ['Shift+ArrowUp', 47]]) {
    await page.keyboard.press(key);
    assert.ok(near(await value(page, 'chMix'), expect, 1e-6), `${key} gives ${expect}`);
  }
  assert.equal(await page.$eval('[data-id=chMix]', (e) => e.getAttribute('aria-valuetext')), '47 %');

  await page.focus('[data-id=trDepth]');
  await page.keyboard.press('ArrowDown');
  await page.dblclick('[data-id=trDepth] svg');
  assert.equal(await value(page, 'trDepth'), 60);
  await page.context().close();
});

test('the power button and the pedal switches', async () => {
  const page = await h.openPage(browser, server);
  await page.click('#litePower');
  assert.deepEqual(await page.$eval('#litePower', (e) => [e.textContent, e.getAttribute('aria-pressed')]), ['Off', 'false']);
  assert.equal(await page.evaluate(() => TandrelLite.face.v.bypass), 1);
  await page.click('#litePower');
  assert.deepEqual(await page.$eval('#litePower', (e) => [e.textContent, e.getAttribute('aria-pressed')]), ['On', 'true']);

  await page.click('[data-id=phOn] button');
  await page.click('[data-id=chOn] button');
  const pedals = await page.$$eval('.pedal', (ps) => ps.map((p) => [p.dataset.k, p.classList.contains('off'), p.querySelector('button').getAttribute('aria-pressed')]));
  assert.deepEqual(pedals, [['ch', true, 'false'], ['ph', false, 'true'], ['tr', true, 'false']]);
  await page.context().close();
});

test('the size menu: stored modes, fixed sizes and following the window', async () => {
  let page = await h.openPage(browser, server, { viewport: { width: 700, height: 450 } });
  const zoom = () => page.evaluate(() => Number(document.getElementById('app').style.zoom));
  assert.equal(await page.$eval('#winSize', (e) => e.value), '1');
  assert.ok(near(await zoom(), 700 / 916, 1e-6), 'mode 1 shrinks to a small window');
  await page.selectOption('#winSize', '1.25');
  assert.equal(await zoom(), 1.25);
  assert.equal(await page.evaluate(() => localStorage.getItem('kxwin2.kx-tandrel-lite')), '1.25');
  await page.reload();
  await page.waitForFunction(() => window.TandrelLite && TandrelLite.scene);
  assert.deepEqual([await page.$eval('#winSize', (e) => e.value), await zoom()], ['1.25', 1.25], 'kept across loads');

  await page.selectOption('#winSize', 'fit');
  assert.ok(near(await zoom(), 700 / 916, 1e-6));
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.waitForFunction(() => Math.abs(document.getElementById('app').style.zoom - Math.min(1400 / 916, 900 / 576)) < 1e-5);

  await page.selectOption('#winSize', '1.5');
  await page.setViewportSize({ width: 800, height: 600 });
  await page.waitForTimeout(300);
  assert.equal(await zoom(), 1.5, 'a fixed size ignores the window');
  await page.context().close();

  page = await h.openPage(browser, server, { mode: '2' });
  assert.deepEqual([await page.$eval('#winSize', (e) => e.value), await zoom()], ['1', 1], 'a size not on offer counts as 100 %');
  await page.context().close();

  page = await h.openPage(browser, server, { mode: 'fit', viewport: { width: 3000, height: 2000 } });
  assert.equal(await zoom(), 2, 'fit stops at twice the size');
  await page.context().close();

  page = await h.openPage(browser, server, { viewport: { width: 550, height: 346 } });
  assert.ok(near(await zoom(), 550 / 916, 1e-5), 'about 60 %');
  await h.screenshot(page, 'browser-60');
  await page.context().close();
});

test('the scene: canvas resolution and the chorus opening to its amount', async () => {
  for (const [mode, dsf, size] of [['1', 1, [860, 302]], ['1.25', 2, [2150, 755]], ['1.5', 2, [2580, 906]], ['1.5', 3, [2580, 906]]]) {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: dsf });
    await context.addInitScript((m) => localStorage.setItem('kxwin2.kx-tandrel-lite', m), mode);
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.TandrelLite && TandrelLite.scene);
    const dims = await page.$eval('#scene', (c) => [c.width, c.height]);
    assert.deepEqual(dims, size, `zoom ${mode} on a ${dsf}x screen: at most three device pixels per CSS pixel`);
    if (mode === '1') {
      // Chorus on at 45 %: opens towards 0.12 + 0.88 * 0.45; the others stay buds.
      await page.waitForFunction(() => Math.abs(TandrelLite.scene.anim.ch - 0.516) < 0.003, null, { timeout: 10000 });
      assert.deepEqual(await page.evaluate(() => [TandrelLite.scene.anim.ph, TandrelLite.scene.anim.tr]), [0, 0]);
    }
    await context.close();
  }
});

test('the knob control library', async () => {
  const page = await h.openPage(browser, server);
  await page.evaluate(() => {
    window.calls = [];
    const holder = document.createElement('div');
    holder.style.cssText = 'position:fixed;left:20px;top:200px;z-index:9;background:#000';
    document.body.appendChild(holder);
    window.k = Lumenor.knob({ label: 'Freq', min: 20, max: 20000, value: 1000, skew: 'log', format: Lumenor.fmtHz,
                              onInput: (x) => calls.push(x) });
    k.el.querySelector('.knob').style.cssText = 'width:60px;height:60px;position:absolute;left:31px;top:31px';
    holder.appendChild(k.el);
    window.s = Lumenor.seg({ label: 'Mode', options: [['a', 'A'], ['b', 'B']], value: 'a', onChange: (x) => calls.push(x) });
    holder.appendChild(s.el);
  });
  const state = () => page.evaluate(() => [k.get(), k.el.querySelector('.value').textContent, calls.slice()]);

  await page.evaluate(() => { k.set(1000); k.set(NaN); k.set('5'); k.set(50000); });
  assert.deepEqual(await state(), [20000, '20.0 kHz', []], 'set without fire never calls onInput; non-numbers are ignored');

  await page.click('.knobBox .value');
  assert.equal(await page.$eval('.knobBox .value input', (i) => [i.value, i.selectionStart, i.selectionEnd].join()), '20.0 kHz,0,8');
  await page.keyboard.type('1.5k');
  await page.keyboard.press('Enter');
  assert.deepEqual(await state(), [1500, '1.50 kHz', [1500]]);
  await page.click('.knobBox .value');
  await page.keyboard.type('abc');
  await page.keyboard.press('Enter');
  await page.click('.knobBox .value');
  await page.keyboard.type('300');
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), [1500, '1.50 kHz', [1500]], 'letters and Escape leave the value');
  assert.equal(await page.$$eval('.knobBox input', (l) => l.length), 0);

  const c = await h.centre(page, '.knobBox .knob');
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x, c.y + 190, { steps: 10 });
  await page.mouse.up();
  assert.equal((await state())[0], 20, '190 pixels cover the travel');
  assert.equal(await page.$eval('.knobBox svg path:nth-of-type(3)', (p) => p.getAttribute('d')), '', 'no arc at the origin');

  await page.click('.seg button:nth-child(2)');
  await page.click('.seg button:nth-child(2)');
  assert.deepEqual(await page.evaluate(() => [s.get(), calls.slice(-1)[0], [...document.querySelectorAll('.seg button')].map((b) => b.className)]),
                   ['b', 'b', ['', 'on']]);
  await page.context().close();
});
