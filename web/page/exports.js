// The page's exports of the loop (In to Out) as a GIF and as a video. The
// worker plays each frame and encodes it (worker_exports.js); this file
// asks for the frames one by one, so the page keeps answering, shows how
// far it is, cancels between two frames and downloads the file as
// STEM-frames-IIII-OOOO.gif, .mp4 or .webm (the loop's first and last
// frame). Loaded after page.js, whose window.snowStudio it uses.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const studio = window.snowStudio;
  const kTypes = { gif: 'image/gif', mp4: 'video/mp4', webm: 'video/webm' };
  const kWhat = { gif: 'GIF', video: 'video' };

  let running = null;  // { kind, cancelled }

  function showRunning() {
    const busy = running !== null;
    $('export-gif').disabled = $('export-video').disabled = busy;
    $('export-cancel').hidden = !busy;
  }

  function say(text) {
    $('export-progress').textContent = text;
  }

  function exportName(first, last, extension) {
    const stem = studio.scene().split('/').pop().replace(/\.[^.]*$/, '') || 'scene';
    const frame = (n) => String(n).padStart(4, '0');
    return `${stem}-frames-${frame(first)}-${frame(last)}.${extension}`;
  }

  // The loop's frames (In or 1 to Out or the scene's end, as the window
  // exports them), or why there is nothing to export.
  function framesToExport() {
    if (studio.scene() === null || studio.error() !== null) return { why: 'no scene is playing to export' };
    const { first, last } = studio.loopRange();
    return { first, last };
  }

  // Exports the loop as kind ('gif' or 'video'); resolves to what was
  // downloaded or why not ({ ok, name, ... } or { ok: false, why }).
  async function exportLoop(kind) {
    if (running !== null) return { ok: false, why: 'an export is running' };
    running = { kind, cancelled: false };
    showRunning();
    const current = running;
    const fail = (why) => {
      const text = `the ${kWhat[kind]} export failed: ${why}`;
      say(text);
      studio.showMessages(text);
      return { ok: false, why };
    };
    try {
      await studio.settled();
      const range = framesToExport();
      if (range.why) return fail(range.why);
      const { first, last } = range;
      studio.pause();
      const count = last - first + 1;
      say(`exporting frames ${first} to ${last} as a ${kWhat[kind]}…`);
      const started = await studio.call('exportStart', { kind, first });
      if (!started.ok) return fail(started.why);
      const as = kind === 'video' ? ` (${started.codecName} in ${started.container.toUpperCase()})` : '';
      for (let frame = first; frame <= last; ++frame) {
        if (current.cancelled) {
          await studio.call('exportCancel');
          say(`the ${kWhat[kind]} export was cancelled at frame ${frame} of ${first} to ${last}`);
          return { ok: false, cancelled: true, why: 'cancelled' };
        }
        const step = await studio.call('exportFrame', { frame });
        if (!step.ok) return fail(`frame ${frame}: ${step.why}`);
        say(`exporting frames ${first} to ${last}${as}: ${frame - first + 1} of ${count}`);
      }
      const finished = await studio.call('exportFinish');
      if (!finished.ok) return fail(finished.why);
      const extension = kind === 'gif' ? 'gif' : started.container;
      const name = exportName(first, last, extension);
      studio.download(name, finished.bytes, kTypes[extension]);
      say(`exported ${count} frames (${started.width} x ${started.height})${as} as ${name}`);
      const { ok, why, ...chosen } = started;
      return { ok: true, name, frames: count, size: finished.bytes.length, ...chosen };
    } catch (error) {
      return fail(String((error && error.message) || error));
    } finally {
      running = null;
      showRunning();
    }
  }

  // Stops the export running at its next frame.
  function cancel() {
    if (running !== null) running.cancelled = true;
  }

  $('export-gif').onclick = () => exportLoop('gif');
  $('export-video').onclick = () => exportLoop('video');
  $('export-cancel').onclick = cancel;
  showRunning();

  // For the browser tests, as window.snowPage.
  window.snowExports = { exportLoop, cancel, running: () => running !== null };
})();
