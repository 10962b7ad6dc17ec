'use strict';
// Reads the WAV files the test compares: mono or multichannel, 32-bit float or 16/24/32-bit PCM,
// as one Float64Array a channel. Only what the header and the data chunk actually hold is read.
const fs = require('node:fs');

function readWav(path) {
  const bytes = fs.readFileSync(path);
  if (bytes.length < 12 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE')
    throw new Error(`${path}: not a WAV file`);
  let format = null;
  let data = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = Math.min(bytes.readUInt32LE(at + 4), bytes.length - at - 8);
    const body = bytes.subarray(at + 8, at + 8 + size);
    if (id === 'fmt ' && size >= 16) {
      let code = body.readUInt16LE(0);
      if (code === 0xfffe && size >= 26) code = body.readUInt16LE(24); // extensible: the sub-format
      format = { code, channels: body.readUInt16LE(2), rate: body.readUInt32LE(4), bits: body.readUInt16LE(14) };
    } else if (id === 'data') {
      data = body;
    }
    at += 8 + size + (size & 1);
  }
  if (!format || !data) throw new Error(`${path}: no format or no data`);
  const { code, channels, bits } = format;
  const width = bits / 8;
  const sample = code === 3 && bits === 32 ? (at) => data.readFloatLE(at)
    : code === 1 && bits === 16 ? (at) => data.readInt16LE(at) / 32768
    : code === 1 && bits === 24 ? (at) => data.readIntLE(at, 3) / 8388608
    : code === 1 && bits === 32 ? (at) => data.readInt32LE(at) / 2147483648
    : null;
  if (!sample || channels < 1) throw new Error(`${path}: format ${code}/${bits} bits is not read here`);
  const frames = Math.floor(data.length / (width * channels));
  const out = Array.from({ length: channels }, () => new Float64Array(frames));
  for (let i = 0; i < frames; ++i)
    for (let c = 0; c < channels; ++c) out[c][i] = sample((i * channels + c) * width);
  return { rate: format.rate, channels: out };
}

// The largest difference between two signals over [from, to), and where it is.
function maxDifference(a, b, from = 0, to = Math.min(a.length, b.length)) {
  let worst = 0;
  let where = -1;
  for (let i = from; i < to; ++i) {
    const d = Math.abs(a[i] - b[i]);
    if (!(d <= worst)) { worst = d; where = i; } // NaN counts as the worst
  }
  return { worst, where };
}

module.exports = { readWav, maxDifference };
