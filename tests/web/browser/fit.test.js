'use strict';
/* The face inside the plug-in in windows of the shapes a host gives when the user drags them:
   the whole face shows, as large as fits, its shape kept, in the middle, on the face's own ground. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const FACE = { width: 900, height: 560 };
const DEFAULTS = { chOn: true, chMix: 45, phOn: false, phMix: 50, trOn: false, trDepth: 60, mix: 100, bypass: false };
// Everything the user reads or works, and the face's corners (its name and maker, the footer).
const PARTS = ['.liteKnob', '.liteSwitch', '#litePower', '#winSize', '.liteMeter', '.liteMark', '.liteName', '.liteFoot'];

// name, the window; the 950 x 875 one is jalv's, dragged, that once lost the mix knob and the menu
const SHAPES = [
  ['tall', { width: 420, height: 900 }],
  ['wide', { width: 1500, height: 420 }],
  ['tiny', { width: 240, height: 160 }],
  ['jalv-dragged', { width: 950, height: 875 }]
];

/* The page's rectangles: the face, and each part's, in viewport pixels. */
function layout(page, parts) {
  return page.evaluate((parts) => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    return {
      app: box(document.getElementById('app')),
      parts: parts.flatMap((sel) => [...document.querySelectorAll(sel)].map((e, i) => ({ sel: `${sel}[${i}]`, ...box(e) }))),
      scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight]
    };
  }, parts);
}

/* The colour of some viewport pixels, read from a screenshot. */
async function pixels(page, points) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(async ([src, points]) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    return points.map(([x, y]) => [...ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
  }, ['data:image/png;base64,' + png, points]);
}

test('in a window of any shape the whole face shows, as large as fits, centred', async () => {
  for (const [name, win] of SHAPES) {
    const page = await h.openPage(browser, server, { hosted: true, viewport: win });
    await page.evaluate((d) => window.__kxRecord(d), { p: DEFAULTS });
    const { app, parts, scroll } = await layout(page, PARTS);
    const scale = Math.min(win.width / FACE.width, win.height / FACE.height);
    const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.6, `${name}: ${what} ${a}, not ${b}`);
    near(app.w, FACE.width * scale, 'face width');
    near(app.h, FACE.height * scale, 'face height');
    near(app.x, (win.width - app.w) / 2, 'left margin');
    near(app.y, (win.height - app.h) / 2, 'top margin');
    assert.ok(parts.length >= 14, `${name}: ${parts.length} parts found`);
    for (const p of parts) {
      assert.ok(p.w > 0 && p.h > 0, `${name}: ${p.sel} is shown`);
      assert.ok(p.x >= -0.5 && p.y >= -0.5 && p.x + p.w <= win.width + 0.5 && p.y + p.h <= win.height + 0.5,
                `${name}: ${p.sel} at ${p.x},${p.y} ${p.w}x${p.h} lies outside the ${win.width}x${win.height} window`);
    }
    assert.deepEqual(scroll, [win.width, win.height], `${name}: nothing to scroll to`);

    // The ground beside the face is the face's own colour at that height, not the editor's black.
    const side = app.x > 1 ? [[app.x - 3, app.y + 4], [app.x + 3, app.y + 4], [app.x - 3, app.y + app.h - 4], [app.x + 3, app.y + app.h - 4]]
                           : [[2, app.y - 3], [2, app.y + 3], [2, app.y + app.h + 3], [2, app.y + app.h - 3]];
    const [outTop, inTop, outBottom, inBottom] = await pixels(page, side);
    for (const [out, inside, where] of [[outTop, inTop, 'top'], [outBottom, inBottom, 'bottom']]) {
      assert.ok(out.every((v, c) => Math.abs(v - inside[c]) <= 12), `${name}: the ground at the face's ${where} is ${out}, the face ${inside}`);
      assert.ok(out[0] > 12, `${name}: the ground at the face's ${where} is the editor's black`);
    }
    assert.deepEqual(page.errors, []);
    await h.screenshot(page, `hosted-${name}`);
    await page.context().close();
  }
});

test('a face with room beside it still takes its clicks and drags where it is drawn', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 1500, height: 420 } });
  await page.evaluate((d) => window.__kxRecord(d), { p: DEFAULTS });
  await page.mouse.click(...Object.values(await h.centre(page, '#litePower')));
  const c = await h.centre(page, '[data-id=trDepth] svg');
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x, c.y - 180 * 0.75 * 0.2, { steps: 3 });   // a fifth of the travel at 75 %
  await page.mouse.up();
  const set = await h.sent(page, 'set');
  assert.deepEqual(set[0], { t: 'set', id: 'bypass', v: 1 });
  const depth = set.slice(1);
  assert.ok(depth.length > 0 && depth.every((m) => m.id === 'trDepth'), JSON.stringify(set));
  assert.ok(Math.abs(depth.pop().v - 80) < 1e-9, 'a fifth of the travel from 60 reaches 80');
  await page.context().close();
});

test('the size menu still asks for sizes of the face\'s shape, whatever the window\'s', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 420, height: 900 } });
  await page.selectOption('#winSize', '1.5');
  await page.selectOption('#winSize', 'fit');
  await page.selectOption('#winSize', '0.75');
  assert.deepEqual((await h.sent(page, 'zoom')).map((m) => m.v), [1, 1.5, 1, 0.75]);
  await page.context().close();
});
