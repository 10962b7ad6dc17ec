'use strict';
/* The preview in an ordinary browser: each built-in sound plays through the page's processor and
   moves the output meter, Stop and the status line, a file of the user's, and the monitor. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

const PLAY_MS = 2000;   // the meter moves within this of pressing Play

async function open(query = '') {
  const context = await browser.newContext({ viewport: { width: 1000, height: 680 } });
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.TandrelLite && TandrelLite.scene && TandrelLite.scene.preview);
  return page;
}

const meter = (page) => page.$eval('#mOut', (m) => { const i = m.querySelector('i'); return i ? parseFloat(i.style.height) : 0; });
const status = (page) => page.$eval('#liteStatus', (e) => e.textContent);

/* A short 16-bit mono WAV of a 440 Hz tone. */
function toneWav() {
  const n = 24000, data = Buffer.alloc(n * 2);
  for (let i = 0; i < n; i++) data.writeInt16LE(Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / 48000)), 2 * i);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0); head.writeUInt32LE(36 + data.length, 4); head.write('WAVE', 8);
  head.write('fmt ', 12); head.writeUInt32LE(16, 16); head.writeUInt16LE(1, 20); head.writeUInt16LE(1, 22);
  head.writeUInt32LE(48000, 24); head.writeUInt32LE(96000, 28); head.writeUInt16LE(2, 32); head.writeUInt16LE(16, 34);
  head.write('data', 36); head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

test('each built-in sound plays through the processor and moves the output meter', async () => {
  const page = await open('?rate=48000');
  for (const [value, label] of [['keys', 'Organ chords'], ['loop', 'Drum loop'], ['pink', 'Pink noise']]) {
    await page.selectOption('#source', value);
    assert.equal(await meter(page), 0, `${value}: the meter rests before Play`);
    await page.click('#play');
    await page.waitForFunction(() => parseFloat((document.querySelector('#mOut i') || { style: {} }).style.height) > 0,
                               null, { timeout: PLAY_MS });
    assert.equal(await status(page), `${label} \u00b7 48.0 kHz`);
    assert.deepEqual(await page.$eval('#play', (b) => [b.textContent, b.classList.contains('on')]), ['Stop', true]);

    await page.click('#play');
    assert.equal(await status(page), 'Audio idle');
    assert.deepEqual(await page.$eval('#play', (b) => [b.textContent, b.classList.contains('on')]), ['Play', false]);
    await page.waitForFunction(() => parseFloat(document.querySelector('#mOut i').style.height) === 0);
  }

  // The processor runs on the page's settings: the chorus alone sounds; the phaser comes in when
  // its switch is pressed.
  await page.click('#play');
  await page.waitForFunction(() => TandrelLite.scene.live.act === 8);
  await page.click('[data-id=phOn] button');
  await page.waitForFunction(() => TandrelLite.scene.live.act === (8 | 2));

  // The monitor follows its slider.
  await page.$eval('#monitor', (s) => { s.value = '-20'; s.dispatchEvent(new Event('input')); });
  await page.waitForFunction(() => Math.abs(TandrelLite.scene.preview.mon.gain.value - 0.1) < 1e-3);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a file of the user\'s: played under its name, or "That file could not be read as audio"', async () => {
  const page = await open('?rate=48000');
  await page.selectOption('#source', 'loop');
  await page.click('#play');
  await page.waitForFunction(() => TandrelLite.scene.preview.playing);

  await page.setInputFiles('#audioFile', { name: 'notes.txt', mimeType: 'audio/wav', buffer: Buffer.from('no sound in here') });
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent === 'That file could not be read as audio');
  assert.equal(await page.evaluate(() => TandrelLite.scene.preview.playing), true, 'the loop goes on');

  await page.setInputFiles('#audioFile', { name: 'tone.wav', mimeType: 'audio/wav', buffer: toneWav() });
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent === 'tone.wav \u00b7 48.0 kHz');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('source').value, TandrelLite.scene.preview.fileName]),
                   ['file', 'tone.wav']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a rate the browser cannot be asked for leaves it at its own', async () => {
  const page = await open('?rate=5000');
  await page.click('#play');
  await page.waitForFunction(() => TandrelLite.scene.preview.playing);
  const rate = await page.evaluate(() => TandrelLite.scene.preview.ctx.sampleRate);
  assert.notEqual(rate, 5000);
  assert.match(await status(page), new RegExp(` \u00b7 ${(rate / 1000).toFixed(1)} kHz$`));
  await page.context().close();
});

test('the sound is the board\'s WebAssembly (SIMD where the browser has it), which the plug-in\'s page never loads', async (t) => {
  const page = await browser.newPage();
  page.setDefaultTimeout(10000);
  const modules = [];
  page.on('request', (r) => { if (r.url().endsWith('.wasm')) modules.push(r.url().slice(r.url().lastIndexOf('/') + 1)); });
  await page.goto(server.url + '?rate=48000');
  await page.waitForFunction(() => window.TandrelLite && TandrelLite.scene && TandrelLite.scene.preview);
  await page.click('[data-id=phOn] button');
  await page.click('[data-id=trOn] button');
  await page.selectOption('#source', 'pink');
  await page.click('#play');
  await page.waitForFunction(() => TandrelLite.scene.live.act === (8 | 2 | 32));
  assert.deepEqual(modules, ['tandrel-board-simd.wasm']);

  // The engine's own share of the audio thread's time, as its meters report it: a new value each
  // second of audio, on a clock the browser keeps coarse (0.1 ms); the mean of four, once warm.
  await page.evaluate(() => {
    const port = TandrelLite.scene.preview.node.port, on = port.onmessage;
    let samples = 0;
    window.__loads = [];
    port.onmessage = (e) => {
      const d = e.data;
      if (d && d.type === 'meter' && (samples += d.span) >= 48000) {
        samples -= 48000;
        window.__loads.push(d.load);
      }
      on.call(port, e);
    };
  });
  await page.waitForFunction(() => window.__loads.length >= 6, null, { timeout: 10000 });
  const loads = (await page.evaluate(() => window.__loads)).slice(2, 6).map((v) => 100 * v);
  t.diagnostic(`the preview's DSP load in Chromium, chorus, phaser and tremolo on: ${(loads.reduce((a, b) => a + b) / 4).toFixed(2)} % ` +
               `of real time (seconds of ${loads.map((v) => v.toFixed(1)).join(', ')} %)`);
  await page.context().close();

  const hosted = await (await browser.newContext()).newPage();
  const asked = [];
  hosted.on('request', (r) => { if (r.url().endsWith('.wasm')) asked.push(r.url()); });
  await hosted.addInitScript(h.fakeBridge);
  await hosted.goto(server.url);
  await hosted.waitForFunction(() => window.TandrelLite && TandrelLite.scene && TandrelLite.face.HOST);
  await hosted.waitForTimeout(1000);
  assert.deepEqual(asked, [], 'inside the plug-in the host makes the sound');
  await hosted.context().close();
});
