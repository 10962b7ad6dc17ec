'use strict';
/* jalv.gtk3 opens each edition with its face, on a JACK server of its own (dummy driver) and a
   virtual display whose screen Xvfb keeps in a file; a parameter set from jalv (-c) moves the
   face's knobs, and a factory preset chosen in jalv (-p) the full edition's. jalv's console shows the parameters as control ports and sets them. Every process
   started here is ended here, also when a check fails. */
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const { URI, EDITIONS, lv2Env, scratchDir, run } = require('./host-env.js');
const { PARAMETERS } = require('./parameters.js');
const { readXwd } = require('./xwd.js');
const { encodePng } = require('./png.js');
const { readNTriples } = require('./ntriples.js');
const { jalvConsole, controlValues, stop } = require('./jalv-console.js');

/* Each edition's face in jalv's window (its menu bar, then the face at 100 %): the window's size,
   a knob's square and the top left of the knobs looked at, in the window. */
const FACES = {
  lite: { uri: URI, width: 900, height: 585, knob: 56,
          knobs: { chMix: [157, 447], phMix: [320, 447], mix: [689, 447] } },
  full: { uri: EDITIONS[1].uri, width: 1360, height: 825, knob: 48,
          knobs: { chMix: [699, 499], phMix: [233, 596], mix: [233, 718], out: [333, 718],
                   phRate: [233, 401], phDepth: [321, 401], phCentre: [233, 499], phFeedback: [321, 499],
                   flRate: [422, 401], flMix: [422, 596] } },
};
const FACE = FACES.lite, KNOB = FACE.knob, KNOBS = FACE.knobs;

const started = [];
let dir, env, screenFile;

function start(program, args, extraEnv = {}, cwd = dir) {
  const log = fs.openSync(path.join(dir, `${path.basename(program)}-${started.length}.log`), 'w');
  const child = spawn(program, args, { env: { ...env, ...extraEnv }, cwd, stdio: ['ignore', log, log] });
  started.push(child);
  return child;
}

async function until(what, seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`no ${what} within ${seconds} s`);
    await sleep(250);
  }
}

const screen = () => readXwd(fs.readFileSync(screenFile));

/* Every process whose chain of parents leads to `ancestor`, as [pid, start time] pairs: the start
   time tells a process from a later one that got the same id. */
function descendantsOf(ancestor) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command's name may hold spaces and parentheses: the fields follow its last ')'.
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), { parent: Number(fields[1]), started: fields[19], state: fields[0] });
    } catch { /* ended meanwhile */ }
  }
  const leadsTo = (pid) => {
    for (let p = parents.get(pid)?.parent; p; p = parents.get(p)?.parent) if (p === ancestor) return true;
    return false;
  };
  return [...parents.keys()].filter(leadsTo).map((pid) => [pid, parents.get(pid).started]);
}

