// The page's exports of the loop: the GIF shows exactly the frames of
// `snow-preview --gif` for the same frames, frame by frame and pixel by
// pixel, with the same delays (both decoded by gifuct-js); the video
// decodes (mediabunny's demuxer, the browser's VideoDecoder) to the loop's
// frames, 42 ms apart, each within 30 dB PSNR of the native frame; the
// codec falls back when the browser refuses one; an export can be
// cancelled; and a failed one says why on the page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import esbuild from 'esbuild';
import { decompressFrames, parseGIF } from 'gifuct-js';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, openOriginPrivateFolder, serve,
} from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kPreview = path.join(kNativeBuild, 'bin/snow-preview');
// Each decoded video frame against the native one: the codec is lossy, so
// a bound (the frames measure 40 to 49 dB), which a shifted, scaled or
// recoloured picture falls below.
const kMinimumPsnr = 30;
const kFrameMicroseconds = 42000;

// The build's scenes and this folder's, and a scene of odd width.
function makeSceneFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-exports-'));
  fs.cpSync(path.join(kNativeBuild, 'scenes'), folder, { recursive: true });
  fs.cpSync(path.join(here, 'scenes'), path.join(folder, 'tests'), { recursive: true });
  const mask = fs.readFileSync(path.join(folder, 'tests', 'mask-and-mirror.scene'), 'utf8');
  fs.writeFileSync(path.join(folder, 'tests', 'odd-width.scene'),
                   mask.replace('screen 640 480', 'screen 641 480').replace('surface mirror 640 480', 'surface mirror 641 480'));
  return folder;
}

function runPreview(args) {
  const ran = spawnSync(kPreview, args, { encoding: 'utf8' });
  return { status: ran.status, output: `${ran.stdout ?? ''}${ran.stderr ?? ''}` };
}

// What a GIF shows, frame by frame, as gifuct-js decodes it: each frame's
// stored rectangle drawn over the picture before (the frames are left in
// place), its transparent pixels leaving what was there.
function playGif(bytes) {
  const gif = parseGIF(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  const { width, height } = gif.lsd;
  const picture = new Uint8Array(width * height * 3);
  const frames = decompressFrames(gif, false).map((frame) => {
    const { left, top, width: w, height: h } = frame.dims;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const index = frame.pixels[y * w + x];
        if (index === frame.transparentIndex) continue;
        const colour = frame.colorTable[index];
        picture.set(colour, ((top + y) * width + left + x) * 3);
      }
    }
    return {
      rectangle: [left, top, w, h], transparent: frame.transparentIndex ?? null, delay: frame.delay,
      disposal: frame.disposalType, picture: Buffer.from(picture).toString('base64'),
    };
  });
  const loops = Buffer.from(bytes).includes(Buffer.from('NETSCAPE2.0'));
  const palettes = new Set(decompressFrames(gif, false).map((frame) => JSON.stringify(frame.colorTable))).size;
  return { width, height, loops, palettes, frames };
}

