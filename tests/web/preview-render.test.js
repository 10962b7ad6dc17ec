'use strict';
/* The preview's render tool: its WAV files and its command line. */
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { readWav, writeWav } = require('../../tools/preview-render/wav.js');

const TOOL = path.resolve(__dirname, '..', '..', 'tools', 'preview-render', 'main.js');

/* A WAV file's bytes: fmt fields (samples in whole bytes, 12 bits in 2), the chunks `before` (by
   default an odd one, padded), then the sample bytes; `extensible` wraps the format, `claim` is the
   data size the header states when it is not the truth. */
function wavBytes({ format, bits, channels, rate = 48000, extensible = false, before, claim }, data) {
  const slot = Math.ceil(bits / 8);
  const fmt = Buffer.alloc(extensible ? 40 : 16);
  fmt.writeUInt16LE(extensible ? 0xfffe : format, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE((rate * channels * slot) % 2 ** 32, 8);
  fmt.writeUInt16LE((channels * slot) % 2 ** 16, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) { fmt.writeUInt16LE(22, 16); fmt.writeUInt16LE(format, 24); }
  const head = Buffer.concat([Buffer.from('WAVE'), chunk('fmt ', fmt), before || chunk('LIST', Buffer.from('odd'))]);
  const dataHead = Buffer.concat([Buffer.from('data'), Buffer.from(Uint32Array.of(claim ?? data.length).buffer)]);
  const riffSize = Math.min(2 ** 32 - 1, head.length + 8 + (claim ?? data.length));
  return Buffer.concat([Buffer.from('RIFF'), Buffer.from(Uint32Array.of(riffSize).buffer), head, dataHead, data]);
}

/* A chunk: id, size, body, and a pad byte after an odd body. */
function chunk(id, body) {
  return Buffer.concat([Buffer.from(id), Buffer.from(Uint32Array.of(body.length).buffer), body, Buffer.alloc(body.length & 1)]);
}

test('WAV in: PCM of 8 to 32 bits and float, plain or extensible, as the plug-in reads them', () => {
  const cases = [
    [{ format: 1, bits: 8 }, Buffer.from([192, 0, 129, 255]), [0.5, -1, 1 / 128, 127 / 128]],
    [{ format: 1, bits: 12 }, Buffer.from(Int16Array.of(1024 << 4, -2048 << 4, 1 << 4, 2047 << 4).buffer), [0.5, -1, 1 / 2048, 2047 / 2048]],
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
  for (const [fmt, text] of [[{ format: 3, bits: 16 }, /format 3, 16 bits/], [{ format: 2, bits: 16 }, /format 2/]]) {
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
    [['--bar', '0.5', 'in.wav', 'o.wav'], 2, '--bar expects a bar number from 1 to 1000000, got "0.5"'],
    [['--bar', '1e300', 'in.wav', 'o.wav'], 2, '--bar expects a bar number from 1 to 1000000, got "1e300"'],
    [['missing.wav', 'o.wav'], 1, 'missing.wav: no such file']
  ]) {
    const r = run(args, dir);
    assert.deepEqual([r.code, r.err.trim()], [code, `preview-render: ${text}`], args.join(' '));
  }
  assert.match(run(['--help'], dir).out, /^usage: preview-render \[options\] IN OUT/);
  assert.equal(fs.existsSync(path.join(dir, 'o.wav')), false);

  // Chorus off: the mono input on both sides, unchanged, then the tail: quiet at once, so 100 ms.
  const ok = run(['--set', 'chOn=off', '--set', 'chMix=150', 'in.wav', 'out.wav'], dir);
  assert.equal(ok.code, 0);
  assert.match(ok.err, /warning: chMix=150 is outside 0 to 100; using 100/);
  assert.match(ok.err, /0\.20 s of audio in [\d.]+ s \([\d.]+x real time\)/);
  const out = readWav(fs.readFileSync(path.join(dir, 'out.wav')));
  const want = Array.from(x, (v) => v / 32768).concat(new Array(4800).fill(0));
  assert.deepEqual([out.sampleRate, Array.from(out.channels[0]), Array.from(out.channels[1])], [48000, want, want]);

  const short = run(['--quiet', '--no-tail', '--board', '--set', 'chOn=0', 'in.wav', 'short.wav'], dir);
  assert.deepEqual([short.code, short.err], [0, '']);
  assert.equal(readWav(fs.readFileSync(path.join(dir, 'short.wav'))).channels[0].length, 4800);
});

/* A stereo 16-bit signal, different on each side: [bytes of n frames, left, right] as floats. */
function stereo16(n) {
  const pcm = new Int16Array(2 * n), left = [], right = [];
  for (let i = 0; i < n; i++) {
    const k = (i * 7) % 61 - 30, j = (i * 5 + 13) % 61 - 30;
    pcm[2 * i] = k * 1024;
    pcm[2 * i + 1] = j * 1024;
    left.push(k / 32);
    right.push(j / 32);
  }
  return [Buffer.from(pcm.buffer), left, right];
}

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-render-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/* Runs the tool; with `fileSize`, under that limit on the size of any file it writes, and with
   SIGXFSZ ignored as a caller might, so that only the failing write tells. */
function runLimited(args, cwd, fileSize) {
  const r = spawnSync('bash', ['-c', 'trap "" XFSZ; exec prlimit --fsize=$0:$0 "$@"', String(fileSize), process.execPath, TOOL, ...args],
                      { cwd, encoding: 'utf8' });
  return { code: r.status, err: r.stderr, out: r.stdout };
}

test('hostile files: the tool renders what the file holds, or refuses in the native tool\'s words', (t) => {
  const dir = scratch(t);
  const n = 4800;
  const [pcm, left, right] = stereo16(n);
  const fmt = { format: 1, bits: 16, channels: 2 };
  const empty = Buffer.concat([chunk('JUNK', Buffer.alloc(0)), chunk('fact', Buffer.alloc(0))]);
  const whole = wavBytes(fmt, pcm);

  // [what, file bytes, frames rendered (0: refused), the one line on stderr]
  const cases = [
    ['12 bits in 16-bit slots', wavBytes({ ...fmt, bits: 12 }, pcm), n, ''],
    ['empty JUNK and fact chunks', wavBytes({ ...fmt, before: empty }, pcm), n, ''],
    ['a header that claims 4 GB', wavBytes({ ...fmt, claim: 0xfffffff0 }, pcm), n,
     `warning: in.wav is truncated: its header promises ${0xfffffff0} bytes of audio but the file holds ${4 * n}; rendering what is there`],
    ['cut inside the data', whole.subarray(0, whole.length - 2 * n + 1), n / 2,
     `warning: in.wav is truncated: its header promises ${4 * n} bytes of audio but the file holds ${2 * n + 1}; rendering what is there`],
    ['16-bit float samples', wavBytes({ ...fmt, format: 3 }, pcm), 0,
     'in.wav holds 16-bit floating-point samples; only 32 and 64-bit floating point can be read'],
    ['a rate of 2^31 - 1', wavBytes({ ...fmt, rate: 2 ** 31 - 1 }, pcm), 0,
     'in.wav has a sample rate of 2147483647 Hz; only 1000 to 768000 Hz can be rendered'],
    ['a rate of 500 Hz', wavBytes({ ...fmt, rate: 500 }, pcm), 0,
     'in.wav has a sample rate of 500 Hz; only 1000 to 768000 Hz can be rendered'],
    ['three channels', wavBytes({ ...fmt, channels: 3 }, pcm.subarray(0, 6 * 1000)), 0,
     'in.wav has 3 channels; only mono and stereo files can be rendered'],
    ['no data chunk', whole.subarray(0, 36), 0, 'cannot read in.wav as a WAV file (no data chunk)']
  ];
  for (const [what, bytes, frames, line] of cases) {
    fs.writeFileSync(path.join(dir, 'in.wav'), bytes);
    fs.writeFileSync(path.join(dir, 'out.wav'), 'old');
    const r = run(['--quiet', '--no-tail', '--set', 'chOn=off', 'in.wav', 'out.wav'], dir);
    assert.equal(r.err.trim(), line ? `preview-render: ${line}` : '', what);
    assert.equal(r.code, frames ? 0 : 1, what);
    if (!frames) {
      assert.equal(fs.readFileSync(path.join(dir, 'out.wav'), 'utf8'), 'old', what);
      continue;
    }
    const out = readWav(fs.readFileSync(path.join(dir, 'out.wav')));
    assert.deepEqual([Array.from(out.channels[0]), Array.from(out.channels[1])],
                     [left.slice(0, frames), right.slice(0, frames)], what);
  }
  assert.deepEqual(fs.readdirSync(dir).sort(), ['in.wav', 'out.wav']);

  fs.mkdirSync(path.join(dir, 'folder.wav'));
  assert.deepEqual(run(['folder.wav', 'out.wav'], dir), { code: 1, err: 'preview-render: folder.wav: is a directory\n', out: '' });
});

test('outputs: never the input, only ever a regular file, and a full disk fails at any write', (t) => {
  const dir = scratch(t);
  const [pcm] = stereo16(4800);
  const input = wavBytes({ format: 1, bits: 16, channels: 2 }, pcm);
  fs.writeFileSync(path.join(dir, 'in.wav'), input);
  fs.symlinkSync('in.wav', path.join(dir, 'link.wav'));
  fs.mkdirSync(path.join(dir, 'empty'));
  spawnSync('mkfifo', [path.join(dir, 'pipe')]);

  for (const [out, code, line] of [
    ['in.wav', 2, 'IN and OUT name the same file (in.wav)'],
    ['link.wav', 2, 'IN and OUT name the same file (link.wav)'],
    ['empty/../in.wav', 2, 'IN and OUT name the same file (empty/../in.wav)'],
    ['empty', 1, 'empty: is a directory'],
    ['pipe', 1, 'pipe: exists and is not a regular file']
  ]) {
    assert.deepEqual(run(['--quiet', 'in.wav', out], dir), { code, err: `preview-render: ${line}\n`, out: '' }, out);
  }
  assert.ok(fs.readFileSync(path.join(dir, 'in.wav')).equals(input));
  assert.ok(fs.statSync(path.join(dir, 'pipe')).isFIFO() && fs.statSync(path.join(dir, 'empty')).isDirectory());

  // A disk that fills up: the render fails at whichever write meets the limit, the last included.
  const args = ['--quiet', '--no-tail', 'in.wav', 'out.wav'];
  assert.equal(run(args, dir).code, 0);
  const complete = fs.statSync(path.join(dir, 'out.wav')).size;
  const before = fs.readdirSync(dir).sort();
  for (const limit of [0, 1000, Math.floor(complete / 2), complete - 1]) {
    fs.writeFileSync(path.join(dir, 'out.wav'), 'old');
    const r = runLimited(args, dir, limit);
    assert.deepEqual([r.code, r.err], [1, 'preview-render: cannot write out.wav: File too large\n'], `limit ${limit}`);
    assert.equal(fs.readFileSync(path.join(dir, 'out.wav'), 'utf8'), 'old', `limit ${limit}`);
    assert.deepEqual(fs.readdirSync(dir).sort(), before, `limit ${limit}`);
  }
});

/* A minute of mono 16-bit sound: long enough to stop a render in the middle of it. */
function longFile(dir) {
  const pcm = new Int16Array(60 * 48000);
  for (let i = 0; i < pcm.length; i++) pcm[i] = Math.round(8000 * Math.sin(i / 9));
  fs.writeFileSync(path.join(dir, 'long.wav'), wavBytes({ format: 1, bits: 16, channels: 1 }, Buffer.from(pcm.buffer)));
}

test('a stopped render leaves OUT as it was and no temporary file behind', async (t) => {
  const dir = scratch(t);
  longFile(dir);
  for (const signal of ['SIGTERM', 'SIGINT']) {
    fs.writeFileSync(path.join(dir, 'out.wav'), 'old');
    const before = fs.readdirSync(dir).sort();
    const child = spawn(process.execPath, [TOOL, '--quiet', 'long.wav', 'out.wav'], { cwd: dir, stdio: 'ignore' });
    const ended = new Promise((resolve) => child.on('exit', (code, sig) => resolve({ code, sig })));

    // Stopped once audio is on its way to the disk.
    const writing = () => fs.readdirSync(dir).some((f) => !before.includes(f) && fs.statSync(path.join(dir, f)).size > 0);
    for (let waited = 0; !writing() && child.exitCode === null && waited < 30000; waited += 5) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    assert.ok(writing(), `${signal}: no temporary file was being written`);
    child.kill(signal);
    assert.deepEqual(await ended, { code: null, sig: signal });
    assert.equal(fs.readFileSync(path.join(dir, 'out.wav'), 'utf8'), 'old', signal);
    assert.deepEqual(fs.readdirSync(dir).sort(), before, signal);
  }
});

test('memory stays flat however long the file: a minute takes no more than a second', (t) => {
  const dir = scratch(t);
  longFile(dir);
  const [pcm] = stereo16(48000);
  fs.writeFileSync(path.join(dir, 'short.wav'), wavBytes({ format: 1, bits: 16, channels: 1 }, pcm.subarray(0, 96000)));

  // The largest resident size of a whole render, as the process itself counts it.
  const peak = (file) => {
    const code = `Promise.resolve(require(${JSON.stringify(TOOL)}).main(process.argv.slice(1))).then((c) => {
      process.stdout.write(String(process.resourceUsage().maxRSS)); process.exitCode = c; })`;
    const r = spawnSync(process.execPath, ['-e', code, '--', '--quiet', file, 'out.wav'], { cwd: dir, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return Number(r.stdout) * 1024;
  };
  const growth = peak('long.wav') - peak('short.wav');
  // Whole in memory, the minute would take some 90 MB more (file, input, output and its bytes).
  assert.ok(growth < 24 * 2 ** 20, `${(growth / 2 ** 20).toFixed(1)} MB more for a minute than for a second`);
});
