// The panel's outlines, presets and readouts against the native model: a
// clip's edge or a mask dragged on the picture with the mouse writes the
// text the window's drag writes (snow-web-tuning-reference --drag plays the
// window's steps), in one undo step, and the frame after it is the native
// frame of that text; a preset writes the native preset's text and keeps
// the scene's other lines (the images it brings: presets.test.mjs); the
// readouts are the native replay's numbers for the same frame.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { decode } from 'fast-png';
import { describe, test } from 'node:test';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, listFiles, nativeFrame, openOriginPrivateFolder,
  sharedBrowser,
} from './browser.mjs';

const kScenes = path.join(kNativeBuild, 'scenes');
const kScene = 'default.scene';
const kFrame = 40;

// The native model's answers (tuning_reference.cpp): the description, with
// --frame the readouts and outlines of that frame, then the edited text.
function nativeReference(args, scene = path.join(kScenes, kScene)) {
  const ran = spawnSync(path.join(kNativeBuild, 'bin/snow-web-tuning-reference'), [scene, ...args]);
  if (ran.status !== 0) throw new Error(`snow-web-tuning-reference failed: ${ran.stderr}`);
  const lines = [];
  let at = 0;
  const json = args.includes('--frame') ? 3 : 1;
  for (let i = 0; i < json; ++i) {
    const end = ran.stdout.indexOf(10, at);
    lines.push(JSON.parse(ran.stdout.subarray(at, end).toString('utf8')));
    at = end + 1;
  }
  return { description: lines[0], readouts: lines[1], outlines: lines[2], text: ran.stdout.subarray(at) };
}

async function readOriginPrivateFile(page, folder, name) {
  return Buffer.from(await page.evaluate(async ({ folder, name }) => {
    const root = await navigator.storage.getDirectory();
    const file = await (await (await root.getDirectoryHandle(folder)).getFileHandle(name)).getFile();
    return Array.from(new Uint8Array(await file.arrayBuffer()));
  }, { folder, name }));
}

// What the page and the native program both say of an outline, leaving the
// label's place, which follows the page's font.
const outlineFacts = (o) => ({
  kind: o.kind, layer: o.layer, line: o.line, x: o.x, y: o.y, width: o.width, height: o.height,
  writable: o.writable, label: o.label,
});

// Readouts without the measured times.
const counted = ({ frameCostMs, ...rest }) => rest;

