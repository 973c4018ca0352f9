// The clip and mask outlines over the picture, dragged to edit the scene's
// numbers as the window's outlines are: inside an outline moves it, within
// 5 page pixels of a clip's edge moves that edge alone; a press again at
// the same place takes the next of coinciding outlines. Which outline a
// press takes, the drag's rectangle and the edit it makes come from the
// module (snow_web_outlines.cpp, over the tuning room's outlines); the
// drag let go is one edit, and the scene is played again once, then. Each
// mask is drawn by its shape too, tinted in its layer's colour (the one
// taken last more strongly), so that what it hides shows.
'use strict';

(() => {
  const studio = window.snowStudio;
  const picture = studio.canvas;
  const overlay = document.getElementById('outlines');
  const context = overlay.getContext('2d');
  const note = document.getElementById('outline-note');
  const shown = document.getElementById('show-outlines');

  const kFont = '12px ui-monospace, monospace';

  let outlines = [];
  let lastTaken = null;  // the outline the last press took, drawn bolder
  let drag = null;       // the drag under way
  // How strongly a mask's shape is tinted over the picture, as the window
  // tints it: the one taken last, the others.
  const kSelectedMaskTint = 130 / 255;
  const kMaskTint = 60 / 255;
  // Each mask's shape in its layer's colour, by image and layer; dropped
  // when the model changes (a reload may bring a new image).
  let shapes = new Map();
  let fetching = false;
  let fetchAgain = false;

  // The picture's scale on the page: its drawn width over its pixels.
  const scale = () => (picture.clientWidth || picture.width) / picture.width;

  function picturePoint(event) {
    const box = picture.getBoundingClientRect();
    return {
      x: ((event.clientX - box.left) * picture.width) / box.width,
      y: ((event.clientY - box.top) * picture.height) / box.height,
    };
  }

  // As the window colours them: neighbouring layers far apart in hue,
  // masks paler.
  function layerRgb(layer, mask) {
    const hue = ((layer * 7) % 16) / 16;
    const saturation = mask ? 0.45 : 0.85;
    const channel = (n) => {
      const k = (n + hue * 6) % 6;
      return Math.round(255 * (1 - saturation * Math.max(0, Math.min(k, 4 - k, 1))));
    };
    return [channel(5), channel(3), channel(1)];
  }
  const layerColour = (layer, mask) => `rgba(${layerRgb(layer, mask).join(', ')}, 0.95)`;

  // The mask's shape as a canvas of its layer's colour with the image's
  // alpha; null while it is asked for or when it cannot be read.
  function shapeOf(outline) {
    const key = `${outline.image}\n${outline.layer}`;
    if (shapes.has(key)) return shapes.get(key);
    shapes.set(key, null);
    const held = shapes;
    studio.call('maskAlpha', { name: outline.image }).then((answer) => {
      if (!answer.ok || held !== shapes) return;
      const shape = document.createElement('canvas');
      shape.width = answer.width;
      shape.height = answer.height;
      const shapeContext = shape.getContext('2d');
      const image = shapeContext.createImageData(answer.width, answer.height);
      const [r, g, b] = layerRgb(outline.layer, false);
      for (let i = 0; i < answer.alpha.length; ++i) image.data.set([r, g, b, answer.alpha[i]], i * 4);
      shapeContext.putImageData(image, 0, 0);
      shapes.set(key, shape);
      draw();
    });
    return null;
  }

  function draw() {
    const width = picture.clientWidth || picture.width;
    const height = picture.clientHeight || picture.height;
    if (overlay.width !== width || overlay.height !== height) {
      overlay.width = width;
      overlay.height = height;
    }
    overlay.style.width = `${width}px`;
    overlay.style.height = `${height}px`;
    overlay.classList.toggle('hidden', !shown.checked);
    context.clearRect(0, 0, width, height);
    if (!shown.checked) return;
    const s = scale();
    for (const outline of outlines) {
      const shape = outline.image ? shapeOf(outline) : null;
      if (!shape) continue;
      context.globalAlpha = outline.dragged || outline.index === lastTaken ? kSelectedMaskTint : kMaskTint;
      context.drawImage(shape, outline.x * s, outline.y * s, shape.width * s, shape.height * s);
    }
    context.globalAlpha = 1;
    context.font = kFont;
    context.textBaseline = 'top';
    for (const outline of outlines) {
      const colour = layerColour(outline.layer, outline.kind === 'mask');
      context.strokeStyle = colour;
      context.lineWidth = outline.dragged || outline.index === lastTaken ? 2.5 : 1.5;
      context.strokeRect(outline.x * s + 0.5, outline.y * s + 0.5, outline.width * s - 1, outline.height * s - 1);
    }
    // Labels last, over every outline; the module stacked them.
    for (const outline of outlines) {
      context.fillStyle = 'rgba(0, 0, 0, 0.55)';
      context.fillRect(outline.labelX - 2, outline.labelTop, outline.labelWidth, outline.labelHeight);
      context.fillStyle = layerColour(outline.layer, outline.kind === 'mask');
      context.fillText(outline.label, outline.labelX, outline.labelTop + 1);
    }
  }

  function metrics() {
    context.font = kFont;
    return { scale: scale(), charWidth: context.measureText('M').width, lineHeight: 13 };
  }

  // The outlines of the model and of the masks as the frame shown places
  // them, asked for again after each frame and edit (one request at a
  // time; one more when something changed meanwhile).
  async function refresh() {
    if (studio.view.snow === null || studio.view.scene === null) return;
    if (fetching || drag) {
      fetchAgain = !drag;
      return;
    }
    fetching = true;
    try {
      outlines = studio.view.tuning ? await studio.call('outlines', metrics()) : [];
    } finally {
      fetching = false;
    }
    if (!drag) draw();
    if (fetchAgain) {
      fetchAgain = false;
      refresh();
    }
  }

  // The drag's moves go one at a time, the newest point each time.
  async function sendMoves(state) {
    if (state.moving) return;
    state.moving = true;
    while (state.held && state.sent !== state.point) {
      const point = state.point;
      state.sent = point;
      outlines = await studio.call('outlineMove', point);
      const dragged = outlines.find((o) => o.dragged);
      if (dragged) state.moved = ['x', 'y', 'width', 'height'].some((key) => dragged[key] !== state.start[key]);
      draw();
    }
    state.moving = false;
  }

  async function press(event) {
    if (event.button !== 0 || !studio.view.tuning || drag) return;
    overlay.setPointerCapture(event.pointerId);
    const point = picturePoint(event);
    const state = { point, sent: point, held: false, moved: false, moving: false, released: null };
    drag = state;
    state.pressed = studio.call('outlinePress', {
      x: point.x, y: point.y, scale: scale(),
    });
    const taken = await state.pressed;
    lastTaken = taken.taken >= 0 ? taken.taken : null;
    note.textContent = taken.note;
    state.held = taken.dragging;
    if (state.held) state.start = { ...outlines.find((o) => o.index === taken.taken) };
    if (!state.held) drag = null;
    draw();
    if (state.held && !state.released) sendMoves(state);
  }

  function move(event) {
    if (!drag) return;
    drag.point = picturePoint(event);
    if (drag.held) sendMoves(drag);
  }

  async function letGo(event) {
    const state = drag;
    if (!state || state.released) return;
    state.released = picturePoint(event);
    state.point = state.released;
    await state.pressed;
    if (!state.held) return;
    await sendMoves(state);
    drag = null;
    if (state.moved) {
      state.edited = studio.edit('drag', state.released);
      await state.edited;
    } else {
      await studio.call('outlineCancel');
    }
    refresh();
  }

  overlay.addEventListener('pointerdown', press);
  overlay.addEventListener('pointermove', move);
  overlay.addEventListener('pointerup', letGo);
  overlay.addEventListener('pointercancel', letGo);
  shown.addEventListener('change', draw);
  window.addEventListener('resize', refresh);
  studio.afterShow.push(() => refresh());
  studio.afterTuning.push(() => refresh());
  // A mask's image changes only with the folder's files: an edit keeps the
  // shapes read (a region that names another image has another key).
  studio.afterOpen.push(() => {
    shapes = new Map();
  });

  // For the browser tests: the outlines as drawn last, and a promise that
  // settles once a drag let go has been made an edit and its frame shown.
  Object.assign(window.snowPage, {
    outlines: () => outlines,
    // Whether the shape of the mask named is drawn (read and tinted).
    maskShapeDrawn: (image) => [...shapes.entries()].some(([key, shape]) => key.startsWith(`${image}\n`) && shape),
    outlineNote: () => note.textContent,
    dragSettled: async () => {
      while (drag) await new Promise((resolve) => setTimeout(resolve, 10));
      await studio.view.edits;
    },
  });
})();
