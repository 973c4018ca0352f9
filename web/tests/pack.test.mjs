// The page's flake images and masks against snow-pack: the files, reports
// and refusals of `--make` and of packing PNG files, for the same words in
// a folder holding the same files; the PNG encoder against the files the
// native tools write; the controls writing into the open folder (a folder
// of the origin-private file system handed over, as the picker would),
// the open scene's archive folder first, asking before a file there is
// replaced; PNG files chosen and dropped; a
// scene that waited for its flake playing once it is made; and the
// downloads where the page has no folder to write in.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { decode } from 'fast-png';
import {
  copyToOriginPrivateFolder, kNativeBuild, kWebBuild, launchChromium, listFiles, nativeFrame,
  openOriginPrivateFolder, serve, sha256,
} from './browser.mjs';
import { encodePng, pngFixtures } from './png_fixtures.mjs';

const kScenes = path.join(kNativeBuild, 'scenes');
const kSnowPack = path.join(kNativeBuild, 'bin/snow-pack');

// Files that snow-pack refuses or warns about, beside the fixtures.
function otherInputs() {
  const flat = encodePng({ width: 5, height: 4, colourType: 4, depth: 8, pixel: () => [90, 255] });
  // Wider than an image may be.
  const huge = encodePng({ width: 20000, height: 1, colourType: 0, depth: 8, pixel: () => [7] });
  return { 'notes.png': Buffer.from('not an image\n'), 'flat.png': flat, 'huge.png': huge };
}

// Each make: the words as an author types them, the refusals among them.
const kMakeCases = [
  ['--make', 'round', '--size', '3'],
  ['--make', 'soft', '--size', '4', '--png'],
  ['--make', 'crystal', '--size', '24', '--png', '--check'],
  ['--make', 'round', '--size', '1024', '--png'],
  ['--make', 'soft', '--size', '255', '-o', 'big-soft.alpha', '--png', '-q'],
  ['--make', 'crystal', '--size', '117', '--png'],
  ['--make', 'crystal', '--size', '7', '-o', 'mask'],  // no .alpha: a warning
  ['--make', 'round', '--size', '9', '-o', 'two words.alpha'],
  ['--make', 'round', '--size', '8', '-o', 'same.png', '--png'],
  ['--make', 'round', '--size', '2'],
  ['--make', 'soft', '--size', '1025'],
  ['--make', 'crystal', '--size', 'abc'],
  ['--make', 'crystal', '--size', ''],
  ['--make', 'star', '--size', '8'],
  ['--make', 'round'],
  ['--make', 'round', '--size', '8', '--invert'],
];

// Each PNG packing: the file and the words before it.
const kPackCases = [
  ['rgb8.png', []],
  ['rgba8.png', ['--check']],
  ['grey-alpha16.png', ['--alpha-from', 'luma']],
  ['palette8-trns.png', ['--invert']],
  ['rgb16.png', ['--alpha-from', 'red', '--invert', '--check']],
  ['grey1.png', []],
  ['rgb8.png', ['--alpha-from', 'alpha']],  // no alpha channel
  ['notes.png', []],
  ['huge.png', []],
  ['flat.png', []],
];

