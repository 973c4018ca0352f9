// The page's worker: the module (snow.js and snow.wasm, with the codecs)
// runs here, so that a long replay never holds up the page. The page
// makes this worker from a Blob URL of the codecs, the module's script and
// this file (a page opened from file:// may not start a worker from a
// file), and hands it the wasm bytes.
/* global SnowModule, SnowCodecs */
'use strict';

let snow = null;
const kSceneRoot = '/scene';

function makeFolders(path) {
  const parts = path.split('/').filter(Boolean);
  let at = '';
  for (const part of parts) {
    at += '/' + part;
    if (!snow.FS.analyzePath(at).exists) snow.FS.mkdir(at);
  }
}

// The scene folder, afresh: every file the page read, under /scene.
function writeFolder(files) {
  if (snow.FS.analyzePath(kSceneRoot).exists) removeTree(kSceneRoot);
  snow.FS.mkdir(kSceneRoot);
  for (const file of files) {
    const path = kSceneRoot + '/' + file.path;
    makeFolders(path.slice(0, path.lastIndexOf('/')));
    snow.FS.writeFile(path, new Uint8Array(file.bytes));
  }
}

function removeTree(path) {
  for (const name of snow.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (snow.FS.isDir(snow.FS.stat(child).mode)) removeTree(child);
    else snow.FS.unlink(child);
  }
  snow.FS.rmdir(path);
}

function withString(text, use) {
  const size = snow.lengthBytesUTF8(text) + 1;
  const at = snow._malloc(size);
  snow.stringToUTF8(text, at, size);
  try {
    return use(at);
  } finally {
    snow._free(at);
  }
}

// The bytes as a C string for the module (a scene's text need not be UTF-8).
function withBytes(bytes, use) {
  const at = snow._malloc(bytes.length + 1);
  snow.HEAPU8.set(bytes, at);
  snow.HEAPU8[at + bytes.length] = 0;
  try {
    return use(at);
  } finally {
    snow._free(at);
  }
}

// A JSON answer of the module's, at its address.
function json(at) {
  return JSON.parse(snow.UTF8ToString(at));
}

function report() {
  return snow.UTF8ToString(snow._snow_web_report());
}

// The tuning model's last answer as bytes (a scene's text), or as a string.
function answerBytes() {
  const at = snow._snow_web_tuning_answer();
  return snow.HEAPU8.slice(at, at + snow._snow_web_tuning_answer_size());
}
function answerText() {
  return snow.UTF8ToString(snow._snow_web_tuning_answer());
}

// The panel's description and the text as edited, from the tuning model.
function tuningState() {
  snow._snow_web_tuning_values();
  const tuning = JSON.parse(answerText());
  snow._snow_web_tuning_text();
  // Where the scene's images are looked up, as a folder of the opened one
  // (snow_web_archive_folder.cpp); null when outside it.
  const archive = withString(kSceneRoot, (root) => snow._snow_web_archive_folder(root));
  return { tuning, text: answerBytes(), archiveFolder: archive === 0 ? null : snow.UTF8ToString(archive) };
}

// The open scene's path in the module's file system.
let scenePath = null;

// After an edit: the edited text over the scene file, and the scene played
// from it (from the latest checkpoint the edit left), so what plays is what
// a save writes.
function replayEdited() {
  const state = tuningState();
  snow.FS.writeFile(scenePath, state.text);
  const ok = withString(scenePath, (path) => snow._snow_web_play_edited(path)) === 1;
  return { ok, edited: true, report: report(), ...state };
}

// What the last carry did: how many of the panel's edits it carried, and
// which it could not (web/snow_web_carry.cpp).
let carried = null;

