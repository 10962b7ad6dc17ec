'use strict';
/* What the LV2 host tests share: where the build put the bundle and the render tool, a scratch
   folder of their own, and running a program with a time limit. */
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const URI = 'urn:kexon-audio:lumenor-tandrel-lite';
/* Both editions' bundles, each with the render tool's arguments that render it: the full
   edition is the whole board. */
const EDITIONS = [
  { key: 'lite', name: 'Lumenor Tandrel Lite', uri: URI, render: [] },
  { key: 'full', name: 'Lumenor Tandrel', uri: 'urn:kexon-audio:lumenor-tandrel', render: ['--board'] },
];
const BUNDLE_DIR = required('KX_LV2_DIR');        // the folder that holds the .lv2 bundle
const RENDER = required('KX_RENDER');             // the render tool: the reference for the sound
const SCRATCH = required('KX_SCRATCH');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest`);
  return value;
}

/* The environment a host needs to find our bundle and the LV2 schemas (the plug-in classes). A
   display that cannot exist unless a test gives one: the framework inside the plug-in connects to
   the inherited display, or to :0 when none is named, and a host that shows nothing must not die
   with some other program's virtual display (a jalv test's Xvfb takes the first free one). */
function lv2Env(extra = {}) {
  const { WAYLAND_DISPLAY, ...inherited } = process.env;
  return { ...inherited, LV2_PATH: `${BUNDLE_DIR}:/usr/lib/lv2`, DISPLAY: ':65535', ...extra };
}

/* A fresh folder under the scratch folder for one test file. */
function scratchDir(name) {
  const dir = path.join(SCRATCH, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

/* Runs a program to its end within `seconds`; returns its standard output, or throws with what it
   said when it fails, is killed or runs out of time. */
function run(program, args, { env = lv2Env(), seconds = 60 } = {}) {
  const r = spawnSync(program, args, { env, encoding: 'utf8', timeout: seconds * 1000, killSignal: 'SIGKILL' });
  if (r.error) throw new Error(`${program}: ${r.error.message}`);
  if (r.status !== 0) {
    const why = r.signal ? `killed by ${r.signal}` : `exit status ${r.status}`;
    throw new Error(`${program} ${args.join(' ')}: ${why}\n${r.stderr}${r.stdout}`.trim());
  }
  return r.stdout;
}

module.exports = { URI, EDITIONS, RENDER, lv2Env, scratchDir, run };
