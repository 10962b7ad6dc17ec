'use strict';
/* The browser preview and the plug-in sound the same: the native render tool and the preview's
   render tool, given the same file and the same settings, write outputs that differ by no more
   than 1.2e-7 anywhere, whether the settings stay put or move while the sound plays (--at): mix,
   amounts and switches gliding, the bypass fading, and the delay changing as the Octave comes and
   goes. Needs the native tool (env KX_RENDER_TOOL, default build/tools/tandrel-render). */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { readWav, writeWav } = require('../../tools/preview-render/wav.js');

const REPO = path.resolve(__dirname, '..', '..');
const NATIVE = path.resolve(REPO, process.env.KX_RENDER_TOOL || path.join('build', 'tools', 'tandrel-render'));
const PREVIEW = path.join(REPO, 'tools', 'preview-render', 'main.js');
const TOLERANCE = 1.2e-7;
const missing = fs.existsSync(NATIVE) ? false : `no native render tool at ${NATIVE} (build the target tandrel-render)`;

// A repeatable white noise, -1 ... 1.
function noise(seed) {
  let s = seed;
  return () => { s = (s * 16807) % 2147483647; return s / 1073741823.5 - 1; };
}

/* The test signals, each { rate, channels } (float samples). */
function signals() {
  const rate = 48000, len = (s) => Math.round(s * rate);
  const make = (seconds, f) => {
    const l = new Float32Array(len(seconds)), r = new Float32Array(len(seconds));
    for (let i = 0; i < l.length; i++) [l[i], r[i]] = f(i / rate, i);
    return { rate, channels: [l, r] };
  };
  const w1 = noise(11), w2 = noise(29), w3 = noise(5);
  const sweepPhase = (t, T) => 30 * T / Math.log(16000 / 30) * (Math.exp(t / T * Math.log(16000 / 30)) - 1);
  const mono = new Float32Array(Math.round(1.2 * 44100));
  for (let i = 0; i < mono.length; i++) mono[i] = Math.round(12000 * Math.sin(2 * Math.PI * 196 * i / 44100) ** 3) / 32768;
  return {
    sine: make(1.5, (t) => [0.5 * Math.sin(2 * Math.PI * 440 * t), 0.4 * Math.sin(2 * Math.PI * 660 * t)]),
    // Near full scale, so that the effects take it past 1, where a 32-bit ulp is 1.2e-7 and more.
    loud: make(1.5, (t) => [0.9 * Math.sin(2 * Math.PI * 220 * t), 0.95 * Math.sin(2 * Math.PI * 330 * t)]),
    noise: make(1.5, () => [0.3 * w1(), 0.3 * w2()]),
    sweep: make(2, (t) => { const v = 0.4 * Math.sin(2 * Math.PI * sweepPhase(t, 2)); return [v, -v]; }),
    burst: make(1.5, (t) => { const v = t >= 0.8 && t < 1.1 ? 0.5 * w3() : 0; return [v, 0.5 * v]; }),
    // Two notes with 300 ms of silence between them: the second starts the vibrato's rise again.
    notes: make(1.5, (t) => { const v = t < 0.5 || t >= 0.8 ? 0.5 * Math.sin(2 * Math.PI * 330 * t) : 0; return [v, 0.7 * v]; }),
    mono: { rate: 44100, channels: [mono] }
  };
}

