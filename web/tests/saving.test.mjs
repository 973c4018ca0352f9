// Saving refused by the browser: the page cannot see a file's mode bits, so
// a protected file shows only as a write that fails, at whichever step the
// browser refuses it. Each refusal is said in its own place on the page,
// with the step and the reason; the edits stay in the panel and in the
// browser's storage, the file is as it was, and Save again (once the cause
// is gone) saves while Download gives the edited scene. Reproduced here:
// the permission refused or not askable (stubbed, as a browser driver
// cannot answer the prompt), the file held by another writer (a sync
// access handle of a worker, which locks the file for real), the writable
// refused or failing to close (stubbed, as a read-only file on Windows
// fails), and the file removed. A file changed on disk since it was read
// is refused as the window refuses it, and the panel's edits are carried
// onto its new text where their lines did not change.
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
const original = fs.readFileSync(path.join(kScenes, kScene));

// The native model's text after the edit, and the edit's value.
function nativeEdit(kind, layer, number, scene = path.join(kScenes, kScene)) {
  const describe = spawnSync(path.join(kNativeBuild, 'bin/snow-web-tuning-reference'), [scene]);
  const description = JSON.parse(describe.stdout.subarray(0, describe.stdout.indexOf(10)).toString('utf8'));
  const value = description.settings.flatMap((s) => s.values).find((v) => v.layer === layer && v.kind === kind);
  const edited = spawnSync(path.join(kNativeBuild, 'bin/snow-web-tuning-reference'), [scene, `${value.index}=${number}`]);
  if (edited.status !== 0) throw new Error(`snow-web-tuning-reference failed: ${edited.stderr}`);
  return { index: value.index, text: edited.stdout.subarray(edited.stdout.indexOf(10) + 1) };
}

// The scene file in the origin-private folder (null: not there).
async function fileOnDisk(page) {
  const bytes = await page.evaluate(async (name) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
    const handle = await folder.getFileHandle(name).catch(() => null);
    return handle && Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
  }, kScene);
  return bytes && Buffer.from(bytes);
}

