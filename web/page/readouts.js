// The readouts beside the picture, as the window's panel has them: the
// frame and where the scene is, the filter's cost of the frame against the
// interval, how long the frame took to reach (a replay when it jumped) and
// the last change's time to its picture, the failed commands and warnings,
// and each layer's flakes: how many, shown or hidden, how many inside its
// clip, falling and waiting. The numbers are the module's
// (snow_web_readouts.cpp), for the frame on the canvas.
'use strict';

(() => {
  const studio = window.snowStudio;
  const box = document.getElementById('readouts');
  let readouts = null;
  let reachedMs = 0;
  let changeToPictureMs = null;

  const line = (text, dim = false) => {
    const div = document.createElement('div');
    div.textContent = text;
    if (dim) div.className = 'dim';
    return div;
  };

  // The layers the window lists: those with settings or flakes.
  function layersShown() {
    const tuned = new Set((studio.view.tuning ? studio.view.tuning.settings : []).map((s) => s.layer));
    return readouts.layers.filter((layer) => layer.flakes > 0 || tuned.has(layer.layer));
  }

  function layerLine(layer) {
    let text = `layer ${layer.layer}: ${layer.flakes} flakes, ${layer.shown ? 'shown' : 'hidden'}`;
    if (layer.insideClip >= 0 && layer.flakes > 0)
      text += `, ${layer.insideClip} inside its clip (${Math.floor((100 * layer.insideClip + Math.floor(layer.flakes / 2)) / layer.flakes)} %)`;
    const row = line(text);
    row.dataset.layer = String(layer.layer);
    return row;
  }

  function show() {
    if (!readouts) {
      box.replaceChildren();
      return;
    }
    const r = readouts;
    const rows = [
      line(`frame ${r.frame}, ${r.progress}`),
      line(`frame cost ${r.frameCostMs.toFixed(2)} ms, ${Math.round((100 * r.frameCostMs) / r.frameIntervalMs)}% of the ${r.frameIntervalMs} ms interval`),
      line(`frame reached in ${reachedMs.toFixed(0)} ms` +
           (changeToPictureMs === null ? '' : `, last change to its picture ${changeToPictureMs.toFixed(0)} ms`), true),
    ];
    if (r.commandErrors > 0 || r.warnings > 0)
      rows.push(line(`${r.commandErrors} failed commands, ${r.warnings} warnings` +
                     (r.firstCommandError ? ` (the first: ${r.firstCommandError})` : '')));
    for (const layer of layersShown()) {
      rows.push(layerLine(layer));
      if (layer.flakes > 0 && r.flakeStatesKnown)
        rows.push(line(`  ${layer.falling} falling, ${layer.waiting} waiting for their first frame`, true));
    }
    box.replaceChildren(...rows);
  }

  studio.afterShow.push((answer) => {
    readouts = answer.readouts;
    reachedMs = answer.ms;
    show();
  });
  studio.afterEdit.push((ms) => {
    changeToPictureMs = ms;
    show();
  });

  Object.assign(window.snowPage, {
    readouts: () => readouts,
    changeToPictureMs: () => changeToPictureMs,
  });
})();
