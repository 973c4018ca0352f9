// The page as an author uses it: a folder opened through the File System
// Access API (a folder of the origin-private file system handed over, as
// the picker would) or, with that API switched off, through the folder
// input; play, pause, step, scrub and #frame=N; replays in the worker; and
// the single-file page from file://.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { describe, test } from 'node:test';
import { decode } from 'fast-png';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, listFiles, nativeCheck, nativeFrame, nativeFramePng,
  openOriginPrivateFolder, serve, sha256, sharedBrowser,
} from './browser.mjs';

const kScenes = path.join(kNativeBuild, 'scenes');
const kTestScenes = path.join(path.dirname(fileURLToPath(import.meta.url)), 'scenes');

// A file of the origin-private folder written with the bytes given (its
// folders made as needed).
async function writeOriginPrivateFile(page, folder, file, bytes) {
  await page.evaluate(async ({ folder, file, bytes }) => {
    let at = await (await navigator.storage.getDirectory()).getDirectoryHandle(folder);
    const parts = file.split('/');
    for (const part of parts.slice(0, -1)) at = await at.getDirectoryHandle(part, { create: true });
    const writable = await (await at.getFileHandle(parts.at(-1), { create: true })).createWritable();
    await writable.write(new Uint8Array(bytes));
    await writable.close();
  }, { folder, file, bytes: [...bytes] });
}

// The page's frame on the canvas, with its SHA-256, once it stands still.
async function shownFrame(page) {
  return page.evaluate(async () => {
    const { shown } = window.snowPage.state();
    return { shown, hash: await window.snowPage.frameHash(shown) };
  });
}

