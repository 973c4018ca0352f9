// The worker's side of the page's GIF and video exports (the page's side is
// exports.js). Appended to worker.js in the worker's script, it adds their
// requests to its handlers: exportStart, then exportFrame for each frame in
// order, then exportFinish (the file's bytes) or exportCancel. Each frame
// is played by the module as the 'frame' request plays it; a GIF frame is
// reduced by the module as `snow-preview --gif` reduces it and written by
// omggif, a video frame goes to the browser's VideoEncoder and its chunks to
// mediabunny's muxer.
/* global snow, handlers, report, SnowExportCodecs, VideoEncoder, VideoFrame */
'use strict';

// How long a frame shows, in microseconds (the native video's 42 ms).
const kVideoFrameMicroseconds = 42000;
// A key frame every so many frames, as libx264 makes them by default.
const kKeyFrameInterval = 250;
// Frames the encoder may hold before the worker waits for it.
const kEncoderQueue = 4;

// The smallest H.264 level whose frame size and macroblock rate take the
// picture at the native video's rate, as the codec string's last byte.
function avcLevel(width, height) {
  const macroblocks = Math.ceil(width / 16) * Math.ceil(height / 16);
  const perSecond = macroblocks * 1e6 / kVideoFrameMicroseconds;
  const levels = [[30, 1620, 40500], [31, 3600, 108000], [32, 5120, 216000], [40, 8192, 245760],
    [42, 8704, 522240], [50, 22080, 589824], [51, 36864, 983040], [52, 36864, 2073600],
    [60, 139264, 4177920], [61, 139264, 8355840], [62, 139264, 16711680]];
  const fits = levels.find(([, frame, rate]) => macroblocks <= frame && perSecond <= rate &&
    Math.max(width, height) / 16 <= Math.sqrt(8 * frame));
  return (fits || levels[levels.length - 1])[0].toString(16).padStart(2, '0');
}

// The codecs tried, best first: H.264 in MP4 (which every player takes),
// High, Main and Baseline profile, then VP9 and VP8 in WebM. Each is asked
// first with a fixed quantizer, as the native video's CRF (libx264's 20,
// libvpx's 30 on its 0 to 63 scale), then at a bitrate.
function videoCandidates(width, height) {
  const level = avcLevel(width, height);
  const avc = (profile, name) => ({ container: 'mp4', muxerCodec: 'avc', name: `H.264 ${name}`,
                                    codec: `avc1.${profile}${level}`, quantizer: { avc: { quantizer: 20 } } });
  const kinds = [
    avc('6400', 'High'), avc('4d00', 'Main'), avc('4200', 'Baseline'),
    { container: 'webm', muxerCodec: 'vp9', name: 'VP9', codec: 'vp09.00.41.08', quantizer: { vp9: { quantizer: 30 } } },
    { container: 'webm', muxerCodec: 'vp8', name: 'VP8', codec: 'vp8', quantizer: { vp8: { quantizer: 30 } } },
  ];
  const candidates = [];
  for (const kind of kinds) {
    const config = { codec: kind.codec, width, height, framerate: 1e6 / kVideoFrameMicroseconds, latencyMode: 'quality' };
    if (kind.muxerCodec === 'avc') config.avc = { format: 'avc' };
    candidates.push({ ...kind, config: { ...config, bitrateMode: 'quantizer' }, frameOptions: kind.quantizer });
    // About what libx264 at CRF 20 makes of a snow scene.
    candidates.push({ ...kind, config: { ...config, bitrateMode: 'variable', bitrate: Math.round(width * height * 4) },
                      frameOptions: {} });
  }
  return candidates;
}

// The first candidate the browser says it encodes, and what it said of
// each it refused.
async function chooseVideoCodec(width, height) {
  const refused = [];
  for (const candidate of videoCandidates(width, height)) {
    let support = null;
    try {
      support = await VideoEncoder.isConfigSupported(candidate.config);
    } catch (error) {
      support = { supported: false };
    }
    if (support.supported) return { chosen: candidate, refused };
    refused.push(`${candidate.codec} (${candidate.config.bitrateMode})`);
  }
  return { chosen: null, refused };
}

let running = null;  // the export being made
let droppedWhy = null;  // why the last export was dropped before it finished

// The RGB of frame, played by the module, or a failure that says why.
function playExportFrame(frame) {
  const at = snow._snow_web_frame(frame);
  if (at === 0) return { ok: false, why: report() || `frame ${frame} cannot be reached` };
  return { ok: true, at, width: snow._snow_web_width(), height: snow._snow_web_height() };
}

