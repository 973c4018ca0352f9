// What the browser tests share: the page served on 127.0.0.1 for the test
// only, Debian's Chromium (found on PATH) driven headless by
// playwright-core, and the native tools' answers to compare with.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { decode } from 'fast-png';
import { chromium } from 'playwright-core';

export const kWebBuild = process.env.SNOW_WEB_BUILD ?? path.resolve('build/web');
export const kNativeBuild = process.env.SNOW_NATIVE_BUILD ?? path.resolve('build/native');

export function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
      const candidate = path.join(folder, name);
      if (folder && fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
}

// The flags that keep Chromium off the network it does not have here.
const kChromiumFlags = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

export async function launchChromium() {
  const args = [...kChromiumFlags];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };

// Serves the folders by URL prefix on 127.0.0.1, on a port of the system's
// choosing; close() stops it.
// For a describe block whose tests share the page's build and the native
// build's scenes served on 127.0.0.1 (under / and /fixture/), one Chromium
// and a scratch folder: the object's server, browser and scratch are set
// before the block's first test and gone after its last.
export function sharedBrowser(scratchPrefix) {
  const shared = {};
  before(async () => {
    shared.server = await serve({ '/fixture/': path.join(kNativeBuild, 'scenes'), '/': kWebBuild });
    shared.browser = await launchChromium();
    shared.scratch = fs.mkdtempSync(path.join(os.tmpdir(), scratchPrefix));
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
    if (shared.scratch) fs.rmSync(shared.scratch, { recursive: true, force: true });
  });
  return shared;
}

export async function serve(folders) {
  const server = http.createServer((request, response) => {
    const url = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    for (const [prefix, folder] of Object.entries(folders)) {
      if (!url.startsWith(prefix)) continue;
      const file = path.join(folder, url.slice(prefix.length));
      if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) break;
      response.writeHead(200, { 'content-type': kTypes[path.extname(file)] ?? 'application/octet-stream' });
      response.end(fs.readFileSync(file));
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// Every file under folder, as paths relative to it.
export function listFiles(folder, prefix = '') {
  return fs.readdirSync(path.join(folder, prefix), { withFileTypes: true }).flatMap((entry) => {
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? listFiles(folder, relative) : [relative];
  });
}

function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'utf8' });
  return { status: result.status, output: `${result.stdout ?? ''}${result.stderr ?? ''}` };
}

// The PNG file of frame N of the scene that
// `snow-preview --frames 1 --from-frame N-1 --out` writes, its bytes.
export function nativeFramePng(scene, frame, scratch) {
  const out = fs.mkdtempSync(path.join(scratch, 'frame-'));
  const ran = run(path.join(kNativeBuild, 'bin/snow-preview'),
                  [scene, '--frames', '1', '--from-frame', String(frame - 1), '--out', out, '--no-gif']);
  if (ran.status !== 0) throw new Error(`snow-preview failed on ${scene}: ${ran.output}`);
  return fs.readFileSync(path.join(out, 'frame-0001.png'));
}

// That frame's width, height and the SHA-256 of its RGB.
export function nativeFrame(scene, frame, scratch) {
  const png = decode(nativeFramePng(scene, frame, scratch));
  if (png.depth !== 8 || png.channels !== 3) throw new Error(`unexpected frame format of ${scene} frame ${frame}`);
  return { width: png.width, height: png.height, sha256: sha256(png.data) };
}

// The record snow-pack writes for the PNG: its SHA-256, or the failure.
export function nativeRecord(png, scratch) {
  const out = path.join(fs.mkdtempSync(path.join(scratch, 'record-')), 'out.alpha');
  const ran = run(path.join(kNativeBuild, 'bin/snow-pack'), ['-q', png, '-o', out]);
  if (ran.status !== 0) return { ok: false, output: ran.output };
  const record = fs.readFileSync(out);
  return { ok: true, size: record.length, sha256: sha256(record) };
}

// Copies the files under folder into the page's origin-private file system
// (under name), through the page's own fetch of the served copy, and
// returns nothing; the page then opens it with snowPage.openDirectory.
export async function copyToOriginPrivateFolder(page, servedPrefix, files, name) {
  await page.evaluate(async ({ servedPrefix, files, name }) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(name, { recursive: true }).catch(() => {});
    const top = await root.getDirectoryHandle(name, { create: true });
    for (const file of files) {
      const parts = file.split('/');
      let folder = top;
      for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part, { create: true });
      const handle = await folder.getFileHandle(parts.at(-1), { create: true });
      const writable = await handle.createWritable();
      await writable.write(await (await fetch(`${servedPrefix}${file}`)).arrayBuffer());
      await writable.close();
    }
  }, { servedPrefix, files, name });
}

export async function openOriginPrivateFolder(page, name) {
  return page.evaluate(async (name) => {
    const root = await navigator.storage.getDirectory();
    return window.snowPage.openDirectory(await root.getDirectoryHandle(name));
  }, name);
}

// What `snow-preview --check` says of the scene.
export function nativeCheck(scene) {
  return run(path.join(kNativeBuild, 'bin/snow-preview'), ['--check', scene]).output;
}
