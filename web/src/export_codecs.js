// What the page's GIF and video exports take from npm, for the worker:
// omggif's GifWriter (the LZW coding and the blocks of a GIF file; the
// pixels it stores come from the module) and mediabunny's MP4 and WebM
// muxers, which put the chunks of the browser's VideoEncoder into a file.
// Bundled into snow-export-codecs.js, which sets globalThis.SnowExportCodecs.
import { GifWriter } from 'omggif';
import {
  BufferTarget, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output, WebMOutputFormat,
} from 'mediabunny';

// A GIF file's bytes are written into a buffer of a size given in advance;
// this is the most one frame of width * height indices can take: 12-bit
// codes for every pixel and a clear code at most every 4093 codes, a
// length byte every 255, the colour table and the blocks around them.
function gifFrameBound(width, height) {
  const pixels = width * height;
  const codeBytes = Math.ceil((pixels + Math.ceil(pixels / 4093) + 2) * 12 / 8);
  return 64 + 3 * 256 + codeBytes + Math.ceil(codeBytes / 255) + 1;
}

const kGifHeaderSize = 6 + 7;  // "GIF89a" and the screen descriptor

// The file's start: header, screen descriptor (no global table) and the
// loop for ever, without the trailer.
function gifHeader(width, height) {
  const buffer = new Uint8Array(256);
  const writer = new GifWriter(buffer, width, height, { loop: 0 });
  return buffer.slice(0, writer.end() - 1);
}

// One frame's blocks (control extension, descriptor, colour table, pixels),
// as they stand between a header and a trailer. palette: 256 numbers
// 0xRRGGBB; transparent: an index or -1.
function gifFrame(width, height, part, palette) {
  const buffer = new Uint8Array(gifFrameBound(part.width, part.height));
  const writer = new GifWriter(buffer, width, height, {});
  writer.addFrame(part.left, part.top, part.width, part.height, part.indices, {
    palette, delay: part.delay, disposal: 1, transparent: part.transparent >= 0 ? part.transparent : null,
  });
  return buffer.slice(kGifHeaderSize, writer.end() - 1);
}

const kGifTrailer = 0x3b;

// A video file being made: packets in decode order from the encoder,
// the file's bytes once finished.
function videoMuxer({ container, codec, frameRate }) {
  const output = new Output({
    format: container === 'mp4' ? new Mp4OutputFormat({ fastStart: 'in-memory' }) : new WebMOutputFormat(),
    target: new BufferTarget(),
  });
  const source = new EncodedVideoPacketSource(codec);
  output.addVideoTrack(source, { frameRate });
  const started = output.start();
  let queue = started;
  return {
    add(chunk, meta) {
      queue = queue.then(() => source.add(EncodedPacket.fromEncodedChunk(chunk), meta));
      return queue;
    },
    async finish() {
      await queue;
      await output.finalize();
      return new Uint8Array(output.target.buffer);
    },
    async cancel() {
      await started.catch(() => {});
      await output.cancel();
    },
  };
}

globalThis.SnowExportCodecs = { gifHeader, gifFrame, kGifTrailer, videoMuxer };
