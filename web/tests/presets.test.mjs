// The page's presets bring their images as the window's do: a folder
// without the preset's flakes gets exactly the files the native preset
// copies (snow-web-tuning-reference --preset against a copy of the folder),
// byte for byte, and the saved text is the native one; a file of the same
// name that differs is refused in the native words and nothing is written;
// a write that fails leaves no edit and no file; without a folder the page
// may write in, the files are downloaded and the note says where they go.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { kNativeBuild, listFiles, nativeFrame, openOriginPrivateFolder, sharedBrowser } from './browser.mjs';

const kScenes = path.join(kNativeBuild, 'scenes');
const kScene = 'default.scene';
const kRecipe = path.join(kScenes, 'recipes/blizzard.scene');
const kFrame = 40;
const kWithoutFlake8 = (file) => !/^images\/flake8\./.test(file);

// The window's preset (tuning_reference.cpp) applied to the scene of a
// folder: the exit status, the edited text and what it said on stderr.
function nativePreset(folder) {
  const ran = spawnSync(path.join(kNativeBuild, 'bin/snow-web-tuning-reference'),
                        [path.join(folder, kScene), '--preset', kRecipe]);
  const end = ran.stdout.indexOf(10);
  return { status: ran.status, text: ran.stdout.subarray(end + 1), said: ran.stderr.toString('utf8').trim() };
}

// Every file under the folder with its bytes.
function folderFiles(folder) {
  return Object.fromEntries(listFiles(folder).sort().map((file) => [file, fs.readFileSync(path.join(folder, file))]));
}

async function originPrivateFiles(page, name) {
  const files = await page.evaluate(async (name) => {
    const out = {};
    async function walk(folder, prefix) {
      for await (const [entry, handle] of folder.entries()) {
        const at = prefix ? `${prefix}/${entry}` : entry;
        if (handle.kind === 'directory') await walk(handle, at);
        else out[at] = Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
      }
    }
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle(name), '');
    return out;
  }, name);
  return Object.fromEntries(Object.keys(files).sort().map((file) => [file, Buffer.from(files[file])]));
}

