// The page's speed against the native build's, in one run on one machine:
//  - a drawn frame's cost: the page stepping frame by frame through frames
//    2 to 201 of the 1920x1080 scene with 1000 flakes (the worker's time
//    for each step), against the native replay that draws every frame
//    (snow_bench_replay's change_to_picture_drawing_every_frame at frame
//    1000, divided by 1000);
//  - change to picture at frame 1000 of that scene: from the panel's change
//    of the first flake count until its frame is shown (the median of
//    eight changes, one up and back), against the native replay of the
//    same change (change_to_picture);
//  - a jump back 100 frames at frames 1000 and 43,200 of that scene: the
//    page's replay from the latest checkpoint its replay to the frame kept
//    (the window's policy), against the native replay with the window's
//    checkpoints (jump_back_100);
//  - the page's load time: from the navigation's start until the module is
//    ready (index.html served from 127.0.0.1).
// Repetitions alternate page and native runs; medians with their spread.
//
//   node web/bench/page_bench.mjs [--repetitions N] [--native-bench build/bench/bin/snow_bench_replay]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, openOriginPrivateFolder, serve,
} from '../tests/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const repetitions = Number(option('--repetitions', '5'));
const nativeBench = option('--native-bench', path.resolve('build/bench/bin/snow_bench_replay'));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
const spread = (values) => `${Math.min(...values).toFixed(2)} to ${Math.max(...values).toFixed(2)}`;

const kJumpFrames = [1000, 43200];
const jumpKey = (frame) => `jumpBack100At${frame}`;

// The native replay's cases, in milliseconds.
function nativeReplay() {
  const filter = '^replay/1920x1080_1000_flakes/(1000/change_to_picture|(1000|43200)/jump_back_100)';
  const out = path.join(os.tmpdir(), `snow-page-bench-${process.pid}.json`);
  const ran = spawnSync(nativeBench, [`--benchmark_filter=${filter}`, `--benchmark_out=${out}`,
    '--benchmark_out_format=json', '--benchmark_min_time=0.2'], { encoding: 'utf8' });
  if (ran.status !== 0) throw new Error(`${nativeBench} failed: ${ran.stderr}`);
  const results = JSON.parse(fs.readFileSync(out, 'utf8')).benchmarks;
  fs.rmSync(out, { force: true });
  const ms = (name) => {
    const found = results.find((b) => b.name.replace(/\/real_time$/, '').endsWith(name));
    const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[found.time_unit];
    return found.real_time * scale;
  };
  return {
    changeToPicture: ms('/1000/change_to_picture'), drawnFrame: ms('/change_to_picture_drawing_every_frame') / 1000,
    ...Object.fromEntries(kJumpFrames.map((frame) => [jumpKey(frame), ms(`/${frame}/jump_back_100`)])),
  };
}

async function pageRun(browser, url) {
  const page = await browser.newPage();
  await page.goto(`${url}/index.html`);
  const loadMs = await page.evaluate(async () => {
    await window.snowPage.ready;
    return window.snowPage.state().loadMs;
  });
  await copyToOriginPrivateFolder(page, '/fixture/', listFiles(scenesFolder), 'bench');
  await openOriginPrivateFolder(page, 'bench');
  const timings = await page.evaluate(async ({ jumpFrames }) => {
    const scene = 'bench/replay-1920x1080-1000-flakes.scene';

    // Change to picture as the panel makes it: the scene's first flake
    // count set one up and back, eight times, each change played to frame
    // 1000 and shown (the native case changes the same number the same
    // way, again and again); the median of the eight.
    await window.snowPage.openScene(scene, 1000);
    const count = window.snowPage.tuning().settings.flatMap((s) => s.values)
      .find((v) => v.kind === 'count' && v.writable);
    const changes = [];
    for (let i = 0; i < 8; ++i) {
      const started = performance.now();
      await window.snowPage.setValue(count.index, count.value + ((i + 1) % 2));
      changes.push(performance.now() - started);
    }
    changes.sort((a, b) => a - b);
    const changeToPicture = (changes[3] + changes[4]) / 2;
    await window.snowPage.openScene(scene, 1);
    let total = 0;
    for (let frame = 2; frame <= 201; ++frame) {
      await window.snowPage.frameHash(frame);
      total += window.snowPage.lastCostMs();
    }
    const jumps = {};
    for (const frame of jumpFrames) {
      await window.snowPage.openScene(scene, frame);
      await window.snowPage.frameHash(frame - 100);
      jumps[`jumpBack100At${frame}`] = window.snowPage.lastCostMs();
    }
    return { changeToPicture, drawnFrame: total / 200, ...jumps };
  }, { jumpFrames: kJumpFrames });
  await page.close();
  return { loadMs, ...timings };
}

const scenesFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-bench-'));
fs.cpSync(path.join(kNativeBuild, 'scenes'), scenesFolder, { recursive: true });
fs.cpSync(here, path.join(scenesFolder, 'bench'), { recursive: true, filter: (f) => !f.endsWith('.mjs') });

const server = await serve({ '/fixture/': scenesFolder, '/': kWebBuild });
const browser = await launchChromium();
const kCompared = ['drawnFrame', 'changeToPicture', ...kJumpFrames.map(jumpKey)];
const page = { loadMs: [], ...Object.fromEntries(kCompared.map((key) => [key, []])) };
const native = Object.fromEntries(kCompared.map((key) => [key, []]));
try {
  for (let i = 0; i < repetitions; ++i) {
    const runs = [async () => {
      const r = await pageRun(browser, server.url);
      for (const key of Object.keys(page)) page[key].push(r[key]);
    }, async () => {
      const r = nativeReplay();
      for (const key of Object.keys(native)) native[key].push(r[key]);
    }];
    if (i % 2) runs.reverse();
    for (const run of runs) await run();
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(scenesFolder, { recursive: true, force: true });
}

const cpu = (fs.readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*:\s*(.*)/) ?? [])[1] ?? 'unknown';
console.log(`processor: ${cpu}; ${repetitions} repetitions, medians (min to max), milliseconds`);
for (const key of kCompared) {
  const ratio = median(page[key]) / median(native[key]);
  console.log(`${key.padEnd(19)} page ${median(page[key]).toFixed(2)} (${spread(page[key])})  native ` +
              `${median(native[key]).toFixed(2)} (${spread(native[key])})  page/native ${ratio.toFixed(2)}`);
}
console.log(`${'page load'.padEnd(19)} ${median(page.loadMs).toFixed(1)} (${spread(page.loadMs)})`);