// Each fault is made in the page and returns nothing; clear() takes it away.
const kRefusals = [
  ['the permission to write is refused', /: the browser was not allowed to write it \(the permission to write was refused\)/, {
    make: () => {
      window.faultKept = [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission];
      FileSystemHandle.prototype.queryPermission = async () => 'prompt';
      FileSystemHandle.prototype.requestPermission = async () => 'denied';
    },
    clear: () => {
      [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission] = window.faultKept;
    },
  }],
  ['the permission cannot be asked for', /: cannot ask for the permission to write it: the browser asks for a click on Save .*SecurityError/, {
    make: () => {
      window.faultKept = [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission];
      FileSystemHandle.prototype.queryPermission = async () => 'prompt';
      FileSystemHandle.prototype.requestPermission = async () => {
        throw new DOMException('User activation is required to request permissions.', 'SecurityError');
      };
    },
    clear: () => {
      [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission] = window.faultKept;
    },
  }],
  ['the file is held by another writer', /: cannot open it for writing: it cannot be changed now \(read-only, or held by another program\) \(NoModificationAllowedError: /, {
    make: async () => {
      const source = `onmessage = async ({ data }) => {
        if (data === 'hold') {
          const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
          self.access = await (await folder.getFileHandle('default.scene')).createSyncAccessHandle();
        } else {
          self.access.close();
        }
        postMessage(data);
      };`;
      window.holder = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      await new Promise((resolve) => {
        window.holder.onmessage = resolve;
        window.holder.postMessage('hold');
      });
    },
    clear: async () => {
      await new Promise((resolve) => {
        window.holder.onmessage = resolve;
        window.holder.postMessage('let go');
      });
    },
  }],
  ['the writable is refused', /: cannot open it for writing: the browser was not allowed to write it \(NotAllowedError: /, {
    make: () => {
      window.faultKept = FileSystemFileHandle.prototype.createWritable;
      FileSystemFileHandle.prototype.createWritable = async () => {
        throw new DOMException('The request is not allowed by the user agent.', 'NotAllowedError');
      };
    },
    clear: () => { FileSystemFileHandle.prototype.createWritable = window.faultKept; },
  }],
  ['the written text cannot take the file\'s place', /: cannot put the new text in its place: it cannot be changed now \(read-only, or held by another program\) \(InvalidModificationError: /, {
    make: () => {
      window.faultKept = FileSystemWritableFileStream.prototype.close;
      FileSystemWritableFileStream.prototype.close = async () => {
        throw new DOMException('Failed to move the swap file over the file.', 'InvalidModificationError');
      };
    },
    clear: () => { FileSystemWritableFileStream.prototype.close = window.faultKept; },
  }],
  ['the file is removed', /: cannot read it again: it is no longer there \(moved or removed\) \(NotFoundError: /, {
    make: async () => {
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
      window.faultKept = await (await (await folder.getFileHandle('default.scene')).getFile()).arrayBuffer();
      await folder.removeEntry('default.scene');
    },
    // Put back as it was read.
    clear: async () => {
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
      const writable = await (await folder.getFileHandle('default.scene', { create: true })).createWritable();
      await writable.write(window.faultKept);
      await writable.close();
    },
  }],
];

// Writes the scene file in the origin-private folder, as an editor would.
async function writeOnDisk(page, bytes) {
  await page.evaluate(async ({ name, bytes }) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('scenes');
    const writable = await (await folder.getFileHandle(name)).createWritable();
    await writable.write(new Uint8Array(bytes));
    await writable.close();
  }, { name: kScene, bytes: Array.from(bytes) });
}

// What Download gives: the scene as edited in the panel.
async function downloaded(page) {
  const download = page.waitForEvent('download');
  await page.click('#download');
  return fs.readFileSync(await (await download).path());
}

describe('saving refused by the browser', () => {
  const shared = sharedBrowser('snow-saving-');

  async function openEdited() {
    const context = await shared.browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${shared.server.url}/index.html#frame=20`);
    await page.evaluate(() => window.snowPage.ready);
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
    const edit = nativeEdit('opacity', 0, 99);
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 99), edit), true);
    return { context, page, errors, edit };
  }

  // The scene folder with the scene's text replaced, for the native side.
  function sceneWith(text) {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'scene-'));
    fs.cpSync(kScenes, folder, { recursive: true });
    fs.writeFileSync(path.join(folder, kScene), text);
    return path.join(folder, kScene);
  }

  test('a file changed elsewhere on disk gets the panel\'s edits carried onto it, and Save again saves them', async () => {
    const { context, page, errors } = await openEdited();
    const lines = original.toString('latin1').split('\n');
    const wind = lines.indexOf('SetWind 9 4');
    assert.notEqual(wind, -1);
    lines[wind] = 'SetWind 8 4';
    const theirs = Buffer.from(`${lines.join('\n')}# edited elsewhere\n`, 'latin1');
    await writeOnDisk(page, theirs);
    const merged = nativeEdit('opacity', 0, 99, sceneWith(theirs)).text;

    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('save-problem').textContent !== '');
    assert.equal(await page.textContent('#save-problem span'),
                 `not saved: ${kScene} has changed on disk since it was read; carried 1 of the panel's 1 edit onto ` +
                 'it as it is now on disk: Save again saves them ');
    assert.deepEqual(await fileOnDisk(page), theirs);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), true);
    assert.deepEqual(await downloaded(page), merged);
    assert.deepEqual(await page.evaluate(() => window.snowPage.frameHash(20)),
                     { ok: true, ...nativeFrame(sceneWith(merged), 20, shared.scratch) });
    // The carried edits are one edit on the file's text.
    await page.click('#undo');
    await page.evaluate(() => window.snowPage.settled());
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), false);
    assert.deepEqual(await downloaded(page), theirs);
    await page.click('#redo');
    await page.evaluate(() => window.snowPage.settled());

    await page.click('#save-again');
    await page.waitForFunction(() => !window.snowPage.tuning().modified);
    assert.deepEqual(await fileOnDisk(page), merged);
    assert.equal(await page.textContent('#save-problem'), '');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a file whose edited line changed on disk too is refused, with the edit that cannot be carried', async () => {
    const { context, page, errors, edit } = await openEdited();
    const theirs = Buffer.from(original.toString('latin1').replace('AddFlakeGroup 0 0 $farFlakes 140',
                                                                   'AddFlakeGroup 0 0 $farFlakes 141'), 'latin1');
    assert.notDeepEqual(theirs, original);
    await writeOnDisk(page, theirs);
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('save-problem').textContent !== '');
    assert.match(await page.textContent('#save-problem span'), new RegExp(
      `^not saved: ${kScene.replace('.', '\\.')} has changed on disk since it was read; reload it .*; the panel's edits ` +
      'cannot be carried onto it; not carried: line 29 .*: the file changed this line too $'));
    assert.deepEqual(await fileOnDisk(page), theirs);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), true);
    assert.deepEqual(await downloaded(page), edit.text);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const [what, reason, fault] of kRefusals) {
    test(`${what}: said on the page, the edits kept, saved once the cause is gone`, async () => {
      const { context, page, errors, edit } = await openEdited();
      const storedCopy = () => page.evaluate(() => {
        const copy = JSON.parse(localStorage.getItem('snow-unsaved:scenes/default.scene') || 'null');
        return copy && Array.from(copy.text, (c) => c.charCodeAt(0));
      });
      assert.deepEqual(Buffer.from(await storedCopy()), edit.text);

      await page.evaluate(fault.make);
      await page.click('#save');
      await page.waitForFunction(() => document.getElementById('save-problem').textContent !== '');
      const said = await page.textContent('#save-problem');
      assert.match(said, new RegExp(`^not saved: ${kScene.replace('.', '\\.')}${reason.source}`));
      assert.match(said, /the edits stay here and in the browser's storage: Save again, or Download the scene/);
      assert.equal(await page.textContent('#saved'), 'not saved');
      assert.equal(await page.evaluate(() => window.snowPage.tuning().modified), true);
      assert.equal(await page.isDisabled('#save'), false);
      assert.deepEqual(Buffer.from(await storedCopy()), edit.text);
      const onDisk = await fileOnDisk(page);
      if (onDisk !== null) assert.deepEqual(onDisk, original);
      // The frames go on; the refusal stays said.
      await page.evaluate(() => window.snowPage.frameHash(30));
      assert.equal(await page.textContent('#save-problem'), said);

      const download = page.waitForEvent('download');
      await page.click('#save-download');
      const file = await download;
      assert.equal(file.suggestedFilename(), kScene);
      assert.deepEqual(fs.readFileSync(await file.path()), edit.text);

      await page.evaluate(fault.clear);
      await page.click('#save-again');
      await page.waitForFunction(() => !window.snowPage.tuning().modified);
      assert.deepEqual(await fileOnDisk(page), edit.text);
      assert.equal(await page.textContent('#saved'), 'saved');
      assert.equal(await page.textContent('#save-problem'), '');
      assert.equal(await storedCopy(), null);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
