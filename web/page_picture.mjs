// Remakes the README's picture of the page: build/web/index.html served on
// 127.0.0.1, the build's scene folder handed to it as a picked folder (a
// folder of the origin-private file system, as the browser tests do), the
// default scene paused at frame 90 with its panel, in headless Chromium.
//
//   node web/page_picture.mjs [OUTPUT.png]    (default: docs/images/web-page.png)
//
// Needs build/web (the web preset) and build/native (its scenes), and
// web/node_modules (npm ci --prefix web).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, openOriginPrivateFolder, serve,
} from './tests/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const output = path.resolve(process.argv[2] ?? path.join(here, '..', 'docs', 'images', 'web-page.png'));
const kFrame = 90;
// Wide enough for the picture (640 pixels) and the panel beside it, high
// enough for the first layers of the panel.
const kViewport = { width: 1060, height: 660 };

const scenes = path.join(kNativeBuild, 'scenes');
const server = await serve({ '/fixture/': scenes, '/': kWebBuild });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: kViewport });
  page.on('pageerror', (error) => { throw error; });
  await page.goto(`${server.url}/index.html#frame=${kFrame}&scene=default.scene`);
  await page.evaluate(() => window.snowPage.ready);
  await copyToOriginPrivateFolder(page, '/fixture/', listFiles(scenes), 'scenes');
  if (!(await openOriginPrivateFolder(page, 'scenes'))) throw new Error('the page did not open default.scene');
  await page.waitForFunction((frame) => {
    const state = window.snowPage.state();
    return state.shown === frame && !state.asking && !state.playing;
  }, kFrame);
  // The timing in the status line changes from run to run; the picture
  // should change only with the page.
  await page.evaluate(() => {
    const status = document.getElementById('status');
    status.textContent = status.textContent.replace(/ \([\d.]+ ms\)$/, '');
  });
  await page.screenshot({ path: output });
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
  await server.close();
}
