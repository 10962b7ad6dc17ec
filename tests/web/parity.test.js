'use strict';
/* The browser preview and the plug-in sound the same: the native render tool and the preview's
   render tool, given the same file and the same settings, write outputs that differ by no more
   than 1e-5 anywhere. Needs the native tool (env KX_RENDER_TOOL, default build/tools/tandrel-render). */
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
const TOLERANCE = 1e-5;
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
    noise: make(1.5, () => [0.3 * w1(), 0.3 * w2()]),
    sweep: make(2, (t) => { const v = 0.4 * Math.sin(2 * Math.PI * sweepPhase(t, 2)); return [v, -v]; }),
    burst: make(1.5, (t) => { const v = t >= 0.8 && t < 1.1 ? 0.5 * w3() : 0; return [v, 0.5 * v]; }),
    mono: { rate: 44100, channels: [mono] }
  };
}

// [name, options of both tools, signals]
const CASES = [
  ['the edition at its defaults', [], ['sine', 'noise', 'sweep', 'burst', 'mono']],
  ['the edition, all three effects on', ['--set', 'phOn=1', '--set', 'trOn=1'], ['sine', 'noise', 'sweep', 'burst', 'mono']],
  ['the edition, other amounts and mix', ['--set', 'phOn=1', '--set', 'trOn=1', '--set', 'chMix=80', '--set', 'phMix=25',
                                          '--set', 'trDepth=100', '--set', 'mix=40'], ['noise', 'sweep']],
  ['the edition bypassed', ['--set', 'phOn=1', '--set', 'trOn=1', '--set', 'bypass=1'], ['noise']],
  ['flanger', ['--board', '--set', 'chOn=0', '--set', 'flOn=1', '--set', 'flFeedback=-80', '--set', 'flManual=0.7'], ['noise', 'sweep']],
  ['vibrato with a rise', ['--board', '--set', 'chOn=0', '--set', 'vbOn=1', '--set', 'vbDepth=60', '--set', 'vbRise=300'], ['sine', 'burst']],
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
  ['all seven, synced to 100 BPM', ['--board', '--set', 'sync=1', '--set', 'tempo=100', '--set', 'ocOn=1', '--set', 'phOn=1',
                                    '--set', 'flOn=1', '--set', 'vbOn=1', '--set', 'trOn=1', '--set', 'roOn=1', '--set', 'out=-6'],
   ['noise', 'sine']]
];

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

for (const [title, args, names] of CASES) {
  test(title, { skip: missing }, (t) => {
    for (const name of names) {
      const a = render([NATIVE], args, name), b = render([process.execPath, PREVIEW], args, name);
      assert.equal(b.length, 2);
      assert.deepEqual(b.map((c) => c.length), a.map((c) => c.length), `${name}: lengths`);
      let worst = 0, at = 0;
      a.forEach((ch, c) => ch.forEach((v, i) => {
        const d = Math.abs(v - b[c][i]);
        if (!(d <= worst)) { worst = d; at = i; }
      }));
      t.diagnostic(`${name}: largest difference ${worst.toExponential(2)}`);
      assert.ok(worst <= TOLERANCE, `${name}: ${worst} at sample ${at}`);
    }
  });
}