describe('the page\'s controls', () => {
  const shared = sharedBrowser('snow-page-');

  async function openPage(address) {
    const page = await shared.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${shared.server.url}/index.html${address}`);
    await page.evaluate(() => window.snowPage.ready);
    return { page, errors };
  }

  test('opens at the frame in the address, and the address follows the frame', async () => {
    const { page, errors } = await openPage('#frame=37&scene=recipes%2Fblizzard.scene');
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
    const state = await page.evaluate(() => window.snowPage.state());
    assert.equal(state.scene, 'recipes/blizzard.scene');
    assert.equal(state.shown, 37);
    const expected = nativeFrame(path.join(kScenes, 'recipes/blizzard.scene'), 37, shared.scratch);
    assert.deepEqual((await shownFrame(page)).hash, { ok: true, ...expected });
    await page.click('#step');
    await page.waitForFunction(() => window.snowPage.state().shown === 38);
    assert.match(await page.evaluate(() => location.hash), /^#frame=38&scene=recipes%2Fblizzard\.scene$/);
    await page.evaluate(() => { location.hash = '#frame=12&scene=recipes%2Fblizzard.scene'; });
    await page.waitForFunction(() => window.snowPage.state().shown === 12);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('step, back, scrub and the frame field each show that frame', async () => {
    const { page, errors } = await openPage('');
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
    assert.equal((await page.evaluate(() => window.snowPage.state())).scene, 'default.scene');
    const steps = [
      ['step', async () => page.click('#step'), 2],
      ['step', async () => page.click('#step'), 3],
      ['back', async () => page.click('#back'), 2],
      ['scrub', async () => page.$eval('#scrub', (s) => { s.value = '150'; s.dispatchEvent(new Event('input')); }), 150],
      ['frame field', async () => page.fill('#frame', '61').then(() => page.press('#frame', 'Enter')), 61],
    ];
    for (const [what, act, frame] of steps) {
      await act();
      await page.waitForFunction((f) => window.snowPage.state().shown === f && !window.snowPage.state().asking, frame);
      const expected = nativeFrame(path.join(kScenes, 'default.scene'), frame, shared.scratch);
      assert.deepEqual((await shownFrame(page)).hash, { ok: true, ...expected }, `${what} to ${frame}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('play goes on frame after frame until paused', async () => {
    const { page } = await openPage('#frame=5');
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    await openOriginPrivateFolder(page, 'scenes');
    await page.click('#play');
    await page.waitForFunction(() => window.snowPage.state().shown >= 12);
    await page.click('#play');
    await page.waitForFunction(() => !window.snowPage.state().asking);
    const paused = await shownFrame(page);
    await page.waitForTimeout(300);
    assert.equal((await page.evaluate(() => window.snowPage.state())).shown, paused.shown);
    assert.deepEqual(paused.hash, { ok: true, ...nativeFrame(path.join(kScenes, 'default.scene'), paused.shown, shared.scratch) });
    await page.close();
  });

  test('playing a loop shows only its frames, wrapping from Out to In', async () => {
    const { page, errors } = await openPage('#frame=20');
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    await openOriginPrivateFolder(page, 'scenes');
    // An end set past the other unsets the other, as in the window.
    const ends = [['#loop-out', 26, { first: null, last: 26 }, 'loop 1 to 26'],
                  ['#loop-in', 30, { first: 30, last: null }, 'loop from 30'],
                  ['#loop-in', 20, { first: 20, last: null }, 'loop from 20'],
                  ['#loop-out', 26, { first: 20, last: 26 }, 'loop 20 to 26']];
    for (const [button, frame, loop, words] of ends) {
      await page.evaluate((frame) => window.snowPage.frameHash(frame), frame);
      await page.click(button);
      assert.deepEqual(await page.evaluate(() => window.snowPage.loop()), loop, `${button} at ${frame}`);
      assert.equal(await page.textContent('#loop'), words);
    }
    // Every frame put on the canvas, from its status line, from frame 5 on.
    await page.evaluate((frame) => window.snowPage.frameHash(frame), 5);
    await page.evaluate(() => {
      window.playedFrames = [];
      new MutationObserver(() => {
        const match = /: frame (\d+)/.exec(document.getElementById('status').textContent);
        if (match) window.playedFrames.push(Number(match[1]));
      }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
    });
    await page.click('#play');
    await page.waitForFunction(() => window.playedFrames.filter((f) => f === 20).length >= 3);
    await page.click('#play');
    await page.waitForFunction(() => !window.snowPage.state().asking);
    const played = await page.evaluate(() => window.playedFrames);
    // Started outside the loop, playing goes to In; then 20 to 26 over and over.
    const lap = [20, 21, 22, 23, 24, 25, 26];
    assert.deepEqual(played.slice(0, 2 * lap.length + 1), [...lap, ...lap, 20]);
    assert.ok(played.every((frame) => frame >= 20 && frame <= 26), played.join(' '));
    const shown = await shownFrame(page);
    assert.deepEqual(shown.hash, { ok: true, ...nativeFrame(path.join(kScenes, 'default.scene'), shown.shown, shared.scratch) });
    await page.click('#loop-clear');
    assert.deepEqual(await page.evaluate(() => window.snowPage.loop()), { first: null, last: null });
    // With In only, the loop ends with the scene (frame 240), as the window's.
    await page.evaluate((frame) => window.snowPage.frameHash(frame), 237);
    await page.click('#loop-in');
    await page.evaluate(() => { window.playedFrames = []; });
    await page.click('#play');
    await page.waitForFunction(() => window.playedFrames.filter((f) => f === 237).length >= 2);
    await page.click('#play');
    await page.waitForFunction(() => !window.snowPage.state().asking);
    const tail = await page.evaluate(() => window.playedFrames);
    assert.deepEqual(tail.slice(0, 5), [238, 239, 240, 237, 238], tail.join(' '));
    assert.ok(tail.every((frame) => frame >= 237 && frame <= 240), tail.join(' '));
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The file is the native run's, byte for byte (its encoder's filters,
  // compression and chunks, not only its pixels): at 640 x 480 and at full
  // HD, where the image data spans many IDAT chunks.
  const kFramePngCases = [
    ['default.scene', 33],
    ['recipes/behind-a-mask.scene', 33],
    ['tests/full-hd-1000-flakes.scene', 120],
  ];
  for (const [scene, frame] of kFramePngCases) {
    test(`PNG downloads frame ${frame} of ${scene} as the native run's file of it`, async () => {
      const context = await shared.browser.newContext({ acceptDownloads: true });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`${shared.server.url}/index.html#frame=${frame}&scene=${encodeURIComponent(scene)}`);
      await page.evaluate(() => window.snowPage.ready);
      await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
      const testScene = path.join(kTestScenes, path.basename(scene));
      if (scene.startsWith('tests/')) await writeOriginPrivateFile(page, 'scenes', scene, fs.readFileSync(testScene));
      assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
      assert.equal(await page.evaluate(() => window.snowPage.state().shown), frame);
      const download = page.waitForEvent('download');
      await page.click('#frame-png');
      const file = await download;
      assert.equal(file.suggestedFilename(), `${path.basename(scene, '.scene')}-frame-${String(frame).padStart(4, '0')}.png`);
      const downloaded = fs.readFileSync(await file.path());
      // The native run beside the scene as the page has it, so that its
      // archive folder ("../images" for tests/) is the same one.
      const sceneFolder = fs.mkdtempSync(path.join(shared.scratch, 'scenes-'));
      fs.cpSync(kScenes, sceneFolder, { recursive: true });
      fs.cpSync(kTestScenes, path.join(sceneFolder, 'tests'), { recursive: true });
      const native = nativeFramePng(path.join(sceneFolder, scene), frame, shared.scratch);
      assert.deepEqual({ size: downloaded.length, sha256: sha256(downloaded) }, { size: native.length, sha256: sha256(native) });
      // Decoded by the page's own PNG decoder: the frame's own RGB, 8 bits.
      const png = decode(downloaded);
      assert.deepEqual({ depth: png.depth, channels: png.channels }, { depth: 8, channels: 3 });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a long replay runs in the worker while the page answers', async () => {
    const { page } = await openPage('');
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    await openOriginPrivateFolder(page, 'scenes');
    // A timer of the page's fires while the replay is under way, which it
    // could not if the replay held the page's thread until it answered.
    const during = await page.evaluate(async () => {
      let timerFired = null;
      setTimeout(() => { timerFired = window.snowPage.state().asking; }, 0);
      const hash = await window.snowPage.frameHash(20000);
      return { timerFiredDuringReplay: timerFired, hash };
    });
    assert.equal(during.timerFiredDuringReplay, true);
    assert.equal(during.hash.ok, true);
    await page.close();
  });

  test('without the File System Access API the folder input opens the scene', async () => {
    const page = await shared.browser.newPage();
    await page.addInitScript(() => { delete window.showDirectoryPicker; });
    await page.goto(`${shared.server.url}/index.html#frame=20`);
    await page.evaluate(() => window.snowPage.ready);
    const chooser = page.waitForEvent('filechooser');
    await page.click('#open');
    await (await chooser).setFiles(kScenes);
    await page.waitForFunction(() => window.snowPage.state().shown === 20);
    const expected = nativeFrame(path.join(kScenes, 'default.scene'), 20, shared.scratch);
    assert.deepEqual((await shownFrame(page)).hash, { ok: true, ...expected });
    await page.close();
  });

  // Scenes with faults, and whether the page still plays them: it shows
  // the lines of --check that name an error, with the same words.
  const kFaultyScenes = [
    ['misspelt.scene', 'screen 640 480\nStartSnoww\n', false],
    ['missing-image.scene', 'screen 64 48\narchive "."\nbackground "missing.png"\nwait 1 frames\n', false],
    ['huge-group.scene', 'screen 64 48\nset $n = 2000000\nAddFlakeGroup 0 0 $n 200\nStartSnow\nwait 2 frames\n', true],
  ];

  test('a scene with faults shows what --check says', async () => {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'faults-'));
    for (const [name, text] of kFaultyScenes) fs.writeFileSync(path.join(folder, name), text);
    const local = await serve({ '/fixture/': folder, '/': kWebBuild });
    const page = await shared.browser.newPage();
    try {
      await page.goto(`${local.url}/index.html`);
      await page.evaluate(() => window.snowPage.ready);
      await copyToOriginPrivateFolder(page, '/fixture/', kFaultyScenes.map(([name]) => name), 'faults');
      await openOriginPrivateFolder(page, 'faults');
      for (const [name, , plays] of kFaultyScenes) {
        assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 1), name), plays, name);
        const errorLines = (text, folderPath) => text.split('\n').filter((line) => line.includes(': error: '))
          .map((line) => line.split(folderPath).join('FOLDER/'));
        const shown = errorLines(await page.textContent('#messages'), '/scene/');
        const native = errorLines(nativeCheck(path.join(folder, name)), `${folder}/`);
        assert.ok(native.length > 0, name);
        assert.deepEqual(shown, native, name);
      }
    } finally {
      await page.close();
      await local.close();
    }
  });

  test('the single-file page works from file://', async () => {
    const single = path.join(kWebBuild, 'snow-studio.html');
    const page = await shared.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${pathToFileURL(single).href}#frame=30`);
    await page.evaluate(() => window.snowPage.ready);
    // Every script inside it: a page from file:// may load none.
    assert.deepEqual(await page.evaluate(() => [...document.scripts].filter((s) => s.src).map((s) => s.src)), []);
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => { delete window.showDirectoryPicker; });
    await page.click('#open');
    await (await chooser).setFiles(kScenes);
    await page.waitForFunction(() => window.snowPage.state().shown === 30);
    const expected = nativeFrame(path.join(kScenes, 'default.scene'), 30, shared.scratch);
    assert.deepEqual((await shownFrame(page)).hash, { ok: true, ...expected });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
