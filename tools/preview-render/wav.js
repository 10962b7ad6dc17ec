/* WAV files for the preview's render tool. In: PCM of 8 to 32 bits (odd widths in the next whole
   byte, as 12 in 16), 32 or 64-bit float, plain or extensible headers, read from the bytes actually
   present: chunk headers are walked one by one and a data chunk that claims more than the file
   holds yields what is there. Out: 32-bit float. Samples are scaled as the plug-in's file reader
   scales them (a PCM value v in a slot of b bits is v / 2^(b-1), as a 32-bit float; 8-bit PCM is
   unsigned). */
'use strict';

const fs = require('fs');
const os = require('os');

const PCM = 1;
const FLOAT = 3;
const EXTENSIBLE = 0xfffe;
const MAX_CHUNKS = 4096;   // enough for any real file; a file of endless tiny chunks is not walked to its end

class WavError extends Error {}

/* What a WAV file's chunk headers say, read through readAt(position, length) -> Buffer (shorter
   where the file ends): { format, channels, sampleRate, bits, dataStart, dataClaimed, dataPresent }.
   Reads headers only; throws WavError. */
function readHeader(readAt, fileSize) {
  const start = readAt(0, 12);
  if (start.length < 12 || start.toString('ascii', 0, 4) !== 'RIFF' || start.toString('ascii', 8, 12) !== 'WAVE') {
    throw new WavError('not a RIFF WAVE file');
  }
  let fmt = null, data = null;
  for (let at = 12, n = 0; at + 8 <= fileSize && n < MAX_CHUNKS && !data; n++) {
    const head = readAt(at, 8);
    const id = head.toString('ascii', 0, 4), size = head.readUInt32LE(4);
    if (id === 'fmt ' && !fmt) fmt = readAt(at + 8, Math.min(size, 26));
    if (id === 'data') data = { start: at + 8, claimed: size };
    at += 8 + size + (size & 1);
  }
  if (!fmt || fmt.length < 16) throw new WavError('no format chunk');
  if (!data) throw new WavError('no data chunk');

  let format = fmt.readUInt16LE(0);
  if (format === EXTENSIBLE) {
    if (fmt.length < 26) throw new WavError('a short extensible format chunk');
    format = fmt.readUInt16LE(24);   // the first two bytes of the sub-format's GUID
  }
  return {
    format,
    channels: fmt.readUInt16LE(2),
    sampleRate: fmt.readUInt32LE(4),
    bits: fmt.readUInt16LE(14),
    dataStart: data.start,
    dataClaimed: data.claimed,
    dataPresent: Math.max(0, Math.min(data.claimed, fileSize - data.start))
  };
}

/* Bytes per sample in the file: the stated width rounded up to whole bytes. */
function slotBytes(header) {
  return Math.ceil(header.bits / 8);
}

/* (buffer, offset) -> the sample there as a 32-bit float value; throws WavError for a format this
   tool does not read. */
function sampleDecoder({ format, bits }) {
  const slot = Math.ceil(bits / 8);
  if (format === PCM && bits >= 1 && slot === 1) return (b, at) => (b[at] - 128) / 128;
  if (format === PCM && bits >= 1 && slot <= 4) {
    const scale = 2 ** (8 * slot - 1);
    return (b, at) => Math.fround(b.readIntLE(at, slot) / scale);
  }
  if (format === FLOAT && bits === 32) return (b, at) => b.readFloatLE(at);
  if (format === FLOAT && bits === 64) return (b, at) => Math.fround(b.readDoubleLE(at));
  throw new WavError(`unsupported sample format (format ${format}, ${bits} bits)`);
}

/* The audio of a WAV file open at `fd`, read from start to end in blocks of at most `blockFrames`. */
class WavStream {
  /* Reads the header only; throws WavError. */
  constructor(fd, fileSize, blockFrames = 8192) {
    const readAt = (position, length) => {
      const b = Buffer.alloc(length);
      return b.subarray(0, fs.readSync(fd, b, 0, length, position));
    };
    this.fd = fd;
    this.header = readHeader(readAt, fileSize);
    this.blockFrames = blockFrames;
    this.decode = null;
    this.done = 0;
  }

