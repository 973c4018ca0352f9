// The presets: the recipes built into the module, each taken over into
// the open scene as one edit by the tuning room (snow_web_presets.cpp), the
// rest of the scene kept; undo takes it back. What the preset did, or why
// it was refused, is said under the menu (a refusal on the picture too).
//
// A preset brings its images as the window's does: the module says which
// files it adds to the scene's archive folder (the window's refusals
// first: a file there that differs, an image the recipe lacks), the page
// writes exactly those into the author's folder through its handle, all
// or none (pack.js's writeAll), and only then applies the preset, which
// copies them into the module's folder and edits the text; a failed write
// leaves no edit. Without a handle that writes they are downloaded, and the
// note says where they belong.
'use strict';

(() => {
  const studio = window.snowStudio;
  const choice = document.getElementById('preset');
  const apply = document.getElementById('apply-preset');
  const note = document.getElementById('preset-note');
  let presets = [];

  const canWrite = (directory) => directory && typeof FileSystemFileHandle !== 'undefined' &&
    typeof FileSystemFileHandle.prototype.createWritable === 'function';

  async function folderOf(directory, parts) {
    let folder = directory;
    for (const part of parts) folder = await folder.getDirectoryHandle(part);
    return folder;
  }

  // The files written into the author's folder, grouped by their folder,
  // each group all or none; a file of that name that the folder has now
  // (made since the folder was read) is never written over. A folder
  // written before a later one failed is taken back too.
  async function writeImages(directory, files) {
    if (directory.queryPermission && (await directory.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
        (await directory.requestPermission({ mode: 'readwrite' })) !== 'granted') {
      throw new Error('the browser was not allowed to write in the folder');
    }
    const groups = new Map();
    for (const file of files) {
      const parts = file.path.split('/');
      const where = parts.slice(0, -1).join('/');
      if (!groups.has(where)) groups.set(where, { parts: parts.slice(0, -1), outputs: [] });
      groups.get(where).outputs.push({ name: parts[parts.length - 1], bytes: file.bytes, path: file.path });
    }
    const written = [];
    try {
      for (const { parts, outputs } of groups.values()) {
        const folder = await folderOf(directory, parts);
        for (const output of outputs) {
          const there = await folder.getFileHandle(output.name).then(() => true, (error) => {
            if (error.name === 'NotFoundError') return false;
            throw error;
          });
          if (there) throw new Error(`${output.path} is there already (it came after the folder was read)`);
        }
        const handles = await studio.writeAll(folder, outputs, outputs.map(() => null));
        written.push({ folder, outputs, handles });
      }
    } catch (error) {
      for (const { folder, outputs } of written) {
        await Promise.all(outputs.map((output) => folder.removeEntry(output.name).catch(() => {})));
      }
      throw error;
    }
    return written;
  }

  // The preset's files into the author's folder, or downloaded: how, what
  // the note says, and a way to take written files back.
  async function deliverImages(files) {
    const names = files.map((file) => file.path || file.to);
    const outside = files.find((file) => file.path === null);
    const { directory } = studio.folder();
    if (!canWrite(directory) || outside) {
      for (const file of files) studio.download(file.to.split('/').pop(), file.bytes, 'application/octet-stream');
      const where = [...new Set(files.map((file) => (file.path === null ? file.to : file.path).replace(/[^/]*$/, '')))];
      return {
        how: 'downloaded', takeBack: async () => {},
        note: `the preset's images were downloaded (${names.map((n) => n.split('/').pop()).join(', ')}): ` +
          `put them in ${where.map((w) => w || 'the scene\'s folder').join(' and ')} of the scene's folder`,
      };
    }
    let written;
    try {
      written = await writeImages(directory, files);
    } catch (error) {
      return { how: 'failed', note: `preset not applied: its images could not be written: ${error.message}; nothing written` };
    }
    return {
      how: 'written', note: '',
      takeBack: () => Promise.all(written.flatMap(({ folder, outputs }) =>
        outputs.map((output) => folder.removeEntry(output.name).catch(() => {})))),
      added: () => Promise.all(written.flatMap(({ outputs, handles }) => outputs.map(async (output, i) => {
        const file = await handles[i].getFile();
        studio.addFile(output.path, output.bytes.slice().buffer, handles[i],
                       { lastModified: file.lastModified, size: file.size });
      }))),
    };
  }

  async function applyPreset(name) {
    note.textContent = '';
    const refused = (why) => {
      note.textContent = why;
      studio.showMessages(why);
      return { ok: false, why };
    };
    const images = await studio.call('presetImages', { name });
    if (!images.ok) return refused(images.why);
    let delivered = { how: 'none', note: '', takeBack: async () => {} };
    if (images.files.length > 0) {
      delivered = await deliverImages(images.files);
      if (delivered.how === 'failed') return refused(delivered.note);
    }
    const applied = await studio.edit('preset', { name });
    if (!applied) {
      await delivered.takeBack();
      note.textContent = studio.view.lastWhy || 'preset not applied';
      return { ok: false, why: note.textContent };
    }
    // The files written are the folder's now, with their stamps: the next
    // look at the files finds nothing changed.
    if (delivered.added) await delivered.added();
    const { said } = await studio.call('presetSaid');
    note.textContent = [said, delivered.note].filter(Boolean).join('; ');
    return { ok: true, said, images: delivered.how, added: images.files.map((file) => file.path || file.to) };
  }

  function showPresets() {
    choice.replaceChildren(...presets.map((preset) => {
      const option = new Option(preset.name, preset.name);
      option.title = preset.summary;
      return option;
    }));
    apply.disabled = presets.length === 0 || !studio.view.tuning;
  }

  apply.onclick = () => applyPreset(choice.value);
  studio.afterTuning.push(() => { apply.disabled = presets.length === 0 || !studio.view.tuning; });

  window.snowPage.ready.then(async () => {
    presets = await studio.call('presets');
    showPresets();
  });

  Object.assign(window.snowPage, {
    presets: () => presets,
    applyPreset,
    presetNote: () => note.textContent,
  });
})();
