#!/usr/bin/env node
/* preview-render: a file through the browser preview's processor, as the page sets it and the
   browser runs it (render quanta of 128 frames), with the native render tool's --set and --board
   options and its output: a stereo 32-bit float WAV at the input's rate, lined up with the input,
   with the board's half-second tail. The two tools' outputs can be compared sample for sample. */
'use strict';

const fs = require('fs');
const path = require('path');

const { boardProcessor, renderBlocks, REPO } = require('./worklet-host');
const { parameterList, parseNumber, assign, hostValue, timeline } = require('./params');
const { readWav, writeWav, WavError } = require('./wav');
const TandrelLite = require(path.join(REPO, 'tandrel', 'tandrel-lite.js'));

const TAIL_SECONDS = 0.5;   // the board's tail
const QUANTUM = 128;        // the browser's render quantum

const USAGE = `usage: preview-render [options] IN OUT

Processes IN (WAV: 16, 24 or 32-bit PCM, or float; mono or stereo) through the browser preview's
processor and writes OUT as a stereo 32-bit float WAV at the same rate, lined up with the input.

  --set ID=VALUE      set a parameter (repeatable): a plain value in its own unit; a
                      switch takes 0/1/on/off/true/false, a choice its label or index
  --at SECONDS ID=VALUE
                      change a parameter while rendering (repeatable), as the page does
                      when a control moves: at the first block boundary (render quantum
                      of 128) at or after SECONDS into the input (at 0, from the start
                      as --set does); changes due together apply in the order given
  --board             render with the full board (every setting) instead of the edition
  --no-tail           stop at the end of the input instead of rendering the tail
  --quiet             no summary
  --help              this text

Exit status: 0 done, 1 input or output error, 2 usage error.
`;

class UsageError extends Error {}

// "ID=VALUE" split at its first '=', both trimmed; null when there is no '=' or no id.
function splitSetting(text) {
  const at = text.indexOf('=');
  const id = at >= 0 ? text.slice(0, at).trim() : '';
  return at < 0 || id === '' ? null : [id, text.slice(at + 1).trim()];
}

/* The command line's options; throws UsageError. */
function parseOptions(args) {
  const o = { settings: [], timed: [], board: false, quiet: false, noTail: false, help: false };
  const files = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--') { files.push(...args.slice(i + 1)); break; }
    if (arg === '-' || !arg.startsWith('-')) { files.push(arg); continue; }

    // "--name=value" and "--name value" are both accepted.
    const eq = arg.indexOf('=');
    const name = eq >= 0 ? arg.slice(0, eq) : arg;
    if (name === '--help' || name === '-h') { o.help = true; return o; }

    const flag = { '--board': 'board', '--quiet': 'quiet', '--no-tail': 'noTail' }[name];
    if (flag) {
      if (eq >= 0) throw new UsageError(`${name} takes no value`);
      o[flag] = true;
      continue;
    }
    if (name !== '--set' && name !== '--at') throw new UsageError(`unknown option ${name} (try --help)`);

    const value = eq >= 0 ? arg.slice(eq + 1) : i + 1 < args.length ? args[++i] : '';
    if (value === '') throw new UsageError(`${name} needs a value`);
    if (name === '--set') {
      const setting = splitSetting(value);
      if (!setting) throw new UsageError(`--set expects ID=VALUE, got "${value}"`);
      o.settings.push(setting);
      continue;
    }
    // --at takes two words: the time, then the setting.
    const seconds = parseNumber(value);
    if (seconds === null || seconds < 0) throw new UsageError(`--at expects a time in seconds (0 or more), got "${value}"`);
    const next = i + 1 < args.length ? args[i + 1] : null;
    const setting = next === null ? null : splitSetting(next);
    if (!setting) throw new UsageError(`--at expects SECONDS ID=VALUE, got "${next === null ? value : `${value} ${next}`}"`);
    i++;
    o.timed.push({ seconds, id: setting[0], text: setting[1], typed: `${value} ${next}` });
  }
  if (files.length < 2) throw new UsageError('expected an input file and an output file (try --help)');
  if (files.length > 2) throw new UsageError(`too many file names: ${files.join(' ')}`);
  [o.input, o.output] = files;
  return o;
}

/* What the page would send the processor: the edition's fixed settings with its eight values
   over them; with --board every setting may be set, starting from the board's own defaults. The
   settings that are host parameters of the plug-in carry the values those parameters hold. */