  /* Readies the reading of samples, once the header has been checked; throws WavError for a sample
     format this tool does not read. */
  prepare() {
    this.decode = sampleDecoder(this.header);
    this.buffer = Buffer.alloc(this.blockFrames * slotBytes(this.header) * this.header.channels);
  }

  /* Samples per channel present in the file. */
  get length() {
    const frame = slotBytes(this.header) * this.header.channels;
    return frame > 0 ? Math.floor(this.header.dataPresent / frame) : 0;
  }

  /* Reads the next samples into `left` and `right` (Float32Arrays of one length; a mono file fills
     both); returns how many, at most blockFrames, 0 at the end. */
  read(left, right) {
    const slot = slotBytes(this.header), count = this.header.channels, frame = slot * count;
    const want = Math.min(left.length, this.blockFrames, this.length - this.done);
    if (want <= 0) return 0;
    const got = Math.floor(fs.readSync(this.fd, this.buffer, 0, want * frame, this.header.dataStart + this.done * frame) / frame);
    for (let i = 0, at = 0; i < got; i++, at += frame) {
      left[i] = this.decode(this.buffer, at);
      right[i] = this.decode(this.buffer, at + (count - 1) * slot);
    }
    this.done += got;
    return got;
  }
}

/* { sampleRate, channels: [Float32Array, ...] } of a whole WAV file's bytes; throws WavError. */
function readWav(buf) {
  const h = readHeader((position, length) => buf.subarray(position, position + length), buf.length);
  if (h.channels < 1) throw new WavError('no channels');
  if (!(h.sampleRate > 0)) throw new WavError('no usable sample rate');
  const decode = sampleDecoder(h);
  const slot = slotBytes(h), frame = slot * h.channels;
  const frames = Math.floor(h.dataPresent / frame);
  const data = buf.subarray(h.dataStart, h.dataStart + frames * frame);
  const channels = [];
  for (let ch = 0; ch < h.channels; ch++) {
    const x = new Float32Array(frames);
    for (let i = 0, at = ch * slot; i < frames; i++, at += frame) x[i] = decode(data, at);
    channels.push(x);
  }
  return { sampleRate: h.sampleRate, channels };
}

const HEADER_BYTES = 12 + 26 + 12 + 8;

/* The header of a 32-bit float WAV file of `frames` samples on each of `count` channels; throws
   WavError when the data would not fit the 32-bit sizes of a WAV file. */
function wavHeader(sampleRate, count, frames) {
  const dataBytes = frames * count * 4;
  if (HEADER_BYTES - 8 + dataBytes > 0xffffffff) throw new WavError('too long for a WAV file (over 4 GiB)');
  const buf = Buffer.alloc(HEADER_BYTES);
  let at = 0;
  const text = (s) => { buf.write(s, at, 'ascii'); at += 4; };
  const u32 = (v) => { buf.writeUInt32LE(v, at); at += 4; };
  const u16 = (v) => { buf.writeUInt16LE(v, at); at += 2; };

  text('RIFF'); u32(HEADER_BYTES - 8 + dataBytes); text('WAVE');
  text('fmt '); u32(18);
  u16(FLOAT); u16(count); u32(sampleRate); u32(sampleRate * count * 4); u16(count * 4); u16(32); u16(0);
  text('fact'); u32(4); u32(frames);
  text('data'); u32(dataBytes);
  return buf;
}

/* The bytes of 32-bit float samples, interleaved from the given channels (all of one length). */
function floatBytes(channels, into = null) {
  const count = channels.length, frames = channels[0].length;
  const all = into ? into.subarray(0, frames * count) : new Float32Array(frames * count);
  for (let ch = 0; ch < count; ch++) {
    const x = channels[ch];
    for (let i = 0, j = ch; i < frames; i++, j += count) all[j] = x[i];
  }
  const bytes = Buffer.from(all.buffer, all.byteOffset, all.byteLength);
  if (os.endianness() !== 'LE') bytes.swap32();
  return bytes;
}

/* The bytes of a 32-bit float WAV file holding the given channels (all of one length). */
function writeWav(sampleRate, channels) {
  return Buffer.concat([wavHeader(sampleRate, channels.length, channels[0].length), floatBytes(channels)]);
}

module.exports = { readWav, writeWav, wavHeader, floatBytes, WavStream, WavError, FLOAT };
