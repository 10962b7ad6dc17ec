'use strict';
/* What the face costs Chromium: the CPU time (user + system) of this file's Chromium processes over
   20 s, as a share of one core, with the page open and idle, and inside the plug-in with records
   arriving 30 times a second as they do while sound plays. Printed, never asserted: the machine
   is shared, and speed belongs to the benchmarks. */
const { test, before, after } = require('node:test');
const fs = require('fs');
const { execFileSync } = require('child_process');
const h = require('./harness');

const SECONDS = Number(process.env.KX_CPU_SECONDS) || 20;
const HZ = Number(execFileSync('getconf', ['CLK_TCK']).toString()) || 100;

let server, browser;
before(async () => { server = await h.startServer(); browser = await h.launch(); });
after(async () => { if (browser) await browser.close(); if (server) server.stop(); });

/* Clock ticks used so far by the processes this test started other than node (the page server). */
function chromiumTicks() {
  const parent = {}, ticks = {};
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let stat;
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { continue; }
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent[pid] = f[1];
    ticks[pid] = name === 'node' ? 0 : Number(f[11]) + Number(f[12]);
  }
  let sum = 0;
  for (const pid of Object.keys(parent)) {
    let q = parent[pid];
    while (q && q !== '0' && q !== String(process.pid)) q = parent[q];
    if (q === String(process.pid)) sum += ticks[pid];
  }
  return sum;
}

async function share(page) {
  await page.waitForTimeout(3000);   // loaded, fonts in, flowers open
  const a = chromiumTicks();
  await page.waitForTimeout(SECONDS * 1000);
  return (100 * (chromiumTicks() - a) / HZ / SECONDS).toFixed(1);
}

test(`Chromium's CPU share over ${SECONDS} s with the face open`, async (t) => {
  let page = await h.openPage(browser, server);
  const idle = await share(page);
  await page.context().close();

  page = await h.openPage(browser, server, { hosted: true, viewport: { width: 900, height: 560 } });
  await page.evaluate(() => {
    const p = { chOn: true, chMix: 45, phOn: true, phMix: 50, trOn: true, trDepth: 60, mix: 100, bypass: false };
    const t0 = performance.now();
    setInterval(() => {
      const s = (performance.now() - t0) / 1000;
      window.__kxRecord({ p, x: { live: true, act: 1, chPh: (0.5 * s) % 1, chSw: 3, phPh: (0.5 * s) % 1,
                                  phL: 700 * Math.pow(4, Math.sin(s)), trPh: (5 * s) % 1, trL: 0.7,
                                  inPk: 0.3 + 0.2 * Math.random(), outPk: 0.3 + 0.2 * Math.random() } });
    }, 1000 / 30);
  });
  const playing = await share(page);
  await page.context().close();
  t.diagnostic(`page idle ${idle} % playing ${playing} % of one core`);
});