function stateFor(params, options, assigned) {
  const v = { bypass: 0 };
  TandrelLite.PARAMS.forEach((p) => { v[p.id] = p.def; });
  let s;
  if (options.board) {
    s = TandrelLite.previewState(v);
    assigned.forEach((a) => { s[a.id] = a.value; });
  } else {
    assigned.forEach((a) => { v[a.id] = typeof a.value === 'boolean' ? Number(a.value) : a.value; });
    s = TandrelLite.previewState(v);
  }
  params.forEach((p) => { if (p.kind === 'number') s[p.id] = hostValue(p, s[p.id]); });
  return s;
}

/* The changes made while rendering (--at), resolved against the parameters (throws UsageError). */
function timedChanges(params, options) {
  return timeline(options.timed.map((t) => {
    const a = assign(params, t.id, t.text);
    if (a.error) throw new UsageError(a.error);
    return { seconds: t.seconds, a, typed: t.typed };
  }));
}

/* Sends the processor its first state, with the changes due at the start (there from the start,
   as --set puts them), and returns what renderBlocks calls before each block: the changes due
   there go to the processor as the page sends a control's move, in a new complete state. */
function automation(proc, params, options, assigned, changes, rate) {
  let current = assigned;
  const send = (due) => {
    current = current.concat(due.map((t) => t.a));
    proc.port.send({ type: 'state', state: stateFor(params, options, current) });
  };
  send(changes.due(0, rate));
  return (at) => {
    const due = changes.due(at, rate);
    if (due.length > 0) send(due);
  };
}

/* Renders as the options say; returns the summary. Throws UsageError, or WavError and file errors. */
function render(options, warn) {
  const params = parameterList(boardProcessor(48000).decl, options.board);
  const assigned = options.settings.map(([id, text]) => {
    const a = assign(params, id, text);
    if (a.error) throw new UsageError(a.error);
    return a;
  });
  const changes = timedChanges(params, options);
  assigned.forEach((a) => { if (a.warning) warn(a.warning); });
  changes.order.forEach((t) => { if (t.a.warning) warn(t.a.warning); });

  if (!fs.existsSync(options.input) || !fs.statSync(options.input).isFile()) {
    throw new WavError(`${options.input}: no such file`);
  }
  let file;
  try {
    file = readWav(fs.readFileSync(options.input));
  } catch (e) {
    throw new WavError(`cannot read ${options.input} as a WAV file (${e.message})`);
  }
  if (file.channels.length > 2) {
    throw new WavError(`${options.input} has ${file.channels.length} channels; only mono and stereo files can be rendered`);
  }

  const began = process.hrtime.bigint();
  const proc = boardProcessor(file.sampleRate);
  const steer = automation(proc, params, options, assigned, changes, file.sampleRate);

  // The output lines up with the input: the first `latency` samples out are dropped and as many
  // more are rendered at the end.
  const latency = proc.wantedDelay();
  const length = file.channels[0].length;
  const tail = options.noTail ? 0 : Math.ceil(TAIL_SECONDS * file.sampleRate);
  const total = length + tail + latency;
  const inL = new Float32Array(total), inR = new Float32Array(total);
  inL.set(file.channels[0]);
  inR.set(file.channels[file.channels.length - 1]);
  const lastBlock = total > 0 ? Math.floor((total - 1) / QUANTUM) * QUANTUM : -1;
  changes.after(lastBlock, file.sampleRate).forEach((t) => warn(`--at ${t.typed} comes after the last block; not applied`));
  const [outL, outR] = renderBlocks(proc, inL, inR, QUANTUM, steer);
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;

  // Nothing is left at the output path unless the whole file was written.
  const temp = path.join(path.dirname(options.output), `.${path.basename(options.output)}.${process.pid}.tmp`);
  try {
    fs.writeFileSync(temp, writeWav(file.sampleRate, [outL.subarray(latency), outR.subarray(latency)]));
    fs.renameSync(temp, options.output);
  } catch (e) {
    try { fs.unlinkSync(temp); } catch (ignored) { /* nothing was written */ }
    throw new WavError(`cannot write ${options.output}`);
  }
  return { audioSeconds: (length + tail) / file.sampleRate, seconds };
}

function main(args) {
  const say = (text) => process.stderr.write(`preview-render: ${text}\n`);
  let options;
  try {
    options = parseOptions(args);
    if (options.help) {
      process.stdout.write(USAGE);
      return 0;
    }
    const done = render(options, (w) => say(`warning: ${w}`));
    if (!options.quiet) {
      process.stderr.write(`${done.audioSeconds.toFixed(2)} s of audio in ${done.seconds.toFixed(2)} s ` +
                           `(${(done.audioSeconds / Math.max(done.seconds, 1e-6)).toFixed(1)}x real time)\n`);
    }
    return 0;
  } catch (e) {
    if (e instanceof UsageError) { say(e.message); return 2; }
    if (e instanceof WavError) { say(e.message); return 1; }
    throw e;
  }
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { parseOptions, stateFor, main };
