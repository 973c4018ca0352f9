// The presets: the recipes built into the module, each taken over into
// the open scene as one edit by the tuning room (snow_web_presets.cpp), the
// rest of the scene kept; undo takes it back. What the preset did, or why
// it was refused, is said under the menu (a refusal on the picture too).
'use strict';

(() => {
  const studio = window.snowStudio;
  const choice = document.getElementById('preset');
  const apply = document.getElementById('apply-preset');
  const note = document.getElementById('preset-note');
  let presets = [];

  async function applyPreset(name) {
    note.textContent = '';
    const applied = await studio.edit('preset', { name });
    if (!applied) {
      note.textContent = studio.view.lastWhy || 'preset not applied';
      return { ok: false, why: note.textContent };
    }
    const { said } = await studio.call('presetSaid');
    note.textContent = said;
    return { ok: true, said };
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