// [name, options of both tools, signals]
const CASES = [
  ['the edition at its defaults', [], ['sine', 'noise', 'sweep', 'burst', 'mono']],
  ['the edition, all three effects on', ['--set', 'phOn=1', '--set', 'trOn=1'], ['sine', 'loud', 'noise', 'sweep', 'burst', 'mono']],
  ['the edition, other amounts and mix', ['--set', 'phOn=1', '--set', 'trOn=1', '--set', 'chMix=80', '--set', 'phMix=25',
                                          '--set', 'trDepth=100', '--set', 'mix=40'], ['noise', 'sweep']],
  ['the edition bypassed', ['--set', 'phOn=1', '--set', 'trOn=1', '--set', 'bypass=1'], ['noise']],
  ['flanger', ['--board', '--set', 'chOn=0', '--set', 'flOn=1', '--set', 'flFeedback=-80', '--set', 'flManual=0.7'], ['noise', 'sweep']],
  ['vibrato with a rise', ['--board', '--set', 'chOn=0', '--set', 'vbOn=1', '--set', 'vbDepth=60', '--set', 'vbRise=300'], ['sine', 'burst', 'notes']],
  ['tremolo, Amp', ['--board', '--set', 'chOn=0', '--set', 'trOn=1', '--set', 'trShape=70'], ['noise']],
  ['tremolo, Pan', ['--board', '--set', 'chOn=0', '--set', 'trOn=1', '--set', 'trType=Pan', '--set', 'trRate=11'], ['noise']],
  ['tremolo, Harmonic', ['--board', '--set', 'chOn=0', '--set', 'trOn=1', '--set', 'trType=Harmonic', '--set', 'trDepth=100'], ['noise']],
  ['chorus, Stereo at 2.5 Hz', ['--board', '--set', 'chRate=2.5', '--set', 'chDepth=100', '--set', 'chTone=3000'], ['noise', 'sine']],
  ['chorus, Tri', ['--board', '--set', 'chMode=Tri', '--set', 'chDepth=80'], ['noise', 'sine']],
  ['chorus, Dimension', ['--board', '--set', 'chMode=Dimension', '--set', 'chMix=100'], ['noise', 'sine']],
  ['phaser, 12 stages', ['--board', '--set', 'chOn=0', '--set', 'phOn=1', '--set', 'phStages=12', '--set', 'phFeedback=-60',
                         '--set', 'phDepth=100', '--set', 'phCentre=2000'], ['noise', 'sweep']],
  ['octave', ['--board', '--set', 'chOn=0', '--set', 'ocOn=1', '--set', 'ocUp=50', '--set', 'ocSub2=40'], ['sine', 'sweep', 'burst', 'mono']],
  ['rotary, Fast', ['--board', '--set', 'chOn=0', '--set', 'roOn=1', '--set', 'roSpeed=Fast', '--set', 'roDrive=70',
                    '--set', 'roBalance=-30'], ['noise', 'sine']],
  ['rotary, Brake', ['--board', '--set', 'chOn=0', '--set', 'roOn=1', '--set', 'roSpeed=Brake', '--set', 'roDist=90'], ['noise']],
  // The amplifier's curve at four times the rate, driven as hard as it goes.
  ['rotary, DRIVE 100', ['--board', '--set', 'chOn=0', '--set', 'roOn=1', '--set', 'roDrive=100', '--set', 'roSpeed=Fast'],
   ['loud', 'noise', 'sweep']],
  ['all seven, synced to 100 BPM', ['--board', '--set', 'sync=1', '--set', 'tempo=100', '--set', 'ocOn=1', '--set', 'phOn=1',
                                    '--set', 'flOn=1', '--set', 'vbOn=1', '--set', 'trOn=1', '--set', 'roOn=1', '--set', 'out=-6'],
   ['noise', 'sine']],
  ['tremolo at 1/8, locked to a song played from bar 1', ['--board', '--set', 'chOn=0', '--set', 'trOn=1', '--set', 'sync=1',
                                                          '--set', 'trRate=4', '--set', 'trDepth=100', '--play'], ['noise']],
  ['all seven synced to a song at 97 BPM from bar 3.3, through the Octave\'s delay',
   ['--board', '--set', 'sync=1', '--set', 'ocOn=1', '--set', 'phOn=1', '--set', 'flOn=1', '--set', 'vbOn=1', '--set', 'trOn=1',
    '--set', 'roOn=1', '--bpm', '97', '--bar', '3.3'], ['noise', 'sine']],
  ['flanger at 95 % and 10 ms, rendered until it has rung out', ['--board', '--set', 'chOn=0', '--set', 'flOn=1',
                                                                 '--set', 'flFeedback=95', '--set', 'flManual=10'], ['burst']],
  ['a host tempo without a song: synced rates, phases free', ['--board', '--set', 'sync=1', '--set', 'trOn=1', '--set', 'phOn=1',
                                                              '--bpm', '140'], ['noise']]
];

