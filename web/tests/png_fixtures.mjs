// PNG files of every kind that ReadPngFile converts (palette, grey and
// alpha, low and 16-bit depths, transparency chunks, gAMA and sRGB,
// Adam7 interlacing), written here byte by byte so that the fixture does
// not depend on the decoder it tests.
import zlib from 'node:zlib';

const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}

const kChannels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// One row's samples packed at the depth, big-endian, from the high bits.
function packRow(samples, depth) {
  if (depth === 8) return Buffer.from(samples);
  if (depth === 16) {
    const out = Buffer.alloc(samples.length * 2);
    samples.forEach((v, i) => out.writeUInt16BE(v, 2 * i));
    return out;
  }
  const out = Buffer.alloc(Math.ceil((samples.length * depth) / 8));
  samples.forEach((v, i) => {
    const bit = i * depth;
    out[bit >> 3] |= v << (8 - depth - (bit & 7));
  });
  return out;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows filtered with each of the five filters in turn.
function filterRows(rows, bytesPerPixel) {
  const out = [];
  let previous = Buffer.alloc(rows.length ? rows[0].length : 0);
  rows.forEach((row, y) => {
    const type = y % 5;
    const line = Buffer.alloc(row.length + 1);
    line[0] = type;
    for (let i = 0; i < row.length; ++i) {
      const a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
      const b = previous[i];
      const c = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][type];
      line[i + 1] = (row[i] - predictor) & 0xff;
    }
    out.push(line);
    previous = row;
  });
  return Buffer.concat(out);
}

const kAdam7 = [
  [0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2],
];

// pixel(x, y) gives the samples of a pixel.
export function encodePng({ width, height, colourType, depth, pixel, interlaced = false, chunks = [] }) {
  const channels = kChannels[colourType];
  const bytesPerPixel = Math.max(1, (channels * depth) >> 3);
  const rowsOf = (xs, ys) => ys.map((y) => packRow(xs.flatMap((x) => pixel(x, y)), depth));
  const range = (start, end, step) => {
    const out = [];
    for (let v = start; v < end; v += step) out.push(v);
    return out;
  };
  let data;
  if (!interlaced) {
    data = filterRows(rowsOf(range(0, width, 1), range(0, height, 1)), bytesPerPixel);
  } else {
    data = Buffer.concat(kAdam7.map(([x0, y0, dx, dy]) => {
      const xs = range(x0, width, dx);
      const ys = range(y0, height, dy);
      return xs.length && ys.length ? filterRows(rowsOf(xs, ys), bytesPerPixel) : Buffer.alloc(0);
    }));
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colourType;
  header[12] = interlaced ? 1 : 0;
  return Buffer.concat([
    kSignature, chunk('IHDR', header), ...chunks.map(([type, body]) => chunk(type, body)),
    chunk('IDAT', zlib.deflateSync(data)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

const u32 = (v) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(v);
  return b;
};
const u16s = (...values) => Buffer.concat(values.map((v) => Buffer.from([v >> 8, v & 0xff])));

// A pattern with every level of a channel somewhere, different per channel.
const level = (x, y, c, max) => ((x * 37 + y * 11 + c * 53 + ((x * y) % 7) * 19) % (max + 1));
const palette = Buffer.from(Array.from({ length: 16 * 3 }, (_, i) => (i * 71 + 13) % 256));
const paletteAlpha = Buffer.from(Array.from({ length: 11 }, (_, i) => (i * 47) % 256));

const cases = {
  'rgb8.png': { colourType: 2, depth: 8 },
  'rgba8.png': { colourType: 6, depth: 8 },
  'grey8.png': { colourType: 0, depth: 8 },
  'grey-alpha8.png': { colourType: 4, depth: 8 },
  'grey1.png': { colourType: 0, depth: 1 },
  'grey2.png': { colourType: 0, depth: 2 },
  'grey4.png': { colourType: 0, depth: 4 },
  'palette4.png': { colourType: 3, depth: 4, chunks: [['PLTE', palette]] },
  'palette8-trns.png': { colourType: 3, depth: 8, chunks: [['PLTE', palette], ['tRNS', paletteAlpha]], max: 15 },
  'palette1.png': { colourType: 3, depth: 1, chunks: [['PLTE', palette.subarray(0, 6)]] },
  'grey8-trns.png': { colourType: 0, depth: 8, chunks: [['tRNS', u16s(40)]] },
  'rgb8-trns.png': { colourType: 2, depth: 8, chunks: [['tRNS', u16s(level(0, 0, 0, 255), level(0, 0, 1, 255), level(0, 0, 2, 255))]] },
  'rgb16.png': { colourType: 2, depth: 16 },
  'rgba16.png': { colourType: 6, depth: 16 },
  'grey16-trns.png': { colourType: 0, depth: 16, chunks: [['tRNS', u16s(level(3, 2, 0, 65535))]] },
  'grey-alpha16.png': { colourType: 4, depth: 16 },
  'rgb8-gamma1.png': { colourType: 2, depth: 8, chunks: [['gAMA', u32(100000)]] },
  'rgba8-gamma1.png': { colourType: 6, depth: 8, chunks: [['gAMA', u32(100000)]] },
  'rgb16-gamma1.png': { colourType: 2, depth: 16, chunks: [['gAMA', u32(100000)]] },
  'grey8-gamma-dark.png': { colourType: 0, depth: 8, chunks: [['gAMA', u32(30000)]] },
  'rgb8-gamma-srgb.png': { colourType: 2, depth: 8, chunks: [['gAMA', u32(45455)]] },
  'rgb8-srgb-chunk.png': { colourType: 2, depth: 8, chunks: [['gAMA', u32(100000)], ['sRGB', Buffer.from([0])]] },
  'palette8-gamma1.png': { colourType: 3, depth: 8, chunks: [['gAMA', u32(100000)], ['PLTE', palette]], max: 15 },
  'rgb8-interlaced.png': { colourType: 2, depth: 8, interlaced: true },
  'grey-alpha16-interlaced.png': { colourType: 4, depth: 16, interlaced: true },
  'palette8-interlaced.png': { colourType: 3, depth: 8, chunks: [['PLTE', palette]], max: 15, interlaced: true },
  'palette4-interlaced.png': { colourType: 3, depth: 4, chunks: [['PLTE', palette]], interlaced: true },
  'grey2-interlaced.png': { colourType: 0, depth: 2, interlaced: true },
  'rgba16-interlaced.png': { colourType: 6, depth: 16, interlaced: true },
};

// name -> PNG bytes; 37 x 29 pixels, an odd size for every interlace pass.
export function pngFixtures() {
  const out = {};
  for (const [name, spec] of Object.entries(cases)) {
    const channels = kChannels[spec.colourType];
    const max = spec.max ?? (1 << spec.depth) - 1;
    const pixel = (x, y) => Array.from({ length: channels }, (_, c) => level(x, y, c, max));
    out[name] = encodePng({ width: 37, height: 29, pixel, ...spec });
  }
  return out;
}
