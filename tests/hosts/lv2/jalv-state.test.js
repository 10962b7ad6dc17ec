'use strict';
/* Saved states that a damaged or crafted project or preset folder holds, loaded by jalv (`jalv -l
   DIR`, its console front end, no display) on a JACK server of its own (dummy driver): jalv runs
   on and ends as asked. The framework allocated the size written before the state's text, and an
   uncaught std::bad_alloc aborted jalv (exit 134). Whether the instance kept its settings is seen
   in the JUCE host test (tests/hosts/juce/HostileStateTest.cpp), whose LV2 host is lilv as jalv's
   is: jalv shows no value of the plug-in's parameters. Every process started here is ended here. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const { URI, lv2Env, scratchDir, run } = require('./host-env.js');

const LIMIT = 1 << 20;   // kx::ShellProcessor::maxStateSize: the largest state block the plug-in loads

let dir, env, jackd;

/* A state folder as jalv saves one, its state property holding `text`. */
function stateFolder(name, text) {
  const folder = path.join(dir, name);
  fs.mkdirSync(folder);
  const prefixes = '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n'
    + '@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
    + '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n'
    + '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n';
  fs.writeFileSync(path.join(folder, 'manifest.ttl'), prefixes
    + `<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <${URI}> ;\n\trdfs:seeAlso <state.ttl> .\n`);
  fs.writeFileSync(path.join(folder, 'state.ttl'), prefixes
    + `<>\n\ta pset:Preset ;\n\tlv2:appliesTo <${URI}> ;\n`
    + `\tstate:state [\n\t\t<${URI}:StateString> "${text}"\n\t] .\n`);
  return folder;
}

/* The framework's text for a block: its size, a dot, 6 bits a character from the lowest. */
function frameworkText(bytes) {
  const table = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';
  let out = `${bytes.length}.`;
  for (let bit = 0; bit < bytes.length * 8; bit += 6) {
    let value = 0;
    for (let k = 0; k < 6 && bit + k < bytes.length * 8; k++)
      value |= ((bytes[(bit + k) >> 3] >> ((bit + k) & 7)) & 1) << k;
    out += table[value];
  }
  return out;
}

/* A state block the plug-in loads, with whitespace between its elements to `size` bytes: past the
   limit only the check of the size refuses it. */
function paddedState(size) {
  const head = '<?xml version="1.0" encoding="UTF-8"?> <KXPLUGIN><PARAM id="chMix" value="10"/>';
  const tail = '</KXPLUGIN>';
  const textLength = size - 9;   // magic, length, text, zero byte
  const text = Buffer.from(head + ' '.repeat(textLength - head.length - tail.length) + tail);
  const block = Buffer.alloc(size);
  block.write('VC2!', 0, 'latin1');
  block.writeUInt32LE(text.length, 4);
  text.copy(block, 8);
  return block;
}

/* Runs jalv on the state folder: it must still run after loading it, and end with status 0 once
   its input ends. Returns what it said. */
async function loadInJalv(folder) {
  const out = [];
  const jalv = spawn('jalv', ['-l', folder, URI], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  jalv.stdout.on('data', (d) => out.push(d));
  jalv.stderr.on('data', (d) => out.push(d));
  const ended = new Promise((resolve) => jalv.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    const early = await Promise.race([ended, sleep(3000).then(() => null)]);
    assert.equal(early, null, `jalv ended on loading the state: ${JSON.stringify(early)}\n${Buffer.concat(out)}`);
    jalv.stdin.end();
    const end = await Promise.race([ended, sleep(10000).then(() => null)]);
    assert.deepEqual(end, { code: 0, signal: null }, Buffer.concat(out).toString());
    return Buffer.concat(out).toString();
  } finally {
    if (jalv.exitCode === null && jalv.signalCode === null) {
      jalv.kill('SIGKILL');
      await ended;
    }
  }
}

before(async () => {
  dir = scratchDir('jalv-state');
  // A display that does not exist: what runs here needs none, and one that goes away meanwhile
  // would end jalv (the framework takes :0 when none is named).
  env = lv2Env({ JACK_DEFAULT_SERVER: `kx-lv2-state-${process.pid}`, JACK_NO_START_SERVER: '1' });
  const log = fs.openSync(path.join(dir, 'jackd.log'), 'w');
  jackd = spawn('jackd', ['--no-realtime', '-d', 'dummy', '-r', '48000', '-p', '256'], { env, stdio: ['ignore', log, log] });
  run('jack_wait', ['-w', '-t', '20'], { env, seconds: 25 });
});

after(async () => {
  if (jackd && jackd.exitCode === null) {
    const ended = new Promise((resolve) => jackd.once('exit', resolve));
    jackd.kill('SIGTERM');
    await ended;
  }
});

const CASES = [
  ['negative size', '-1.AAAA'],
  ['size past 2^31', '3000000000.A'],
  ['size past any integer', '99999999999999999999.A'],
  ['size of 2 GB, with a few characters', `2147483647.${'A'.repeat(1000)}`],
  ['a state one byte past the limit, by whitespace', frameworkText(paddedState(LIMIT + 1))],
  ['a state at the limit, by whitespace', frameworkText(paddedState(LIMIT))],
];

for (const [what, text] of CASES) {
  test(`jalv loads a state folder whose state is ${what}, and runs on`, async () => {
    await loadInJalv(stateFolder(what.replace(/[^a-z0-9]+/gi, '-'), text));
  });
}