// Settings moved while the sound plays: [name, options of both tools, signals].
const at = (seconds, ...settings) => settings.flatMap((setting) => ['--at', String(seconds), setting]);
const MOVING = [
  ['the edition, its controls moved and switched while it plays',
   ['--set', 'phOn=1', '--set', 'trOn=1', ...at(0.3, 'chMix=90', 'phMix=10'), ...at(0.5, 'trDepth=100'), ...at(0.7, 'mix=35'),
    ...at(0.9, 'mix=80'), ...at(1, 'chOn=0'), ...at(1.2, 'phOn=0'), ...at(1.25, 'chOn=1')], ['noise', 'loud']],
  ['the edition, the bypass fading in and out, and back within its fade',
   ['--set', 'phOn=1', '--set', 'trOn=1', ...at(0.4, 'bypass=1'), ...at(0.41, 'bypass=0'), ...at(0.8, 'bypass=1'),
    ...at(0.85, 'mix=20'), ...at(1.2, 'bypass=0')], ['noise', 'loud']],
  ['a change of delay: the Octave in and out, and back before the frame has made the change',
   ['--board', '--set', 'chOn=0', '--set', 'phOn=1', ...at(0.3, 'ocOn=1'), ...at(0.9, 'ocOn=0'), ...at(0.915, 'ocOn=1'),
    ...at(1.3, 'ocOn=0')], ['sine', 'noise']],
  ['a change of delay at the start, and the Octave moved while it sounds',
   ['--board', '--set', 'roOn=1', ...at(0, 'ocOn=1'), ...at(0.3, 'ocUp=80', 'ocDry=30'), ...at(0.7, 'roOn=0'), ...at(1, 'ocOn=0')],
   ['sine', 'loud']],
  ['the Rotary\'s delay in and out while it plays, alone and with the Octave\'s',
   ['--board', '--set', 'chOn=0', '--set', 'roDrive=100', ...at(0.2, 'roOn=1'), ...at(0.5, 'ocOn=1'), ...at(0.8, 'roOn=0'),
    ...at(0.805, 'roOn=1'), ...at(1.1, 'roOn=0', 'roDrive=30'), ...at(1.3, 'roOn=1', 'ocOn=0')], ['sine', 'loud']],
  ['the board: phaser, flanger and tremolo moved and switched',
   ['--board', '--set', 'chOn=0', '--set', 'phOn=1', '--set', 'trOn=1', ...at(0.2, 'phStages=6'), ...at(0.21, 'phStages=12'),
    ...at(0.3, 'trType=Harmonic', 'phCentre=3000'), ...at(0.4, 'flOn=1', 'phFeedback=-95'), ...at(0.5, 'trType=Pan', 'flManual=5'),
    ...at(0.51, 'trType=Amp'), ...at(0.6, 'trShape=100', 'flFeedback=-90'), ...at(0.7, 'phOn=0', 'flDepth=100'),
    ...at(0.71, 'phStages=4'), ...at(0.9, 'phOn=1', 'trOn=0', 'flRate=7'), ...at(1, 'trOn=1', 'out=-12')], ['noise', 'loud']],
  ['the board: chorus, vibrato and rotary moved and switched',
   ['--board', '--set', 'vbRise=200', ...at(0.2, 'chMode=Dimension', 'vbOn=1'), ...at(0.25, 'chMode=Tri', 'roOn=1'),
    ...at(0.4, 'chTone=1000', 'vbDepth=100'), ...at(0.5, 'roSpeed=Fast'), ...at(0.6, 'vbOn=0', 'chDepth=100'),
    ...at(0.62, 'vbOn=1', 'roDrive=90'), ...at(0.8, 'roSpeed=Brake', 'chRate=9'), ...at(0.9, 'chOn=0', 'roOn=0'),
    ...at(1, 'chOn=1', 'roOn=1', 'roBalance=60')], ['noise', 'sine']],
  ['the board: stage counts and chorus modes blending while they sound',
   ['--board', '--set', 'phOn=1', ...at(0.3, 'phStages=8'), ...at(0.6, 'phStages=12', 'chMode=Tri'),
    ...at(0.9, 'phStages=4', 'chMode=Dimension'), ...at(1.2, 'chMode=Stereo')], ['noise', 'sine']],
  ['the board: sync and tempo moved',
   ['--board', '--set', 'phOn=1', '--set', 'flOn=1', '--set', 'vbOn=1', '--set', 'trOn=1', ...at(0.2, 'sync=1'),
    ...at(0.5, 'tempo=200'), ...at(0.7, 'sync=0'), ...at(0.9, 'sync=1'), ...at(1, 'tempo=40')], ['noise']],
  ['the board locked to a song: sync and effects switched while it plays',
   ['--board', '--set', 'phOn=1', '--set', 'trOn=1', '--set', 'trRate=7', '--bar', '2.2', ...at(0.2, 'sync=1'),
    ...at(0.4, 'flOn=1', 'chRate=3'), ...at(0.6, 'trOn=0'), ...at(0.7, 'trOn=1', 'vbOn=1'), ...at(0.9, 'sync=0'),
    ...at(1.1, 'sync=1', 'ocOn=1')], ['noise']]
];
// The preview renders in quanta of 128 frames; so does the native tool here, so that each change
// lands on the same sample in both.
const NATIVE_MOVING = ['--block', '128'];

