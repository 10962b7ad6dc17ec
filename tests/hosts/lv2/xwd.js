'use strict';
/* The picture in an X window dump (XWD), as Xvfb keeps its screen in a file with -fbdir: true
   colour, 32 bits a pixel. Reads only the bytes the file holds. */

const FIELDS = ['headerSize', 'version', 'format', 'depth', 'width', 'height', 'xOffset', 'byteOrder',
  'bitmapUnit', 'bitOrder', 'bitmapPad', 'bitsPerPixel', 'bytesPerLine', 'visualClass',
  'redMask', 'greenMask', 'blueMask', 'bitsPerRgb', 'colormapEntries', 'colours'];

/* { width, height, pixel(x, y) -> [r, g, b] } of the dump's bytes; throws on anything else. */
function readXwd(buf) {
  if (buf.length < FIELDS.length * 4) throw new Error('XWD: too short for a header');
  const h = {};
  FIELDS.forEach((name, i) => { h[name] = buf.readUInt32BE(i * 4); });
  if (h.version !== 7 || h.format !== 2 || h.bitsPerPixel !== 32)
    throw new Error(`XWD: not a 32-bit true-colour dump (version ${h.version}, ${h.bitsPerPixel} bits)`);
  const start = h.headerSize + h.colours * 12;
  if (start + h.bytesPerLine * h.height > buf.length) throw new Error('XWD: pixels cut short');
  const read = h.byteOrder === 0 ? (at) => buf.readUInt32LE(at) : (at) => buf.readUInt32BE(at);
  const shift = (mask) => 31 - Math.clz32(mask & -mask);
  const channel = (value, mask) => ((value & mask) >>> shift(mask)) & 0xff;
  return {
    width: h.width,
    height: h.height,
    pixel(x, y) {
      const v = read(start + y * h.bytesPerLine + x * 4);
      return [channel(v, h.redMask), channel(v, h.greenMask), channel(v, h.blueMask)];
    },
  };
}

module.exports = { readXwd };