function gifPart() {
  const part = {};
  ['left', 'top', 'width', 'height', 'transparent', 'delay'].forEach((key, i) => { part[key] = snow._snow_web_gif_part(i); });
  const indices = snow._snow_web_gif_indices();
  part.indices = snow.HEAPU8.subarray(indices, indices + part.width * part.height);
  const colours = snow._snow_web_gif_colours();
  const rgb = snow.HEAPU8.subarray(colours, colours + 256 * 3);
  const palette = [];
  for (let i = 0; i < 256; ++i) palette.push(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
  return { part, palette };
}

const exportKinds = {
  gif: {
    async start(picture) {
      snow._snow_web_gif_start();
      return { blocks: [SnowExportCodecs.gifHeader(picture.width, picture.height)], answer: {} };
    },
    async frame(state, picture) {
      if (snow._snow_web_gif_add(picture.at, picture.width, picture.height) !== 1) {
        throw new Error(snow.UTF8ToString(snow._snow_web_gif_error()));
      }
      const { part, palette } = gifPart();
      state.blocks.push(SnowExportCodecs.gifFrame(picture.width, picture.height, part, palette));
    },
    async finish(state) {
      snow._snow_web_gif_end();
      state.blocks.push(new Uint8Array([SnowExportCodecs.kGifTrailer]));
      const size = state.blocks.reduce((sum, block) => sum + block.length, 0);
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const block of state.blocks) {
        bytes.set(block, at);
        at += block.length;
      }
      return bytes;
    },
    cancel() {
      snow._snow_web_gif_end();
    },
  },
  video: {
    async start(picture) {
      const { width, height } = picture;
      // As the native video: 4:2:0 pictures need whole chroma pixels, and
      // padding or cropping would show what the engine does not.
      if (width % 2 !== 0 || height % 2 !== 0) {
        throw new Error(`the screen is ${width} x ${height}; a video needs an even width and height`);
      }
      if (typeof VideoEncoder === 'undefined') throw new Error('this browser has no video encoder (WebCodecs)');
      const { chosen, refused } = await chooseVideoCodec(width, height);
      if (chosen === null) {
        throw new Error(`this browser encodes none of the video codecs tried at ${width} x ${height}: ${refused.join(', ')}`);
      }
      const state = { width, height, chosen, index: 0, failure: null, rgbx: new Uint8Array(width * height * 4) };
      state.muxer = SnowExportCodecs.videoMuxer({
        container: chosen.container, codec: chosen.muxerCodec, frameRate: 1e6 / kVideoFrameMicroseconds,
      });
      state.encoder = new VideoEncoder({
        output: (chunk, meta) => {
          state.muxer.add(chunk, meta).catch((error) => { state.failure = state.failure || error; });
        },
        error: (error) => { state.failure = state.failure || error; },
      });
      state.encoder.configure(chosen.config);
      state.answer = { codec: chosen.codec, codecName: chosen.name, bitrateMode: chosen.config.bitrateMode,
                       container: chosen.container, refused };
      return state;
    },
    async frame(state, picture) {
      if (state.failure) throw state.failure;
      const { width, height, rgbx } = state;
      const rgb = snow.HEAPU8.subarray(picture.at, picture.at + width * height * 3);
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        rgbx[j] = rgb[i];
        rgbx[j + 1] = rgb[i + 1];
        rgbx[j + 2] = rgb[i + 2];
        rgbx[j + 3] = 255;
      }
      const frame = new VideoFrame(rgbx, {
        format: 'RGBX', codedWidth: width, codedHeight: height,
        timestamp: state.index * kVideoFrameMicroseconds, duration: kVideoFrameMicroseconds,
      });
      state.encoder.encode(frame, { keyFrame: state.index % kKeyFrameInterval === 0, ...state.chosen.frameOptions });
      frame.close();
      ++state.index;
      while (state.encoder.encodeQueueSize > kEncoderQueue && !state.failure) {
        await new Promise((resolve) => state.encoder.addEventListener('dequeue', resolve, { once: true }));
      }
      if (state.failure) throw state.failure;
    },
    async finish(state) {
      await state.encoder.flush();
      state.encoder.close();
      if (state.failure) throw state.failure;
      return state.muxer.finish();
    },
    cancel(state) {
      if (state.encoder.state !== 'closed') state.encoder.close();
      state.muxer.cancel().catch(() => {});
    },
  },
};

function failed(error) {
  return { ok: false, why: String((error && error.message) || error) };
}

function dropRunning(why = null) {
  if (running === null) return;
  droppedWhy = why;
  const { kind, state } = running;
  running = null;
  try {
    exportKinds[kind].cancel(state);
  } catch {
    // The export is dropped whatever its encoder says.
  }
}

// A scene opened again (another scene, a reload, an edit) while an export
// runs would give it another scene's frames: the export is dropped.
const kReopened = 'the scene was opened again or edited during the export';
const openScene = handlers.open;
handlers.open = (args) => {
  dropRunning(kReopened);
  return openScene(args);
};
const editScene = handlers.edit;
handlers.edit = (args) => {
  const answer = editScene(args);
  if (answer.edited) dropRunning(kReopened);
  return answer;
};

Object.assign(handlers, {
  // Starts an export of kind ('gif' or 'video') at frame first: its size
  // and, for a video, the codec chosen.
  async exportStart({ kind, first }) {
    dropRunning();
    droppedWhy = null;
    const picture = playExportFrame(first);
    if (!picture.ok) return picture;
    try {
      const state = await exportKinds[kind].start(picture);
      running = { kind, state, next: first };
      return { ok: true, width: picture.width, height: picture.height, ...state.answer };
    } catch (error) {
      return failed(error);
    }
  },
  // The next frame of the export (the frames go in order, from first).
  async exportFrame({ frame }) {
    if (running === null) return { ok: false, why: droppedWhy || 'no export is running' };
    if (frame !== running.next) return { ok: false, why: `the export's next frame is ${running.next}, not ${frame}` };
    const picture = playExportFrame(frame);
    const current = running;
    try {
      if (!picture.ok) throw new Error(picture.why);
      await exportKinds[current.kind].frame(current.state, picture);
      current.next = frame + 1;
      return { ok: true };
    } catch (error) {
      if (running === current) dropRunning();
      return failed(error);
    }
  },
  async exportFinish() {
    if (running === null) return { ok: false, why: 'no export is running' };
    const current = running;
    running = null;
    try {
      const bytes = await exportKinds[current.kind].finish(current.state);
      return { ok: true, bytes, transfer: [bytes.buffer] };
    } catch (error) {
      try {
        exportKinds[current.kind].cancel(current.state);
      } catch {
        // Already closed by its failure.
      }
      return failed(error);
    }
  },
  exportCancel() {
    dropRunning();
    return { ok: true };
  },
});
