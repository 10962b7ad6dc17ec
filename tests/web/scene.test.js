'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const T = require('../../tandrel/lite/tandrel-lite.js');

// mulberry32 seeded with 907, worked out apart from the page's code.
const R907 = [0.469321048585698, 0.5492208825889975, 0.9147180668078363, 0.5579397897236049, 0.8755921486299485];
const close = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('mulberry32: the sequence for seed 907, and a fresh start for each generator', () => {
  const r = T.mulberry32(907);
  assert.deepEqual(R907.map(() => r()), R907);
  assert.equal(T.mulberry32(907)(), R907[0]);
  assert.equal(T.mulberry32(0)(), 0.26642920868471265);
});

test('the scene at 860 x 302: hills, ring and grass from the seeded draws in their order', () => {
  const W = 860, H = 302, g = T.build(W, H);
  assert.equal(g.ground, 272);

  // Each hill: three phases, then points every 8 px from 0 up to W + 8.
  assert.deepEqual(g.hills.map((h) => h.pts.length), [109, 109, 109]);
  assert.deepEqual(g.hills[0].pts[108][0], 864);
  const [r0, r1, r2] = R907.map((x) => x * 2 * Math.PI);
  const y0 = H * 0.5 - 10 * (0.55 * Math.sin(r0) + 0.3 * Math.sin(r1) + 0.15 * Math.sin(r2));
  assert.ok(close(g.hills[0].pts[0][1], y0));
  assert.ok(close(y0, 151.6252856831));

  // The ring at 0.65 W on the far hill, its posts from the 10th draw on (nine went to the hills).
  assert.equal(g.henge.x, 559);
  assert.ok(close(g.henge.y, g.hills[0].pts[Math.round(559 / 8)][1] + 7));
  assert.deepEqual(g.posts.map((p) => p.back), [false, false, false, false, false, false, true, true, true, true, true, true]);
  assert.ok(close(g.posts[0].h, 20.3224983453, 1e-8), 'front post: 19 + 2 r()');
  assert.ok(close(g.posts[6].h, 13.3308349121, 1e-8), 'back post: 13 + 2 r()');
  assert.deepEqual([g.posts[0].w, g.posts[6].w], [3.6, 2.4]);
  assert.ok(close(g.posts[3].x, 559 + 52 * Math.cos(Math.PI / 2 + 0.13)));

  // Small flowers lie between their hill's ridge and the meadow's edge.
  assert.ok(g.dots.length > 100 && g.dots.length <= 220);
  for (const d of g.dots) {
    assert.ok(d.y <= g.ground - 6);
    assert.ok(d.s >= 0.7 && d.s <= 0.7 + 1.3 * d.y / g.ground);
    assert.ok(['ch', 'ph', 'tr'].includes(d.kind));
  }

  // Grass every 3.2 px from 2 while below W - 2, shorter round the three stems.
  assert.equal(g.blades.length, 268);
  for (const [i, b] of g.blades.entries()) {
    const x = 2 + 3.2 * i;
    const near = [172, 430, 688].some((s) => Math.abs(x - s) <= 16);
    assert.ok(b.x >= x && b.x < x + 2);
    assert.ok(near ? b.h >= 4.2 && b.h <= 15 : b.h >= 7 && b.h <= 25, `blade ${i}`);
  }

  assert.deepEqual(T.build(W, H), g, 'the same scene on every build');
});

test('meters: a 60 dB scale', () => {
  const cases = [[1, 1], [2, 1], [0.1, 2 / 3], [0.001, 0], [0, 0], [Math.pow(10, -30 / 20), 0.5]];
  for (const [peak, pos] of cases) assert.ok(close(T.meterPos(peak), pos), `peak ${peak}`);
});

test('the preview runs the fixed board with the edition\'s values laid over it', () => {
  const s = T.previewState({ chOn: 1, chMix: 45, phOn: 0, phMix: 50, trOn: 0, trDepth: 60, mix: 80, bypass: 1 });
  assert.deepEqual([s.chOn, s.phOn, s.trOn, s.bypass], [true, false, false, true]);
  assert.deepEqual([s.chMix, s.phMix, s.trDepth, s.mix], [45, 50, 60, 80]);
  assert.deepEqual([s.chRate, s.phRate, s.trRate, s.phCentre, s.chMode, s.roOn, s.sync], [0.5, 0.5, 5, 700, 'two', false, false]);
  assert.equal(Object.keys(s).length, 35 + 8);
  assert.equal(T.FIXED.chOn, undefined, 'the fixed values are left alone');
});

test('organ chords: four bars at 84 BPM, peak 0.6, the same every time', () => {
  const ctx = {
    sampleRate: 8000,
    createBuffer: (n, len) => {
      const ch = Array.from({ length: n }, () => new Float32Array(len));
      return { length: len, getChannelData: (i) => ch[i] };
    }
  };
  const a = T.chords(ctx).main, b = T.chords(ctx).main;
  assert.equal(a.length, Math.floor(16 * 60 / 84 * 8000 + 0.5));
  let peak = 0;
  for (const i of [0, 1]) for (const x of a.getChannelData(i)) peak = Math.max(peak, Math.abs(x));
  assert.ok(close(peak, 0.6, 1e-6));
  assert.deepEqual(a.getChannelData(0), b.getChannelData(0));
  assert.equal(a.getChannelData(0)[0], 0, 'every note starts from silence');
});