let dir, files;
before(() => {
  if (missing) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'parity-'));
  files = {};
  for (const [name, s] of Object.entries(signals())) {
    files[name] = path.join(dir, `${name}.wav`);
    fs.writeFileSync(files[name], writeWav(s.rate, s.channels));
  }
});
after(() => { if (dir) fs.rmSync(dir, { recursive: true, force: true }); });

function render(cmd, args, name) {
  const r = spawnSync(cmd[0], [...cmd.slice(1), '--quiet', ...args, files[name], path.join(dir, 'out.wav')], { encoding: 'utf8' });
  assert.equal(r.status, 0, `${cmd.join(' ')} ${args.join(' ')}: ${r.stderr}`);
  return readWav(fs.readFileSync(path.join(dir, 'out.wav'))).channels;
}

function compare(title, args, names, nativeArgs = []) {
  test(title, { skip: missing }, (t) => {
    for (const name of names) {
      const a = render([NATIVE, ...nativeArgs], args, name), b = render([process.execPath, PREVIEW], args, name);
      assert.equal(b.length, 2);
      assert.deepEqual(b.map((c) => c.length), a.map((c) => c.length), `${name}: lengths`);
      let worst = 0, where = 0;
      a.forEach((ch, c) => ch.forEach((v, i) => {
        const d = Math.abs(v - b[c][i]);
        if (!(d <= worst)) { worst = d; where = i; }
      }));
      t.diagnostic(`${name}: largest difference ${worst.toExponential(2)}`);
      assert.ok(worst <= TOLERANCE, `${name}: ${worst} at sample ${where}`);
    }
  });
}

for (const [title, args, names] of CASES) compare(title, args, names);
for (const [title, args, names] of MOVING) compare(title, args, names, NATIVE_MOVING);

/* Both tools on a steady input with every effect off: [name, command, block length]. */
function tools() {
  return [['native', [NATIVE, '--block', '100'], 100], ['preview', [process.execPath, PREVIEW], 128]];
}

