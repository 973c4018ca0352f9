// The page's flake images and masks: `snow-pack --make` flakes and PNG
// files packed into records, by snow-pack's own code in a worker of their
// own (pack_worker.js), from the words that the controls make, so that the
// files, the reports and the refusals are snow-pack's. What a run wrote
// goes into the open scene folder where the browser gave its handle
// (never over a file there without asking, all of a run's files or none),
// and is downloaded otherwise.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const studio = window.snowStudio;
  const kProgram = 'snow-pack';
  const kTypes = { '.png': 'image/png' };

  // ---- The worker, made when the section is first opened ----

  let started = null;  // a promise of { worker, choices }

  function packWorker() {
    if (started === null) {
      started = (async () => {
        const sources = await studio.packSources;
        const worker = new studio.SnowWorker(sources.scripts);
        const choices = await worker.call('packInit', { wasm: sources.wasm }, [sources.wasm]);
        showChoices(choices);
        return { worker, choices };
      })();
    }
    return started;
  }

  function showChoices(choices) {
    $('pack-shape').replaceChildren(...choices.shapes.map((name) => new Option(name, name)));
    $('pack-alpha-from').replaceChildren(...choices.alphaSources.map((name) => new Option(name, name)));
    $('pack-size').title = `--size: width and height, ${choices.minSize} to ${choices.maxSize} pixels`;
    $('pack-usage').textContent = choices.usage;
  }

  // ---- The words, as an author would type them ----

  const option = (on, ...words) => (on ? words : []);

  function makeWords() {
    const name = $('pack-name').value.trim();
    return ['--make', $('pack-shape').value, '--size', $('pack-size').value.trim(), ...option(name, '-o', name),
            ...option($('pack-png').checked, '--png'), ...option($('pack-check').checked, '--check')];
  }

  function packWords(fileName) {
    const alpha = $('pack-alpha-from').value;
    return [...option(alpha && alpha !== 'auto', '--alpha-from', alpha), ...option($('pack-invert').checked, '--invert'),
            ...option($('pack-check').checked, '--check'), ...option(fileName.startsWith('-'), '--'), fileName];
  }

  // The command line, quoted for a shell where a word needs it.
  function commandLine(words) {
    const quote = (word) => (/^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);
    return [kProgram, ...words].map(quote).join(' ');
  }

  // ---- Where the files go ----

  function folderPaths() {
    const { files } = studio.folder();
    const folders = new Set(['']);
    for (const file of files) {
      const parts = file.path.split('/').slice(0, -1);
      for (let i = 1; i <= parts.length; ++i) folders.add(parts.slice(0, i).join('/'));
    }
    return [...folders].sort();
  }

  // The folder choice follows the open folder. The author's choice stays
  // while that folder is still there; until then (or once it is gone) the
  // choice is the open scene's archive folder, where the scene looks its
  // images up, when the opened folder holds it, and else the opened folder
  // itself.
  let chosen = null;

  function showWhere() {
    const { directory, name } = studio.folder();
    const into = $('pack-into');
    const paths = directory ? folderPaths() : [];
    into.replaceChildren(...paths.map((path) => new Option(path === '' ? `${name || 'the folder'} itself` : path, path)));
    const archive = studio.view.archiveFolder;
    if (paths.length > 0) into.value = paths.includes(chosen) ? chosen : paths.includes(archive) ? archive : '';
    into.disabled = !directory;
    $('pack-where').textContent = directory ? '' : 'no folder open that the page may write in: the files are downloaded';
  }

  const joinPath = (folder, name) => (folder ? `${folder}/${name}` : name);

  async function folderHandle(directory, path) {
    let folder = directory;
    for (const part of path.split('/').filter(Boolean)) folder = await folder.getDirectoryHandle(part);
    return folder;
  }

  // Each output's handle in the folder, or null when none is there yet; a
  // folder of that name is refused in snow-pack's words.
  async function existingFiles(folder, outputs, where) {
    const found = [];
    for (const output of outputs) {
      try {
        found.push(await folder.getFileHandle(output.name));
      } catch (error) {
        if (error.name === 'TypeMismatchError') throw new Error(`${joinPath(where, output.name)}: is a folder`);
        if (error.name !== 'NotFoundError') throw error;
        found.push(null);
      }
    }
    return found;
  }

  // Resolves true when the author lets the files named be replaced.
  function askToReplace(paths) {
    return new Promise((resolve) => {
      const ask = $('pack-ask');
      const note = document.createElement('span');
      note.textContent = `${paths.join(' and ')} ${paths.length === 1 ? 'is' : 'are'} there already. `;
      const answer = (replace) => () => {
        ask.replaceChildren();
        resolve(replace);
      };
      const replace = document.createElement('button');
      replace.id = 'pack-replace';
      replace.textContent = paths.length === 1 ? 'Replace it' : 'Replace them';
      replace.onclick = answer(true);
      const keep = document.createElement('button');
      keep.id = 'pack-keep';
      keep.textContent = 'Keep the folder\'s';
      keep.onclick = answer(false);
      ask.replaceChildren(note, replace, keep);
    });
  }

  // Every output written, or none: each goes to a writable (whose bytes
  // reach the file only when it closes), and they are closed only once all
  // are written; a file made for a writable that failed is removed again.
  async function writeAll(folder, outputs, found) {
    const handles = [];
    const writables = [];
    try {
      for (const [i, output] of outputs.entries()) {
        handles.push(found[i] || await folder.getFileHandle(output.name, { create: true }));
        writables.push(await handles[i].createWritable());
        await writables[i].write(output.bytes);
      }
    } catch (error) {
      await Promise.all(writables.map((writable) => writable.abort().catch(() => {})));
      await Promise.all(outputs.map((output, i) => (found[i] || !handles[i] ? null
        : folder.removeEntry(output.name).catch(() => {}))));
      throw error;
    }
    for (const writable of writables) await writable.close();
    return handles;
  }

  // The presets write their images the same way (presets.js).
  studio.writeAll = writeAll;

  async function writeIntoFolder(directory, where, outputs) {
    if (directory.queryPermission && (await directory.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
        (await directory.requestPermission({ mode: 'readwrite' })) !== 'granted') {
      return { how: 'refused', note: 'not written: the browser was not allowed to write in the folder' };
    }
    const folder = await folderHandle(directory, where);
    const found = await existingFiles(folder, outputs, where);
    const there = outputs.filter((output, i) => found[i]).map((output) => joinPath(where, output.name));
    if (there.length > 0 && !(await askToReplace(there))) {
      return { how: 'kept', note: `not written: ${there.join(' and ')} kept as ${there.length === 1 ? 'it is' : 'they are'}` };
    }
    const handles = await writeAll(folder, outputs, found);
    outputs.forEach((output, i) => studio.addFile(joinPath(where, output.name), output.bytes.slice().buffer, handles[i]));
    return { how: 'written', note: `written into ${where || 'the folder'}: ${outputs.map((o) => o.name).join(', ')}` };
  }

  function downloadAll(outputs) {
    for (const output of outputs) {
      const extension = output.name.slice(output.name.lastIndexOf('.'));
      studio.download(output.name, output.bytes, kTypes[extension] || 'application/octet-stream');
    }
    return { how: 'downloaded', note: `downloaded: ${outputs.map((o) => o.name).join(', ')}` };
  }

  async function deliver(outputs) {
    const { directory } = studio.folder();
    if (!directory || typeof FileSystemFileHandle === 'undefined' ||
        typeof FileSystemFileHandle.prototype.createWritable !== 'function') {
      return downloadAll(outputs);
    }
    try {
      return await writeIntoFolder(directory, $('pack-into').value, outputs);
    } catch (error) {
      return { how: 'failed', note: `${kProgram}: ${error.message}; nothing written` };
    }
  }

  // ---- Runs ----

  // The runs in turn, the last one's result, and the files being read for
  // runs not yet asked for.
  const runs = { last: null, queue: Promise.resolve(), reading: Promise.resolve() };

  function say(lines) {
    const output = $('pack-output');
    output.textContent = lines.filter(Boolean).join('\n');
  }

  // One snow-pack run at a time: its words, the inputs ({ name, bytes }),
  // and what became of its files.
  function run(words, inputs = []) {
    const go = async () => {
      const { worker } = await packWorker();
      showWhere();
      $('pack-command').textContent = commandLine(words);
      let answer;
      try {
        answer = await worker.call('pack', { words, inputs });
      } catch (error) {
        answer = { exitCode: null, out: '', err: `${kProgram}: the page's pack worker failed: ${error.message}\n`, outputs: [] };
      }
      let delivered = { how: 'none', note: '' };
      if (answer.exitCode === 0 && answer.outputs.length > 0) delivered = await deliver(answer.outputs);
      const result = { words, ...answer, ...delivered };
      say([answer.out.trimEnd(), answer.err.trimEnd(), delivered.note]);
      runs.last = result;
      return result;
    };
    runs.queue = runs.queue.then(go, go);
    return runs.queue;
  }

  async function packFiles(files) {
    const results = [];
    for (const file of files) {
      results.push(await run(packWords(file.name), [{ name: file.name, bytes: await file.arrayBuffer() }]));
    }
    // Each file's lines, one after another.
    say(results.map((r) => [r.out.trimEnd(), r.err.trimEnd(), r.note].filter(Boolean).join('\n')));
    return results;
  }

  function wire() {
    $('pack').addEventListener('toggle', () => {
      if ($('pack').open) {
        packWorker();
        showWhere();
      }
    });
    $('pack').addEventListener('pointerenter', showWhere);
    $('pack-into').addEventListener('change', () => { chosen = $('pack-into').value; });
    // Another scene, or an edit of its archive line, moves the first choice.
    studio.afterTuning.push(showWhere);
    $('pack-make').onclick = () => run(makeWords());
    $('pack-files').onchange = () => {
      const files = [...$('pack-files').files];
      $('pack-files').value = '';
      runs.reading = packFiles(files);
    };
    const drop = $('pack-files-drop');
    // PNG files dropped here are packed; the page's own drop (a scene
    // folder) does not see them.
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      event.stopPropagation();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      drop.classList.remove('over');
      runs.reading = packFiles([...event.dataTransfer.files]);
    });
  }

  wire();

  // What the browser tests use: the section opened and its worker ready, a
  // run of any words (the same worker as the controls, without delivery),
  // the last run from the controls, and the PNG encoder's check.
  window.snowPack = {
    async ready() {
      $('pack').open = true;
      await packWorker();
      showWhere();
    },
    async run(words, inputs = []) {
      const { worker } = await packWorker();
      return worker.call('pack', { words, inputs });
    },
    async settled() {
      await runs.reading;
      await runs.queue;
      return runs.last;
    },
    async encodePng(image) {
      const { worker } = await packWorker();
      return worker.call('encodePng', image);
    },
  };
})();
