// Writes the single-file page: index.html with the page's scripts, the
// codecs, the module's script and the workers' inlined, and the wasm as
// base64, so that it opens from file:// (where a page may fetch nothing).
//
//   node single_file.mjs BUILD_WEB_FOLDER OUTPUT.html
import fs from 'node:fs';
import path from 'node:path';

const [folder, output] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(folder, name), 'utf8');

// Inside a <script> element nothing may read as its end tag.
const scriptSafe = (text) => text.replace(/<\/(script)/gi, '<\\/$1');

const sources = {
  codecs: read('snow-codecs.js'),
  module: read('snow.js'),
  worker: read('snow-worker.js'),
  exportCodecs: read('snow-export-codecs.js'),
  workerExports: read('snow-worker-exports.js'),
  packWorker: read('snow-pack-worker.js'),
  wasm: fs.readFileSync(path.join(folder, 'snow.wasm')).toString('base64'),
};
const inlined = `<script type="application/json" id="snow-sources">${
  JSON.stringify(sources).replace(/</g, '\\u003c')}</script>\n<script>${scriptSafe(read('snow-page.js'))}</script>`;
const page = read('index.html');
const tag = '<script src="snow-page.js"></script>';
if (!page.includes(tag)) throw new Error(`index.html does not load the page's script as ${tag}`);
// The page's other scripts (snow-NAME.js beside it), inlined where they are loaded.
const others = page.replace(/<script src="(snow-(?!page\.js)[a-z-]+\.js)"><\/script>/g,
                            (_, name) => `<script>${scriptSafe(read(name))}</script>`);
fs.writeFileSync(output, others.replace(tag, () => inlined));
