'use strict';
/* The preview's render tool: its WAV files and its command line. */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { readWav, writeWav } = require('../../tools/preview-render/wav.js');

const TOOL = path.resolve(__dirname, '..', '..', 'tools', 'preview-render', 'main.js');

/* A WAV file's bytes: fmt fields, then the sample bytes; `extensible` wraps the format. */
function wavBytes({ format, bits, channels, rate = 48000, extensible = false }, data) {
  const fmt = Buffer.alloc(extensible ? 40 : 16);
  fmt.writeUInt16LE(extensible ? 0xfffe : format, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * channels * bits / 8, 8);
  fmt.writeUInt16LE(channels * bits / 8, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) { fmt.writeUInt16LE(22, 16); fmt.writeUInt16LE(format, 24); }
  const chunk = (id, body) => Buffer.concat([Buffer.from(id), Buffer.from(Uint32Array.of(body.length).buffer), body]);
  const junk = chunk('LIST', Buffer.from('odd'));   // an odd chunk before the data, padded
  const body = Buffer.concat([Buffer.from('WAVE'), chunk('fmt ', fmt), junk, Buffer.alloc(1), chunk('data', data)]);
  return Buffer.concat([Buffer.from('RIFF'), Buffer.from(Uint32Array.of(body.length).buffer), body]);
}

test('WAV in: PCM of 16, 24 and 32 bits and float, plain or extensible, as the plug-in reads them', () => {
  const cases = [
    [{ format: 1, bits: 16 }, Buffer.from(Int16Array.of(16384, -32768, 1, 32767).buffer), [0.5, -1, 1 / 32768, 32767 / 32768]],
    [{ format: 1, bits: 24 }, Buffer.from([0, 0, 0x40, 0, 0, 0x80, 1, 0, 0, 0xff, 0xff, 0x7f]), [0.5, -1, 1 / 8388608, 8388607 / 8388608]],
    [{ format: 1, bits: 32, extensible: true }, Buffer.from(Int32Array.of(1 << 30, -(2 ** 31), 3, 2 ** 31 - 1).buffer), [0.5, -1, 3 / 2 ** 31, 1]],
    [{ format: 3, bits: 32 }, Buffer.from(Float32Array.of(0.25, -2, 0, 1e-3).buffer), [0.25, -2, 0, Math.fround(1e-3)]],
    [{ format: 3, bits: 64, extensible: true }, Buffer.from(Float64Array.of(0.1, -0.5, 3, 0).buffer), [Math.fround(0.1), -0.5, 3, 0]]
  ];
  for (const [fmt, data, want] of cases) {
    const mono = readWav(wavBytes({ ...fmt, channels: 1 }, data));
    assert.deepEqual(Array.from(mono.channels[0]), want, JSON.stringify(fmt));
    const stereo = readWav(wavBytes({ ...fmt, channels: 2, rate: 44100 }, data));
    assert.deepEqual([stereo.sampleRate, Array.from(stereo.channels[0]), Array.from(stereo.channels[1])],
                     [44100, [want[0], want[2]], [want[1], want[3]]], `${JSON.stringify(fmt)} stereo`);
  }
  for (const [fmt, text] of [[{ format: 1, bits: 8 }, /format 1, 8 bits/], [{ format: 2, bits: 16 }, /format 2/]]) {
    assert.throws(() => readWav(wavBytes({ ...fmt, channels: 1 }, Buffer.alloc(4))), text);
  }
  assert.throws(() => readWav(Buffer.from('RIFF....AVI LIST')), /not a RIFF WAVE/);

  // Out: 32-bit float, read back exactly.
  const out = readWav(writeWav(96000, [Float32Array.of(0.5, -0.25), Float32Array.of(1, 0)]));
  assert.deepEqual([out.sampleRate, out.channels.map((c) => Array.from(c))], [96000, [[0.5, -0.25], [1, 0]]]);
});

function run(args, cwd) {
  const r = spawnSync(process.execPath, [TOOL, ...args], { cwd, encoding: 'utf8' });
  return { code: r.status, err: r.stderr, out: r.stdout };
}

test('the command line: usage errors, file errors, and a mono file through the edition', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-render-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const x = Int16Array.from({ length: 4800 }, (_, i) => Math.round(8000 * Math.sin(i / 7)));
  fs.writeFileSync(path.join(dir, 'in.wav'), wavBytes({ format: 1, bits: 16, channels: 1 }, Buffer.from(x.buffer)));

  for (const [args, code, text] of [
    [['in.wav'], 2, 'expected an input file and an output file (try --help)'],
    [['a', 'b', 'c'], 2, 'too many file names: a b c'],
    [['--block', '64', 'in.wav', 'o.wav'], 2, 'unknown option --block (try --help)'],
    [['--board=1', 'in.wav', 'o.wav'], 2, '--board takes no value'],
    [['--set', 'chMix', 'in.wav', 'o.wav'], 2, '--set expects ID=VALUE, got "chMix"'],
    [['--set', 'flOn=1', 'in.wav', 'o.wav'], 2, 'unknown parameter "flOn"; valid ids: chOn, chMix, phOn, phMix, trOn, trDepth, mix, bypass'],
    [['--board', '--set', 'phStages=many', 'in.wav', 'o.wav'], 2, 'phStages expects one of 4, 6, 8, 12 or an index, got "many"'],
    [['--board', '--set', 'phStages=1.5', 'in.wav', 'o.wav'], 2, 'phStages expects a whole index, got "1.5"'],
    [['--set', 'chOn=maybe', 'in.wav', 'o.wav'], 2, 'chOn is a switch: expected 0, 1, on, off, true or false, got "maybe"'],
    [['--set', 'chMix=lots', 'in.wav', 'o.wav'], 2, 'chMix expects a number, got "lots"'],
    [['missing.wav', 'o.wav'], 1, 'missing.wav: no such file']
  ]) {
    const r = run(args, dir);
    assert.deepEqual([r.code, r.err.trim()], [code, `preview-render: ${text}`], args.join(' '));
  }
  assert.match(run(['--help'], dir).out, /^usage: preview-render \[options\] IN OUT/);
  assert.equal(fs.existsSync(path.join(dir, 'o.wav')), false);

  // Chorus off: the mono input on both sides, unchanged, with half a second of tail.
  const ok = run(['--set', 'chOn=off', '--set', 'chMix=150', 'in.wav', 'out.wav'], dir);
  assert.equal(ok.code, 0);
  assert.match(ok.err, /warning: chMix=150 is outside 0 to 100; using 100/);
  assert.match(ok.err, /0\.60 s of audio in [\d.]+ s \([\d.]+x real time\)/);
  const out = readWav(fs.readFileSync(path.join(dir, 'out.wav')));
  const want = Array.from(x, (v) => v / 32768).concat(new Array(24000).fill(0));
  assert.deepEqual([out.sampleRate, Array.from(out.channels[0]), Array.from(out.channels[1])], [48000, want, want]);

  const short = run(['--quiet', '--no-tail', '--board', '--set', 'chOn=0', 'in.wav', 'short.wav'], dir);
  assert.deepEqual([short.code, short.err], [0, '']);
  assert.equal(readWav(fs.readFileSync(path.join(dir, 'short.wav'))).channels[0].length, 4800);
});