describe('the page\'s outlines, presets and readouts', () => {
  const shared = sharedBrowser('snow-outlines-');
  const original = fs.readFileSync(path.join(kScenes, kScene));

  // The page at frame kFrame of the fixture folder, its outlines drawn.
  async function openPage() {
    const context = await shared.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${shared.server.url}/index.html#frame=${kFrame}`);
    await page.evaluate(() => window.snowPage.ready);
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(kScenes), 'scenes');
    const played = await openOriginPrivateFolder(page, 'scenes');
    return { context, page, errors, played };
  }

  const settledAt = (page, frame) => page.waitForFunction((frame) => {
    const state = window.snowPage.state();
    return state.shown === frame && !state.asking;
  }, frame);

  // The frame of the edited text as the native previewer plays it, beside
  // the scene's images.
  function editedScene(text) {
    const folder = fs.mkdtempSync(path.join(shared.scratch, 'edited-'));
    fs.cpSync(kScenes, folder, { recursive: true });
    fs.writeFileSync(path.join(folder, kScene), text);
    return path.join(folder, kScene);
  }
  const nativeFrameOf = (text, frame) => nativeFrame(editedScene(text), frame, shared.scratch);

  // The mouse pressed at the first picture pixel, moved through the next
  // and let go at the last, over the picture as the page shows it.
  async function dragOnPicture(page, points) {
    const box = await page.evaluate(() => {
      const picture = document.getElementById('picture');
      const r = picture.getBoundingClientRect();
      return { left: r.left, top: r.top, scale: r.width / picture.width };
    });
    const client = ([x, y]) => [box.left + (x + 0.5) * box.scale, box.top + (y + 0.5) * box.scale];
    await page.mouse.move(...client(points[0]));
    await page.mouse.down();
    for (const point of points.slice(1)) await page.mouse.move(...client(point), { steps: 3 });
    await page.mouse.up();
    await page.evaluate(() => window.snowPage.dragSettled());
  }

  const kDrags = [
    // [what, points, the note the press gives]
    ['a clip\'s right edge', [[224, 200], [250, 205], [300, 210]],
     'clip 1 taken (1 of 3 here: click again for the next)'],
    ['the top one of three coinciding left edges', [[0, 100], [30, 100], [52, 120]],
     'clip 2 taken (1 of 3 here: click again for the next)'],
    ['a mask, moved whole', [[100, 330], [120, 320], [140, 300]], 'mask 3 taken (1 of 4 here: click again for the next)'],
  ];

  for (const [what, points, note] of kDrags) {
    test(`${what}, dragged on the picture, writes what the window's drag writes, in one undo step`, async () => {
      const { context, page, errors, played } = await openPage();
      assert.equal(played, true);
      const native = nativeReference(['--frame', String(kFrame)]);
      await page.waitForFunction((n) => window.snowPage.outlines().length === n, native.outlines.length);
      assert.deepEqual((await page.evaluate(() => window.snowPage.outlines())).map(outlineFacts),
                       native.outlines.map(outlineFacts));
      const edited = nativeReference(['--frame', String(kFrame), '--drag', ...points.map((p) => p.join(','))]).text;
      assert.notDeepEqual(edited, original);

      await dragOnPicture(page, points);
      await settledAt(page, kFrame);
      assert.equal(await page.evaluate(() => window.snowPage.outlineNote()), note);
      // Drawn where the edited text puts them.
      const movedTo = nativeReference(['--frame', String(kFrame)], editedScene(edited)).outlines.map(outlineFacts);
      await page.waitForFunction((n) => JSON.stringify(window.snowPage.outlines().map((o) => [o.x, o.y, o.width, o.height])) === n,
                                 JSON.stringify(movedTo.map((o) => [o.x, o.y, o.width, o.height])));
      assert.deepEqual((await page.evaluate(() => window.snowPage.outlines())).map(outlineFacts), movedTo);
      const shown = await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame);
      assert.deepEqual(shown, { ok: true, ...nativeFrameOf(edited, kFrame) });
      assert.equal(await page.evaluate(() => window.snowPage.save().then((a) => a.ok)), true);
      assert.deepEqual(await readOriginPrivateFile(page, 'scenes', kScene), edited);
      // One step takes the whole drag back.
      await page.click('#undo');
      await page.evaluate(() => window.snowPage.settled());
      const tuning = await page.evaluate(() => window.snowPage.tuning());
      assert.equal(tuning.canUndo, false);
      assert.equal(tuning.modified, true);  // against the text saved with the drag
      const numbers = (d) => d.settings.flatMap((s) => s.values.map((v) => v.value));
      assert.deepEqual(numbers(tuning), numbers(native.description));
      assert.deepEqual(await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame),
                       { ok: true, ...nativeFrame(path.join(kScenes, kScene), kFrame, shared.scratch) });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('the outlines leave the picture as it is, tint each mask by its shape, and go with their switch', async () => {
    const { context, page, errors } = await openPage();
    await page.waitForFunction(() => window.snowPage.maskShapeDrawn('hill'));
    // A pixel clear of every outline and label, and one of the hill where
    // its mask hides all behind it.
    const [clear, hill] = [[400, 150], [400, 460]];
    const facts = await page.evaluate(async ([clear, hill]) => {
      const { view, call } = window.snowStudio;
      const picture = document.getElementById('picture');
      const box = picture.getBoundingClientRect();
      const mask = await call('maskAlpha', { name: 'hill' });
      const outline = window.snowPage.outlines().find((o) => o.kind === 'mask');
      const rgb = ([x, y]) => Array.from(view.lastRgb.slice((y * picture.width + x) * 3, (y * picture.width + x) * 3 + 3));
      return {
        box: { left: box.left, top: box.top, scale: box.width / picture.width },
        frame: [rgb(clear), rgb(hill)],
        maskAlpha: mask.alpha[(hill[1] - outline.y) * mask.width + hill[0] - outline.x],
      };
    }, [clear, hill]);
    assert.equal(facts.maskAlpha, 255);
    const seen = async ([x, y]) => {
      const png = decode(await page.screenshot({
        clip: { x: facts.box.left + (x + 0.5) * facts.box.scale - 0.5, y: facts.box.top + (y + 0.5) * facts.box.scale - 0.5, width: 1, height: 1 },
      }));
      return Array.from(png.data.slice(0, 3));
    };
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
    assert.ok(near(await seen(clear), facts.frame[0]), 'the picture shows through');
    const tinted = await seen(hill);
    assert.ok(!near(tinted, facts.frame[1]), `the mask's shape is tinted: ${tinted} against ${facts.frame[1]}`);
    await page.uncheck('#show-outlines');
    assert.ok(near(await seen(hill), facts.frame[1]), 'switched off, the picture alone');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('presses at one place go round coinciding outlines, and one that cannot be written back says why', async () => {
    // After the blizzard preset layer 1's clip is written with
    // $screenWidth, the screen's size, which no drag may change.
    const { context, page, errors } = await openPage();
    assert.equal((await page.evaluate(() => window.snowPage.applyPreset('blizzard'))).ok, true);
    await settledAt(page, kFrame);
    await page.waitForFunction(() => window.snowPage.outlines().some((o) => !o.writable));
    const fixed = (await page.evaluate(() => window.snowPage.outlines())).find((o) => !o.writable);
    assert.deepEqual([fixed.kind, fixed.layer], ['clip', 1]);
    const revision = await page.evaluate(() => window.snowPage.tuning().revision);
    const notes = [];
    for (let press = 0; press < 3; ++press) {
      await dragOnPicture(page, [[300, 100], [300, 100]]);
      notes.push(await page.evaluate(() => window.snowPage.outlineNote()));
    }
    assert.deepEqual(notes.map((n) => n.replace(/:.*/, ':')), [
      'clip 2 taken (1 of 3 here:', `line ${fixed.line}:`, 'clip 0 taken (3 of 3 here:',
    ]);
    assert.equal(notes[1], `line ${fixed.line}: ${fixed.whyNotWritable}`);
    assert.equal(await page.evaluate(() => window.snowPage.tuning().revision), revision);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a preset writes the native preset\'s text, keeps the scene\'s other lines, and undo takes it back', async () => {
    const { context, page, errors } = await openPage();
    const presets = await page.evaluate(() => window.snowPage.presets().map((p) => p.name));
    assert.deepEqual(presets, fs.readdirSync(path.join(kScenes, 'recipes')).filter((f) => f.endsWith('.scene'))
      .map((f) => f.slice(0, -'.scene'.length)).sort());
    const edited = nativeReference(['--preset', path.join(kScenes, 'recipes/blizzard.scene')]).text;
    await page.selectOption('#preset', 'blizzard');
    await page.click('#apply-preset');
    await page.waitForFunction(() => /^preset blizzard/.test(window.snowPage.presetNote()));
    await settledAt(page, kFrame);
    assert.match(await page.textContent('#preset-note'), /^preset blizzard: .*\(undo takes it back\)$/);
    assert.deepEqual(await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame),
                     { ok: true, ...nativeFrameOf(edited, kFrame) });
    assert.equal(await page.evaluate(() => window.snowPage.save().then((a) => a.ok)), true);
    const saved = await readOriginPrivateFile(page, 'scenes', kScene);
    assert.deepEqual(saved, edited);
    // Every line that is no snow line of the preset's is there, in its
    // order, and everything from StartSnow on is as it was.
    const before = original.toString('latin1').split('\n');
    const afterLines = saved.toString('latin1').split('\n');
    const kept = before.filter((l) => !/^\s*(AddFlakeGroup|SetLayerClip|SetWind|ShowLayers|LoadFlakeImage)\b/.test(l));
    let at = 0;
    for (const line of afterLines) if (at < kept.length && line === kept[at]) ++at;
    assert.equal(at, kept.length, `line not kept: ${kept[at]}`);
    const start = (lines) => lines.slice(lines.findIndex((l) => /^StartSnow\b/.test(l)));
    assert.deepEqual(start(afterLines), start(before));
    assert.ok(afterLines.length > 10 && before.includes('SetLayerRegion 3 "hill" 0 260'));

    await page.click('#undo');
    await page.evaluate(() => window.snowPage.settled());
    assert.equal(await page.evaluate(() => window.snowPage.tuning().canUndo), false);
    assert.deepEqual(await page.evaluate((frame) => window.snowPage.frameHash(frame), kFrame),
                     { ok: true, ...nativeFrame(path.join(kScenes, kScene), kFrame, shared.scratch) });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the readouts are the native replay\'s numbers for the frame shown', async () => {
    const { context, page, errors } = await openPage();
    for (const frame of [kFrame, 150, 230, 300]) {
      await page.evaluate((frame) => window.snowPage.frameHash(frame), frame);
      await settledAt(page, frame);
      const native = nativeReference(['--frame', String(frame)]).readouts;
      const shown = await page.evaluate(() => window.snowPage.readouts());
      assert.deepEqual(counted(shown), counted(native), `frame ${frame}`);
      assert.match(await page.textContent('#readouts'), new RegExp(`^frame ${frame}, ${native.progress}`));
      for (const layer of native.layers.filter((l) => l.flakes > 0)) {
        const inside = layer.insideClip >= 0
          ? `, ${layer.insideClip} inside its clip (${Math.floor((100 * layer.insideClip + Math.floor(layer.flakes / 2)) / layer.flakes)} %)`
          : '';
        assert.equal(await page.textContent(`#readouts [data-layer="${layer.layer}"]`),
                     `layer ${layer.layer}: ${layer.flakes} flakes, ${layer.shown ? 'shown' : 'hidden'}${inside}`);
      }
    }
    // An edit's time from the change to its picture.
    const count = nativeReference([]).description.settings.flatMap((s) => s.values)
      .find((v) => v.layer === 1 && v.kind === 'count');
    await page.evaluate(({ index }) => window.snowPage.setValue(index, 40), count);
    await settledAt(page, 300);
    assert.ok(await page.evaluate(() => window.snowPage.changeToPictureMs()) > 0);
    assert.equal((await page.evaluate(() => window.snowPage.readouts())).layers[1].flakes, 40);
    assert.match(await page.textContent('#readouts'), /last change to its picture \d+ ms/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the single-file page offers the presets and draws the outlines from file://', async () => {
    const page = await shared.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${pathToFileURL(path.join(kWebBuild, 'snow-studio.html')).href}#frame=20`);
    await page.evaluate(() => window.snowPage.ready);
    await page.evaluate(() => { delete window.showDirectoryPicker; });
    const chooser = page.waitForEvent('filechooser');
    await page.click('#open');
    await (await chooser).setFiles(kScenes);
    await page.waitForFunction(() => window.snowPage.state().shown === 20 && window.snowPage.outlines().length === 4);
    assert.ok((await page.evaluate(() => window.snowPage.presets())).length > 0);
    assert.equal((await page.evaluate(() => window.snowPage.readouts())).frame, 20);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
