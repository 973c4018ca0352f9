// The page's frames are the native headless run's, byte for byte, and the
// page reads PNG files and packs records as the native tools do.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, nativeFrame, nativeRecord,
  openOriginPrivateFolder, serve,
} from './browser.mjs';
import { pngFixtures } from './png_fixtures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The scene folder both sides play: the build's scenes and images, this
// folder's scenes (tests/), and the PNG fixtures with a scene each that
// draws it as the background (pngs/).
function makeSceneFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-web-'));
  fs.cpSync(path.join(kNativeBuild, 'scenes'), folder, { recursive: true });
  fs.cpSync(path.join(here, 'scenes'), path.join(folder, 'tests'), { recursive: true });
  fs.mkdirSync(path.join(folder, 'pngs'));
  for (const [name, bytes] of Object.entries(pngFixtures())) {
    fs.writeFileSync(path.join(folder, 'pngs', name), bytes);
    fs.writeFileSync(path.join(folder, 'pngs', `${name}.scene`),
                     `screen 64 48\narchive "."\nbackground "${name}"\nwait 1 frames\n`);
  }
  // A PNG cut short: both sides refuse it.
  const whole = fs.readFileSync(path.join(folder, 'pngs', 'rgb8.png'));
  fs.writeFileSync(path.join(folder, 'pngs', 'cut-short.png'), whole.subarray(0, whole.length - 40));
  return folder;
}

// Where the page and the native tools knowingly read a PNG differently
// (docs/decisions.md): the page's decoder refuses interlaced images below
// 8 bits a sample, and libpng's simplified reader (1.6.39) shuffles the rows
// of interlaced 16-bit images, where the page reads the file's own pixels.
const kKnownDifferences = {
  'pngs/grey2-interlaced.png': 'refused by the page',
  'pngs/palette4-interlaced.png': 'refused by the page',
  'pngs/grey-alpha16-interlaced.png': 'rows shuffled by libpng',
  'pngs/rgba16-interlaced.png': 'rows shuffled by libpng',
};

const recipes = fs.readdirSync(path.join(kNativeBuild, 'scenes', 'recipes')).filter((n) => n.endsWith('.scene'));
const kFrameCases = [
  ['default.scene', [1, 47, 49, 130, 260]],
  ...recipes.map((name) => [`recipes/${name}`, [60, 200]]),
  ['tests/full-hd-1000-flakes.scene', [1000]],
  ['tests/mask-and-mirror.scene', [29, 31, 75, 140]],
];

describe('the page in headless Chromium', () => {
  let folder;
  let server;
  let browser;
  let page;

  before(async () => {
    folder = makeSceneFolder();
    server = await serve({ '/fixture/': folder, '/': kWebBuild });
    browser = await launchChromium();
    page = await browser.newPage();
    page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
    await page.goto(`${server.url}/index.html`);
    await page.evaluate(() => window.snowPage.ready);
    await copyToOriginPrivateFolder(page, '/fixture/', listFiles(folder), 'scenes');
    assert.equal(await openOriginPrivateFolder(page, 'scenes'), true);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('frame N of each scene is the native headless run\'s frame N', async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-native-'));
    try {
      for (const [scene, frames] of kFrameCases) {
        assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 1), scene), true, scene);
        for (const frame of frames) {
          const expected = nativeFrame(path.join(folder, scene), frame, scratch);
          const shown = await page.evaluate((f) => window.snowPage.frameHash(f), frame);
          assert.deepEqual(shown, { ok: true, ...expected }, `${scene} frame ${frame}`);
        }
      }
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });

  test('going back replays from the start to the same frame', async () => {
    await page.evaluate(() => window.snowPage.openScene('default.scene', 1));
    const first = await page.evaluate(() => window.snowPage.frameHash(120));
    await page.evaluate(() => window.snowPage.frameHash(200));
    const again = await page.evaluate(() => window.snowPage.frameHash(120));
    assert.equal(first.ok, true);
    assert.deepEqual(again, first);
  });

  test('each kind of PNG gives the native pixels and the native record', async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-native-'));
    const differing = [];
    try {
      const names = fs.readdirSync(path.join(folder, 'pngs')).filter((n) => n.endsWith('.png')).sort();
      const images = fs.readdirSync(path.join(folder, 'images')).filter((n) => n.endsWith('.png'));
      for (const png of [...names.map((n) => `pngs/${n}`), ...images.map((n) => `images/${n}`)]) {
        const expected = nativeRecord(path.join(folder, png), scratch);
        const packed = await page.evaluate((p) => window.snowPage.packPng(p), png);
        const differs = packed.ok !== expected.ok || (expected.ok && packed.sha256 !== expected.sha256);
        if (!packed.ok || !png.startsWith('pngs/')) {
          if (differs) differing.push(`${png}: page ${packed.report ?? 'packs another record'}`);
          continue;
        }
        const scene = `${png}.scene`;
        assert.equal(await page.evaluate((s) => window.snowPage.openScene(s, 1), scene), true, scene);
        const shown = await page.evaluate(() => window.snowPage.frameHash(1));
        const colours = nativeFrame(path.join(folder, scene), 1, scratch).sha256;
        if (differs || shown.sha256 !== colours) differing.push(png);
        // An interlaced file reads as the same image without interlacing.
        const twin = png.replace('-interlaced', '');
        if (twin !== png && names.includes(twin.slice('pngs/'.length))) {
          const [one, other] = await page.evaluate(
            async ([a, b]) => [await window.snowPage.readPng(a), await window.snowPage.readPng(b)], [png, twin]);
          assert.deepEqual(one, other, `${png} and ${twin}`);
        }
      }
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
    assert.deepEqual(differing.map((d) => d.split(':')[0]).sort(), Object.keys(kKnownDifferences).sort(),
                     differing.join('\n'));
  });
});
