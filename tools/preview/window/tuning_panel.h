// The live window's panel (Dear ImGui): the scene's snow settings by layer,
// then the wind, shown layers, waits, drawings and the mirror, each number a
// slider that can also be typed into (ctrl+click; counts on a logarithmic
// scale), values changed since the save marked and put back one by one, the
// readouts of the frame on display, the timeline, save, undo and redo, and
// the presets menu; groups and layers added and removed, each group's image
// shown as a thumbnail and changed from a menu, the background swapped. It only draws and reports what the author asked for;
// the window carries it out.
#ifndef SNOW_PREVIEW_WINDOW_TUNING_PANEL_H
#define SNOW_PREVIEW_WINDOW_TUNING_PANEL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/studio/key_table.h"
#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/scene_presets.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/image_choices.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "tools/preview/window/image_textures.h"

namespace preview {

struct PanelReadouts {
  const ReplayFrame* frame = nullptr;  // the frame on display
  int64_t sceneLength = 0;             // frames that the scene's waits add up to
  double lastReplayMs = 0;             // how long the last replay to this frame took
  int64_t replayingTo = 0;             // the frame a replay under way goes to (0: none)
  int64_t replayedSoFar = 0;           // and the frames it has played so far,
  double replayingForMs = 0;           // in this long
  double scale = 1;
  bool paused = false;
  std::string fileName;
  std::string status;  // the outcome of the last save, edit or reload
  bool statusIsError = false;
  std::string progress;  // Studio::SceneProgressText
  LoopRange loop;
  int speed = kNormalSpeed;  // index into kPlaySpeeds
  bool exporting = false;
};

struct PanelRequests {
  std::vector<TuningChange> changes;  // one edit
  // The edit goes on from the last one (the same slider still held): it
  // takes that one's place rather than adding a step to undo.
  bool amendsLast = false;
  std::optional<int64_t> goToFrame;
  std::optional<std::string> presetPath;
  std::optional<size_t> putBack;  // a value put back to its saved number
  bool save = false;
  bool undo = false;
  bool redo = false;
  bool togglePause = false;
  std::optional<StudioCommand> command;  // a key's command, from a button
  std::optional<int> speed;              // index into kPlaySpeeds
  // Groups and layers added and taken out.
  std::optional<int> addGroupTo;        // a layer
  std::optional<int> removeGroupLine;   // an AddFlakeGroup line
  bool addLayer = false;
  std::optional<int> removeLayer;
  // A group's slot given an archive image or a usual flake.
  struct SlotImageChoice {
    int groupLine = 0;
    std::string image;                 // an archive image, or
    std::optional<FlakeChoice> flake;  // a flake to make
  };
  std::optional<SlotImageChoice> slotImage;
  // A background line given the PNG at path.
  struct BackgroundChoice {
    int line = 0;
    std::string path;
  };
  std::optional<BackgroundChoice> background;
};

// What the panel shows images by and offers to choose from; the lists are
// asked for only while their menu is open.
struct PanelImages {
  std::function<std::optional<ImageTexture>(const std::string& name)> texture;
  std::function<std::vector<std::string>()> archiveImages;
  std::function<std::vector<std::string>()> backgroundPictures;
  std::vector<FlakeChoice> flakes;
};

// What the panel keeps between frames: the slider being dragged, whose
// steps are each an edit already, and the frame the timeline is dragged to
// (the jump waits for its release).
struct PanelState {
  std::optional<size_t> dragged;
  std::optional<int64_t> heldFrame;
  // A number being typed (ctrl+click): it becomes one edit when it is
  // confirmed (Enter, or the field losing focus), held to its sound range.
  struct Typed {
    size_t value = 0;
    int32_t number = 0;
  };
  std::optional<Typed> typed;
  // What holding the last typed number to its range did, shown under it.
  std::optional<size_t> heldNoteFor;
  std::string heldNote;
  // A background's path being typed.
  std::string typedBackground;
};

// Draws the panel; open is cleared when the author closes it. A slider
// asks for its change at each step of a drag.
void DrawTuningPanel(const SceneTuning& tuning, const PanelReadouts& readouts, const std::vector<PresetFile>& presets,
                     const PanelImages& images, PanelState* state, PanelRequests* requests, bool* open);

}  // namespace preview

#endif