const kEdits = {
  set: ({ index, number }) => snow._snow_web_tuning_set(index, number),
  undo: () => snow._snow_web_tuning_undo(),
  redo: () => snow._snow_web_tuning_redo(),
  replace: ({ text }) => withBytes(new Uint8Array(text), (at) => snow._snow_web_tuning_replace(at)),
  // The edits made on base carried onto the file's text on disk: the model
  // afresh from that text, and the merge one edit on it.
  carry: ({ base, disk }) => {
    snow._snow_web_tuning_text();
    const ours = answerBytes();
    const [baseBytes, diskBytes] = [new Uint8Array(base), new Uint8Array(disk)];
    const count = withBytes(baseBytes, (b) => withBytes(ours, (o) => withBytes(diskBytes, (t) =>
      snow._snow_web_carry(b, baseBytes.length, o, ours.length, t, diskBytes.length))));
    carried = { count, notCarried: snow.UTF8ToString(snow._snow_web_carry_not_carried()).split('\n').filter(Boolean) };
    if (count === 0) return 0;
    const at = snow._snow_web_carry_text();
    const merged = snow.HEAPU8.slice(at, at + snow._snow_web_carry_text_size());
    snow.FS.writeFile(scenePath, diskBytes);
    if (withString(scenePath, (path) => snow._snow_web_tuning_open(path)) !== 1) return 0;
    return withBytes(merged, (m) => snow._snow_web_tuning_replace(m));
  },
  // An outline let go at picture pixel (x, y), and a preset by name.
  drag: ({ x, y }) => snow._snow_web_outline_release(x, y),
  preset: ({ name }) => withString(name, (at) => snow._snow_web_preset_apply(at)),
};

const kReasonedEdits = new Set(['set', 'replace', 'drag', 'preset']);