describe('the page\'s presets bring their images', () => {
  const shared = sharedBrowser('snow-presets-');

  // A copy of the built scenes folder less the files left out, with the
  // files given written over.
  function sceneFolder(keep, written = {}) {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'scenes-'));
    for (const file of listFiles(kScenes).filter(keep)) {
      fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
      fs.copyFileSync(path.join(kScenes, file), path.join(folder, file));
    }
    for (const [file, bytes] of Object.entries(written)) fs.writeFileSync(path.join(folder, file), bytes);
    return folder;
  }

  // The page at frame kFrame of the folder, opened from the origin-private
  // file system (a handle that writes), or with the folder API switched off
  // through the folder input.
  async function openPage(folder, { withoutFolderApi = false } = {}) {
    const context = await shared.browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (withoutFolderApi) await page.addInitScript(() => { delete window.showDirectoryPicker; });
    await page.goto(`${shared.server.url}/index.html#frame=${kFrame}`);
    await page.evaluate(() => window.snowPage.ready);
    if (withoutFolderApi) {
      const chooser = page.waitForEvent('filechooser');
      await page.click('#open');
      await (await chooser).setFiles(folder);
    } else {
      await copyFolderInto(page, folder);
      await openOriginPrivateFolder(page, 'scenes');
    }
    await page.waitForFunction((frame) => window.snowPage.state().shown === frame, kFrame);
    return { context, page, errors };
  }

  // The folder's files into the origin-private file system as "scenes",
  // their bytes handed over by the test.
  async function copyFolderInto(page, folder) {
    const files = Object.entries(folderFiles(folder)).map(([file, bytes]) => [file, Array.from(bytes)]);
    await page.evaluate(async (files) => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry('scenes', { recursive: true }).catch(() => {});
      const top = await root.getDirectoryHandle('scenes', { create: true });
      for (const [file, bytes] of files) {
        const parts = file.split('/');
        let at = top;
        for (const part of parts.slice(0, -1)) at = await at.getDirectoryHandle(part, { create: true });
        const writable = await (await at.getFileHandle(parts.at(-1), { create: true })).createWritable();
        await writable.write(new Uint8Array(bytes));
        await writable.close();
      }
    }, files);
  }

  const frameOf = (folder, text) => {
    const copy = fs.mkdtempSync(path.join(shared.scratch, 'edited-'));
    fs.cpSync(folder, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, kScene), text);
    return nativeFrame(path.join(copy, kScene), kFrame, shared.scratch);
  };

  test('a folder without the preset\'s images gets the window\'s copies, byte for byte, and the native text', async () => {
    const folder = sceneFolder(kWithoutFlake8);
    const before = folderFiles(folder);
    const { context, page, errors } = await openPage(folder);
    const native = nativePreset(folder);
    assert.equal(native.status, 0, native.said);
    const copied = folderFiles(folder);
    const added = Object.keys(copied).filter((file) => !(file in before));
    assert.deepEqual(added, ['images/flake8.alpha', 'images/flake8.png']);

    const answer = await page.evaluate(() => window.snowPage.applyPreset('blizzard'));
    assert.equal(answer.ok, true, answer.why);
    assert.equal(answer.images, 'written');
    assert.deepEqual(answer.added.sort(), added);
    assert.match(await page.textContent('#preset-note'),
                 /^preset blizzard: .*; flake8 copied into \/scene\/images \(undo takes it back\)$/);
    await page.evaluate(() => window.snowPage.settled());
    // The folder holds the native folder's files now, the scene's text
    // still the file's until saved.
    assert.deepEqual(await originPrivateFiles(page, 'scenes'), copied);
    assert.deepEqual(await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame),
                     { ok: true, ...frameOf(folder, native.text) });
    // The files written carry their stamps: the page's next looks at the
    // folder see no change on disk.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await page.textContent('#disk'), '');
    assert.equal((await page.evaluate(() => window.snowPage.save())).ok, true);
    fs.writeFileSync(path.join(folder, kScene), native.text);
    assert.deepEqual(await originPrivateFiles(page, 'scenes'), folderFiles(folder));

    // Another preset of the same flake reads the copies back in the module
    // (their modes let it) and finds them the preset's: nothing more added.
    const again = await page.evaluate(() => window.snowPage.applyPreset('steady-snow'));
    assert.equal(again.ok, true, again.why);
    assert.deepEqual(again.added, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a file of the image\'s name that differs is refused in the window\'s words, and nothing is written', async () => {
    const folder = sceneFolder((file) => file !== 'images/flake8.alpha',
                               { 'images/flake8.png': fs.readFileSync(path.join(kScenes, 'images/flake16.png')) });
    const before = folderFiles(folder);
    const { context, page, errors } = await openPage(folder);
    const native = nativePreset(folder);
    assert.equal(native.status, 1);
    assert.deepEqual(folderFiles(folder), before);
    const answer = await page.evaluate(() => window.snowPage.applyPreset('blizzard'));
    assert.equal(answer.ok, false);
    assert.equal(answer.why, native.said.replaceAll(path.join(folder, 'images'), '/scene/images'));
    assert.match(answer.why, /has its own flake8\.png .* which differs from the preset's/);
    assert.equal(await page.textContent('#preset-note'), answer.why);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), false);
    assert.deepEqual(await originPrivateFiles(page, 'scenes'), before);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a write that fails leaves no edit and takes back the files written', async () => {
    const folder = sceneFolder(kWithoutFlake8);
    const before = folderFiles(folder);
    const { context, page } = await openPage(folder);
    // The second file's writable is refused, as a file held by another
    // program refuses it.
    await page.evaluate(() => {
      const create = FileSystemFileHandle.prototype.createWritable;
      FileSystemFileHandle.prototype.createWritable = function createWritable(...args) {
        if (this.name === 'flake8.png') return Promise.reject(new DOMException('held', 'NoModificationAllowedError'));
        return create.apply(this, args);
      };
    });
    const answer = await page.evaluate(() => window.snowPage.applyPreset('blizzard'));
    assert.equal(answer.ok, false);
    assert.equal(answer.why, 'preset not applied: its images could not be written: held; nothing written');
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), false);
    assert.deepEqual(await originPrivateFiles(page, 'scenes'), before);
    await context.close();
  });

  test('without a folder the page may write in, the images are downloaded and the note says where', async () => {
    const folder = sceneFolder(kWithoutFlake8);
    const { context, page, errors } = await openPage(folder, { withoutFolderApi: true });
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    const native = nativePreset(folder);
    assert.equal(native.status, 0, native.said);
    const answer = await page.evaluate(() => window.snowPage.applyPreset('blizzard'));
    assert.equal(answer.ok, true, answer.why);
    assert.equal(answer.images, 'downloaded');
    assert.match(await page.textContent('#preset-note'), /; the preset's images were downloaded \(flake8\.alpha, flake8\.png\): put them in images\/ of the scene's folder$/);
    for (let i = 0; i < 50 && downloads.length < 2; ++i) await new Promise((resolve) => setTimeout(resolve, 100));
    const got = {};
    for (const download of downloads) got[`images/${download.suggestedFilename()}`] = fs.readFileSync(await download.path());
    const copied = folderFiles(folder);
    assert.deepEqual(got, { 'images/flake8.alpha': copied['images/flake8.alpha'], 'images/flake8.png': copied['images/flake8.png'] });
    // The module plays the preset with them meanwhile.
    await page.evaluate(() => window.snowPage.settled());
    assert.deepEqual(await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame),
                     { ok: true, ...frameOf(folder, native.text) });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
