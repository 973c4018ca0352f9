// The page: open a scene folder, play it on the canvas at the scene's pace,
// pause, step, scrub, and open at the frame in the address (#frame=N). The
// module runs in a worker (worker.js); this file only reads folders, asks
// for frames and shows them.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('picture');
  const context = canvas.getContext('2d');
  const status = $('status');
  const messages = $('messages');

  // ---- The worker, made from a Blob URL of the module's sources ----

  async function fetchSources() {
    const inline = document.getElementById('snow-sources');
    if (inline) {
      // The single-file page: every source inlined, the wasm as base64.
      const sources = JSON.parse(inline.textContent);
      const binary = atob(sources.wasm);
      const wasm = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) wasm[i] = binary.charCodeAt(i);
      return {
        scripts: [sources.codecs, sources.module, sources.worker, sources.exportCodecs, sources.workerExports],
        packScripts: [sources.codecs, sources.module, sources.worker, sources.packWorker],
        wasm: wasm.buffer,
      };
    }
    const text = async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`cannot load ${name}: ${response.status}`);
      return response.text();
    };
    const [codecs, module, worker, exportCodecs, workerExports, packWorker, wasm] = await Promise.all([
      text('snow-codecs.js'), text('snow.js'), text('snow-worker.js'),
      text('snow-export-codecs.js'), text('snow-worker-exports.js'), text('snow-pack-worker.js'),
      fetch('snow.wasm').then((r) => {
        if (!r.ok) throw new Error(`cannot load snow.wasm: ${r.status}`);
        return r.arrayBuffer();
      }),
    ]);
    return {
      scripts: [codecs, module, worker, exportCodecs, workerExports],
      packScripts: [codecs, module, worker, packWorker],
      wasm,
    };
  }

  class SnowWorker {
    constructor(scripts) {
      const blob = new Blob(scripts.map((s) => s + '\n'), { type: 'text/javascript' });
      this.url = URL.createObjectURL(blob);
      this.worker = new Worker(this.url);
      this.waiting = new Map();
      this.nextId = 1;
      this.worker.onmessage = ({ data }) => {
        const pending = this.waiting.get(data.id);
        this.waiting.delete(data.id);
        if (data.failure) pending.reject(new Error(data.failure));
        else pending.resolve(data.answer);
      };
    }
    call(type, args = {}, transfer = []) {
      const id = this.nextId++;
      return new Promise((resolve, reject) => {
        this.waiting.set(id, { resolve, reject });
        this.worker.postMessage({ id, type, ...args }, transfer);
      });
    }
  }

  // ---- Reading a scene folder ----

  // Files larger than this are left out (a scene and its images are far
  // smaller; the engine refuses larger records anyway).
  const kMaxFileBytes = 64 << 20;

  const stampOf = (file) => ({ lastModified: file.lastModified, size: file.size });
  const sameStamp = (a, b) => a.lastModified === b.lastModified && a.size === b.size;

  async function filesFromHandle(directory, prefix = '', out = []) {
    for await (const [name, handle] of directory.entries()) {
      if (handle.kind === 'directory') {
        await filesFromHandle(handle, prefix + name + '/', out);
      } else {
        const file = await handle.getFile();
        // The handle is kept for saving back and, with the file's stamp,
        // for telling a change on disk.
        if (file.size <= kMaxFileBytes) {
          out.push({ path: prefix + name, bytes: await file.arrayBuffer(), handle, stamp: stampOf(file) });
        }
      }
    }
    return out;
  }

  // <input webkitdirectory>: paths start with the folder's own name.
  async function filesFromList(list) {
    const out = [];
    for (const file of list) {
      const path = (file.webkitRelativePath || file.name).split('/').slice(1).join('/') || file.name;
      if (file.size <= kMaxFileBytes) out.push({ path, bytes: await file.arrayBuffer() });
    }
    return out;
  }

  async function filesFromEntry(entry, prefix = '', out = []) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      if (file.size <= kMaxFileBytes) out.push({ path: prefix + entry.name, bytes: await file.arrayBuffer() });
      return out;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await filesFromEntry(child, prefix + entry.name + '/', out);
    }
    return out;
  }

  // ---- Playing ----

  const view = {
    snow: null,
    frameIntervalMs: 42,
    files: [],
    scene: null,
    shown: 0,       // the frame on the canvas
    sceneLength: 0, // the scene's waits in frames, from the last frame shown
    wanted: 0,      // the frame asked for last
    asking: false,  // a frame request is with the worker
    playing: false,
    lastShownAt: 0,
    error: null,
    onShown: [],    // callbacks waiting for a frame
    tuning: null,   // the tuning model's description (web/tuning_json.h)
    text: null,     // the scene's text as edited (bytes)
    edits: Promise.resolve(),  // edits go to the worker one after another
  };

  // Where the page's other scripts (outlines.js, readouts.js) hear that a
  // frame was shown (with the worker's answer and its readouts), that the
  // model changed (its description), that an edit's frame is on the
  // canvas (the milliseconds since the edit was sent) and that the scene
  // was opened from the folder's files (again after a change on disk).
  const listeners = { afterShow: [], afterTuning: [], afterEdit: [], afterOpen: [] };

  function frameFromAddress() {
    const match = /(?:^#|&)frame=(\d+)/.exec(location.hash);
    return match ? Math.max(1, Number(match[1])) : 1;
  }

  function sceneFromAddress() {
    const match = /(?:^#|&)scene=([^&]+)/.exec(location.hash);
    return match ? decodeURIComponent(match[1]) : null;
  }

  function writeAddress() {
    const scene = view.scene ? `&scene=${encodeURIComponent(view.scene)}` : '';
    history.replaceState(null, '', `#frame=${view.shown}${scene}`);
  }

  // The frame shown as RGB, the engine's picture (the PNG button, the
  // tests), made from the canvas's RGBA when first asked for.
  let shownRgb = null;
  Object.defineProperty(view, 'lastRgb', {
    get() {
      if (shownRgb === null && view.lastRgba) {
        const rgba = view.lastRgba;
        shownRgb = new Uint8Array((rgba.length / 4) * 3);
        for (let i = 0, j = 0; j < rgba.length; i += 3, j += 4) {
          shownRgb[i] = rgba[j];
          shownRgb[i + 1] = rgba[j + 1];
          shownRgb[i + 2] = rgba[j + 2];
        }
      }
      return shownRgb;
    },
  });

  function show(answer) {
    const { width, height, rgba } = answer;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // The worker sends the picture as the canvas takes it too (RGBA).
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    view.shown = answer.frame;
    view.lastRgba = rgba;
    shownRgb = null;
    view.lastCostMs = answer.ms;
    view.startedFrom = answer.startedFrom;
    view.sceneLength = answer.sceneLength;
    for (const listener of listeners.afterShow) listener(answer);
    $('frame').value = String(answer.frame);
    const scrub = $('scrub');
    // The slider spans the scene, and beyond it once the frames go past.
    const reach = Math.max(answer.sceneLength, 1);
    scrub.max = String(answer.frame > reach ? Math.max(Number(scrub.max), answer.frame * 2) : reach);
    scrub.value = String(answer.frame);
    status.textContent = `${view.scene}: frame ${answer.frame}` +
      (answer.nextLine ? `, line ${answer.nextLine} next` : ', the scene has ended') +
      ` (${answer.ms.toFixed(1)} ms)`;
    writeAddress();
  }

  function showMessages(text) {
    messages.textContent = text || '';
  }

  // Asks the worker for the frame wanted, one request at a time: when the
  // author scrubs on, only the last frame asked for is played.
  async function pump() {
    if (view.asking || view.wanted === view.shown || view.snow === null || view.scene === null) return;
    view.asking = true;
    const frame = view.wanted;
    try {
      const answer = await view.snow.call('frame', { frame });
      if (answer.ok) {
        show(answer);
        view.error = null;
      } else {
        view.error = answer.report || `frame ${frame} cannot be reached`;
        view.wanted = view.shown;
        view.playing = false;
      }
      showMessages(answer.report);
    } finally {
      view.asking = false;
    }
    const waiting = view.onShown;
    view.onShown = [];
    for (const done of waiting) done();
    pump();
  }

  function goTo(frame) {
    view.wanted = Math.max(1, Math.floor(frame));
    pump();
    return new Promise((resolve) => {
      if (!view.asking && view.wanted === view.shown) resolve();
      else view.onShown.push(resolve);
    });
  }

  // ---- The loop: the frames from In to Out, which playing wraps ----

  // Either end may be unset: without In the loop starts at frame 1, without
  // Out it ends with the scene (loopRange), as the window's does.
  const loop = { first: null, last: null };

  function showLoop() {
    const set = loop.first !== null || loop.last !== null;
    $('loop').textContent = !set ? '' : loop.last === null ? `loop from ${loop.first}`
      : `loop ${loop.first ?? 1} to ${loop.last}`;
    $('loop-clear').disabled = !set;
  }

  // As the window's i and o: an end past the other one unsets the other.
  function setLoopIn() {
    loop.first = Math.max(1, view.shown);
    if (loop.last !== null && loop.last < loop.first) loop.last = null;
    showLoop();
  }
  function setLoopOut() {
    loop.last = Math.max(1, view.shown);
    if (loop.first !== null && loop.first > loop.last) loop.first = null;
    showLoop();
  }
  function clearLoop() {
    loop.first = loop.last = null;
    showLoop();
  }

  // The loop's frames as playing and the exports take them: In or 1 to
  // Out or the scene's end (set: whether either end is set; without, the
  // exports take the whole scene and playing goes on past its end).
  function loopRange() {
    const first = loop.first ?? 1;
    return { set: loop.first !== null || loop.last !== null, first,
             last: loop.last ?? Math.max(view.sceneLength, first) };
  }

  // The frame that playing shows after this one: the loop's first after
  // its last, or when playing starts outside it.
  function nextPlayed(frame) {
    const { set, first, last } = loopRange();
    if (!set) return frame + 1;
    return frame >= last || frame < first ? first : frame + 1;
  }

  function tick(now) {
    if (view.playing && !view.asking && now - view.lastShownAt >= view.frameIntervalMs) {
      view.lastShownAt = now;
      goTo(nextPlayed(view.shown));
    }
    requestAnimationFrame(tick);
  }

  function setPlaying(playing) {
    view.playing = playing;
    $('play').textContent = playing ? 'Pause' : 'Play';
  }

  // directory: the folder's handle, where the browser gave one (pack.js
  // writes into it).
  async function openFiles(files, directory = null) {
    view.files = files;
    view.directory = directory;
    const scenes = files.map((f) => f.path).filter((p) => p.endsWith('.scene')).sort();
    const choice = $('scene');
    choice.replaceChildren(...scenes.map((path) => new Option(path, path)));
    if (scenes.length === 0) {
      showMessages('the folder holds no .scene file');
      return false;
    }
    const asked = sceneFromAddress();
    const scene = scenes.includes(asked) ? asked : scenes.includes('default.scene') ? 'default.scene' : scenes[0];
    choice.value = scene;
    return openScene(scene, frameFromAddress());
  }

  async function openScene(scene, frame = 1) {
    setPlaying(false);
    showRefusal(null);
    view.scene = scene;
    view.shown = 0;
    // Each open sends the files afresh, so the worker's folder is the one read.
    const answer = await view.snow.call('open', { files: view.files.map((f) => ({ path: f.path, bytes: f.bytes })), scene });
    for (const listener of listeners.afterOpen) listener();
    showMessages(answer.report);
    openTuning(answer);
    if (!answer.ok) {
      view.error = answer.report;
      status.textContent = `${scene} cannot be played`;
      return false;
    }
    view.error = null;
    await goTo(frame);
    return view.error === null;
  }

  // ---- The panel: the scene's numbers by layer, edits, undo and redo ----

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
  // Bytes as a string of one character each, for the browser's storage.
  const bytesToBinary = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
  const binaryToBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

  function sceneFile() {
    return view.files.find((f) => f.path === view.scene) || null;
  }

  function panelShape(tuning) {
    return JSON.stringify(tuning ? tuning.settings.map((s) => [s.label, s.values.map((v) => [v.index, v.label])]) : null);
  }

  function valueRow(value) {
    const row = document.createElement('div');
    row.className = 'value';
    row.dataset.index = String(value.index);
    const label = document.createElement('label');
    label.textContent = value.label;
    const slider = document.createElement('input');
    slider.type = 'range';
    const typed = document.createElement('input');
    typed.type = 'number';
    const id = `value-${value.index}`;
    typed.id = id;
    label.htmlFor = id;
    const send = (text) => {
      const number = Number.parseInt(text, 10);
      if (Number.isNaN(number)) return updateRow(row, view.tuning && findValue(value.index));
      return setValue(value.index, number);
    };
    slider.oninput = () => { typed.value = slider.value; };
    slider.onchange = () => send(slider.value);
    typed.onchange = () => send(typed.value);
    row.append(label, slider, typed);
    updateRow(row, value);
    return row;
  }

  function updateRow(row, value) {
    if (!value) return;
    const [label, slider, typed] = row.children;
    slider.min = String(Math.min(value.min, value.value));
    slider.max = String(Math.max(value.max, value.value));
    slider.value = typed.value = String(value.value);
    slider.disabled = typed.disabled = !value.writable;
    const notes = [`line ${value.line}`];
    if (value.variable) notes.push(value.variable);
    if (value.alsoUsedBy) notes.push(value.alsoUsedBy);
    if (!value.writable) notes.push(value.whyNotWritable);
    label.title = slider.title = typed.title = notes.join('; ');
    row.classList.toggle('changed', value.changed);
  }

  function findValue(index) {
    for (const setting of view.tuning.settings) {
      const found = setting.values.find((v) => v.index === index);
      if (found) return found;
    }
    return null;
  }

  // The panel for the model's description: rebuilt when the settings are
  // others (a line added or removed), otherwise the numbers put in place,
  // so a field being typed in keeps its focus.
  function showPanel(tuning) {
    const settings = $('settings');
    const shape = panelShape(tuning);
    if (shape !== view.panelShape) {
      view.panelShape = shape;
      const byLayer = new Map();
      for (const setting of tuning ? tuning.settings : []) {
        if (!byLayer.has(setting.layer)) byLayer.set(setting.layer, []);
        byLayer.get(setting.layer).push(setting);
      }
      const layers = [...byLayer.keys()].sort((a, b) => (a < 0) - (b < 0) || a - b);
      settings.replaceChildren(...layers.map((layer) => {
        const box = document.createElement('fieldset');
        const legend = document.createElement('legend');
        legend.textContent = layer >= 0 ? `layer ${layer}` : 'the scene';
        box.append(legend);
        for (const setting of byLayer.get(layer)) {
          const title = document.createElement('div');
          title.className = 'setting';
          title.textContent = setting.label;
          box.append(title, ...setting.values.map(valueRow));
        }
        return box;
      }));
    } else if (tuning) {
      for (const row of settings.querySelectorAll('.value')) updateRow(row, findValue(Number(row.dataset.index)));
    }
    $('undo').disabled = !(tuning && tuning.canUndo);
    $('redo').disabled = !(tuning && tuning.canRedo);
    $('save').disabled = !(tuning && tuning.modified);
    $('download').disabled = !tuning;
    $('saved').textContent = tuning && tuning.modified ? 'changed, not saved' : '';
  }

  function takeTuning(answer) {
    view.tuning = answer.tuning || null;
    view.text = answer.text || null;
    view.archiveFolder = answer.archiveFolder ?? null;  // pack.js's first choice of folder
    showPanel(view.tuning);
    for (const listener of listeners.afterTuning) listener(view.tuning);
  }

  // ---- The copy of unsaved edits in the browser's storage ----

  function copyKey() {
    return `snow-unsaved:${view.folderName || ''}/${view.scene}`;
  }

  // Kept after every edit while the text differs from the one saved, so a
  // closed tab or a crash loses nothing; removed once saved or undone.
  function keepCopy() {
    const file = sceneFile();
    try {
      if (view.tuning && view.tuning.modified && file) {
        localStorage.setItem(copyKey(), JSON.stringify({
          base: bytesToBinary(new Uint8Array(file.bytes)), text: bytesToBinary(view.text),
        }));
      } else {
        localStorage.removeItem(copyKey());
      }
    } catch (error) {
      showMessages(`the unsaved edits could not be kept in the browser's storage: ${error.message}`);
    }
  }

  // A copy left by an earlier visit, offered back when it differs from the
  // file; taken back, it is one edit (undo brings the file's text back).
  function offerCopy() {
    const offer = $('offer');
    offer.replaceChildren();
    const file = sceneFile();
    let copy = null;
    try {
      copy = JSON.parse(localStorage.getItem(copyKey()) || 'null');
    } catch {
      copy = null;
    }
    if (!copy || !file || !view.tuning) return;
    const onDisk = new Uint8Array(file.bytes);
    const edited = binaryToBytes(copy.text);
    if (sameBytes(edited, onDisk)) {
      localStorage.removeItem(copyKey());
      return;
    }
    const note = document.createElement('span');
    note.textContent = sameBytes(binaryToBytes(copy.base), onDisk)
      ? `${view.scene} has edits from an earlier visit that were not saved. `
      : `${view.scene} has edits from an earlier visit that were not saved, made before the file changed on disk; ` +
        'taking them back replaces the file\'s text (undo brings it back). ';
    const take = document.createElement('button');
    take.id = 'take-copy';
    take.textContent = 'Take them back';
    take.onclick = async () => {
      offer.replaceChildren();
      await edit('replace', { text: edited.buffer });
    };
    const drop = document.createElement('button');
    drop.id = 'drop-copy';
    drop.textContent = 'Discard them';
    drop.onclick = () => {
      offer.replaceChildren();
      localStorage.removeItem(copyKey());
    };
    offer.append(note, take, drop);
  }

  function openTuning(answer) {
    takeTuning(answer);
    offerCopy();
  }

  // One edit (set, undo, redo, replace) at a time; when it took, the scene
  // plays again from the edited text up to the frame that was shown.
  function edit(action, args = {}) {
    const run = async () => {
      const started = performance.now();
      const answer = await view.snow.call('edit', { action, ...args });
      view.carried = answer.carried;
      if (!answer.edited) {
        view.lastWhy = answer.why;
        showMessages(answer.why);
        showPanel(view.tuning);  // the fields go back to the model's numbers
        return false;
      }
      takeTuning(answer);
      keepCopy();
      showMessages(answer.report);
      const frame = Math.max(1, view.shown);
      view.shown = 0;
      if (!answer.ok) {
        view.error = answer.report;
        status.textContent = `${view.scene} cannot be played`;
        return true;
      }
      view.error = null;
      await goTo(frame);
      for (const listener of listeners.afterEdit) listener(performance.now() - started);
      return true;
    };
    view.edits = view.edits.then(run, run);
    return view.edits;
  }

  const setValue = (index, number) => edit('set', { index, number });

  // ---- Saving ----

  function download(name, bytes, type = 'text/plain') {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name.split('/').pop();
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // Writes the edited text back through the file's handle, if the file
  // still holds the bytes read (saving.js); without a handle that can
  // write, the scene is downloaded.
  async function save() {
    await view.edits;
    view.saving = true;
    try {
      return await saveNow();
    } finally {
      view.saving = false;
    }
  }

  const showRefusal = (why) => window.SnowSaving.showRefusal($('save-problem'), why, {
    saveAgain: () => save(), download: () => view.text && download(view.scene, view.text),
  });

  async function saveNow() {
    const file = sceneFile();
    if (!file || !view.tuning || !view.text) return { ok: false, why: 'no scene is open' };
    const text = view.text;
    const refuse = (why) => {
      showMessages(why);
      return { ok: false, why };
    };
    let how = 'written';
    if (file.handle && typeof file.handle.createWritable === 'function') {
      const written = await window.SnowSaving.writeBack({
        handle: file.handle, scene: view.scene, read: new Uint8Array(file.bytes), text,
      });
      if (!written.ok) {
        $('saved').textContent = 'not saved';
        const why = written.changed ? await carryOntoDisk(file, written.why) : written.why;
        showRefusal(why);
        return refuse(why);
      }
      // The page's own write is no change on disk to reload.
      if (written.file) file.stamp = stampOf(written.file);
    } else {
      download(view.scene, text);
      how = 'downloaded';
    }
    showRefusal(null);
    file.bytes = text.slice().buffer;
    takeTuning(await view.snow.call('markSaved'));
    keepCopy();
    $('saved').textContent = how === 'written' ? 'saved' : 'downloaded (this browser cannot write the file)';
    return { ok: true, how };
  }

  // A save refused because the file changed on disk: as the window does,
  // the panel's edits go onto the file's text where the lines they changed
  // are as they were, as one edit on that text (undo gives the file's
  // text), and Save again saves them. The refusal, with what was carried.
  async function carryOntoDisk(file, why) {
    let now;
    let disk;
    try {
      now = await file.handle.getFile();
      disk = await now.arrayBuffer();
    } catch {
      return why;
    }
    const took = await edit('carry', { base: file.bytes, disk });
    const { count = 0, notCarried = [] } = view.carried || {};
    const notText = notCarried.map((line) => `; not carried: ${line}`).join('');
    if (!took) return `${why}; the panel's edits cannot be carried onto it${notText}`;
    file.bytes = disk;
    file.stamp = stampOf(now);
    keepCopy();
    view.diskNote = null;
    $('disk').replaceChildren();
    const total = count + notCarried.length;
    return `not saved: ${view.scene} has changed on disk since it was read; carried ${count} of the panel's ` +
      `${total} ${total === 1 ? 'edit' : 'edits'} onto it as it is now on disk: Save again saves them${notText}`;
  }

  // ---- The frame shown as a PNG file ----

  // The engine's picture of the frame on the canvas (not the canvas, which
  // a browser may colour-manage), downloaded as STEM-frame-NNNN.png: the
  // bytes of the native run's file of that frame.
  async function downloadFramePng() {
    await view.edits;
    if (!view.lastRgb || view.scene === null || view.error !== null) {
      showMessages('no frame is shown to write');
      return null;
    }
    const frame = view.shown;
    const { ok, png, why } = await view.snow.call('framePng', { width: canvas.width, height: canvas.height, rgb: view.lastRgb });
    if (!ok) {
      showMessages(`the frame's PNG was not written: ${why}`);
      return null;
    }
    const stem = view.scene.split('/').pop().replace(/\.[^.]*$/, '') || 'scene';
    const name = `${stem}-frame-${String(frame).padStart(4, '0')}.png`;
    download(name, png, 'image/png');
    return name;
  }

  // ---- Reloading when a file changes on disk ----

  // The files read through a handle are looked at every half second (their
  // time and size, which the API gives without reading them); a change
  // reloads the scene at the frame shown, as the window does, unless the
  // panel holds changes not saved: reloading would drop them, so the page
  // says so and takes the file's change only once they are saved, undone
  // or dropped with Reload.
  const kWatchIntervalMs = 500;

  async function changedOnDisk() {
    const changed = [];
    for (const file of view.files) {
      if (!file.handle) continue;
      const now = await file.handle.getFile().catch(() => null);
      if (now === null || !sameStamp(stampOf(now), file.stamp)) changed.push({ file, now });
    }
    return changed;
  }

  // The changed files read again (a removed one left out) and the scene
  // opened again at the frame shown; false when a file changed again while
  // it was read (the next look takes it).
  async function reloadFiles(changed) {
    const read = [];
    try {
      for (const { file, now } of changed) read.push(now && { bytes: await now.arrayBuffer(), stamp: stampOf(now) });
    } catch {
      return false;
    }
    changed.forEach(({ file }, i) => {
      if (read[i]) Object.assign(file, read[i]);
      else view.files.splice(view.files.indexOf(file), 1);
    });
    const playing = view.playing;
    const ok = await openScene(view.scene, Math.max(1, view.shown));
    $('disk').replaceChildren();
    view.diskNote = null;
    $('saved').textContent = 'reloaded from disk';
    if (ok && playing) setPlaying(true);
    return true;
  }

  function sayNotReloaded(changed) {
    const names = changed.map(({ file }) => file.path).join(', ');
    if (view.diskNote === names) return;
    view.diskNote = names;
    const note = document.createElement('span');
    note.textContent = `${names} changed on disk; not reloaded, since the panel holds changes not saved ` +
      '(Save carries them onto the file where their lines did not change; undo them, or Reload to take the ' +
      'file and drop them). ';
    const reload = document.createElement('button');
    reload.id = 'reload';
    reload.textContent = 'Reload';
    reload.onclick = () => watchOnce({ dropEdits: true });
    $('disk').replaceChildren(note, reload);
  }

  // One look at the files, in turn with the edits (a reload replaces the
  // model they edit).
  function watchOnce({ dropEdits = false } = {}) {
    const run = async () => {
      if (view.scene === null || view.saving) return;
      const changed = await changedOnDisk();
      if (changed.length === 0 || view.saving) return;
      if (!dropEdits && view.tuning && view.tuning.modified) sayNotReloaded(changed);
      else await reloadFiles(changed);
    };
    view.edits = view.edits.then(run, run);
    return view.edits;
  }

  function watchFiles() {
    watchOnce().finally(() => setTimeout(watchFiles, kWatchIntervalMs));
  }

  async function sha256(bytes) {
    const digest = await crypto.subtle.digest('SHA-256', bytes);
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function wireControls() {
    $('open').onclick = async () => {
      if (window.showDirectoryPicker) {
        try {
          const directory = await window.showDirectoryPicker();
          view.folderName = directory.name;
          await openFiles(await filesFromHandle(directory), directory);
        } catch (error) {
          if (error.name !== 'AbortError') showMessages(String(error));
        }
      } else {
        $('folder').click();
      }
    };
    $('folder').onchange = async () => {
      const first = $('folder').files[0];
      view.folderName = first ? (first.webkitRelativePath || '').split('/')[0] : '';
      return openFiles(await filesFromList($('folder').files));
    };
    $('scene').onchange = () => openScene($('scene').value, 1);
    $('play').onclick = () => setPlaying(!view.playing);
    $('step').onclick = () => {
      setPlaying(false);
      goTo(view.shown + 1);
    };
    $('back').onclick = () => {
      setPlaying(false);
      goTo(Math.max(1, view.shown - 1));
    };
    $('scrub').oninput = () => goTo(Number($('scrub').value));
    $('frame-png').onclick = downloadFramePng;
    $('loop-in').onclick = setLoopIn;
    $('loop-out').onclick = setLoopOut;
    $('loop-clear').onclick = clearLoop;
    // The window's keys for the loop, where no field takes the typing.
    const kLoopKeys = { i: setLoopIn, o: setLoopOut, l: clearLoop };
    document.addEventListener('keydown', (event) => {
      const key = kLoopKeys[event.key];
      if (!key || event.ctrlKey || event.altKey || event.metaKey || event.target.closest('input, select, textarea')) return;
      key();
    });
    $('undo').onclick = () => edit('undo');
    $('redo').onclick = () => edit('redo');
    $('save').onclick = () => save();
    $('download').onclick = () => view.text && download(view.scene, view.text);
    window.addEventListener('beforeunload', (event) => {
      if (!view.tuning || !view.tuning.modified) return;
      event.preventDefault();
      event.returnValue = '';
    });
    $('frame').onchange = () => goTo(Number($('frame').value));
    window.addEventListener('hashchange', () => {
      const frame = frameFromAddress();
      if (frame !== view.shown) goTo(frame);
    });
    document.body.addEventListener('dragover', (event) => event.preventDefault());
    document.body.addEventListener('drop', async (event) => {
      event.preventDefault();
      const item = [...event.dataTransfer.items].find((i) => i.kind === 'file');
      if (!item) return;
      if (item.getAsFileSystemHandle) {
        const handle = await item.getAsFileSystemHandle();
        if (handle && handle.kind === 'directory') return openFiles(await filesFromHandle(handle), handle);
      }
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      if (entry && entry.isDirectory) {
        const files = await filesFromEntry(entry);
        const strip = entry.name.length + 1;
        return openFiles(files.map((f) => ({ path: f.path.slice(strip), bytes: f.bytes })));
      }
      showMessages('drop a folder that holds a scene');
    });
  }

  // The pack worker's sources, once fetched (start).
  let announcePackSources;
  const packSources = new Promise((resolve) => { announcePackSources = resolve; });

  async function start() {
    const sources = await fetchSources();
    // The pack worker has a module of its own, made when first asked for.
    announcePackSources({ scripts: sources.packScripts, wasm: sources.wasm.slice(0) });
    view.snow = new SnowWorker(sources.scripts);
    const ready = await view.snow.call('init', { wasm: sources.wasm }, [sources.wasm]);
    view.frameIntervalMs = ready.frameIntervalMs;
    // From the navigation's start: what an author waits before the page answers.
    view.loadMs = performance.now();
    status.textContent = 'open a scene folder';
    wireControls();
    requestAnimationFrame(tick);
    watchFiles();
  }

  // What the browser tests use, since a browser driver cannot answer the
  // folder picker: a directory handle (a folder of the origin-private file
  // system) opened as a picked folder, frames by number with the SHA-256 of
  // their RGB, and the module's PNG reading and packing.
  window.snowPage = {
    ready: start(),
    openDirectory: async (handle) => {
      view.folderName = handle.name;
      return openFiles(await filesFromHandle(handle), handle);
    },
    openScene,
    async frameHash(frame) {
      await goTo(frame);
      if (view.error !== null || view.shown !== frame) return { ok: false, report: view.error };
      return { ok: true, width: canvas.width, height: canvas.height, sha256: await sha256(view.lastRgb) };
    },
    async readPng(path) {
      const answer = await view.snow.call('readPng', { path });
      return answer.ok ? { ...answer, pixels: undefined, sha256: await sha256(answer.pixels) } : answer;
    },
    async packPng(path) {
      const answer = await view.snow.call('packPng', { path });
      return answer.ok ? { ok: true, size: answer.record.length, sha256: await sha256(answer.record) } : answer;
    },
    loop: () => ({ ...loop }),
    state: () => ({ shown: view.shown, playing: view.playing, asking: view.asking, scene: view.scene,
                    error: view.error, loadMs: view.loadMs }),
    // The worker's time for the frame asked for last (its replay or step).
    lastCostMs: () => view.lastCostMs,
    // The checkpoint the replay of the frame shown started from (0: line 1),
    // and the checkpoints kept: their frames and bytes.
    startedFrom: () => view.startedFrom,
    checkpoints: () => view.snow.call('checkpoints'),
    // The panel's model, and edits and saving as its controls make them.
    tuning: () => view.tuning,
    setValue,
    undo: () => edit('undo'),
    redo: () => edit('redo'),
    save,
    // Resolves once the edits asked for have been made and their frame shown.
    settled: () => view.edits.then(() => undefined),
    play: () => setPlaying(true),
    pause: () => setPlaying(false),
  };

  // What the page's other scripts (exports.js, pack.js, outlines.js,
  // presets.js, readouts.js) work with.
  window.snowStudio = {
    call: (type, args, transfer) => view.snow.call(type, args, transfer),
    scene: () => view.scene,
    error: () => view.error,
    loop: () => ({ ...loop }),
    loopRange,
    settled: () => view.edits.then(() => undefined),
    pause: () => setPlaying(false),
    download,
    showMessages,
    // pack.js: a worker of its own from these sources, the open folder
    // (its handle where the browser gave one), and the files it writes
    // there (their bytes an ArrayBuffer), taken without a stamp so that the
    // next look at the files (kWatchIntervalMs) reloads the scene as for
    // any change on disk.
    SnowWorker,
    packSources,
    folder: () => ({ directory: view.directory || null, name: view.folderName || '', files: view.files }),
    // presets.js hands the stamp of a file the module has already.
    addFile(path, bytes, handle, stamp = { lastModified: -1, size: -1 }) {
      if (!view.files.some((f) => f.path === path)) {
        view.files.push({ path, bytes, handle, stamp });
      }
    },
    // For the panel's outlines, presets and readouts.
    view,
    canvas,
    edit,
    ...listeners,
  };
})();
