'use strict';
/* The scene's picture at fixed moments and settings, against reference pictures kept beside this
   file (scene/*.png). The page's clock is held at a chosen moment, its own frame loop is stopped, and
   one frame is drawn on demand; the canvas must match the reference within a small tolerance.
   KX_UPDATE_PICTURES=1 writes the references instead of comparing (only when the look changes on
   purpose). */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const h = require('./harness');

const DIR = path.join(__dirname, 'scene');
const T = 7777.7;   // the moment drawn, in ms of the page's clock

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const ALL_ON = { chOn: true, chMix: 45, phOn: true, phMix: 50, trOn: true, trDepth: 60, mix: 100, bypass: false };
const SOUND = { live: true, act: 1, chPh: 0.3, chSw: 3, phPh: 0.6, phL: 2000, trPh: 0.2, trL: 0.7, inPk: 0.4, outPk: 0.5 };

// name, the editor's scale, the host's values, the engine's report (none: no sound yet)
const CASES = [
  ['idle', 1, { chOn: true, chMix: 45, phOn: false, phMix: 50, trOn: false, trDepth: 60, mix: 100, bypass: false }, null],
  ['playing', 1, ALL_ON, SOUND],
  ['bypassed', 1, { ...ALL_ON, bypass: true }, SOUND],
  ['all-off', 1, { ...ALL_ON, chOn: false, phOn: false, trOn: false, mix: 60 }, SOUND],
  ['playing-150', 1.5, { ...ALL_ON, chMix: 80, trDepth: 100, mix: 70 }, { ...SOUND, chSw: 6, phL: 8000, trPh: 0.5, outPk: 1 }]
];

/* Draws one frame at T after a record with these values and report arrived 20 ms earlier, with
   every flower at rest at its openness; returns the canvas as a PNG data URL. A frame a second
   earlier comes first, the same way: the layers kept from it must give way to the moment drawn. */
async function drawAt(page, p, x) {
  return page.evaluate(async ([T, p, x]) => {
    window.requestAnimationFrame = () => 0;   // the page's own frames stop here
    await new Promise((r) => setTimeout(r, 100));
    await document.fonts.ready;
    const s = TandrelLite.scene, v = TandrelLite.face.v;
    for (const at of [T - 1000, T]) {
      TandrelLite.now = () => at - 20;
      window.__kxRecord(x ? { p, x } : { p });
      TandrelLite.now = () => at;
      for (const f of TandrelLite.FLOWERS) {
        s.anim[f.k] = (v[f.on] ? 0.12 + 0.88 * v[f.amt] / 100 : 0) * (v.bypass ? 0.4 : 1);
      }
      s.live.lev = s.live.inLev = 0;
      s.draw(at);
    }
    return document.getElementById('scene').toDataURL('image/png');
  }, [T, p, x]);
}

test('the scene at fixed moments looks as it did', async () => {
  for (const [name, scale, p, x] of CASES) {
    const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 900 * scale, height: 560 * scale } });
    await page.evaluate(() => window.__kxRecord({ p: {} }));   // the host speaks: the scale is settled
    await page.waitForFunction((z) => Number(getComputedStyle(document.getElementById('app')).zoom) === z, scale);
    const got = await drawAt(page, p, x);
    await h.matchPicture(page, path.join(DIR, name + '.png'), got, name);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('between whole frames only the swaying flower is drawn again, and nothing of it is left behind', async () => {
  const page = await h.openPage(browser, server, { hosted: true, viewport: { width: 900, height: 560 } });
  await page.evaluate(() => window.__kxRecord({ p: {} }));
  const r = await page.evaluate(async () => {
    window.requestAnimationFrame = () => 0;
    await new Promise((r) => setTimeout(r, 100));
    await document.fonts.ready;
    const s = TandrelLite.scene, canvas = document.getElementById('scene'), ctx = canvas.getContext('2d');
    const p = { chOn: true, chMix: 80, phOn: false, phMix: 50, trOn: false, trDepth: 60, mix: 100, bypass: false };
    const lay = ctx.drawImage;
    let widths = [];
    ctx.drawImage = function (...a) { widths.push(a.length === 9 ? a[7] : canvas.width); return lay.apply(this, a); };
    // 40 frames a second while the chorus swings wide: the meadow's moment moves every third one.
    let at = 0;
    for (let i = 0; i < 12; i++) {
      at = 5000 + 25 * i;
      widths = [];
      TandrelLite.now = () => at;
      window.__kxRecord({ p, x: { live: true, act: 1, chPh: 0.09 * i, chSw: 5, phPh: 0, phL: 700, trPh: 0, trL: 1, inPk: 0.5, outPk: 0.5 } });
      s.draw(at);
    }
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
  });
  assert.ok(r.laid < r.width / 2, `the last frame laid ${r.laid} of ${r.width} pixels' width`);
  assert.ok(r.off < 0.001, `${(100 * r.off).toFixed(3)} % of pixels differ from a whole frame`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
