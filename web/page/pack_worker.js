// The pack worker's handlers, added to worker.js's (this file follows it in
// the worker's Blob): a second worker with a module of its own runs
// snow-pack, so that --check's filter never meets the scene's (one filter
// per module, as one per process natively) and a large PNG never holds up
// the frames. Each run gets an empty folder of the module's file system
// holding the author's PNG files under their own names; what the run wrote
// there comes back as its outputs.
/* global SnowModule, handlers, snow: writable, withString, makeFolders, removeTree */
'use strict';

const kPackRoot = '/pack';
let packRuns = 0;
let printedOnStderr = [];  // what the module wrote on stderr during a run (running out of memory)

// The words as the C array of C strings snow_web_pack_run takes; the
// blocks are freed after use.
function withWords(words, use) {
  const blocks = words.map((word) => {
    const size = snow.lengthBytesUTF8(word) + 1;
    const at = snow._malloc(size);
    snow.stringToUTF8(word, at, size);
    return at;
  });
  const array = snow._malloc(Math.max(1, blocks.length) * 4);
  blocks.forEach((at, i) => { snow.HEAPU32[(array >> 2) + i] = at; });
  try {
    return use(array, blocks.length);
  } finally {
    for (const at of [...blocks, array]) snow._free(at);
  }
}

const names = (text) => text.split(', ').filter(Boolean);

Object.assign(handlers, {
  // The module for packing, and what snow-pack offers (for the controls).
  async packInit({ wasm }) {
    snow = await SnowModule({ wasmBinary: wasm, print: () => {}, printErr: (line) => printedOnStderr.push(line) });
    return {
      shapes: names(snow.UTF8ToString(snow._snow_web_pack_shapes())),
      alphaSources: names(snow.UTF8ToString(snow._snow_web_pack_alpha_sources())),
      minSize: snow._snow_web_pack_size_limit(0),
      maxSize: snow._snow_web_pack_size_limit(1),
      usage: snow.UTF8ToString(snow._snow_web_pack_usage()),
    };
  },
  // snow-pack with the words in a folder holding the inputs ({ name,
  // bytes }): its exit code, what it printed and the files it wrote.
  pack({ words, inputs }) {
    const folder = `${kPackRoot}/run-${++packRuns}`;
    makeFolders(folder);
    try {
      for (const input of inputs) snow.FS.writeFile(`${folder}/${input.name}`, new Uint8Array(input.bytes));
      printedOnStderr = [];
      const exitCode = withString(folder, (at) => withWords(words, (array, count) =>
        snow._snow_web_pack_run(at, count, array)));
      const given = new Set(inputs.map((input) => input.name));
      const outputs = snow.FS.readdir(folder)
        .filter((name) => !given.has(name) && snow.FS.isFile(snow.FS.stat(`${folder}/${name}`).mode))
        .sort()
        .map((name) => ({ name, bytes: snow.FS.readFile(`${folder}/${name}`) }));
      const err = snow.UTF8ToString(snow._snow_web_pack_printed(1)) +
        printedOnStderr.map((line) => `${line}\n`).join('');
      return {
        exitCode, out: snow.UTF8ToString(snow._snow_web_pack_printed(0)), err, outputs,
        transfer: outputs.map((output) => output.bytes.buffer),
      };
    } finally {
      removeTree(folder);
    }
  },
  // The PNG file the native tools write of the pixels, for the tests'
  // checks (snow_web_encode_png).
  encodePng({ pixels, width, height, channels, fast }) {
    const at = snow._malloc(Math.max(1, pixels.length));
    snow.HEAPU8.set(pixels, at);
    try {
      const png = snow._snow_web_encode_png(at, width, height, channels, fast ? 1 : 0);
      if (png === 0) return { ok: false, why: snow.UTF8ToString(snow._snow_web_pack_printed(1)) };
      return { ok: true, png: snow.HEAPU8.slice(png, png + snow._snow_web_encoded_size()) };
    } finally {
      snow._free(at);
    }
  },
});
