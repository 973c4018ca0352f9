// What the native build takes from zlib and libpng, for the page: zlib's
// streams through pako's port of zlib, called as the engine calls zlib
// (engine/zlib_stream.cpp), and a PNG file's samples through fast-png,
// which the module then converts as libpng does (engine/png_samples.cpp).
// Bundled into snow-codecs.js, which sets globalThis.SnowCodecs.
import { decode as decodePng } from 'fast-png';
import * as zdeflate from 'pako/lib/zlib/deflate.js';
import * as zinflate from 'pako/lib/zlib/inflate.js';
import ZStream from 'pako/lib/zlib/zstream.js';

const Z_OK = 0;
const Z_STREAM_END = 1;
const Z_BUF_ERROR = -5;
const Z_NO_FLUSH = 0;
const Z_FINISH = 4;
const Z_BEST_COMPRESSION = 9;
const Z_DEFLATED = 8;
const MAX_WBITS = 15;
const DEF_MEM_LEVEL = 8;
const Z_DEFAULT_STRATEGY = 0;

// zlib's compressBound.
function compressBound(size) {
  return size + (size >>> 12) + (size >>> 14) + (size >>> 25) + 13;
}

// compress2(..., Z_BEST_COMPRESSION): one zlib stream, all input at once.
function deflate(data) {
  const strm = new ZStream();
  if (zdeflate.deflateInit2(strm, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, DEF_MEM_LEVEL,
                            Z_DEFAULT_STRATEGY) !== Z_OK) {
    return new Uint8Array(0);
  }
  strm.input = data;
  strm.next_in = 0;
  strm.avail_in = data.length;
  strm.output = new Uint8Array(compressBound(data.length));
  strm.next_out = 0;
  strm.avail_out = strm.output.length;
  const status = zdeflate.deflate(strm, Z_FINISH);
  zdeflate.deflateEnd(strm);
  if (status !== Z_STREAM_END) return new Uint8Array(0);
  return strm.output.subarray(0, strm.next_out);
}

// A PNG file's image data as libpng compresses it (engine/png_encode_web.cpp
// chooses the settings): one zlib stream fed the filtered rows one at a
// time, each without a flush, into an output buffer of 8192 bytes that is
// taken whenever it fills, then finished. The parts together, or an empty
// array when deflate refuses.
function deflateRows(data, rowLength, level, windowBits, memLevel, strategy) {
  const kBufferBytes = 8192;
  const strm = new ZStream();
  if (zdeflate.deflateInit2(strm, level, Z_DEFLATED, windowBits, memLevel, strategy) !== Z_OK) {
    return new Uint8Array(0);
  }
  const parts = [];
  let total = 0;
  const takeOutput = () => {
    const used = kBufferBytes - strm.avail_out;
    if (used > 0) parts.push(strm.output.slice(0, used));
    total += used;
    strm.next_out = 0;
    strm.avail_out = kBufferBytes;
  };
  strm.output = new Uint8Array(kBufferBytes);
  strm.next_out = 0;
  strm.avail_out = kBufferBytes;
  strm.input = data;
  let failed = false;
  for (let row = 0; row < data.length && !failed; row += rowLength) {
    strm.next_in = row;
    strm.avail_in = Math.min(rowLength, data.length - row);
    while (strm.avail_in > 0 && !failed) {
      failed = zdeflate.deflate(strm, Z_NO_FLUSH) !== Z_OK;
      if (strm.avail_out === 0) takeOutput();
    }
  }
  for (let status = Z_OK; status === Z_OK && !failed;) {
    status = zdeflate.deflate(strm, Z_FINISH);
    failed = status !== Z_OK && status !== Z_STREAM_END;
    if (strm.avail_out === 0 || status === Z_STREAM_END) takeOutput();
    if (status === Z_STREAM_END) break;
  }
  zdeflate.deflateEnd(strm);
  if (failed) return new Uint8Array(0);
  const stream = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    stream.set(part, at);
    at += part.length;
  }
  return stream;
}

