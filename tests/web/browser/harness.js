/* Shared set-up of the browser tests: the page folder served on 127.0.0.1, headless Chromium,
   a page in browser mode or hosted behind a fake bridge, and screenshots. */
'use strict';

const path = require('path');
const fs = require('fs');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const { chromium } = require('playwright-core');

const REPO = path.resolve(__dirname, '..', '..', '..');
const WEB_DIR = path.resolve(process.env.KX_WEB_DIR || path.join(REPO, 'build', 'web', 'lite'));
const SHOT_DIR = path.resolve(process.env.KX_SCREENSHOT_DIR || path.join(REPO, 'build', 'screenshots'));
const CHROMIUM = process.env.KX_CHROMIUM || '/usr/bin/chromium';
const WAIT_MS = 10000;   // the bound on every wait

/* Starts tools/preview/serve.js on a free port; resolves with its address and a stop(). */
function startServer() {
  if (!fs.existsSync(path.join(WEB_DIR, 'index.html'))) {
    throw new Error(`no page folder at ${WEB_DIR}: build the target kx_web_page first`);
  }
  const proc = spawn(process.execPath, [path.join(REPO, 'tools', 'preview', 'serve.js'), WEB_DIR],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { proc.kill(); reject(new Error('serve.js did not start')); }, WAIT_MS);
    let out = '';
    proc.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^(http:\/\/127\.0\.0\.1:\d+\/)$/m.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], stop: () => proc.kill() });
      }
    });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`serve.js exited with ${code}`)); });
  });
}

function launch() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no Chromium at ${CHROMIUM} (apt-get install chromium)`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    timeout: WAIT_MS,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
}

/* A stand-in for the editor's bridge: records every "kx" message and lets a test send records. */
function fakeBridge() {
  const listeners = {};
  window.__kxSent = [];
  /* As the framework's bridge: emitEvent posts the event as JSON text. */
  const postMessage = (text) => {
    const o = JSON.parse(text);
    window.__kxSent.push({ id: o.eventId, msg: o.payload });
  };
  window.__JUCE__ = {
    postMessage,
    backend: {
      emitEvent(id, payload) { postMessage(JSON.stringify({ eventId: id, payload })); },
      addEventListener(id, fn) { (listeners[id] = listeners[id] || []).push(fn); return [id, fn]; },
      removeEventListener() {}
    }
  };
  window.__kxRecord = (d) => (listeners.kxState || []).forEach((fn) => fn(d));
  window.__kxShow = (on) => (listeners.kxShow || []).forEach((fn) => fn(on));
}

/* Opens the page. o: viewport {width, height}, hosted (fake bridge), mode (stored window size),
   reducedMotion ('reduce'), clock (the page's timers, frames and clock under the test's hand alone:
   page.clock.runFor moves them), presets (a file served as the page's presets.json), context (an
   open browser context to use: its storage is kept between pages). */
async function openPage(browser, server, o = {}) {
  const context = o.context || await browser.newContext({ viewport: o.viewport || { width: 1000, height: 680 },
                                                          reducedMotion: o.reducedMotion || 'no-preference' });
  const page = await context.newPage();
  if (o.clock) await page.clock.install({ time: 0 });
  page.setDefaultTimeout(WAIT_MS);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (o.mode) {
    await page.addInitScript((m) => {
      localStorage.setItem('kxwin2.kx-tandrel-lite', m);
      localStorage.setItem('kxwin2.kx-tandrel', m);
    }, o.mode);
  }
  if (o.hosted) await page.addInitScript(fakeBridge);
  if (o.presets) {
    const body = fs.readFileSync(o.presets);
    await page.route('**/presets.json', (r) => r.fulfill({ body, contentType: 'application/json' }));
  }
  await page.goto(server.url, { waitUntil: 'load' });
  // The clock held still from here: only the test moves it, so a busy machine changes no count.
  if (o.clock) {
    await page.clock.pauseAt(1000);
    await page.clock.runFor(100);
  } else await page.waitForFunction(() => (window.TandrelLite || window.Tandrel || {}).scene);
  page.errors = errors;
  return page;
}

/* Messages the page sent to the fake bridge, optionally only those of type t. */
async function sent(page, t) {
  const all = await page.evaluate(() => window.__kxSent.map((e) => e.msg));
  return t ? all.filter((m) => m.t === t) : all;
}

async function screenshot(page, name) {
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(600);   // let the flowers open a little
  await page.screenshot({ path: path.join(SHOT_DIR, name + '.png') });
}

/* How far the scene's canvas is from a reference picture (a data URL): the share of pixels where a
   channel is off by more than 24 levels, and the mean difference per channel; or the two sizes when
   they differ. */
function comparePicture(page, want) {
  return page.evaluate(async (want) => {
    const img = new Image();
    img.src = want;
    await img.decode();
    const scene = document.getElementById('scene');
    if (img.width !== scene.width || img.height !== scene.height) {
      return { size: [scene.width, scene.height, img.width, img.height] };
    }
    const ref = document.createElement('canvas');
    ref.width = img.width; ref.height = img.height;
    const rc = ref.getContext('2d');
    rc.drawImage(img, 0, 0);
    const a = rc.getImageData(0, 0, img.width, img.height).data;
    const b = scene.getContext('2d').getImageData(0, 0, img.width, img.height).data;
    let off = 0, sum = 0;
    for (let i = 0; i < a.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 4; c++) {
        const d = Math.abs(a[i + c] - b[i + c]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 24) off++;
    }
    return { off: off / (a.length / 4), mean: sum / a.length };
  }, want);
}

/* Holds a drawn picture (a data URL) to the reference file: within the tests' tolerance, or written
   in its place with KX_UPDATE_PICTURES=1 (only when the look changes on purpose). */
async function matchPicture(page, file, got, name) {
  if (process.env.KX_UPDATE_PICTURES === '1') {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(got.split(',')[1], 'base64'));
    return;
  }
  const d = await comparePicture(page, 'data:image/png;base64,' + fs.readFileSync(file).toString('base64'));
  assert.equal(d.size, undefined, `${name}: canvas and reference differ in size ${d.size}`);
  assert.ok(d.off < 0.004 && d.mean < 1.5, `${name}: ${(100 * d.off).toFixed(2)} % of pixels off, mean difference ${d.mean.toFixed(2)}`);
}

/* The centre of an element, in whole viewport pixels so that drags are exact. */
async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

module.exports = { startServer, launch, openPage, fakeBridge, sent, screenshot, centre, comparePicture, matchPicture, WEB_DIR, SHOT_DIR };
