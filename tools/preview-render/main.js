#!/usr/bin/env node
/* preview-render: a file through the browser preview's processor, as the page sets it and the
   browser runs it (render quanta of 128 frames), with the native render tool's --set and --board
   options and its output: a stereo 32-bit float WAV at the input's rate, lined up with the input,
   then the tail until the output falls quiet. The two tools' outputs can be compared sample for
   sample. */
'use strict';

const fs = require('fs');
const path = require('path');

const { boardProcessor, renderBlocks, REPO } = require('./worklet-host');
const { parameterList, parseNumber, assign, hostValue, timeline } = require('./params');
const { WavStream, WavError, FLOAT, wavHeader, floatBytes } = require('./wav');
const { PendingFile, reason } = require('./pending-file');
const { TailWatch } = require('./tail-watch');
const TandrelLite = require(path.join(REPO, 'tandrel', 'lite', 'tandrel-lite.js'));

const LOWEST_RATE = 1000, HIGHEST_RATE = 768000;   // sample rates a render accepts, in Hz
// The last bar --bar may start from, as for the native tool: past it the song position loses the
// fraction of a beat a synced effect follows, and then overflows.
const HIGHEST_BAR = 1e6;
const QUANTUM = 128;        // the browser's render quantum
const BLOCK = QUANTUM * 64;   // samples per channel read, processed and written at a time: whole render quanta