// InflateInto of engine/zlib_stream.cpp, step for step: output up to
// capacity is kept (when keep is set), then one byte more tells whether
// the stream holds more than the capacity.
function inflate(packed, capacity, keep) {
  const outcome = { data: null, written: 0, inputUsed: 0, complete: false, overflowed: false, corrupt: false };
  const strm = new ZStream();
  if (zinflate.inflateInit(strm) !== Z_OK) {
    outcome.corrupt = true;
    return outcome;
  }
  const data = keep ? new Uint8Array(capacity) : null;
  const scratch = new Uint8Array(4096);
  strm.input = packed;
  strm.next_in = 0;
  strm.avail_in = packed.length;
  for (;;) {
    const room = capacity - outcome.written;
    let target;
    let offset;
    let size;
    if (room > 0) {
      target = keep ? data : scratch;
      offset = keep ? outcome.written : 0;
      size = keep ? room : Math.min(room, scratch.length);
    } else {
      target = scratch;
      offset = 0;
      size = 1;
    }
    strm.output = target;
    strm.next_out = offset;
    strm.avail_out = size;
    const status = zinflate.inflate(strm, Z_NO_FLUSH);
    const produced = size - strm.avail_out;
    if (room > 0) {
      outcome.written += produced;
    } else if (produced > 0) {
      outcome.overflowed = true;
      break;
    }
    if (status === Z_STREAM_END) {
      outcome.complete = true;
      break;
    }
    if (status === Z_BUF_ERROR) {
      if (strm.avail_in === 0) break;
      continue;
    }
    if (status !== Z_OK) {
      outcome.corrupt = true;
      break;
    }
    if (strm.avail_in === 0 && produced === 0) break;
  }
  outcome.inputUsed = packed.length - strm.avail_in;
  zinflate.inflateEnd(strm);
  outcome.data = data;
  return outcome;
}

// The file's samples as they stand in it (palette indices, the depth's own
// values), or the decoder's reason for refusing it.
function decodePngSamples(bytes) {
  let png;
  try {
    png = decodePng(bytes);
  } catch (error) {
    return { ok: false, message: String((error && error.message) || error) };
  }
  const indexed = png.palette !== undefined;
  const palette = indexed ? png.palette : [];
  return {
    ok: true,
    width: png.width,
    height: png.height,
    depth: png.depth,
    channels: png.channels,
    indexed,
    palette,
    paletteHasAlpha: palette.some((entry) => entry.length === 4),
    transparency: !indexed && png.transparency ? Array.from(png.transparency) : [],
    samples: png.data,
  };
}

// decodePngSamples laid out in one block of the module's memory for
// engine/png_images_web.cpp (DecodedHeader, then the palette, the
// transparency values, the samples as 16-bit words and the message).
function decodePngInto(bytes, module) {
  const decoded = decodePngSamples(bytes);
  const message = new TextEncoder().encode(decoded.ok ? '' : decoded.message);
  const palette = decoded.ok ? decoded.palette : [];
  const transparency = decoded.ok ? decoded.transparency : [];
  const samples = decoded.ok ? decoded.samples : new Uint8Array(0);
  const headerBytes = 11 * 4;
  const size = headerBytes + palette.length * 4 + transparency.length * 4 + samples.length * 2 + message.length;
  const block = module._malloc(Math.max(size, 1));
  if (block === 0) return 0;
  const heap = module.HEAPU8;
  const view = new DataView(heap.buffer, block, size);
  const words = decoded.ok
    ? [1, decoded.width, decoded.height, decoded.depth, decoded.channels, decoded.indexed ? 1 : 0,
       palette.length, decoded.paletteHasAlpha ? 1 : 0, transparency.length, samples.length, message.length]
    : [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, message.length];
  let at = 0;
  for (const word of words) {
    view.setUint32(at, word, true);
    at += 4;
  }
  for (const entry of palette) {
    for (let c = 0; c < 4; ++c) view.setUint8(at + c, c < entry.length ? entry[c] : 255);
    at += 4;
  }
  for (const value of transparency) {
    view.setUint32(at, value, true);
    at += 4;
  }
  for (let i = 0; i < samples.length; ++i) {
    view.setUint16(at, samples[i], true);
    at += 2;
  }
  heap.set(message, block + at);
  return block;
}

globalThis.SnowCodecs = { deflate, deflateRows, inflate, decodePngSamples, decodePngInto };
