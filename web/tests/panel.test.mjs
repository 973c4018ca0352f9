// The page's panel as an author uses it: a typed value or a dragged slider
// changes the scene the page plays and, saved through the file's handle
// (a folder of the origin-private file system handed over, as the picker
// would), writes the bytes the native tuning model writes for the same
// edit; a file changed on disk is refused; undo and redo; the copy of
// unsaved edits in the browser's storage, offered on the next open; the
// warning before the page closes; the download where the browser cannot
// write; a refused edit's reason, with its file and line, on the picture.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  copyToOriginPrivateFolder, kNativeBuild, listFiles, nativeFrame, openOriginPrivateFolder, sharedBrowser,
} from './browser.mjs';

const kScenes = path.join(kNativeBuild, 'scenes');
const kScene = 'default.scene';

// The native model's description of the scene and its text after the edits.
function nativeTuning(scene, edits = []) {
  const ran = spawnSync(path.join(kNativeBuild, 'bin/snow-web-tuning-reference'),
                        [scene, ...edits.map(([index, number]) => `${index}=${number}`)]);
  if (ran.status !== 0) throw new Error(`snow-web-tuning-reference failed: ${ran.stderr}`);
  const end = ran.stdout.indexOf(10);
  return { description: JSON.parse(ran.stdout.subarray(0, end).toString('utf8')), text: ran.stdout.subarray(end + 1) };
}

function findValue(description, layer, kind) {
  for (const setting of description.settings) {
    const value = setting.values.find((v) => v.layer === layer && v.kind === kind);
    if (value) return value;
  }
  throw new Error(`no ${kind} on layer ${layer}`);
}

async function readOriginPrivateFile(page, folder, name) {
  return Buffer.from(await page.evaluate(async ({ folder, name }) => {
    const root = await navigator.storage.getDirectory();
    const file = await (await (await root.getDirectoryHandle(folder)).getFileHandle(name)).getFile();
    return Array.from(new Uint8Array(await file.arrayBuffer()));
  }, { folder, name }));
}

async function writeOriginPrivateFile(page, folder, name, text) {
  await page.evaluate(async ({ folder, name, text }) => {
    const root = await navigator.storage.getDirectory();
    const handle = await (await root.getDirectoryHandle(folder)).getFileHandle(name);
    const writable = await handle.createWritable();
    await writable.write(text);
    await writable.close();
  }, { folder, name, text });
}

// The only line of after that differs from before is the value's, and on
// it only the number: put back, the line is the one before.
function assertOnlyNumberChanged(before, after, value, number) {
  const beforeLines = before.toString('latin1').split('\n');
  const afterLines = after.toString('latin1').split('\n');
  assert.equal(afterLines.length, beforeLines.length);
  const changed = afterLines.flatMap((line, i) => (line === beforeLines[i] ? [] : [i + 1]));
  assert.deepEqual(changed, [value.line]);
  const line = afterLines[value.line - 1];
  const tokens = line.split(/(\s+)/);
  const at = tokens.indexOf(String(number));
  assert.notEqual(at, -1, line);
  tokens[at] = String(value.value);
  assert.equal(tokens.join(''), beforeLines[value.line - 1]);
}