/* The process still runs: not ended, no zombie, and its id not taken by another. */
function stillRunning([pid, started]) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return fields[19] === started && fields[0] !== 'Z';
  } catch {
    return false;
  }
}
const luminance = ([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b;

/* The window's picture, cut from the screen. */
function windowShot(picture = screen(), face = FACE) {
  return { width: face.width, height: face.height, knob: face.knob, knobs: face.knobs, pixel: (x, y) => picture.pixel(x, y) };
}

/* Has the face drawn? jalv's light menu bar on top, then the face's dark wood with warm colours. */
function faceShown(shot) {
  let dark = 0, warm = 0, total = 0;
  for (let y = 40; y < shot.height; y += 4) {
    for (let x = 0; x < shot.width; x += 4, total++) {
      const [r, g, b] = shot.pixel(x, y);
      if (luminance([r, g, b]) < 60) dark++;
      if (r > b + 40 && r > 120) warm++;
    }
  }
  return luminance(shot.pixel(shot.width / 2, 5)) > 200 && dark > total / 2 && warm > total / 200;
}

function knobPixels(shot, id) {
  const [x0, y0] = shot.knobs[id], size = shot.knob, out = [];
  for (let y = y0; y < y0 + size; y++) for (let x = x0; x < x0 + size; x++) out.push(shot.pixel(x, y));
  return out;
}

/* How many of a knob's pixels differ between two pictures by more than a trace. */
function knobChange(a, b, id) {
  const pa = knobPixels(a, id), pb = knobPixels(b, id);
  return pa.filter((p, i) => p.some((v, c) => Math.abs(v - pb[i][c]) > 24)).length;
}

/* Waits until jalv's window shows the face; fails at once if jalv ends first. */
async function faceIn(jalv, face = FACE) {
  await until('face in jalv', 60, () => faceShown(windowShot(screen(), face)) || jalv.exitCode !== null);
  assert.equal(jalv.exitCode, null, 'jalv ended before showing the face');
}

/* Opens the edition in jalv.gtk3 with the given -c settings (and jalv's other `options`), waits for
   the face and then until `ready(picture)` holds, and returns the window's picture with jalv
   already ended. */
async function openFace(settings, what, ready, { extraEnv = {}, face = FACE, options = [] } = {}) {
  const args = Object.entries(settings).flatMap(([id, v]) => ['-c', `${id}=${v}`]);
  const jalv = start('jalv.gtk3', [...options, ...args, face.uri], extraEnv);
  try {
    await faceIn(jalv, face);
    let shot = windowShot(screen(), face);
    await until(what, 20, () => ready((shot = windowShot(screen(), face))));
    return shot;
  } finally {
    await stop(jalv);
  }
}

/* The face as it opens, once its knobs have stopped moving; `watch` is called at each look. */
async function restingFace({ watch = () => {}, settings = {}, ...how } = {}) {
  let last = null;
  return openFace(settings, 'knobs at rest', (now) => {
    watch();
    const still = last && Object.keys(now.knobs).every((id) => knobChange(last, now, id) === 0);
    last = now;
    return still;
  }, how);
}

/* Every file and folder under `folder`, as paths relative to it. */
function listed(folder) {
  return fs.readdirSync(folder, { recursive: true }).map(String).sort();
}

before(async () => {
  dir = scratchDir('jalv');
  const fbDir = path.join(dir, 'screen');
  fs.mkdirSync(fbDir);
  screenFile = path.join(fbDir, 'Xvfb_screen0');
  env = lv2Env({ JACK_DEFAULT_SERVER: `kx-lv2-${process.pid}`, JACK_NO_START_SERVER: '1' });

  // Xvfb picks a free display and tells its number on the pipe.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-fbdir', fbDir, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  started.push(xvfb);
  let display = '';
  xvfb.stdio[3].on('data', (d) => { display += d; });
  await until('Xvfb display', 20, () => /\d+\n/.test(display) && fs.existsSync(screenFile));
  env.DISPLAY = `:${display.trim()}`;

  start('jackd', ['--no-realtime', '-d', 'dummy', '-r', '48000', '-p', '256']);
  run('jack_wait', ['-w', '-t', '20'], { env, seconds: 25 });
});

after(async () => {
  for (const child of started.reverse()) await stop(child);
});

/* Each edition's face at its defaults once its knobs rest: taken by its first test, the picture the
   later ones compare with. */
const resting = {};
const restingOf = async (key) => resting[key] ?? (resting[key] = await restingFace({ face: FACES[key] }));

for (const { key, name } of EDITIONS) {
  const face = FACES[key];
  const moved = (plain, shot, id) => knobChange(plain, shot, id) > face.knob * face.knob / 50;
  const still = (plain, shot, id) => knobChange(plain, shot, id) < face.knob * face.knob / 200;

  test(`${name}: jalv.gtk3 shows the face, and nothing is made in TMPDIR while it opens and closes`, async () => {
    const tmp = fs.mkdtempSync(path.join(dir, `tmp-${key}-`));
    const made = new Set();
    const look = () => listed(tmp).forEach((name) => made.add(name));
    const shot = await restingFace({ face, extraEnv: { TMPDIR: tmp }, watch: look });
    look();
    assert.ok(faceShown(shot), 'no face: a blank window or a message');
    assert.deepEqual([...made], [], 'made in TMPDIR');
    resting[key] = shot;
    const out = process.env.KX_SCREENSHOT_DIR;
    if (out) {
      fs.mkdirSync(out, { recursive: true });
      const file = key === 'lite' ? 'face-in-jalv.png' : `face-in-jalv-${key}.png`;
      fs.writeFileSync(path.join(out, file), encodePng(shot.width, shot.height, shot.pixel));
    }
  });

  test(`${name}: a parameter set from jalv moves the face's knobs, and only those`, async () => {
    const plain = await restingOf(key);
    // The value reaches the face with the next record after the plug-in has taken it.
    const set = await openFace({ chMix: 0, mix: 20 }, 'move of the chorus mix and mix knobs',
      (shot) => moved(plain, shot, 'chMix') && moved(plain, shot, 'mix'), { face });
    assert.ok(still(plain, set, 'phMix'), 'the phaser mix knob moved');
  });
}

/* A factory preset chosen in jalv (its -p, which takes a preset's URI as lilv lists it) sets the
   face's knobs to its values: "Jet Phase" turns the phaser on and moves its knobs and the output
   level, turns the chorus off, and leaves the flanger as it was. */
test('Lumenor Tandrel: a factory preset chosen in jalv moves the face\'s knobs to its values', async () => {
  const face = FACES.full;
  const manifest = fs.readFileSync(path.join(lv2Env().LV2_PATH.split(':')[0], 'Lumenor Tandrel.lv2', 'manifest.ttl'), 'utf8');
  const preset = /<([^>]+)>\s+a pset:Preset\s*;[^.]*rdfs:label "Jet Phase"/.exec(manifest)?.[1];
  assert.ok(preset, 'no preset "Jet Phase" in the bundle');
  const plain = await restingOf('full');
  const knobsMoved = ['phRate', 'phDepth', 'phCentre', 'phFeedback', 'out', 'chMix'];
  const set = await openFace({}, 'the preset\'s knobs moved',
    (shot) => knobsMoved.every((id) => knobChange(plain, shot, id) > face.knob * face.knob / 50),
    { face, options: ['-p', preset] });
  for (const id of ['flRate', 'flMix', 'mix'])
    assert.ok(knobChange(plain, set, id) < face.knob * face.knob / 200, `the ${id} knob moved`);
});

/* xdotool on the virtual display: pointer and keys, as a user would. */
const xdotool = (...args) => run('xdotool', args.map(String), { env, seconds: 20 });

/* A port's value in a state folder jalv saved (`lv2:port [ lv2:symbol ...; pset:value ... ]`). */
function savedPortValues(folder) {
  const turtle = readNTriples(run('sordi', [path.join(folder, 'state.ttl')], { env }));
  const LV2 = 'http://lv2plug.in/ns/lv2core#', PSET = 'http://lv2plug.in/ns/ext/presets#';
  const values = {};
  for (const node of turtle.objects(`file://${path.join(folder, 'state.ttl')}`, LV2 + 'port'))
    values[turtle.one(node, LV2 + 'symbol').value] = Number(turtle.one(node, PSET + 'value').value);
  return values;
}

/* The chorus mix knob dragged up in the face; jalv's own state, saved from its File menu, then
   holds the new value in the port: the face's change reached the host through the UI's port
   write, where hosts show and record it. jalv runs in a home of its own, where its dialog opens. */
test('a knob moved in the face reaches jalv\'s port value', async () => {
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  const jalv = start('jalv.gtk3', [URI], { HOME: home }, home);
  try {
    await faceIn(jalv);
    const plain = await until('knobs at rest', 20, (() => {
      let last = null;
      return () => { const now = windowShot(screen()); const still = last && knobChange(last, now, 'chMix') === 0; last = now; return still && now; };
    })());
    const [x, y] = KNOBS.chMix.map((v) => v + KNOB / 2);
    xdotool('mousemove', x, y, 'mousedown', 1, 'sleep', 0.2, 'mousemove', x, y - 20, 'sleep', 0.2,
            'mousemove', x, y - 40, 'sleep', 0.2, 'mousemove', x, y - 60, 'sleep', 0.2, 'mouseup', 1);
    await until('the knob to move', 10, () => knobChange(plain, windowShot(screen()), 'chMix') > KNOB * KNOB / 50);

    // File > Save: a folder chooser, typed into once it has the keyboard (no window manager here).
    xdotool('mousemove', 19, 12, 'click', 1, 'sleep', 1, 'key', 'Down', 'Return');
    const dialog = await until('jalv\'s save dialog', 20, () => {
      try { return xdotool('search', '--name', 'Save State').trim().split('\n')[0]; } catch { return null; }
    });
    await sleep(1000);
    xdotool('windowfocus', '--sync', dialog);
    xdotool('type', '--delay', 50, 'saved');
    await sleep(500);
    xdotool('key', 'Return');
    const folder = path.join(home, 'saved');
    await until('the saved state', 20, () => fs.existsSync(path.join(folder, 'state.ttl'))).catch((e) => {
      const out = process.env.KX_SCREENSHOT_DIR;
      if (out) {
        const shot = windowShot(screen());
        fs.mkdirSync(out, { recursive: true });
        fs.writeFileSync(path.join(out, 'jalv-save-dialog.png'), encodePng(shot.width, shot.height, shot.pixel));
      }
      throw e;
    });
    await sleep(500);
    const values = savedPortValues(folder);
    assert.ok(values.chMix > 45 + 10, `chorus mix port ${values.chMix}, the face moved it up from 45`);
    assert.equal(values.phMix, 50, 'the phaser mix port moved');
    assert.equal(values.mix, 100, 'the mix port moved');
  } finally {
    await stop(jalv);
  }
});

/* What each edition's console sets: a knob, a switch and (the full edition's) a choice and the
   output level, whose port is "out_2". */
const CONSOLE = {
  lite: { chMix: 12, trOn: 1 },
  full: { chMix: 12, trOn: 1, chMode: 2, out_2: -6, phRate: 2.5 },
};

for (const edition of EDITIONS) {
  test(`${edition.name}: jalv -d lists the parameters as control ports at their defaults, and sets them from its console`, async () => {
    const set = CONSOLE[edition.key];
    const said = await jalvConsole(['-d', edition.uri], [...Object.entries(set).map(([s, v]) => `${s} = ${v}`), 'controls'], env);
    const defaults = Object.fromEntries(PARAMETERS[edition.key].map((p) => [p.symbol ?? p.id, p.def]));
    const values = controlValues(said);
    for (const symbol of Object.keys(values)) values[symbol] = Number(values[symbol].toPrecision(6));   // jalv prints six decimals
    assert.deepEqual(values, { ...defaults, ...set }, said);
    assert.match(said, /^chMix = 45\.0+$/m, 'the default before the console set it');
  });
}

/* jalv.gtk3 -d prints every message the plug-in sends its face. With nothing changing, it sends
   none: before, the bypass went out on every block, 187 messages a second. Ten seconds of blocks of
   256 frames with the face open (1875 blocks) are watched here; the lilv test watches an hour. */
test('jalv.gtk3 -d: no message from the plug-in while nothing changes', async () => {
  const jalv = start('jalv.gtk3', ['-d', URI]);
  const log = path.join(dir, `jalv.gtk3-${started.length - 1}.log`);
  try {
    await faceIn(jalv);
    await sleep(10000);
    assert.equal(jalv.exitCode, null, 'jalv.gtk3 ended on its own');
  } finally {
    await stop(jalv);
  }
  const said = fs.readFileSync(log, 'utf8');
  assert.match(said, /UI => Plugin/, 'jalv dumped nothing at all');
  assert.doesNotMatch(said, /Plugin => UI/, said);
});

/* The editor loads its web engine in its web view's process only: jalv's own process, which
   brings GTK itself, maps no WebKit with the face open. */
test('with the face open, jalv\'s own process maps no web engine', async () => {
  const jalv = start('jalv.gtk3', [URI]);
  try {
    await faceIn(jalv);
    const maps = fs.readFileSync(`/proc/${jalv.pid}/maps`, 'utf8');
    assert.deepEqual(['libwebkit2gtk', 'libjavascriptcoregtk'].filter((name) => maps.includes(name)), []);
  } finally {
    await stop(jalv);
  }
});

test('a host killed with the face open leaves no process of the editor behind', async () => {
  const jalv = start('jalv.gtk3', [URI]);
  try {
    await faceIn(jalv);
    const editor = descendantsOf(jalv.pid);
    assert.ok(editor.length > 0, 'the editor started no process');
    jalv.kill('SIGKILL');
    await until('end of the editor\'s processes', 5, () => !editor.some(stillRunning)).catch(() => {
      assert.fail(`still running after the host died: ${editor.filter(stillRunning).map(([pid]) => pid).join(', ')}`);
    });
  } finally {
    await stop(jalv);
  }
});

/* The name the editor opens WebKitGTK by, hidden in a mount namespace of jalv's own: where the
   system lets this process make one (root, or user namespaces), else the case is skipped. */
const WEBKIT = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']
  .map((dir) => path.join(dir, 'libwebkit2gtk-4.1.so')).find((file) => fs.existsSync(file));
const canHide = WEBKIT && spawnSync('unshare', ['-m', 'sh', '-c', `mount --bind /dev/null '${WEBKIT}'`]).status === 0;

/* A message in place of the face (the install message, or the web view's failure to start): a line
   of light text across the middle of the editor's dark ground, and nothing else below jalv's menu
   bar. */
function messageShown(shot) {
  let light = 0, dark = 0, total = 0;
  for (let y = 40; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2, total++) {
      const l = luminance(shot.pixel(x, y));
      if (l < 20) dark++;
      else if (l > 120) {
        if (Math.abs(y - shot.height / 2) > 40) return false;
        light++;
      }
    }
  }
  return dark > total * 0.95 && light > 50;
}

/* jalv.gtk3 in namespaces of its own (`unshare` with `options`), started once `setup` has made
   its editor unable to show the face: the editor's one-line message shows and jalv runs on. */
async function messageAndRunsOn(options, setup) {
  const jalv = start('unshare', [...options, 'sh', '-c', `${setup} && exec jalv.gtk3 '${URI}'`]);
  try {
    await until('message in jalv', 60, () => messageShown(windowShot()) || jalv.exitCode !== null);
    assert.equal(jalv.exitCode, null, 'jalv ended');
    await sleep(1000);
    assert.equal(jalv.exitCode, null, 'jalv ended after showing the editor');
  } finally {
    await stop(jalv);
  }
}

test('without WebKitGTK the editor shows the install message and the host runs on', { skip: !canHide && 'no mount namespace here' }, () =>
  messageAndRunsOn(['-m'], `mount --bind /dev/null '${WEBKIT}'`));

/* A folder mounted in a mount namespace of jalv's own: where the system lets this process make one. */
const canMount = spawnSync('unshare', ['-m', 'mount', '-t', 'tmpfs', '-o', 'ro,noexec', 'kx-probe', '/tmp']).status === 0;

/* The plug-in's web view starts without writing its helper anywhere: a temporary folder that
   cannot hold files, or whose files cannot run, does not matter. */
for (const mode of ['ro', 'noexec']) {
  test(`with TMPDIR on a ${mode} mount the face still shows`, { skip: !canMount && 'no mount namespace here' }, async () => {
    const tmp = fs.mkdtempSync(path.join(dir, `tmp-${mode}-`));
    const jalv = start('unshare', ['-m', 'sh', '-c',
      `mount -t tmpfs -o ${mode},nosuid,nodev kx-tmp '${tmp}' && TMPDIR='${tmp}' exec jalv.gtk3 '${URI}'`]);
    try {
      await faceIn(jalv);
    } finally {
      await stop(jalv);
    }
  });
}

/* A pid namespace whose memory files may not be executed (vm.memfd_noexec = 2): the web view's
   helper cannot start there. Where the system lets this process make one. jalv runs as the
   namespace's first process, ended with it when unshare ends (--kill-child). */
const canRefuse = fs.existsSync('/proc/sys/vm/memfd_noexec')
  && spawnSync('unshare', ['-p', '-f', 'sh', '-c', 'echo 2 >/proc/sys/vm/memfd_noexec']).status === 0;

test('where the web view cannot start, the editor says so and the host runs on', { skip: !canRefuse && 'no pid namespace with vm.memfd_noexec here' }, () =>
  messageAndRunsOn(['-p', '-f', '--kill-child'], 'echo 2 >/proc/sys/vm/memfd_noexec'));

/* Window shapes a user drags jalv's window to (it keeps the face's size as its least). The face
   is fitted in the part below the menu bar, at the largest scale that shows it whole, centred; its
   parts are found at their designed places (top left, width, height at 100 %) times that scale. */
const MENU_BAR = FACE.height - 560;
/* Each with the least share of its box in its look (about half of what it shows). */
const LANDMARKS = {
  power: { at: [761, 19, 41, 26], least: 0.35, seen: ([r, g, b]) => r > 200 && g > 160 && b < 170 },   // "On", gold
  mixKnob: { at: [684, 418, 66, 66], least: 0.035, seen: ([r, g, b]) => g > r + 10 && g > b + 30 && g > 140 },   // green arc
  sizeMenu: { at: [810, 19, 70, 26], least: 0.02, seen: (p) => luminance(p) > 150 },                  // "100 %"
  maker: { at: [20, 18, 28, 28], least: 0.2, seen: ([r, g, b]) => r > 150 && g > 110 && b < 140 }     // the gold "KX"
};

/* jalv's own window: of its process's windows (the editor's among them), the one of jalv's size. */
function jalvWindow(pid) {
  const xdotool = (...args) => run('xdotool', args, { env, seconds: 10 });
  const windows = xdotool('search', '--pid', String(pid)).trim().split('\n');
  const found = windows.find((w) => {
    const g = Object.fromEntries(xdotool('getwindowgeometry', '--shell', w).trim().split('\n').map((l) => l.split('=')));
    return Number(g.WIDTH) === FACE.width && Number(g.HEIGHT) === FACE.height;
  });
  assert.ok(found, `no window of ${FACE.width} x ${FACE.height} among jalv's ${windows.join(', ')}`);
  return found;
}

function fittedFace(width, height) {
  const z = Math.min(width / 900, (height - MENU_BAR) / 560);
  return { z, left: (width - 900 * z) / 2, top: MENU_BAR + (height - MENU_BAR - 560 * z) / 2 };
}

/* The share of a landmark's box, placed on the fitted face, whose pixels look like it. */
function landmarkShare(shot, face, { at: [x, y, w, h], seen }) {
  let hits = 0, total = 0;
  for (let j = 0; j < h * face.z; j++) {
    for (let i = 0; i < w * face.z; i++, total++) {
      const px = Math.round(face.left + x * face.z + i), py = Math.round(face.top + y * face.z + j);
      if (px < shot.width && py < shot.height && seen(shot.pixel(px, py))) hits++;
    }
  }
  return hits / total;
}

test('jalv\'s window dragged to other shapes shows the whole face, centred on its own ground', async () => {
  const jalv = start('jalv.gtk3', [URI]);
  try {
    await faceIn(jalv);
    const window = jalvWindow(jalv.pid);
    // Taller than the face once made the editor wider than the window, past the mix knob, the
    // bypass and the size menu (950 x 900 in the report; the virtual screen is 1000 high).
    for (const [width, height] of [[950, 780], [1260, 640]]) {
      run('xdotool', ['windowsize', window, String(width), String(height)], { env, seconds: 10 });
      const face = fittedFace(width, height);
      let shot, shares;
      await until(`the face fitted to ${width} x ${height}`, 20, () => {
        const picture = screen();
        shot = { width, height, pixel: (x, y) => picture.pixel(x, y) };
        shares = Object.fromEntries(Object.entries(LANDMARKS).map(([k, m]) => [k, landmarkShare(shot, face, m)]));
        return Object.entries(shares).every(([k, s]) => s >= LANDMARKS[k].least);
      }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(shares)}`));
      // Beside the face: the oak's dark brown, not the editor's black.
      const gap = face.left > 2 ? [Math.round(face.left / 2), Math.round(height / 2)]
                                : [Math.round(width / 2), Math.round((MENU_BAR + face.top) / 2)];
      const [r, g, b] = shot.pixel(...gap);
      assert.ok(r > 14 && r > b + 4 && g > b, `the ground beside the face is ${[r, g, b]}`);
      const out = process.env.KX_SCREENSHOT_DIR;
      if (out) {
        fs.mkdirSync(out, { recursive: true });
        fs.writeFileSync(path.join(out, `face-in-jalv-${width}x${height}.png`), encodePng(width, height, shot.pixel));
      }
    }
  } finally {
    await stop(jalv);
  }
});
