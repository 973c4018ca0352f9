// The page's replays keep checkpoints as the window's do: a jump back, a
// scrub backwards and an edit of a line the replay has passed start from
// the latest checkpoint before the frame, and give the native frame of the
// scene as it then is; an edit drops the checkpoints taken after its first
// changed line and keeps the others; opening another scene, or the scene
// read again from disk, clears them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, nativeFrame,
  openOriginPrivateFolder, serve,
} from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kLateSteps = 'tests/late-steps.scene';
// The same scene with another flake count on the same line: its steps
// stand on the same lines, so a checkpoint of one would pass for the other.
const kTwin = 'tests/late-steps-twin.scene';
// With a warning in its report, which a replay from a checkpoint gives once.
const kWarned = 'tests/late-steps-warned.scene';

describe('the page\'s checkpoints', () => {
  let folder;
  let scratch;
  let server;
  let browser;
  let page;
  const errors = [];

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-checkpoints-'));
    fs.cpSync(path.join(kNativeBuild, 'scenes'), folder, { recursive: true });
    fs.cpSync(path.join(here, 'scenes'), path.join(folder, 'tests'), { recursive: true });
    const lateSteps = fs.readFileSync(path.join(folder, kLateSteps), 'latin1');
    assert.match(lateSteps, /^AddFlakeGroup 0 0 150 200$/m);
    fs.writeFileSync(path.join(folder, kTwin), lateSteps.replace('AddFlakeGroup 0 0 150 200', 'AddFlakeGroup 0 0 40 200'));
    assert.match(lateSteps, /^AddFlakeGroup 1 1 12 256$/m);
    fs.writeFileSync(path.join(folder, kWarned), lateSteps.replace('AddFlakeGroup 1 1 12 256', 'AddFlakeGroup 1 1 12 0'));
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-native-'));
    server = await serve({ '/fixture/': folder, '/': kWebBuild });
    browser = await launchChromium();
    page = await browser.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${server.url}/index.html`);
    await page.evaluate(() => window.snowPage.ready);
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(folder), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
  });

  after(async () => {
    assert.deepEqual(errors, []);
    await browser?.close();
    await server?.close();
    for (const made of [folder, scratch]) if (made) fs.rmSync(made, { recursive: true, force: true });
  });

  // The frame shown, the checkpoint its replay started from and the
  // checkpoints kept then.
  async function goTo(frame) {
    const shown = await page.evaluate((f) => window.snowPage.frameHash(f), frame);
    const startedFrom = await page.evaluate(() => window.snowPage.startedFrom());
    const { frames } = await page.evaluate(() => window.snowPage.checkpoints());
    return { shown, startedFrom, frames };
  }
  const messages = () => page.textContent('#stage #messages');

  const native = (scene, frame) => ({ ok: true, ...nativeFrame(path.join(folder, scene), frame, scratch) });

  // The page's model of the open scene: the value of that kind on that line.
  async function valueOn(line, kind) {
    const tuning = await page.evaluate(() => window.snowPage.tuning());
    const value = tuning.settings.flatMap((s) => s.values).find((v) => v.line === line && v.kind === kind);
    assert.ok(value, `no ${kind} on line ${line}`);
    return value;
  }

  // The scene with one number replaced on a line, as the native side plays it.
  function editedScene(scene, edits) {
    const lines = fs.readFileSync(path.join(folder, scene), 'latin1').split('\n');
    for (const [line, from, to] of edits) {
      const tokens = lines[line - 1].split(' ');
      const at = tokens.indexOf(String(from));
      assert.notEqual(at, -1, lines[line - 1]);
      tokens[at] = String(to);
      lines[line - 1] = tokens.join(' ');
    }
    const name = `tests/edited-${edits.map((e) => e.join('-')).join('_')}.scene`;
    fs.writeFileSync(path.join(folder, name), lines.join('\n'));
    return name;
  }

  // [scene, the frame gone to first, then [frame, the checkpoint its replay
  // starts from], and what the report says]: a checkpoint serves the frames
  // after it, never its own frame.
  const kJumps = [
    [kLateSteps, 2600, [[2500, 2000], [2599, 2000], [2598, 2000], [1999, 1000], [1001, 1000], [1000, 0], [40, 0]], /^$/],
    [kWarned, 2100, [[2050, 2000], [1500, 1000], [900, 0]], /^[^\n]*:15: warning: opacity 0: [^\n]*\n?$/],
    ['default.scene', 2100, [[2000, 1000], [1100, 1000], [130, 0]], /^$/],
    ['tests/mask-and-mirror.scene', 1150, [[1050, 1000], [75, 0]], /^$/],
    ['tests/full-hd-1000-flakes.scene', 1100, [[1050, 1000]], /^$/],
  ];

  for (const [scene, first, jumps, report] of kJumps) {
    test(`jumps back in ${scene} start from the latest checkpoint before them and give the native frames`, async () => {
      assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 1), scene), true);
      const there = await goTo(first);
      const said = await messages();
      assert.match(said, report);
      assert.deepEqual(there, {
        shown: native(scene, first), startedFrom: 0,
        frames: Array.from({ length: Math.floor(first / 1000) }, (_, i) => (i + 1) * 1000),
      });
      for (const [frame, startedFrom] of jumps) {
        const back = await goTo(frame);
        assert.deepEqual(back.shown, native(scene, frame), `${scene} frame ${frame}`);
        assert.equal(back.startedFrom, startedFrom, `${scene} frame ${frame}`);
        // Going back keeps the checkpoints after the frame, and the report
        // says what it said, once.
        assert.deepEqual(back.frames, there.frames);
        assert.equal(await messages(), said, `${scene} frame ${frame}`);
      }
    });
  }

  test('an edit drops the checkpoints after its first changed line and replays from the latest one left', async () => {
    assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 2600), kLateSteps), true);
    const before = await goTo(2600);
    assert.deepEqual(before.frames, [1000, 2000]);

    // The first wind (line 20, run at frame 1500): the checkpoint at 2000
    // ran it, the one at 1000 did not.
    const spread = await valueOn(20, 'spread');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 4), spread), true);
    await page.evaluate(() => window.snowPage.settled());
    const windEdited = editedScene(kLateSteps, [[20, 7, 4]]);
    const afterWind = await goTo(2600);
    assert.deepEqual(afterWind, { shown: native(windEdited, 2600), startedFrom: 1000, frames: [1000, 2000] });
    assert.notDeepEqual(afterWind.shown, before.shown);

    // The second wind (line 23) runs after frame 3000: the frames so far are
    // the edited scene's, so the replay goes on with it and nothing replays.
    const fall = await valueOn(23, 'fall');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 5), fall), true);
    await page.evaluate(() => window.snowPage.settled());
    const bothEdited = editedScene(kLateSteps, [[20, 7, 4], [23, 1, 5]]);
    assert.deepEqual(await goTo(2600), { shown: afterWind.shown, startedFrom: 1000, frames: [1000, 2000] });
    assert.deepEqual((await goTo(3100)).shown, native(bothEdited, 3100));

    // A count (line 13) every checkpoint ran: all go, the replay is from line 1.
    const count = await valueOn(13, 'count');
    assert.equal(await page.evaluate(({ index }) => window.snowPage.setValue(index, 90), count), true);
    await page.evaluate(() => window.snowPage.settled());
    const allEdited = editedScene(kLateSteps, [[13, 150, 90], [20, 7, 4], [23, 1, 5]]);
    assert.deepEqual(await goTo(3100), { shown: native(allEdited, 3100), startedFrom: 0, frames: [1000, 2000, 3000] });

    // Undo is an edit too, of line 13 again: every checkpoint goes.
    await page.evaluate(() => window.snowPage.undo());
    assert.deepEqual(await goTo(3100), { shown: native(bothEdited, 3100), startedFrom: 0, frames: [1000, 2000, 3000] });
  });

  test('opening another scene clears the checkpoints', async () => {
    assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 2600), kLateSteps), true);
    assert.deepEqual((await page.evaluate(() => window.snowPage.checkpoints())).frames, [1000, 2000]);
    assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 1), kTwin), true);
    assert.deepEqual((await page.evaluate(() => window.snowPage.checkpoints())).frames, []);
    assert.deepEqual(await goTo(2500), { shown: native(kTwin, 2500), startedFrom: 0, frames: [1000, 2000] });
  });

  test('the scene read again from disk, for a changed image, replays from line 1', async () => {
    // A folder of its own: the image changes in it.
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(folder), 'changing');
    assert.equal(await openOriginPrivateFolder(page, 'changing'), true);
    assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 2600), kLateSteps), true);
    assert.deepEqual((await page.evaluate(() => window.snowPage.checkpoints())).frames, [1000, 2000]);
    const crystal = fs.readFileSync(path.join(folder, 'images/crystal16.alpha'));
    await page.evaluate(async (bytes) => {
      const images = await (await (await navigator.storage.getDirectory()).getDirectoryHandle('changing'))
        .getDirectoryHandle('images');
      const writable = await (await images.getFileHandle('flake16.alpha')).createWritable();
      await writable.write(new Uint8Array(bytes));
      await writable.close();
    }, Array.from(crystal));
    await page.waitForFunction(() => document.getElementById('saved').textContent === 'reloaded from disk' &&
      window.snowPage.state().shown === 2600 && !window.snowPage.state().asking);

    const changed = fs.mkdtempSync(path.join(scratch, 'changed-'));
    fs.cpSync(folder, changed, { recursive: true });
    fs.writeFileSync(path.join(changed, 'images/flake16.alpha'), crystal);
    const nativeChanged = (frame) => ({ ok: true, ...nativeFrame(path.join(changed, kLateSteps), frame, scratch) });
    const reloaded = await goTo(2600);
    assert.deepEqual(reloaded, { shown: nativeChanged(2600), startedFrom: 0, frames: [1000, 2000] });
    assert.notDeepEqual(reloaded.shown, native(kLateSteps, 2600));
    assert.deepEqual(await goTo(1500), { shown: nativeChanged(1500), startedFrom: 1000, frames: [1000, 2000] });
  });
});
