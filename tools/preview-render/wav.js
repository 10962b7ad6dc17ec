/* WAV files for the preview's render tool: 16, 24 and 32-bit PCM and 32 or 64-bit float in (plain
   or extensible headers), 32-bit float out. Samples are scaled as the plug-in's file reader
   scales them (a PCM value v of b bits is v / 2^(b-1), as a 32-bit float). */
'use strict';

const os = require('os');

const PCM = 1;
const FLOAT = 3;
const EXTENSIBLE = 0xfffe;

class WavError extends Error {}

function chunks(buf) {
  if (buf.length < 12 || buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WAVE') {
    throw new WavError('not a RIFF WAVE file');
  }
  const found = {};
  for (let at = 12; at + 8 <= buf.length;) {
    const id = buf.toString('ascii', at, at + 4);
    const size = buf.readUInt32LE(at + 4);
    const start = at + 8;
    // A data chunk may claim more than the file holds (a recorder that never finished).
    const end = Math.min(buf.length, start + size);
    if (!(id in found)) found[id] = buf.subarray(start, end);
    at = start + size + (size & 1);
  }
  return found;
}

/* { sampleRate, channels: [Float32Array, ...] } of a WAV file's bytes; throws WavError. */
function readWav(buf) {
  const c = chunks(buf);
  const fmt = c['fmt '], data = c.data;
  if (!fmt || fmt.length < 16) throw new WavError('no format chunk');
  if (!data) throw new WavError('no data chunk');

  let format = fmt.readUInt16LE(0);
  const count = fmt.readUInt16LE(2);
  const sampleRate = fmt.readUInt32LE(4);
  const bits = fmt.readUInt16LE(14);
  if (format === EXTENSIBLE) {
    if (fmt.length < 26) throw new WavError('a short extensible format chunk');
    format = fmt.readUInt16LE(24);   // the first two bytes of the sub-format's GUID
  }

  const bytes = bits / 8;
  let read;
  if (format === PCM && bits === 16) read = (at) => data.readInt16LE(at) / 32768;
  else if (format === PCM && bits === 24) read = (at) => data.readIntLE(at, 3) / 8388608;
  else if (format === PCM && bits === 32) read = (at) => Math.fround(data.readInt32LE(at) / 2147483648);
  else if (format === FLOAT && bits === 32) read = (at) => data.readFloatLE(at);
  else if (format === FLOAT && bits === 64) read = (at) => Math.fround(data.readDoubleLE(at));
  else throw new WavError(`unsupported sample format (format ${format}, ${bits} bits)`);
  if (count < 1) throw new WavError('no channels');
  if (!(sampleRate > 0)) throw new WavError('no usable sample rate');

  const frame = bytes * count;
  const frames = Math.floor(data.length / frame);
  const channels = [];
  for (let ch = 0; ch < count; ch++) channels.push(new Float32Array(frames));
  if (format === FLOAT && bits === 32 && os.endianness() === 'LE') {
    // The common case at the speed of a copy.
    const all = new Float32Array(frames * count);
    Buffer.from(all.buffer).set(data.subarray(0, all.byteLength));
    for (let ch = 0; ch < count; ch++) {
      const x = channels[ch];
      for (let i = 0, j = ch; i < frames; i++, j += count) x[i] = all[j];
    }
    return { sampleRate, channels };
  }
  for (let i = 0, at = 0; i < frames; i++) {
    for (let ch = 0; ch < count; ch++, at += bytes) channels[ch][i] = read(at);
  }
  return { sampleRate, channels };
}

/* The bytes of a 32-bit float WAV file holding the given channels (all of one length). */
function writeWav(sampleRate, channels) {
  const count = channels.length, frames = channels[0].length;
  const dataBytes = frames * count * 4;
  const buf = Buffer.alloc(12 + 26 + 12 + 8 + dataBytes);
  let at = 0;
  const text = (s) => { buf.write(s, at, 'ascii'); at += 4; };
  const u32 = (v) => { buf.writeUInt32LE(v, at); at += 4; };
  const u16 = (v) => { buf.writeUInt16LE(v, at); at += 2; };

  text('RIFF'); u32(buf.length - 8); text('WAVE');
  text('fmt '); u32(18);
  u16(FLOAT); u16(count); u32(sampleRate); u32(sampleRate * count * 4); u16(count * 4); u16(32); u16(0);
  text('fact'); u32(4); u32(frames);
  text('data'); u32(dataBytes);
  const frame = new Float32Array(frames * count);
  for (let ch = 0; ch < count; ch++) {
    const x = channels[ch];
    for (let i = 0, j = ch; i < frames; i++, j += count) frame[j] = x[i];
  }
  const bytes = Buffer.from(frame.buffer);
  if (os.endianness() !== 'LE') bytes.swap32();
  bytes.copy(buf, at);
  return buf;
}

module.exports = { readWav, writeWav, WavError };