describe('snow-pack in the page', () => {
  let scratch;
  let inputs;
  let server;
  let browser;
  let page;

  // What snow-pack says and writes for the words, run in a folder holding
  // the inputs: its outputs by name and SHA-256.
  function nativePack(words, given = {}) {
    const folder = fs.mkdtempSync(path.join(scratch, 'native-'));
    for (const [name, bytes] of Object.entries(given)) fs.writeFileSync(path.join(folder, name), bytes);
    const ran = spawnSync(kSnowPack, words, { cwd: folder, encoding: 'utf8' });
    const outputs = fs.readdirSync(folder).filter((name) => !(name in given)).sort()
      .map((name) => ({ name, sha256: sha256(fs.readFileSync(path.join(folder, name))) }));
    return { exitCode: ran.status, out: ran.stdout, err: ran.stderr, outputs };
  }

  async function pagePack(words, given = {}) {
    const files = Object.entries(given).map(([name, bytes]) => ({ name, bytes: Array.from(bytes) }));
    return page.evaluate(async ({ words, files }) => {
      const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
                                              (b) => b.toString(16).padStart(2, '0')).join('');
      const answer = await window.snowPack.run(words, files.map((f) => ({ name: f.name, bytes: new Uint8Array(f.bytes).buffer })));
      const outputs = [];
      for (const output of answer.outputs) outputs.push({ name: output.name, sha256: await hex(output.bytes) });
      return { exitCode: answer.exitCode, out: answer.out, err: answer.err, outputs };
    }, { words, files });
  }

  async function openPage(context, { withoutFolderApi = false } = {}) {
    const opened = await context.newPage();
    opened.on('pageerror', (error) => console.error(`page error: ${error.message}`));
    if (withoutFolderApi) await opened.addInitScript(() => { delete window.showDirectoryPicker; });
    await opened.goto(`${server.url}/index.html`);
    await opened.evaluate(() => window.snowPage.ready);
    await opened.evaluate(() => window.snowPack.ready());
    return opened;
  }

  async function readOriginPrivate(on, folder, name) {
    return on.evaluate(async ({ folder, name }) => {
      let at = await navigator.storage.getDirectory();
      for (const part of folder.split('/')) at = await at.getDirectoryHandle(part);
      try {
        return Array.from(new Uint8Array(await (await (await at.getFileHandle(name)).getFile()).arrayBuffer()));
      } catch {
        return null;
      }
    }, { folder, name }).then((bytes) => (bytes === null ? null : Buffer.from(bytes)));
  }

  async function writeOriginPrivate(on, folder, name, bytes) {
    await on.evaluate(async ({ folder, name, bytes }) => {
      let at = await navigator.storage.getDirectory();
      for (const part of folder.split('/')) at = await at.getDirectoryHandle(part);
      const writable = await (await at.getFileHandle(name, { create: true })).createWritable();
      await writable.write(new Uint8Array(bytes));
      await writable.close();
    }, { folder, name, bytes: Array.from(bytes) });
  }

  // The files of a native make, by name, for comparing what the page wrote.
  function nativeMade(words) {
    const folder = fs.mkdtempSync(path.join(scratch, 'made-'));
    const ran = spawnSync(kSnowPack, words, { cwd: folder, encoding: 'utf8' });
    assert.equal(ran.status, 0, ran.stderr);
    return Object.fromEntries(fs.readdirSync(folder).map((name) => [name, fs.readFileSync(path.join(folder, name))]));
  }

  before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'snow-pack-web-'));
    inputs = { ...pngFixtures(), ...otherInputs() };
    server = await serve({ '/fixture/': kScenes, '/': kWebBuild });
    browser = await launchChromium();
    page = await openPage(browser);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
  });

  test('each shape and option makes snow-pack\'s files and says its words', async () => {
    for (const words of kMakeCases) {
      assert.deepEqual(await pagePack(words), nativePack(words), words.join(' '));
    }
  });

  test('PNG files pack into snow-pack\'s records, with its reports, warnings and refusals', async () => {
    for (const [name, words] of kPackCases) {
      const given = { [name]: inputs[name] };
      const expected = nativePack([...words, name], given);
      assert.deepEqual(await pagePack([...words, name], given), expected, `${words.join(' ')} ${name}`);
    }
  });

  test('the page\'s PNG encoder writes the native tools\' files, small and fast', async () => {
    // Small: the build's scene images (grey and RGB, one IDAT chunk and
    // several); fast: the previewer's frames.
    const files = fs.readdirSync(path.join(kScenes, 'images')).filter((n) => n.endsWith('.png'))
      .map((name) => ({ name, bytes: fs.readFileSync(path.join(kScenes, 'images', name)), fast: false }));
    const out = fs.mkdtempSync(path.join(scratch, 'frames-'));
    const ran = spawnSync(path.join(kNativeBuild, 'bin/snow-preview'),
                          [path.join(kScenes, 'default.scene'), '--frames', '2', '--from-frame', '60', '--out', out, '--no-gif']);
    assert.equal(ran.status, 0, String(ran.stderr));
    for (const name of fs.readdirSync(out).filter((n) => n.endsWith('.png'))) {
      files.push({ name, bytes: fs.readFileSync(path.join(out, name)), fast: true });
    }
    assert.ok(files.some((f) => f.fast) && files.some((f) => decode(f.bytes).channels === 1));
    for (const { name, bytes, fast } of files) {
      const png = decode(bytes);
      assert.equal(png.depth, 8, name);
      // The pixels go over as base64, the answer as its SHA-256.
      const encoded = await page.evaluate(async (image) => {
        const pixels = Uint8Array.from(atob(image.pixels), (c) => c.charCodeAt(0));
        const answer = await window.snowPack.encodePng({ ...image, pixels });
        if (!answer.ok) return answer.why;
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', answer.png));
        return { sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
      }, { pixels: Buffer.from(png.data).toString('base64'), width: png.width, height: png.height,
           channels: png.channels, fast });
      assert.deepEqual(encoded, { sha256: sha256(bytes) }, name);
    }
  });

  test('the controls make a flake into the open folder, and ask before replacing a file', async () => {
    const context = await browser.newContext();
    const on = await openPage(context);
    await copyToOriginPrivateFolder(on, '/fixture/', listFiles(kScenes), 'made');
    assert.equal(await openOriginPrivateFolder(on, 'made'), true);
    await on.evaluate(() => window.snowPack.ready());

    // A new flake into the folder itself (default.scene's archive folder,
    // images/, is the first choice): written at once.
    assert.equal(await on.inputValue('#pack-into'), 'images');
    await on.selectOption('#pack-into', '');
    await on.selectOption('#pack-shape', 'soft');
    await on.fill('#pack-size', '9');
    await on.check('#pack-png');
    await on.click('#pack-make');
    const made = await on.evaluate(() => window.snowPack.settled());
    assert.equal(made.how, 'written', made.note);
    assert.equal(await on.textContent('#pack-command'), 'snow-pack --make soft --size 9 --png');
    const soft9 = nativeMade(['--make', 'soft', '--size', '9', '--png']);
    assert.deepEqual(Object.keys(soft9).sort(), ['soft9.alpha', 'soft9.png']);
    for (const [name, bytes] of Object.entries(soft9)) assert.deepEqual(await readOriginPrivate(on, 'made', name), bytes, name);

    // Into images/, where crystal24 is already: kept when the author says
    // so, replaced when asked to.
    const junk = Buffer.from('an older crystal');
    await writeOriginPrivate(on, 'made/images', 'crystal24.alpha', junk);
    const before = await readOriginPrivate(on, 'made/images', 'crystal24.png');
    await on.selectOption('#pack-into', 'images');
    await on.selectOption('#pack-shape', 'crystal');
    await on.fill('#pack-size', '24');
    await on.click('#pack-make');
    await on.waitForSelector('#pack-keep');
    assert.match(await on.textContent('#pack-ask'), /^images\/crystal24\.alpha and images\/crystal24\.png are there already/);
    await on.click('#pack-keep');
    assert.equal((await on.evaluate(() => window.snowPack.settled())).how, 'kept');
    assert.deepEqual(await readOriginPrivate(on, 'made/images', 'crystal24.alpha'), junk);
    assert.deepEqual(await readOriginPrivate(on, 'made/images', 'crystal24.png'), before);
    await on.click('#pack-make');
    await on.click('#pack-replace');
    assert.equal((await on.evaluate(() => window.snowPack.settled())).how, 'written');
    const crystal24 = nativeMade(['--make', 'crystal', '--size', '24', '--png']);
    for (const [name, bytes] of Object.entries(crystal24)) {
      assert.deepEqual(await readOriginPrivate(on, 'made/images', name), bytes, name);
    }
    // A name taken by a folder: snow-pack's words, and neither file.
    await on.evaluate(async () => {
      const made = await (await navigator.storage.getDirectory()).getDirectoryHandle('made');
      await made.getDirectoryHandle('round5.png', { create: true });
    });
    await on.selectOption('#pack-into', '');
    await on.selectOption('#pack-shape', 'round');
    await on.fill('#pack-size', '5');
    await on.click('#pack-make');
    const taken = await on.evaluate(() => window.snowPack.settled());
    assert.deepEqual([taken.how, taken.note], ['failed', 'snow-pack: round5.png: is a folder; nothing written']);
    assert.equal(await readOriginPrivate(on, 'made', 'round5.alpha'), null);
    // A refusal writes nothing and shows snow-pack's words.
    await on.fill('#pack-size', '2000');
    await on.click('#pack-make');
    const refused = await on.evaluate(() => window.snowPack.settled());
    const native = nativePack(['--make', 'crystal', '--size', '2000', '--png']);
    assert.deepEqual([refused.exitCode, refused.how], [native.exitCode, 'none']);
    assert.equal(await on.textContent('#pack-output'), native.err.trimEnd());
    await context.close();
  });

  test('PNG files chosen or dropped are packed into the scene\'s archive folder; a refused one says why', async () => {
    const context = await browser.newContext();
    const on = await openPage(context);
    await copyToOriginPrivateFolder(on, '/fixture/', listFiles(kScenes), 'packed');
    assert.equal(await openOriginPrivateFolder(on, 'packed'), true);
    await on.evaluate(() => window.snowPack.ready());
    // default.scene's archive "images", where the scene would load them.
    assert.equal(await on.inputValue('#pack-into'), 'images');
    await on.selectOption('#pack-alpha-from', 'luma');
    await on.check('#pack-check');
    const chosen = ['rgba8.png', 'palette4.png'];
    await on.setInputFiles('#pack-files', chosen.map((name) => ({ name, mimeType: 'image/png', buffer: inputs[name] })));
    assert.deepEqual((await on.evaluate(() => window.snowPack.settled())).words, ['--alpha-from', 'luma', '--check', chosen[1]]);
    for (const name of chosen) {
      const folder = fs.mkdtempSync(path.join(scratch, 'chosen-'));
      fs.writeFileSync(path.join(folder, name), inputs[name]);
      assert.equal(spawnSync(kSnowPack, ['--alpha-from', 'luma', '--check', name], { cwd: folder }).status, 0);
      const record = name.replace(/\.png$/, '.alpha');
      assert.deepEqual(await readOriginPrivate(on, 'packed/images', record), fs.readFileSync(path.join(folder, record)), record);
    }

    // Dropped on the section: packed, not taken for a scene folder.
    await on.uncheck('#pack-check');
    await on.selectOption('#pack-alpha-from', 'auto');
    await on.evaluate(async (bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.png', { type: 'image/png' }));
      document.querySelector('#pack-files-drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, Array.from(inputs['grey-alpha8.png']));
    const dropped = await on.evaluate(() => window.snowPack.settled());
    assert.equal(dropped.how, 'written', dropped.note);
    assert.deepEqual(dropped.words, ['dropped.png']);
    const native = nativePack(['dropped.png'], { 'dropped.png': inputs['grey-alpha8.png'] });
    assert.equal(sha256(await readOriginPrivate(on, 'packed/images', 'dropped.alpha')), native.outputs[0].sha256);
    assert.equal(await on.evaluate(() => window.snowPage.state().scene), 'default.scene');

    // A file that is no PNG: snow-pack's refusal, and no record.
    await on.setInputFiles('#pack-files', [{ name: 'notes.png', mimeType: 'image/png', buffer: inputs['notes.png'] }]);
    const refused = await on.evaluate(() => window.snowPack.settled());
    assert.equal(refused.exitCode, 1);
    assert.equal(await on.textContent('#pack-output'), nativePack(['notes.png'], { 'notes.png': inputs['notes.png'] }).err.trimEnd());
    assert.equal(await readOriginPrivate(on, 'packed/images', 'notes.alpha'), null);
    await context.close();
  });

  // The first choice of folder is the open scene's archive folder when the
  // opened folder holds it (the list has it), and else the folder itself;
  // the author's choice stays while it is there.
  test('the first folder offered is the open scene\'s archive folder inside the opened one', async () => {
    const context = await browser.newContext();
    const on = await openPage(context);
    await copyToOriginPrivateFolder(on, '/fixture/', listFiles(kScenes), 'archives');
    const extra = {
      'recipes/here.scene': 'archive "."',
      'recipes/unset.scene': '',
      'recipes/up-and-back.scene': 'archive "../recipes/../images/"',
      'outside.scene': 'archive "../images"',
      'elsewhere.scene': 'archive "/images"',
      'not-there.scene': 'archive "art"',
      'broken.scene': 'archive "images"\nscreen',
    };
    for (const [file, line] of Object.entries(extra)) {
      const [folder, name] = file.includes('/') ? ['archives/recipes', file.split('/')[1]] : ['archives', file];
      await writeOriginPrivate(on, folder, name, Buffer.from(`screen 64 48\n${line}\nwait 1 frames\n`));
    }
    assert.equal(await openOriginPrivateFolder(on, 'archives'), true);
    await on.evaluate(() => window.snowPack.ready());
    const cases = [
      ['default.scene', 'images'],
      ['recipes/blizzard.scene', 'images'],
      ['recipes/here.scene', 'recipes'],
      ['recipes/unset.scene', 'recipes'],
      ['recipes/up-and-back.scene', 'images'],
      ['outside.scene', ''],
      ['elsewhere.scene', ''],
      ['not-there.scene', ''],
      ['broken.scene', ''],
    ];
    const offered = [];
    for (const [scene] of cases) {
      await on.evaluate((s) => window.snowPage.openScene(s, 1), scene);
      offered.push([scene, await on.inputValue('#pack-into')]);
    }
    assert.deepEqual(offered, cases);
    // The author's choice stays from scene to scene; made files go there.
    await on.selectOption('#pack-into', 'recipes');
    await on.evaluate(() => window.snowPage.openScene('default.scene', 1));
    assert.equal(await on.inputValue('#pack-into'), 'recipes');
    await on.selectOption('#pack-shape', 'round');
    await on.fill('#pack-size', '7');
    await on.click('#pack-make');
    assert.equal((await on.evaluate(() => window.snowPack.settled())).how, 'written');
    const round7 = nativeMade(['--make', 'round', '--size', '7']);
    assert.deepEqual(await readOriginPrivate(on, 'archives/recipes', 'round7.alpha'), round7['round7.alpha']);
    await context.close();
  });

  test('a scene that waits for its flake plays once the page has made it', async () => {
    const folder = fs.mkdtempSync(path.join(scratch, 'waiting-'));
    const scene = 'screen 64 48\narchive "."\nseed 7\nLoadFlakeImage "round6" 0\nSetLayerClip 0 0 0 64 48\n' +
      'AddFlakeGroup 0 0 30 200\nShowLayers 0 1\nStartSnow\nwait 80 frames\n';
    fs.writeFileSync(path.join(folder, 'waits.scene'), scene);
    const local = await serve({ '/fixture/': folder, '/': kWebBuild });
    const context = await browser.newContext();
    const on = await context.newPage();
    try {
      await on.goto(`${local.url}/index.html#frame=40`);
      await on.evaluate(() => window.snowPage.ready);
      await copyToOriginPrivateFolder(on, '/fixture/', ['waits.scene'], 'waiting');
      // It plays without its flakes, saying that the image is missing.
      assert.equal(await openOriginPrivateFolder(on, 'waiting'), true);
      assert.match(await on.textContent('#messages'), /has no image named "round6"/);
      const without = await on.evaluate(() => window.snowPage.frameHash(40));
      await on.evaluate(() => window.snowPack.ready());
      await on.selectOption('#pack-shape', 'round');
      await on.fill('#pack-size', '6');
      await on.click('#pack-make');
      assert.equal((await on.evaluate(() => window.snowPack.settled())).how, 'written');
      // The next look at the folder's files reads the new one and plays
      // the scene again at the frame shown.
      await on.waitForFunction(() => !document.querySelector('#messages').textContent.includes('round6'));
      fs.writeFileSync(path.join(folder, 'round6.alpha'), nativeMade(['--make', 'round', '--size', '6'])['round6.alpha']);
      const expected = nativeFrame(path.join(folder, 'waits.scene'), 40, scratch);
      assert.notEqual(without.sha256, expected.sha256);
      assert.deepEqual(await on.evaluate(() => window.snowPage.frameHash(40)), { ok: true, ...expected });
    } finally {
      await context.close();
      await local.close();
    }
  });

  test('without a folder the page may write in, the files are downloaded', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const on = await openPage(context, { withoutFolderApi: true });
    const chooser = on.waitForEvent('filechooser');
    await on.click('#open');
    await (await chooser).setFiles(kScenes);
    await on.waitForFunction(() => window.snowPage.state().shown === 1);
    assert.match(await on.textContent('#pack-where'), /downloaded/);
    await on.selectOption('#pack-shape', 'round');
    await on.fill('#pack-size', '16');
    await on.fill('#pack-name', 'disc.alpha');
    await on.check('#pack-png');
    const downloads = [];
    on.on('download', (download) => downloads.push(download));
    await on.click('#pack-make');
    assert.equal((await on.evaluate(() => window.snowPack.settled())).how, 'downloaded');
    for (let i = 0; i < 50 && downloads.length < 2; ++i) await new Promise((r) => setTimeout(r, 100));
    const expected = nativeMade(['--make', 'round', '--size', '16', '-o', 'disc.alpha', '--png']);
    const got = {};
    for (const download of downloads) got[download.suggestedFilename()] = fs.readFileSync(await download.path());
    assert.deepEqual(got, expected);
    await context.close();
  });

  test('the single-file page makes snow-pack\'s files from file://', async () => {
    const single = await browser.newPage();
    const errors = [];
    single.on('pageerror', (error) => errors.push(error.message));
    await single.goto(pathToFileURL(path.join(kWebBuild, 'snow-studio.html')).href);
    await single.evaluate(() => window.snowPage.ready);
    await single.evaluate(() => window.snowPack.ready());
    const words = ['--make', 'soft', '--size', '40', '--png', '--check'];
    const answer = await single.evaluate(async (w) => {
      const ran = await window.snowPack.run(w);
      return { ...ran, outputs: ran.outputs.map((o) => ({ name: o.name, bytes: Array.from(o.bytes) })) };
    }, words);
    const expected = nativeMade(words);
    assert.deepEqual(Object.fromEntries(answer.outputs.map((o) => [o.name, Buffer.from(o.bytes)])), expected);
    assert.deepEqual(errors, []);
    await single.close();
  });
});