function run(cmd, args) {
  const r = spawnSync(cmd[0], [...cmd.slice(1), ...args], { cwd: dir, encoding: 'utf8' });
  return { status: r.status, lines: r.stderr.trim().split('\n').map((l) => l.replace(/^[\w-]+: /, '')) };
}

test('a timed change takes effect at the first block boundary at or after its time; at 0 it is --set', { skip: missing }, () => {
  fs.writeFileSync(path.join(dir, 'steady.wav'), writeWav(48000, [new Float32Array(2000).fill(0.5), new Float32Array(2000).fill(-0.25)]));
  const output = (cmd, args) => {
    const r = run(cmd, ['--quiet', '--no-tail', '--board', '--set', 'chOn=0', ...args, 'steady.wav', 'out.wav']);
    assert.equal(r.status, 0, r.lines.join('\n'));
    return readWav(fs.readFileSync(path.join(dir, 'out.wav'))).channels;
  };
  for (const [name, cmd, block] of tools()) {
    // 480 samples is on neither tool's boundary, 600 on the native one's, 512 on the preview's.
    for (const seconds of [0.01, 0.0105, 0.0125, 512 / 48000]) {
      const due = Math.ceil(seconds * 48000 / block) * block;
      const [l, r] = output(cmd, ['--at', String(seconds), 'out=-6']);
      const first = l.findIndex((v, i) => v !== 0.5 || r[i] !== -0.25);
      assert.equal(first, due, `${name}, --at ${seconds}`);
    }
    assert.deepEqual(output(cmd, ['--at', '0', 'out=-6']), output(cmd, ['--set', 'out=-6']), `${name}, --at 0`);
  }
});

test('both tools read --at and the transport alike: the same usage errors and warnings', { skip: missing }, () => {
  fs.writeFileSync(path.join(dir, 'in.wav'), writeWav(48000, [new Float32Array(480)]));
  const cases = [
    [['--at', '-1', 'mix=40', 'in.wav', 'o.wav'], 2, ['--at expects a time in seconds (0 or more), got "-1"']],
    [['--at', 'soon', 'mix=40', 'in.wav', 'o.wav'], 2, ['--at expects a time in seconds (0 or more), got "soon"']],
    [['--at', '1', 'in.wav', 'o.wav'], 2, ['--at expects SECONDS ID=VALUE, got "1 in.wav"']],
    [['in.wav', 'o.wav', '--at', '1'], 2, ['--at expects SECONDS ID=VALUE, got "1"']],
    [['in.wav', 'o.wav', '--at'], 2, ['--at needs a value']],
    [['--at', '1', 'flOn=1', 'in.wav', 'o.wav'], 2,
     ['unknown parameter "flOn"; valid ids: chOn, chMix, phOn, phMix, trOn, trDepth, mix, bypass']],
    [['--bpm', '1000', 'in.wav', 'o.wav'], 2, ['--bpm expects a tempo from 20 to 999, got "1000"']],
    [['--bpm=slow', 'in.wav', 'o.wav'], 2, ['--bpm expects a tempo from 20 to 999, got "slow"']],
    [['--bar', '0.5', 'in.wav', 'o.wav'], 2, ['--bar expects a bar number from 1 to 1000000, got "0.5"']],
    [['--bar', '1e300', 'in.wav', 'o.wav'], 2, ['--bar expects a bar number from 1 to 1000000, got "1e300"']],
    [['--play=yes', 'in.wav', 'o.wav'], 2, ['--play takes no value']],
    [['--quiet', '--no-tail', '--at', '9', 'mix=3', '--at=0.001', 'chMix=150', 'in.wav', 'o.wav'], 0,
     ['chMix=150 is outside 0 to 100; using 100', '--at 9 mix=3 comes after the last block; not applied']]
  ];
  for (const [name, cmd] of tools()) {
    for (const [args, status, lines] of cases) {
      assert.deepEqual(run(cmd, args), { status, lines: lines.map((l) => (status ? l : `warning: ${l}`)) },
                       `${name}: ${args.join(' ')}`);
    }
  }
});