describe('the page\'s GIF and video exports', () => {
  let folder;
  let scratch;
  let server;
  let browser;
  let probeScript;

  before(async () => {
    folder = makeSceneFolder();
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-exports-out-'));
    server = await serve({ '/fixture/': folder, '/scratch/': scratch, '/': kWebBuild });
    browser = await launchChromium();
    const probe = await esbuild.build({
      entryPoints: [path.join(here, 'video_probe.js')], bundle: true, format: 'iife', write: false, logLevel: 'warning',
    });
    probeScript = probe.outputFiles[0].text;
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    for (const made of [folder, scratch]) if (made) fs.rmSync(made, { recursive: true, force: true });
  });

  // The page with the scene open at frame first and the loop set from
  // first to last with the window's keys.
  async function openLoop(scene, first, last) {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${server.url}/index.html#frame=${last}&scene=${encodeURIComponent(scene)}`);
    await page.evaluate(() => window.snowPage.ready);
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(folder), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
    await page.keyboard.press('o');
    await page.evaluate((frame) => window.snowPage.frameHash(frame), first);
    await page.keyboard.press('i');
    assert.deepEqual(await page.evaluate(() => window.snowPage.loop()), { first, last });
    return { context, page, errors };
  }

  // Clicks the export's button; the file downloaded and what the export
  // said it made.
  async function exportByClick(page, button) {
    const download = page.waitForEvent('download');
    const finished = page.waitForFunction(() => !window.snowExports.running() &&
      /^exported/.test(document.getElementById('export-progress').textContent));
    await page.click(button);
    const file = await download;
    await finished;
    return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()),
             progress: await page.textContent('#export-progress') };
  }

  // palettes: how many colour tables the animation has (a new background
  // chooses another).
  const kGifCases = [
    ['default.scene', 5, 28, 1],
    ['tests/mask-and-mirror.scene', 20, 70, 1],
    ['tests/odd-width.scene', 25, 40, 1],
    ['tests/new-background.scene', 5, 24, 2],
  ];
  for (const [scene, first, last, palettes] of kGifCases) {
    test(`the GIF of ${scene} from ${first} to ${last} shows the native GIF's frames`, async () => {
      const { context, page, errors } = await openLoop(scene, first, last);
      const exported = await exportByClick(page, '#export-gif');
      const stem = path.basename(scene, '.scene');
      const pad = (n) => String(n).padStart(4, '0');
      assert.equal(exported.name, `${stem}-frames-${pad(first)}-${pad(last)}.gif`);
      const native = path.join(scratch, `${stem}-native.gif`);
      const ran = runPreview([path.join(folder, scene), '--from-frame', String(first - 1),
        '--frames', String(last - first + 1), '--gif', native, '--overwrite']);
      assert.equal(ran.status, 0, ran.output);
      const ours = playGif(exported.bytes);
      const theirs = playGif(fs.readFileSync(native));
      assert.equal(ours.frames.length, last - first + 1);
      assert.equal(ours.palettes, palettes);
      assert.deepEqual({ ...ours, frames: undefined }, { ...theirs, frames: undefined });
      // Each frame: the same stored rectangle, transparent index, delay and
      // disposal, and the same picture once drawn.
      ours.frames.forEach((frame, i) => assert.deepEqual(frame, theirs.frames[i], `frame ${first + i}`));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // The native frames first to last as PNG files under scratch, served.
  function nativeFrameUrls(scene, first, last, name) {
    const out = path.join(scratch, name);
    const ran = runPreview([path.join(folder, scene), '--from-frame', String(first - 1),
      '--frames', String(last - first + 1), '--out', out, '--no-gif', '--overwrite']);
    assert.equal(ran.status, 0, ran.output);
    return Array.from({ length: last - first + 1 }, (_, i) => `/scratch/${name}/frame-${String(i + 1).padStart(4, '0')}.png`);
  }

  async function probe(page, bytes, name, frameUrls) {
    fs.writeFileSync(path.join(scratch, name), bytes);
    await page.addScriptTag({ content: probeScript });
    return page.evaluate(({ url, frameUrls }) => window.snowVideoProbe(url, frameUrls),
                         { url: `/scratch/${name}`, frameUrls });
  }

  function assertVideoFrames(video, first, last, width, height) {
    assert.equal(video.failure, null);
    assert.equal(video.frames.length, last - first + 1);
    video.frames.forEach((frame, i) => {
      assert.equal(frame.width, width, `frame ${first + i}`);
      assert.equal(frame.height, height, `frame ${first + i}`);
      assert.equal(frame.timestamp, i * kFrameMicroseconds, `frame ${first + i}`);
      assert.ok(frame.psnr >= kMinimumPsnr, `frame ${first + i}: ${frame.psnr} dB`);
    });
    assert.ok(Math.abs(video.duration - (last - first + 1) * kFrameMicroseconds / 1e6) < 1e-6, String(video.duration));
  }

  // The H.264 level follows the size (Debian's Chromium refuses level 3.1,
  // avc1.42001f, at 1920 x 1080): 3.0 (1e) at 640 x 480, 4.0 (28) at full HD.
  const kVideoCases = [
    ['default.scene', 40, 63, 640, 480, '1e'],
    ['tests/full-hd-1000-flakes.scene', 1, 6, 1920, 1080, '28'],
  ];
  for (const [scene, first, last, width, height, level] of kVideoCases) {
    test(`the video of ${scene} from ${first} to ${last} is H.264 in MP4, each frame near the native one`, async () => {
      const { context, page, errors } = await openLoop(scene, first, last);
      const exported = await exportByClick(page, '#export-video');
      const stem = path.basename(scene, '.scene');
      assert.equal(exported.name, `${stem}-frames-${String(first).padStart(4, '0')}-${String(last).padStart(4, '0')}.mp4`);
      assert.match(exported.progress, /\(H\.264 High in MP4\)/);
      const frameUrls = nativeFrameUrls(scene, first, last, `${stem}-${first}-${last}`);
      const video = await probe(page, exported.bytes, exported.name, frameUrls);
      assert.equal(video.format, 'MP4');
      assert.match(video.codec, new RegExp(`^avc1\\.64..${level}$`));  // High profile
      assertVideoFrames(video, first, last, width, height);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('a browser that refuses H.264 gets VP9 in WebM', async () => {
    const [scene, first, last, width, height] = ['tests/mask-and-mirror.scene', 28, 40, 640, 480];
    const { context, page, errors } = await openLoop(scene, first, last);
    // The worker's encoder made to refuse every H.264 configuration.
    const [worker] = page.workers();
    await worker.evaluate(() => {
      const asked = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = async (config) =>
        (config.codec.startsWith('avc1.') ? { supported: false, config } : asked(config));
    });
    const result = await page.evaluate(() => window.snowExports.exportLoop('video'));
    assert.equal(result.ok, true, result.why);
    assert.equal(result.container, 'webm');
    assert.equal(result.codecName, 'VP9');
    assert.deepEqual(result.refused, ['avc1.64001e (quantizer)', 'avc1.64001e (variable)', 'avc1.4d001e (quantizer)',
      'avc1.4d001e (variable)', 'avc1.42001e (quantizer)', 'avc1.42001e (variable)']);
    assert.equal(result.name, 'mask-and-mirror-frames-0028-0040.webm');
    const exported = await exportByClick(page, '#export-video');
    assert.equal(exported.name, result.name);
    const video = await probe(page, exported.bytes, 'refused.webm', nativeFrameUrls(scene, first, last, 'refused'));
    assert.equal(video.format, 'WebM');
    assert.match(video.codec, /^vp09\./);
    assertVideoFrames(video, first, last, width, height);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an export cancelled stops at its next frame, downloads nothing, and the next one works', async () => {
    const { context, page, errors } = await openLoop('tests/full-hd-1000-flakes.scene', 1, 400);
    let downloads = 0;
    page.on('download', () => { downloads += 1; });
    await page.click('#export-video');
    // The page answers while the worker encodes: the progress moves on.
    await page.waitForFunction(() => /: [5-9] of 400|: \d\d+ of 400/.test(document.getElementById('export-progress').textContent));
    assert.equal(await page.isVisible('#export-cancel'), true);
    assert.equal(await page.isDisabled('#export-gif'), true);
    await page.click('#export-cancel');
    await page.waitForFunction(() => !window.snowExports.running());
    const said = await page.textContent('#export-progress');
    const stoppedAt = Number(/cancelled at frame (\d+) of 1 to 400/.exec(said)?.[1]);
    assert.ok(stoppedAt > 5 && stoppedAt < 400, said);
    assert.equal(await page.isVisible('#export-cancel'), false);
    assert.equal(await page.isDisabled('#export-gif'), false);
    // The worker dropped the cancelled export: a GIF of a short loop next.
    await page.keyboard.press('l');
    await page.evaluate(() => window.snowPage.frameHash(3));
    await page.keyboard.press('o');
    const exported = await exportByClick(page, '#export-gif');
    assert.equal(exported.name, 'full-hd-1000-flakes-frames-0001-0003.gif');
    assert.equal(playGif(exported.bytes).frames.length, 3);
    assert.equal(downloads, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a scene opened again during an export ends it, saying why', async () => {
    const { context, page, errors } = await openLoop('default.scene', 1, 300);
    const result = page.evaluate(() => window.snowExports.exportLoop('gif'));
    await page.waitForFunction(() => /: [3-9] of 300|: \d\d+ of 300/.test(document.getElementById('export-progress').textContent));
    await page.evaluate(() => window.snowPage.openScene('default.scene', 5));
    assert.deepEqual(await result, { ok: false, why: /frame \d+: the scene was opened again or edited during the export/.exec(
      await page.textContent('#export-progress'))?.[0] });
    assert.match(await page.textContent('#export-progress'),
                 /^the GIF export failed: frame \d+: the scene was opened again or edited during the export$/);
    assert.equal(await page.evaluate(() => window.snowExports.running()), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the single-file page exports from file:// as the served one does', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${pathToFileURL(path.join(kWebBuild, 'snow-studio.html')).href}#frame=9`);
    await page.evaluate(() => window.snowPage.ready);
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => { delete window.showDirectoryPicker; });
    await page.click('#open');
    await (await chooser).setFiles(path.join(kNativeBuild, 'scenes'));
    await page.waitForFunction(() => window.snowPage.state().shown === 9);
    await page.keyboard.press('o');
    const gif = await exportByClick(page, '#export-gif');
    assert.equal(gif.name, 'default-frames-0001-0009.gif');
    const native = path.join(scratch, 'single-file-native.gif');
    const ran = runPreview([path.join(kNativeBuild, 'scenes', 'default.scene'), '--frames', '9', '--gif', native,
      '--overwrite']);
    assert.equal(ran.status, 0, ran.output);
    assert.deepEqual(playGif(gif.bytes), playGif(fs.readFileSync(native)));
    const video = await exportByClick(page, '#export-video');
    assert.equal(video.name, 'default-frames-0001-0009.mp4');
    assert.equal(video.bytes.subarray(4, 8).toString('latin1'), 'ftyp');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('without an Out the GIF runs from In to the scene\'s end, as the window exports it', async () => {
    const { context, page, errors } = await openLoop('tests/new-background.scene', 20, 24);
    await page.keyboard.press('l');
    await page.keyboard.press('i');
    assert.deepEqual(await page.evaluate(() => window.snowStudio.loopRange()), { set: true, first: 20, last: 32 });
    const exported = await exportByClick(page, '#export-gif');
    assert.equal(exported.name, 'new-background-frames-0020-0032.gif');
    const native = path.join(scratch, 'new-background-to-end.gif');
    const ran = runPreview([path.join(folder, 'tests/new-background.scene'), '--from-frame', '19', '--gif', native,
      '--overwrite']);
    assert.equal(ran.status, 0, ran.output);
    const ours = playGif(exported.bytes);
    assert.equal(ours.frames.length, 13);
    assert.deepEqual(ours, playGif(fs.readFileSync(native)));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a failed export says why on the page, as the native run does', async () => {
    const { context, page, errors } = await openLoop('tests/odd-width.scene', 10, 12);
    const native = runPreview([path.join(folder, 'tests/odd-width.scene'), '--frames', '3', '--video',
      path.join(scratch, 'odd.mp4')]);
    assert.notEqual(native.status, 0);
    const reason = 'the screen is 641 x 480; a video needs an even width and height';
    assert.ok(native.output.includes(reason), native.output);
    const cases = [
      ['an odd screen', async () => {}, `the video export failed: ${reason}`],
    ];
    for (const [what, prepare, said] of cases) {
      await prepare();
      const result = await page.evaluate(() => window.snowExports.exportLoop('video'));
      assert.equal(result.ok, false, what);
      assert.equal(await page.textContent('#export-progress'), said, what);
      assert.equal(await page.textContent('#messages'), said, what);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});