const USAGE = `usage: preview-render [options] IN OUT

Processes IN (WAV: 8 to 32-bit PCM, or 32 or 64-bit float; mono or stereo) through the browser
preview's processor and writes OUT as a stereo 32-bit float WAV at the same rate, lined up with
the input, then the tail: until the output has stayed below -120 dB for 100 ms (at most 30 s).

  --set ID=VALUE      set a parameter (repeatable): a plain value in its own unit; a
                      switch takes 0/1/on/off/true/false, a choice its label or index
  --at SECONDS ID=VALUE
                      change a parameter while rendering (repeatable), as the page does
                      when a control moves: at the first block boundary (render quantum
                      of 128) at or after SECONDS into the input (at 0, from the start
                      as --set does); changes due together apply in the order given
  --board             render with the full board (every setting) instead of the edition
  --bpm N             the host's tempo, 20 to 999 (default: none, so the board uses its
                      tempo setting; 120 while playing)
  --play              the host plays the song from bar 1 (4/4), so that synced
                      effects lock to its beat
  --bar N             play from bar N instead (1 to 1000000, may be fractional: 2.5 is
                      half way into bar 2); implies --play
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
  const o = { settings: [], timed: [], board: false, quiet: false, noTail: false, help: false, bpm: 0, play: false, startBar: 1 };
  const files = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--') { files.push(...args.slice(i + 1)); break; }
    if (arg === '-' || !arg.startsWith('-')) { files.push(arg); continue; }

    // "--name=value" and "--name value" are both accepted.
    const eq = arg.indexOf('=');
    const name = eq >= 0 ? arg.slice(0, eq) : arg;
    if (name === '--help' || name === '-h') { o.help = true; return o; }

    const flag = { '--board': 'board', '--quiet': 'quiet', '--no-tail': 'noTail', '--play': 'play' }[name];
    if (flag) {
      if (eq >= 0) throw new UsageError(`${name} takes no value`);
      o[flag] = true;
      continue;
    }
    if (!['--set', '--at', '--bpm', '--bar'].includes(name)) throw new UsageError(`unknown option ${name} (try --help)`);

    const value = eq >= 0 ? arg.slice(eq + 1) : i + 1 < args.length ? args[++i] : '';
    if (value === '') throw new UsageError(`${name} needs a value`);
    if (name === '--bpm') {
      const bpm = parseNumber(value);
      if (bpm === null || bpm < 20 || bpm > 999) throw new UsageError(`--bpm expects a tempo from 20 to 999, got "${value}"`);
      o.bpm = bpm;
      continue;
    }
    if (name === '--bar') {
      const bar = parseNumber(value);
      if (bar === null || bar < 1 || bar > HIGHEST_BAR) throw new UsageError(`--bar expects a bar number from 1 to ${HIGHEST_BAR}, got "${value}"`);
      o.startBar = bar;
      o.play = true;
      continue;
    }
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

/* Where a path leads: the file itself when it exists, else its resolved folder and name. */
function located(file) {
  const absolute = path.resolve(file);
  let st = null, resolved = absolute;
  try { st = fs.statSync(absolute); } catch (ignored) { /* not there yet */ }
  try {
    resolved = st ? fs.realpathSync(absolute) : path.join(fs.realpathSync(path.dirname(absolute)), path.basename(absolute));
  } catch (ignored) { /* a folder that is not there: writing fails later with the system's reason */ }
  return { st, resolved };
}

/* OUT must not be IN (by any path or name), and only a regular file is ever replaced. */
function checkOutputPath(options) {
  const input = located(options.input), output = located(options.output);
  if (input.resolved === output.resolved ||
      (input.st && output.st && input.st.dev === output.st.dev && input.st.ino === output.st.ino)) {
    throw new UsageError(`IN and OUT name the same file (${options.output})`);
  }
  if (output.st && !output.st.isFile()) {
    throw new WavError(`${options.output}: ${output.st.isDirectory() ? 'is a directory' : 'exists and is not a regular file'}`);
  }
}

/* The input, open and checked before anything is made for it: { fd, stream }. Throws WavError. */
function openInput(name, warn) {
  let fd;
  try {
    // Non-blocking, so that a named pipe is refused below instead of waiting for a writer.
    fd = fs.openSync(name, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  } catch (e) {
    throw new WavError(e.code === 'ENOENT' ? `${name}: no such file` : `cannot open ${name}: ${reason(e)}`);
  }
  try {
    const st = fs.fstatSync(fd);
    if (!st.isFile()) throw new WavError(`${name}: ${st.isDirectory() ? 'is a directory' : 'is not a regular file'}`);

    let stream;
    try {
      stream = new WavStream(fd, st.size, BLOCK);
    } catch (e) {
      throw e instanceof WavError ? new WavError(`cannot read ${name} as a WAV file (${e.message})`) : e;
    }
    const h = stream.header;
    if (h.channels < 1 || h.channels > 2) {
      throw new WavError(`${name} has ${h.channels} channels; only mono and stereo files can be rendered`);
    }
    if (!(h.sampleRate >= LOWEST_RATE && h.sampleRate <= HIGHEST_RATE)) {
      throw new WavError(`${name} has a sample rate of ${h.sampleRate} Hz; only ${LOWEST_RATE} to ${HIGHEST_RATE} Hz can be rendered`);
    }
    if (h.format === FLOAT && h.bits !== 32 && h.bits !== 64) {
      throw new WavError(`${name} holds ${h.bits}-bit floating-point samples; only 32 and 64-bit floating point can be read`);
    }
    try {
      stream.prepare();
    } catch (e) {
      throw e instanceof WavError ? new WavError(`cannot read ${name} as a WAV file (${e.message})`) : e;
    }
    if (h.dataClaimed > h.dataPresent) {
      warn(`${name} is truncated: its header promises ${h.dataClaimed} bytes of audio but the file holds ` +
           `${h.dataPresent}; rendering what is there`);
    }
    return { fd, stream };
  } catch (e) {
    fs.closeSync(fd);
    throw e;
  }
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

/* Renders as the options say; resolves to the summary. Throws UsageError, or WavError for file
   errors. Reads, processes and writes a block at a time, so that memory stays the same however
   long the file, and lets signals through between blocks. */
async function render(options, warn) {
  const params = parameterList(boardProcessor(48000).decl, options.board);
  const assigned = options.settings.map(([id, text]) => {
    const a = assign(params, id, text);
    if (a.error) throw new UsageError(a.error);
    return a;
  });
  const changes = timedChanges(params, options);
  assigned.forEach((a) => { if (a.warning) warn(a.warning); });
  changes.order.forEach((t) => { if (t.a.warning) warn(t.a.warning); });
  checkOutputPath(options);

  const input = openInput(options.input, warn);
  const out = new PendingFile(options.output);
  const cannotWrite = (e) => new WavError(`cannot write ${options.output}: ${e.message}`);
  try {
    const began = process.hrtime.bigint();
    const rate = input.stream.header.sampleRate;
    const proc = boardProcessor(rate);
    proc.port.onpost = () => {};    // the meters are the page's; kept, they would grow with the file
    const steer = automation(proc, params, options, assigned, changes, rate);
    // The host's transport, as the native tool's play head gives it; the frame moves the song on.
    if (options.play) {
      proc.port.send({ type: 'host', bpm: options.bpm || 120, playing: true, ppq: (options.startBar - 1) * 4 });
    } else if (options.bpm) {
      proc.port.send({ type: 'host', bpm: options.bpm });
    }

    // The output lines up with the input: the first `latency` samples out are dropped and as many
    // more are rendered at the end, then the tail until it falls quiet.
    const latency = proc.wantedDelay();
    const length = input.stream.length;
    const tail = new TailWatch(rate);
    const total = length + latency + (options.noTail ? 0 : tail.most);

    // Nothing is left at the output path unless the whole file was written; the header, which
    // holds the length, goes in last.
    let written;
    try {
      written = wavHeader(rate, 2, length).length;   // an input too long for a WAV output fails here, at once
    } catch (e) {
      throw cannotWrite(e);
    }
    try { out.create(); } catch (e) { throw cannotWrite(e); }
    // The same few arrays for every block: a long render makes no garbage that waits for collection.
    const inL = new Float32Array(BLOCK), inR = new Float32Array(BLOCK);
    const outs = [new Float32Array(BLOCK), new Float32Array(BLOCK)], interleaved = new Float32Array(2 * BLOCK);
    for (let at = 0; at < total && !tail.ended(); at += BLOCK) {
      const m = Math.min(BLOCK, total - at);
      const l = inL.subarray(0, m), r = inR.subarray(0, m);
      const got = input.stream.read(l, r);
      l.fill(0, got);
      r.fill(0, got);
      const [outL, outR] = renderBlocks(proc, l, r, QUANTUM, (k) => steer(at + k), outs);
      const skip = Math.min(m, Math.max(0, latency - at));
      // What lies past the input's end is the tail, as far as it goes.
      const inInput = Math.min(m - skip, Math.max(0, length - (at + skip - latency)));
      const count = inInput + (options.noTail ? 0 : tail.take(outL, outR, skip + inInput, m - skip - inInput));
      if (count > 0) {
        const bytes = floatBytes([outL.subarray(skip, skip + count), outR.subarray(skip, skip + count)], interleaved);
        try { out.write(bytes, written); } catch (e) { throw cannotWrite(e); }
        written += bytes.length;
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
    const frames = length + (options.noTail ? 0 : tail.samples);
    // The render's length is known only now: a change no block reached was never heard.
    changes.due(Infinity, rate).forEach((t) => warn(`--at ${t.typed} comes after the last block; not applied`));
    try {
      out.write(wavHeader(rate, 2, frames), 0);
      out.finish();
      out.moveIntoPlace();
    } catch (e) {
      throw cannotWrite(e);
    }
    const seconds = Number(process.hrtime.bigint() - began) / 1e9;
    return { audioSeconds: frames / rate, seconds };
  } finally {
    out.discard();
    fs.closeSync(input.fd);
  }
}

async function main(args) {
  const say = (text) => process.stderr.write(`preview-render: ${text}\n`);
  let options;
  try {
    options = parseOptions(args);
    if (options.help) {
      process.stdout.write(USAGE);
      return 0;
    }
    const done = await render(options, (w) => say(`warning: ${w}`));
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

if (require.main === module) {
  // A file grown past the size limit fails its write (and the render, cleanly) instead of ending the program.
  process.on('SIGXFSZ', () => {});
  main(process.argv.slice(2)).then((code) => { process.exitCode = code; });
}

module.exports = { parseOptions, stateFor, main };
