'use strict';
/* The full face in Chromium: its geometry at the designed size and the smallest, every control by
   drag and by typing, the preset bar in the preview and inside the plug-in, the seven flowers, and
   the Motion setting's rates. Runs against the full face's page folder (KX_WEB_DIR). */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const h = require('../harness');

const PRESETS = path.join(__dirname, '..', '..', 'fixtures', 'presets.json');
const EDITOR = { width: 1360, height: 800 };
const BIG = { width: 1400, height: 840 };

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const open = (o = {}) => h.openPage(browser, server, { presets: PRESETS, viewport: BIG, ...o });
const value = (page, id) => page.evaluate((id) => Tandrel.face.v[id], id);

test('geometry: every control inside the face, none overlapping, no caption cut, at 100 % and at 75 %', async () => {
  for (const [mode, viewport] of [['1', BIG], ['0.75', { width: 1100, height: 660 }]]) {
    const page = await open({ mode, viewport });
    await page.evaluate(() => document.fonts.ready);
    const found = await page.evaluate(() => {
      const app = document.getElementById('app').getBoundingClientRect();
      const sel = '.liteKnob svg, .liteKnob i, .liteKnob b, .liteSwitch button, .liteSwitch select, .liteSwitch i, ' +
                  '.pedal h2, .liteMeter, .liteMeterLbl, .presetBar button, .presetBar select, .presetBar input, #motion, #winSize';
      const boxes = [...document.querySelectorAll(sel)].filter((e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden')
        .map((e) => ({ e, r: e.getBoundingClientRect(), name: (e.closest('[data-id]') || e).dataset.id || e.id || e.tagName }));
      const outside = boxes.filter(({ r }) => r.left < app.left - 0.5 || r.top < app.top - 0.5 || r.right > app.right + 0.5 || r.bottom > app.bottom + 0.5)
        .map((b) => b.name);
      const overlaps = [];
      for (let i = 0; i < boxes.length; i++) {
        for (let j = i + 1; j < boxes.length; j++) {
          const a = boxes[i].r, b = boxes[j].r;
          if (boxes[i].e.contains(boxes[j].e) || boxes[j].e.contains(boxes[i].e)) continue;
          if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5) {
            overlaps.push(boxes[i].name + ' / ' + boxes[j].name);
          }
        }
      }
      const cut = [...document.querySelectorAll('.liteKnob i, .liteKnob b, .pedal h2')].filter((e) => e.scrollWidth > e.clientWidth + 1 ||
        e.getBoundingClientRect().width > e.closest('.liteKnob, .pedal').getBoundingClientRect().width + 0.5).map((e) => e.textContent);
      const scale = Number(document.getElementById('app').style.zoom);
      const smallest = Math.min(...[...document.querySelectorAll('.liteKnob i, .liteKnob b, .liteSwitch select')]
        .map((e) => parseFloat(getComputedStyle(e).fontSize))) * scale;
      return { outside, overlaps, cut, scale, smallest, count: boxes.length, scene: document.getElementById('scene').getBoundingClientRect().height };
    });
    assert.deepEqual(found.outside, [], `${mode}: outside the face`);
    assert.deepEqual(found.overlaps, [], `${mode}: overlapping`);
    assert.deepEqual(found.cut, [], `${mode}: captions cut`);

    assert.equal(found.scale, Number(mode));
    assert.ok(found.smallest >= 8, `${mode}: the smallest text is ${found.smallest.toFixed(2)} px`);
    assert.ok(found.scene > 150 * found.scale, `${mode}: the scene is ${found.scene} px high`);
    assert.deepEqual(page.errors, []);
    if (mode === '1') await h.screenshot(page, 'full-face');
    await page.context().close();
  }
});

test('the pedals: seven in the board\'s order, each with its switch and the board\'s captions, dimmed when off', async () => {
  const page = await open();
  const pedals = await page.evaluate(() => [...document.querySelectorAll('.pedal')].map((p) => ({
    k: p.dataset.k, off: p.classList.contains('off'),
    captions: [...p.querySelectorAll('.pedalControls .liteKnob i, .pedalControls .liteSwitch i')].map((i) => i.textContent)
  })));
  assert.deepEqual(pedals.map((p) => p.k), ['oc', 'ph', 'fl', 'ch', 'vb', 'tr', 'ro']);
  assert.deepEqual(pedals[0].captions, ['OCT \u22121', 'OCT \u22122', 'OCT +1', 'DRY']);
  assert.deepEqual(pedals[1].captions, ['RATE', 'DEPTH', 'CENTRE', 'FEEDBACK', 'PHASE MIX', 'Stages']);
  assert.deepEqual(pedals.map((p) => p.off), [true, true, true, false, true, true, true], 'the chorus alone on by default');
  await page.click('[data-id=roOn] button');
  assert.equal(await page.evaluate(() => document.querySelector('.pedal[data-k=ro]').classList.contains('off')), false);
  const colour = await page.evaluate(() => getComputedStyle(document.querySelector('[data-id=roDrive] .a')).stroke);
  assert.equal(colour, 'rgb(243, 162, 131)', 'the value arc in the effect\'s colour');
  await page.context().close();
});

test('every knob: a 180 px drag covers its travel; a typed value sets it, text that is no number leaves it', async () => {
  const page = await open({ hosted: true, viewport: EDITOR });
  const knobs = await page.evaluate(() => Tandrel.PARAMS.filter((p) => !p.toggle && !p.choices).map((p) => ({ id: p.id, min: p.min, max: p.max })));
  assert.equal(knobs.length, 30);
  await page.evaluate(() => window.__kxRecord({ p: {} }));   // the host has started: moves are sent
  for (const k of knobs) {
    await page.evaluate((id) => Tandrel.face.set(id, Tandrel.face.declared[id].min), k.id);
    const c = await h.centre(page, `[data-id=${k.id}] svg`);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 90, { steps: 3 });
    const half = await value(page, k.id);
    await page.mouse.move(c.x, c.y - 200, { steps: 3 });
    await page.mouse.up();
    assert.equal(await value(page, k.id), k.max, `${k.id} dragged to the top`);
    assert.ok(half > k.min && half < k.max, `${k.id} half-way: ${half}`);

    const typed = +(k.min + 0.3 * (k.max - k.min)).toFixed(2);
    await page.click(`[data-id=${k.id}] b`);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(String(typed));
    await page.keyboard.press('Enter');
    const got = await value(page, k.id);
    assert.ok(Math.abs(got - (k.id === 'tempo' ? Math.round(typed) : typed)) < 1e-9, `${k.id} typed ${typed}: ${got}`);
    await page.click(`[data-id=${k.id}] b`);
    await page.keyboard.type('loud');
    await page.keyboard.press('Enter');
    assert.equal(await value(page, k.id), got, `${k.id}: letters leave it`);
  }
  const sets = await h.sent(page, 'set');
  assert.ok(knobs.every((k) => sets.some((m) => m.id === k.id)), 'every knob reached the host');
  await page.click('[data-id=chTone] b');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('2.4k');   // the unit's multiple, as the control library reads it
  await page.keyboard.press('Enter');
  assert.equal(await value(page, 'chTone'), 2400);
  const before = await value(page, 'out');
  await page.click('[data-id=out] b');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('-99 dB');
  await page.keyboard.press('Escape');
  assert.equal(await value(page, 'out'), before, 'Escape keeps the value');
  await page.click('[data-id=out] b');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('-99 dB');
  await page.keyboard.press('Enter');
  assert.equal(await value(page, 'out'), -24, 'held to the range');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('every switch and choice goes to the host as the board\'s value', async () => {
  const page = await open({ hosted: true, viewport: EDITOR });
  await page.evaluate(() => window.__kxRecord({ p: {} }));
  const toggles = ['ocOn', 'phOn', 'flOn', 'chOn', 'vbOn', 'trOn', 'roOn', 'sync', 'bypass'];
  for (const id of toggles) await page.click(`[data-id=${id}] button`);
  const picks = [['phStages', '3'], ['chMode', '2'], ['trType', '1'], ['roSpeed', '2']];
  for (const [id, i] of picks) await page.selectOption(`[data-id=${id}] select`, i);
  const sets = await h.sent(page, 'set');
  assert.deepEqual(sets.filter((m) => toggles.includes(m.id)).map((m) => [m.id, m.v]),
    toggles.map((id) => [id, id === 'chOn' ? false : true]));
  assert.deepEqual(sets.filter((m) => m.id.match(/Stages|Mode|Type|Speed/)).map((m) => [m.id, m.v]), picks.map(([id, i]) => [id, Number(i)]));
  await page.context().close();
});

test('preset bar in the preview: the grouped menu, next and previous, the mark, save and delete kept in local storage', async () => {
  const context = await browser.newContext({ viewport: BIG });
  const page = await open({ context });
  await page.waitForFunction(() => document.querySelectorAll('#presetMenu option').length > 1);
  const groups = await page.evaluate(() => [...document.querySelectorAll('#presetMenu optgroup')]
    .map((g) => [g.label, [...g.children].map((o) => o.textContent)]));
  assert.deepEqual(groups, [['Choruses', ['Clear Chorus', 'Wide Tri']], ['Rotary', ['Slow Leslie']], ['Flanges', ['Jet Flange']]]);

  await page.selectOption('#presetMenu', 'Slow Leslie');
  assert.deepEqual(await page.evaluate(() => ['roOn', 'roDrive', 'chOn', 'chMix'].map((id) => Tandrel.face.v[id])), [1, 35, 0, 45]);
  assert.equal(await page.isHidden('#presetMark'), true);
  await page.click('#presetNext');
  assert.equal(await page.inputValue('#presetMenu'), 'Jet Flange');
  assert.deepEqual(await page.evaluate(() => ['flOn', 'sync', 'roOn'].map((id) => Tandrel.face.v[id])), [1, 1, 0]);
  await page.click('#presetNext');
  assert.equal(await page.inputValue('#presetMenu'), 'Clear Chorus', 'round the list');
  await page.click('#presetPrev');
  assert.equal(await page.inputValue('#presetMenu'), 'Jet Flange');

  await page.click('[data-id=flFeedback] b');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('-40');
  await page.keyboard.press('Enter');
  assert.equal(await page.isVisible('#presetMark'), true, 'the mark once a control moved');
  await page.click('[data-id=bypass] button');
  await page.click('[data-id=bypass] button');

  await page.fill('#presetName', 'My Jet');
  await page.click('#presetSave');
  assert.equal(await page.inputValue('#presetMenu'), 'My Jet');
  assert.equal(await page.isHidden('#presetMark'), true);
  assert.equal(await page.isEnabled('#presetDelete'), true);
  await page.fill('#presetName', 'clear chorus');
  await page.click('#presetSave');
  assert.equal(await page.textContent('#presetNote'), 'A preset of that name comes with the plug-in');

  await page.reload();
  await page.waitForFunction(() => document.querySelector('#presetMenu optgroup[label=User]'));
  await page.selectOption('#presetMenu', 'Clear Chorus');
  assert.equal(await page.isEnabled('#presetDelete'), false, 'a factory preset cannot be deleted');
  await page.selectOption('#presetMenu', 'My Jet');
  assert.equal(await value(page, 'flFeedback'), -40, 'the user preset came back with the page');
  await page.click('#presetDelete');
  assert.equal(await page.evaluate(() => !!document.querySelector('#presetMenu optgroup[label=User]')), false);
  assert.equal(await page.inputValue('#presetMenu'), '');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('preset bar inside the plug-in: requests go to the processor, its records are shown', async () => {
  const page = await open({ hosted: true, viewport: EDITOR });
  await page.evaluate(() => window.__kxRecord({
    p: {}, preset: { name: 'Deep', modified: false },
    presets: [{ name: 'Clean', group: 'Choruses', user: false }, { name: 'Deep', group: 'Phases', user: false }, { name: 'Mine', group: '', user: true }]
  }));
  assert.equal(await page.inputValue('#presetMenu'), 'Deep');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#presetMenu optgroup')].map((g) => g.label)), ['Choruses', 'Phases', 'User']);
  await page.click('#presetNext');
  await page.selectOption('#presetMenu', 'Clean');
  await page.fill('#presetName', '  Night  ride ');
  await page.press('#presetName', 'Enter');
  await page.evaluate(() => window.__kxRecord({ p: {}, preset: { name: 'Mine', modified: true } }));
  assert.equal(await page.isVisible('#presetMark'), true);
  await page.click('#presetDelete');
  await page.evaluate(() => window.__kxRecord({ p: {}, preset: { name: 'Mine', modified: true }, presetNote: 'The preset file could not be removed' }));
  assert.equal(await page.textContent('#presetNote'), 'The preset file could not be removed');
  await page.evaluate(() => window.__kxRecord({ p: {}, preset: { name: 'Mine', modified: true } }));
  assert.equal(await page.textContent('#presetNote'), 'The preset file could not be removed', 'the note stays until the next request');
  const asked = (await h.sent(page)).filter((m) => m.t.startsWith('preset'));
  assert.deepEqual(asked, [{ t: 'preset', v: 'Mine' }, { t: 'preset', v: 'Clean' }, { t: 'presetSave', v: 'Night ride' }, { t: 'presetDelete', v: 'Mine' }]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the scene: seven flowers over their pedals, opening with their effect and moving with its report', async () => {
  const page = await open({ hosted: true, viewport: EDITOR, clock: true });
  const ALL = { ocOn: 1, phOn: 1, flOn: 1, chOn: 1, vbOn: 1, trOn: 1, roOn: 1 };
  await page.evaluate((p) => window.__kxRecord({ p }), ALL);
  await page.clock.runFor(3000);
  const still = await page.evaluate(() => Tandrel.scene.heads.map((f) => ({ k: f.f.k, o: f.o, x: f.x0, alive: f.alive })));
  const pedals = await page.evaluate(() => [...document.querySelectorAll('.pedal')].map((p) => {
    const r = p.getBoundingClientRect(), s = document.getElementById('scene').getBoundingClientRect();
    return [r.left - s.left, r.right - s.left];
  }));
  assert.deepEqual(still.map((f) => f.k), ['oc', 'ph', 'fl', 'ch', 'vb', 'tr', 'ro']);
  still.forEach((f, i) => {
    assert.ok(f.o > 0.3, `${f.k} open: ${f.o}`);
    assert.ok(f.x > pedals[i][0] && f.x < pedals[i][1], `${f.k} over its pedal`);
    assert.equal(f.alive, false, `${f.k} still without sound`);
  });
  // Sound: each flower moves with its own modulation; the rotary turns with the horn's angle.
  await page.evaluate((p) => {
    window.__p = p;
    setInterval(() => {
      const s = performance.now() / 1000;
      window.__kxRecord({ p: window.__p, x: { live: true, act: 127, chPh: (0.5 * s) % 1, phPh: (0.5 * s) % 1, flPh: (0.25 * s) % 1, vbPh: 0.1, trPh: 0.2,
                                  roHA: (0.8 * s) % 1, roHS: 0.8, phL: 900, ocLv: 0.2, ocCl: 0.9, outPk: 0.5, inPk: 0.4 } });
    }, 1000 / 30);
  }, ALL);
  await page.clock.runFor(1000);
  const alive = await page.evaluate(() => Tandrel.scene.heads.map((f) => f.alive));
  assert.deepEqual(alive, [true, true, true, true, true, true, true]);
  const meters = await page.evaluate(() => ['mIn', 'mOut'].map((id) => parseFloat(document.querySelector(`#${id} i`).style.height)));
  assert.ok(meters[0] > 50 && meters[1] > 50, `meters ${meters}`);
  // Off: the flower closes to a bud; bypassed: all fall.
  await page.evaluate(() => { window.__p = { ...window.__p, roOn: 0 }; });
  await page.clock.runFor(3000);
  assert.ok(await page.evaluate(() => Tandrel.scene.heads[6].o < 0.05));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('Motion: each choice draws the seven flowers at its own rate while sound plays', async () => {
  const page = await open({ hosted: true, viewport: EDITOR, clock: true });
  await page.evaluate(() => {
    let n = 0;
    const p = { phOn: 1, chOn: 1, trOn: 1 };
    window.__kxRecord({ p });
    setInterval(() => {
      const s = performance.now() / 1000;
      n++;
      window.__kxRecord({ p, x: { live: true, act: 127, chPh: (0.5 * s) % 1, phPh: (0.5 * s) % 1, trPh: (5 * s) % 1,
                                  inPk: 0.02 + 0.9 * ((0.37 * n) % 1), outPk: 0.02 + 0.9 * ((0.61 * n) % 1) } });
    }, 1000 / 30);
  });
  const counts = () => page.evaluate(() => ({ frames: Tandrel.frames.frames, meters: Tandrel.frames.meterMoves }));
  for (const [mode, frames, meters] of [['full', 30, 60], ['calm', 8, 40], ['still', 0, 20]]) {
    await page.selectOption('#motion', mode);
    await page.clock.runFor(500);
    const a = await counts();
    await page.clock.runFor(2000);
    const b = await counts();
    assert.ok(Math.abs(b.frames - a.frames - frames) <= 2, `${mode}: ${b.frames - a.frames} scene frames in 2 s, ${frames} wanted`);
    assert.ok(Math.abs(b.meters - a.meters - meters) <= 4, `${mode}: ${b.meters - a.meters} meter moves in 2 s, ${meters} wanted`);
  }
  assert.deepEqual((await h.sent(page, 'ui')).map((m) => JSON.parse(m.v)), [{ motion: 'full' }, { motion: 'calm' }, { motion: 'still' }]);
  await page.context().close();
});

test('the preview plays through the whole board: every setting reaches its processor', async () => {
  const page = await open();
  const state = await page.evaluate(() => {
    Tandrel.face.set('phStages', 2);
    Tandrel.face.set('roOn', 1);
    return Tandrel.previewState(Tandrel.face.v);
  });
  assert.equal(Object.keys(state).length, 43);
  assert.equal(state.phStages, 2);
  assert.equal(state.roOn, true);
  assert.equal(state.sync, false);
  await page.context().close();
});

/* The scene's picture at fixed moments, against reference pictures kept beside this file (scene/*.png;
   KX_UPDATE_PICTURES=1 writes them, only when the look changes on purpose). The page's own frames
   stop; a frame a second earlier comes first, so the layers kept from it must give way to the
   moment drawn, each flower at rest at its openness. */
const T = 7777.7;
const SEVEN = { ocOn: 1, phOn: 1, flOn: 1, chOn: 1, vbOn: 1, trOn: 1, roOn: 1, ocSub2: 60, ocUp: 40, chMix: 80, trDepth: 90 };
const REPORT = { live: true, act: 127, chPh: 0.3, chSw: 4, phPh: 0.6, phL: 2000, flPh: 0.2, vbPh: 0.7, trPh: 0.4,
                 roHA: 0.3, roDA: 0.1, roHS: 0.7, ocLv: 0.2, ocCl: 0.9, inPk: 0.4, outPk: 0.5 };
const PICTURES = [
  ['idle', {}, null],
  ['seven-playing', SEVEN, REPORT],
  ['seven-bypassed', { ...SEVEN, bypass: 1 }, REPORT],
  ['fast-mix-low', { ...SEVEN, trRate: 12, roSpeed: 1, mix: 40 }, { ...REPORT, roHS: 6.5 }]
];

function drawAt(page, p, x) {
  return page.evaluate(async ([T, p, x]) => {
    window.requestAnimationFrame = () => 0;
    await new Promise((r) => setTimeout(r, 100));
    await document.fonts.ready;
    const s = Tandrel.scene, v = Tandrel.face.v;
    for (const at of [T - 1000, T]) {
      Tandrel.now = () => at - 20;
      window.__kxRecord(x ? { p, x } : { p });
      Tandrel.now = () => at;
      TandrelScene.FLOWERS.forEach((f, i) => { s.anim[i] = (v[f.on] ? 0.12 + 0.88 * f.amount(v) : 0) * (v.bypass ? 0.4 : 1); });
      s.live.lev = s.live.inLev = 0;
      s.draw(at);
    }
    return document.getElementById('scene').toDataURL('image/png');
  }, [T, p, x]);
}

test('the scene at fixed moments looks as it did', async () => {
  const dir = path.join(__dirname, 'scene');
  for (const [name, p, x] of PICTURES) {
    const page = await open({ hosted: true, viewport: EDITOR });
    await page.evaluate(() => window.__kxRecord({ p: {} }));
    const got = await drawAt(page, p, x);
    await h.matchPicture(page, path.join(dir, name + '.png'), got, name);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('between whole frames only the sounding flowers are drawn again, and nothing of them is left behind', async () => {
  const page = await open({ hosted: true, viewport: EDITOR });
  await page.evaluate(() => window.__kxRecord({ p: {} }));
  const run = (p) => page.evaluate(async (p) => {
    window.requestAnimationFrame = () => 0;
    await new Promise((r) => setTimeout(r, 100));
    await document.fonts.ready;
    const s = Tandrel.scene, canvas = document.getElementById('scene'), ctx = canvas.getContext('2d');
    const lay = ctx.drawImage;
    let widths = [];
    ctx.drawImage = function (...a) { widths.push(a.length === 9 ? a[7] : canvas.width); return lay.apply(this, a); };
    // 40 frames a second while the flowers swing: the grass's moment moves every eighth one.
    let at = 0;
    for (let i = 0; i < 12; i++) {
      at = 5000 + 25 * i;
      widths = [];
      Tandrel.now = () => at;
      window.__kxRecord({ p, x: { live: true, act: 127, chPh: 0.09 * i, chSw: 5, phPh: 0.07 * i, phL: 900, roHA: 0.05 * i, roHS: 0.8, inPk: 0.5, outPk: 0.5 } });
      s.draw(at);
    }
    ctx.drawImage = lay;
    const between = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const laid = Math.max(...widths);
    s.resize();   // an empty canvas: the next frame is whole
    s.draw(at);
    const whole = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let off = 0;
    for (let i = 0; i < whole.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 4; c++) worst = Math.max(worst, Math.abs(whole[i + c] - between[i + c]));
      if (worst > 3) off++;
    }
    return { laid, width: canvas.width, off: off / (whole.length / 4) };
  }, p);
  // the chorus alone, as the plug-in starts; the phaser and the rotary at the two ends
  for (const [p, most] of [[{ chOn: 1, chMix: 80 }, 0.25], [{ chOn: 0, phOn: 1, roOn: 1 }, null]]) {
    const r = await run(p);
    if (most) assert.ok(r.laid < most * r.width, `${JSON.stringify(p)}: the last frame laid ${r.laid} of ${r.width} pixels' width`);
    assert.ok(r.off < 0.001, `${JSON.stringify(p)}: ${(100 * r.off).toFixed(3)} % of pixels differ from a whole frame`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