const handlers = {
  async init({ wasm }) {
    snow = await SnowModule({ wasmBinary: wasm, print: () => {}, printErr: () => {} });
    return { frameIntervalMs: snow._snow_web_frame_interval_ms() };
  },
  open({ files, scene }) {
    writeFolder(files);
    scenePath = kSceneRoot + '/' + scene;
    const ok = withString(scenePath, (path) => snow._snow_web_open(path)) === 1;
    const answer = { ok, report: report() };
    // A scene that does not parse has no model; one that parses but cannot
    // play (a missing image) can still be tuned.
    if (withString(scenePath, (path) => snow._snow_web_tuning_open(path)) === 1) Object.assign(answer, tuningState());
    else answer.tuning = null;
    return answer;
  },
  // An edit of the tuning model (set, undo, redo, replace, carry); when it took,
  // the scene is replayed from the edited text.
  edit({ action, ...args }) {
    carried = null;
    if (kEdits[action](args) === 1) return { ...replayEdited(), carried };
    // The model says why it refused a number, a text, a drag or a preset.
    const why = kReasonedEdits.has(action) ? answerText() : `nothing to ${action}`;
    return { ok: false, edited: false, why, carried };
  },
  markSaved() {
    snow._snow_web_tuning_mark_saved();
    return tuningState();
  },
  frame({ frame }) {
    const start = performance.now();
    const at = snow._snow_web_frame(frame);
    const ms = performance.now() - start;
    if (at === 0) return { ok: false, report: report() };
    const width = snow._snow_web_width();
    const height = snow._snow_web_height();
    // Only the RGBA the canvas takes crosses to the page, one copy of the
    // picture; the page makes RGB of it when asked (lastRgb).
    const rgbaAt = snow._snow_web_frame_rgba();
    const rgba = snow.HEAPU8.slice(rgbaAt, rgbaAt + width * height * 4);
    return {
      ok: true, frame, width, height, ms, nextLine: snow._snow_web_next_line(), report: report(),
      sceneLength: snow._snow_web_scene_length(),
      startedFrom: snow._snow_web_replay_started_from(),
      readouts: json(snow._snow_web_readouts()), rgba, transfer: [rgba.buffer],
    };
  },
  // The replays' checkpoints: their frames and bytes (web/snow_web_checkpoints.cpp).
  checkpoints() {
    const at = snow._snow_web_checkpoint_frames() / 8;
    return { frames: Array.from(snow.HEAPF64.subarray(at, at + snow._snow_web_checkpoint_count())),
             bytes: snow._snow_web_checkpoint_bytes() };
  },
  readPng({ path }) {
    const at = withString(kSceneRoot + '/' + path, (p) => snow._snow_web_read_png(p));
    if (at === 0) return { ok: false, report: report() };
    const info = [0, 1, 2, 3].map((i) => snow._snow_web_png_info(i));
    const pixels = snow.HEAPU8.slice(at, at + info[0] * info[1] * info[2]);
    return { ok: true, width: info[0], height: info[1], channels: info[2], fromPalette: info[3] === 1, pixels };
  },
  // The frame's PNG file as the native tools write it (snow_web_frame_png.cpp).
  framePng({ width, height, rgb }) {
    const at = withBytes(rgb, (pixels) => snow._snow_web_frame_png(pixels, width, height));
    if (at === 0) return { ok: false, why: snow.UTF8ToString(snow._snow_web_frame_png_error()) };
    const png = snow.HEAPU8.slice(at, at + snow._snow_web_frame_png_size());
    return { ok: true, png, transfer: [png.buffer] };
  },
  // The panel's outlines (snow_web_outlines.cpp) and presets.
  outlines: ({ scale, charWidth, lineHeight }) => json(snow._snow_web_outlines(scale, charWidth, lineHeight)),
  outlinePress({ x, y, scale }) {
    snow._snow_web_outline_press(x, y, scale);
    return JSON.parse(answerText());
  },
  outlineMove: ({ x, y }) => json(snow._snow_web_outline_move(x, y)),
  outlineCancel() {
    snow._snow_web_outline_cancel();
    return {};
  },
  maskAlpha({ name }) {
    const at = withString(name, (p) => snow._snow_web_mask_alpha(p));
    if (at === 0) return { ok: false, why: answerText() };
    const width = snow._snow_web_mask_size(0);
    const height = snow._snow_web_mask_size(1);
    const alpha = snow.HEAPU8.slice(at, at + width * height);
    return { ok: true, width, height, alpha, transfer: [alpha.buffer] };
  },
  presets: () => json(snow._snow_web_presets()),
  presetSaid: () => ({ said: snow.UTF8ToString(snow._snow_web_preset_said()) }),
  // The files a preset adds to the scene's archive folder, their paths in
  // the scene folder (null for a folder outside it) and their bytes.
  presetImages({ name }) {
    const at = withString(name, (n) => snow._snow_web_preset_images(n));
    if (at === 0) return { ok: false, why: answerText() };
    const inScene = (to) => {
      const path = [];
      for (const part of to.split('/').filter((p) => p && p !== '.')) part === '..' ? path.pop() : path.push(part);
      return path[0] === kSceneRoot.slice(1) && path.length > 2 ? path.slice(1).join('/') : null;
    };
    const files = JSON.parse(snow.UTF8ToString(at)).map(({ from, to }) => ({
      path: inScene(to), to, bytes: snow.FS.readFile(from),
    }));
    return { ok: true, files, transfer: files.map((file) => file.bytes.buffer) };
  },
  packPng({ path }) {
    const at = withString(kSceneRoot + '/' + path, (p) => snow._snow_web_pack_png(p));
    if (at === 0) return { ok: false, report: report() };
    return { ok: true, record: snow.HEAPU8.slice(at, at + snow._snow_web_record_size()) };
  },
};

self.onmessage = async (event) => {
  const { id, type, ...args } = event.data;
  try {
    const answer = await handlers[type](args);
    const transfer = answer.transfer || [];
    delete answer.transfer;
    self.postMessage({ id, answer }, transfer);
  } catch (error) {
    self.postMessage({ id, failure: String((error && error.stack) || error) });
  }
};