describe('the page\'s panel', () => {
  const shared = sharedBrowser('snow-panel-');
  const original = fs.readFileSync(path.join(kScenes, kScene));

  async function openPanel(context, address = '#frame=40') {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${shared.server.url}/index.html${address}`);
    await page.evaluate(() => window.snowPage.ready);
    return { page, errors };
  }

  async function openFixture(page) {
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
  }

  // The frame of the edited scene as the native previewer plays it: the
  // edited text beside the scene's images in a copy of the folder.
  function nativeFrameOf(text, frame) {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'edited-'));
    fs.cpSync(kScenes, folder, { recursive: true });
    fs.writeFileSync(path.join(folder, kScene), text);
    return nativeFrame(path.join(folder, kScene), frame, shared.scratch);
  }

  const native = () => nativeTuning(path.join(kScenes, kScene));

  const kEdits = [
    ['typed', 1, 'clip width', 300, async (page, index, number) => {
      await page.fill(`#value-${index}`, String(number));
      await page.press(`#value-${index}`, 'Enter');
    }],
    ['dragged', 2, 'count', 95, async (page, index, number) => {
      const slider = page.locator(`.value[data-index="${index}"] input[type=range]`);
      await slider.focus();
      await slider.evaluate((s, n) => {
        s.value = String(n);
        s.dispatchEvent(new Event('input', { bubbles: true }));
        s.dispatchEvent(new Event('change', { bubbles: true }));
      }, number);
    }],
  ];

  for (const [how, layer, kind, number, act] of kEdits) {
    test(`a ${how} ${kind} plays at once and saves as the native model saves it`, async () => {
      const context = await shared.browser.newContext();
      const { page, errors } = await openPanel(context);
      await openFixture(page);
      const reference = native();
      assert.deepEqual(await page.evaluate(() => window.snowPage.tuning()), reference.description);
      const value = findValue(reference.description, layer, kind);
      const edited = nativeTuning(path.join(kScenes, kScene), [[value.index, number]]).text;

      await act(page, value.index, number);
      await page.waitForFunction(({ index, number }) => {
        const tuning = window.snowPage.tuning();
        const state = window.snowPage.state();
        return tuning.modified && state.shown === 40 && !state.asking &&
          tuning.settings.some((s) => s.values.some((v) => v.index === index && v.value === number && v.changed));
      }, { index: value.index, number });
      const shown = await page.evaluate(() => window.snowPage.frameHash(40));
      assert.deepEqual(shown, { ok: true, ...nativeFrameOf(edited, 40) });
      assert.notDeepEqual(shown, { ok: true, ...nativeFrame(path.join(kScenes, kScene), 40, shared.scratch) });

      await page.click('#save');
      await page.waitForFunction(() => !window.snowPage.tuning().modified);
      const saved = await readOriginPrivateFile(page, 'scenes', kScene);
      assert.deepEqual(saved, edited);
      assertOnlyNumberChanged(original, saved, value, number);
      assert.equal(await page.textContent('#saved'), 'saved');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a scene changed on disk since it was read is refused, and the edit is kept', async () => {
    const context = await shared.browser.newContext();
    const { page } = await openPanel(context);
    await openFixture(page);
    const value = findValue(native().description, 0, 'opacity');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 99), value), true);
    const theirs = `${original.toString('latin1')}# edited elsewhere\n`;
    await writeOriginPrivateFile(page, 'scenes', kScene, theirs);
    const answer = await page.evaluate(() => window.snowPage.save());
    assert.equal(answer.ok, false);
    assert.match(answer.why, /^not saved: default\.scene has changed on disk since it was read/);
    assert.equal((await readOriginPrivateFile(page, 'scenes', kScene)).toString('latin1'), theirs);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), true);
    assert.match(await page.textContent('#stage #messages'), /has changed on disk/);
    await context.close();
  });

  // A file of the folder written over from outside the page, as an editor
  // or a paint program would.
  async function writeOnDisk(page, file, bytes) {
    await page.evaluate(async ({ file, bytes }) => {
      let folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
      const parts = file.split('/');
      for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
      const writable = await (await folder.getFileHandle(parts.at(-1))).createWritable();
      await writable.write(new Uint8Array(bytes));
      await writable.close();
    }, { file, bytes: Array.from(bytes) });
  }

  // The native frame with the files of the folder replaced.
  function nativeFrameWith(replaced, frame) {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'on-disk-'));
    fs.cpSync(kScenes, folder, { recursive: true });
    for (const [file, bytes] of Object.entries(replaced)) fs.writeFileSync(path.join(folder, file), bytes);
    return nativeFrame(path.join(folder, kScene), frame, shared.scratch);
  }

  const reloadedAt = (page, frame) => page.waitForFunction((frame) => {
    const state = window.snowPage.state();
    return document.getElementById('saved').textContent === 'reloaded from disk' && state.shown === frame &&
      !state.asking;
  }, frame);

  const kChangesOnDisk = [
    ['the scene', () => ({ [kScene]: nativeTuning(path.join(kScenes, kScene),
                                                  [[findValue(native().description, 2, 'count').index, 7]]).text })],
    ['an image', () => ({ 'images/flake16.alpha': fs.readFileSync(path.join(kScenes, 'images/flake32.alpha')) })],
  ];

  for (const [what, changes] of kChangesOnDisk) {
    test(`${what} changed on disk reloads at the frame shown`, async () => {
      const context = await shared.browser.newContext();
      const { page, errors } = await openPanel(context);
      await openFixture(page);
      const replaced = changes();
      const before = await page.evaluate(() => window.snowPage.frameHash(40));
      for (const [file, bytes] of Object.entries(replaced)) await writeOnDisk(page, file, bytes);
      await reloadedAt(page, 40);
      const expected = { ok: true, ...nativeFrameWith(replaced, 40) };
      assert.notDeepEqual(expected, before);
      assert.deepEqual(await page.evaluate(() => window.snowPage.frameHash(40)), expected);
      assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), false);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a scene changed on disk with unsaved changes in the panel is not reloaded until they are undone', async () => {
    const context = await shared.browser.newContext();
    const { page, errors } = await openPanel(context);
    await openFixture(page);
    const opacity = findValue(native().description, 0, 'opacity');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 99), opacity), true);
    const edited = await page.evaluate(() => window.snowPage.frameHash(40));
    const theirs = nativeTuning(path.join(kScenes, kScene), [[findValue(native().description, 2, 'count').index, 7]]).text;
    await writeOnDisk(page, kScene, theirs);
    await page.waitForFunction(() => /changed on disk; not reloaded/.test(document.getElementById('disk').textContent));
    assert.match(await page.textContent('#disk'), /^default\.scene changed on disk; not reloaded, since the panel holds changes not saved/);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), true);
    assert.deepEqual(await page.evaluate(() => window.snowPage.frameHash(40)), edited);
    // Undone, nothing is lost by reloading: the file's change is taken.
    await page.click('#undo');
    await reloadedAt(page, 40);
    assert.equal(await page.textContent('#disk'), '');
    assert.deepEqual(await page.evaluate(() => window.snowPage.frameHash(40)),
                     { ok: true, ...nativeFrameWith({ [kScene]: theirs }, 40) });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('undo and redo step through the edits', async () => {
    const context = await shared.browser.newContext();
    const { page } = await openPanel(context);
    await openFixture(page);
    const value = findValue(native().description, 3, 'count');
    const numberNow = () => page.evaluate(({ index }) => window.snowPage.tuning().settings
      .flatMap((s) => s.values).find((v) => v.index === index).value, value);
    await page.evaluate(({ index }) => window.snowPage.setValue(index, 20), value);
    await page.evaluate(({ index }) => window.snowPage.setValue(index, 30), value);
    const steps = [['#undo', 20, true], ['#undo', 12, false], ['#redo', 20, true], ['#redo', 30, true]];
    for (const [button, number, modified] of steps) {
      await page.click(button);
      await page.evaluate(() => window.snowPage.settled());
      assert.equal(await numberNow(), number, `${button} to ${number}`);
      assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), modified);
    }
    assert.equal(await page.isDisabled('#redo'), true);
    await context.close();
  });

  test('unsaved edits stay in the browser\'s storage, are offered on the next open, and the page warns before it closes', async () => {
    const context = await shared.browser.newContext();
    const first = (await openPanel(context)).page;
    await openFixture(first);
    const value = findValue(native().description, 1, 'clip x');
    const edited = nativeTuning(path.join(kScenes, kScene), [[value.index, 17]]).text;
    await first.fill(`#value-${value.index}`, '17');
    await first.press(`#value-${value.index}`, 'Enter');
    await first.waitForFunction(() => window.snowPage.tuning().modified);
    const dialogs = [];
    first.on('dialog', async (dialog) => {
      dialogs.push(dialog.type());
      await dialog.accept();
    });
    await first.close({ runBeforeUnload: true });
    await new Promise((resolve) => first.once('close', resolve));
    assert.deepEqual(dialogs, ['beforeunload']);

    const second = (await openPanel(context)).page;
    assert.equal(await openOriginPrivateFolder(second, 'scenes'), true);
    assert.equal(await second.evaluate(() => window.snowPage.tuning().modified), false);
    assert.match(await second.textContent('#offer'), /edits from an earlier visit that were not saved/);
    await second.click('#take-copy');
    await second.evaluate(() => window.snowPage.settled());
    assert.equal(await second.evaluate(() => window.snowPage.save().then((a) => a.ok)), true);
    assert.deepEqual(await readOriginPrivateFile(second, 'scenes', kScene), edited);
    assert.equal(await second.evaluate(() => localStorage.length), 0);
    // Saved, the page closes without a word.
    const later = [];
    second.on('dialog', async (dialog) => {
      later.push(dialog.type());
      await dialog.accept();
    });
    await second.close({ runBeforeUnload: true });
    await new Promise((resolve) => second.once('close', resolve));
    assert.deepEqual(later, []);
    await context.close();
  });

  test('without the File System Access API saving downloads the edited scene', async () => {
    const context = await shared.browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    await page.addInitScript(() => { delete window.showDirectoryPicker; });
    await page.goto(`${shared.server.url}/index.html#frame=10`);
    await page.evaluate(() => window.snowPage.ready);
    const chooser = page.waitForEvent('filechooser');
    await page.click('#open');
    await (await chooser).setFiles(kScenes);
    await page.waitForFunction(() => window.snowPage.state().shown === 10);
    const value = findValue(native().description, 2, 'opacity');
    const edited = nativeTuning(path.join(kScenes, kScene), [[value.index, 123]]).text;
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 123), value), true);
    const download = page.waitForEvent('download');
    await page.click('#save');
    const file = await download;
    assert.equal(file.suggestedFilename(), kScene);
    assert.deepEqual(fs.readFileSync(await file.path()), edited);
    await context.close();
  });

  test('a refused edit says why, with the file and line, on the picture, and changes nothing', async () => {
    const context = await shared.browser.newContext();
    const { page } = await openPanel(context);
    await openFixture(page);
    const wait = findValue(native().description, -1, 'wait');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, -1), wait), false);
    assert.match(await page.textContent('#stage #messages'),
                 new RegExp(`^/scene/default\\.scene:${wait.line}:\\d+: error: expected how long to wait`));
    assert.equal(await page.inputValue(`#value-${wait.index}`), String(wait.value));
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), false);
    await context.close();
  });
});
