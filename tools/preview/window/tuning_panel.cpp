/*
 * Draws the tuning window again on each frame from the scene's settings and the readouts, and
 * writes what was clicked, moved or typed into PanelRequests. DrawTuningPanel lays out the menu,
 * the buttons and the readouts, then goes through the layers, the settings of no layer and the
 * backgrounds, with Setting and ValueWidget drawing each setting and its numbers. The tuning is
 * const here, so an edit shows only once the caller has applied it. Nothing here clears the
 * requests, so a caller must start each frame with empty ones. What has to last from one frame to
 * the next, such as a half-typed number, is in PanelState.
 */
#include "tools/preview/window/tuning_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "snow/filter_timing.h"
#include "tools/preview/studio/sound_ranges.h"

namespace preview {

namespace {

constexpr int kLayers = kLayerCount;
const ImVec4 kErrorColour(1.0f, 0.45f, 0.4f, 1.0f);
const ImVec4 kNoteColour(0.6f, 0.9f, 0.6f, 1.0f);
const ImVec4 kDimColour(0.65f, 0.65f, 0.65f, 1.0f);
const ImVec4 kChangedColour(1.0f, 0.8f, 0.3f, 1.0f);

// The key names are only text at the right of each item: Dear ImGui shows a MenuItem's shortcut
// but does not listen for it. Save, Undo and Redo are greyed by the same tests that the tuning
// answers for the buttons below the menu.
void MenuBar(const SceneTuning& tuning, const std::vector<PresetFile>& presets, PanelRequests* requests) {
  if (!ImGui::BeginMenuBar()) return;
  if (ImGui::BeginMenu("Edit")) {
    if (ImGui::MenuItem("Save", "Ctrl+S", false, tuning.Modified())) requests->save = true;
    if (ImGui::MenuItem("Undo", "Ctrl+Z", false, tuning.CanUndo())) requests->undo = true;
    if (ImGui::MenuItem("Redo", "Ctrl+Y", false, tuning.CanRedo())) requests->redo = true;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Presets", !presets.empty())) {
    for (const PresetFile& preset : presets) {
      if (ImGui::MenuItem(preset.name.c_str())) requests->presetPath = preset.path;
      // IsItemHovered asks about the item drawn last, so this has to follow its MenuItem directly.
      if (!preset.summary.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", preset.summary.c_str());
    }
    ImGui::EndMenu();
  }
  ImGui::EndMenuBar();
}

// A button that does what a key of the table does, named with the key.
void CommandButton(const char* label, StudioCommand command, PanelRequests* requests) {
  // There is room for one command a frame, so a later button's click would replace an earlier
  // one's.
  if (ImGui::Button(label)) requests->command = command;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", KeyNameOf(command).c_str());
}

// The loop's ends, the speed and the loop's export.
void LoopControls(const PanelReadouts& r, PanelRequests* requests) {
  if (r.loop.set)
    ImGui::Text("loop %lld to %lld", static_cast<long long>(r.loop.first), static_cast<long long>(r.loop.last));
  else
    ImGui::TextColored(kDimColour, "no loop");
  ImGui::SameLine();
  CommandButton("in", StudioCommand::LoopIn, requests);
  ImGui::SameLine();
  CommandButton("out", StudioCommand::LoopOut, requests);
  ImGui::SameLine();
  CommandButton("clear", StudioCommand::LoopClear, requests);
  // The slider moves over indexes into kPlaySpeeds, while its format string is the finished text
  // of the speed, so an entry of 0.5 reads as "0.5x" and not as its index. Typing is switched off
  // because a typed number would be taken as an index.
  int speed = r.speed;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%gx", kPlaySpeeds[speed]);
  ImGui::SetNextItemWidth(120);
  if (ImGui::SliderInt("speed", &speed, 0, static_cast<int>(std::size(kPlaySpeeds)) - 1, shown,
                       ImGuiSliderFlags_NoInput) &&
      speed != r.speed)
    requests->speed = speed;
  // r is const, so this test and the one that ends the disabled stretch agree; Dear ImGui needs
  // each BeginDisabled matched by an EndDisabled.
  if (r.exporting) ImGui::BeginDisabled();
  ImGui::SameLine();
  CommandButton("export GIF", StudioCommand::ExportGif, requests);
  ImGui::SameLine();
  CommandButton("video", StudioCommand::ExportVideo, requests);
  if (r.exporting) ImGui::EndDisabled();
}

void Readouts(const PanelReadouts& r, PanelState* state, PanelRequests* requests) {
  const ReplayFrame* frame = r.frame;
  // Without a frame the whole block is left out, the timeline and the loop's controls with it.
  if (frame == nullptr) return;
  ImGui::Text("frame %lld, %s", static_cast<long long>(frame->frame), r.progress.c_str());
  ImGui::Text("frame cost %.2f ms, %.0f%% of the %d ms interval", frame->frameCostMs,
              100.0 * frame->frameCostMs / kFrameIntervalMs, kFrameIntervalMs);
  // A replay under way takes the place of the line about the last replay, so the two are not shown
  // together.
  if (r.replayingTo > 0)
    ImGui::TextColored(kNoteColour, "replaying: frame %lld of %lld, %.1f s so far ...",
                       static_cast<long long>(r.replayedSoFar), static_cast<long long>(r.replayingTo),
                       r.replayingForMs / 1000.0);
  else
    ImGui::TextColored(kDimColour, "replay to this frame %.0f ms, scale %g%s", r.lastReplayMs, r.scale,
                       r.paused ? ", paused" : "");
  if (frame->commandErrors > 0 || frame->warnings > 0)
    ImGui::TextColored(kErrorColour, "%d failed commands, %d warnings (see the terminal)", frame->commandErrors,
                       frame->warnings);
  // The timeline: any frame, forward or back, by replaying, while the
  // slider is dragged (a newer frame drops the replay to an older one).
  const int64_t last = std::max<int64_t>({r.sceneLength, frame->frame, 1});
  // While the slider is held the knob shows the frame asked for, not the one on display, which
  // lags behind until the replay gets there.
  int shown = static_cast<int>(state->heldFrame.value_or(frame->frame));
  if (ImGui::Button(r.paused ? "play" : "pause")) requests->togglePause = true;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  if (ImGui::SliderInt("##timeline", &shown, 1, static_cast<int>(std::min<int64_t>(last, INT32_MAX)), "frame %d")) {
    state->heldFrame = shown;
    requests->goToFrame = shown;
  }
  // This too asks about the item drawn last, so it must stay between the slider and LoopControls.
  // Once the slider is let go, the knob follows the frame on display again.
  if (ImGui::IsItemDeactivated()) state->heldFrame.reset();
  LoopControls(r, requests);
}

// One number of a setting: a slider over its sensible range, typed into
// with ctrl+click (one edit when confirmed); greyed with the reason when it
// cannot be written back; marked, with a way back, when it differs from
// the saved text.
void ValueWidget(const SceneTuning& tuning, size_t index, PanelState* state, PanelRequests* requests) {
  const TunableValue& value = tuning.Values()[index];
  // Several settings can have numbers with the same label; the index keeps their widgets apart for
  // Dear ImGui.
  ImGui::PushID(static_cast<int>(index));
  std::string label = ValueLabel(value);
  if (!value.variable.empty()) label += " (" + value.variable + ")";
  if (!value.present) label += " (default)";
  const bool changed = tuning.ChangedSinceSaved(index);
  if (changed) label = "* " + label;
  // While a number is typed the tuning still has the old one, so the widget is fed from
  // state->typed instead.
  const bool typing = state->typed && state->typed->value == index;
  int number = typing ? state->typed->number : value.value;
  // Greyed from here to the EndDisabled further down, which tests the same flag. What is drawn
  // between the two must not end the disabled stretch itself.
  if (!value.writable) ImGui::BeginDisabled();
  if (changed) ImGui::PushStyleColor(ImGuiCol_Text, kChangedColour);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
  // Counts run from 1 to thousands: a logarithmic scale gives the small
  // ones room.
  const ImGuiSliderFlags flags = value.kind == TunableKind::GroupCount ? ImGuiSliderFlags_Logarithmic : 0;
  // The upper end is kept above the lower one, so a value whose min and max are both 5 gets a
  // slider from 5 to 6 rather than an empty range.
  const bool moved = ImGui::SliderInt(label.c_str(), &number, value.min, std::max(value.max, value.min + 1), "%d", flags);
  // Both answers belong to the slider just drawn, so they are read before another widget becomes
  // the last item. TempInputIsActive, from imgui_internal.h, tells typing in the slider's text
  // field from dragging.
  const bool inTextField = ImGui::TempInputIsActive(ImGui::GetItemID());
  const bool deactivated = ImGui::IsItemDeactivated();
  if (changed) ImGui::PopStyleColor();
  if (inTextField) {
    // Each key typed is held here, not made an edit of its own.
    if (moved || !typing) state->typed = PanelState::Typed{index, number};
  } else if (moved && number != value.value) {
    requests->changes = {{index, number}};
    // A step amends the last edit only if dragged already names this value. With dragged empty,
    // the step starts an edit of its own and then sets dragged, so the next step from this slider
    // would amend it.
    requests->amendsLast = state->dragged == index;
    state->dragged = index;
  }
  if (deactivated) {
    if (state->typed && state->typed->value == index) {
      // The typed number is checked only now, when the field is left, since the first digits of a
      // number may be out of range while the whole is not. If the held number equals the current
      // value no edit is made, but the note is still kept.
      const HeldNumber held = HoldToSoundRange(value, state->typed->number);
      if (held.number != value.value) {
        requests->changes = {{index, held.number}};
        requests->amendsLast = false;
      }
      // The note is stored even when it is empty, which wipes the one left by an earlier typed
      // number. There is one note for the whole panel, so typing into another value moves it
      // there.
      state->heldNoteFor = index;
      state->heldNote = held.note;
      state->typed.reset();
    }
    if (state->dragged == index) state->dragged.reset();
  }
  if (changed && value.writable) {
    const std::optional<int32_t> saved = tuning.SavedValue(index);
    ImGui::SameLine();
    if (ImGui::SmallButton("put back")) requests->putBack = index;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("back to %d, as saved", saved.value_or(0));
  }
  if (!value.writable) {
    // The disabled stretch ends before the reason is written, so that the reason itself is not
    // faded.
    ImGui::EndDisabled();
    ImGui::TextColored(kDimColour, "  line %d: %s", value.line, value.whyNotWritable.c_str());
  } else if (!value.alsoUsedBy.empty()) {
    // A wrap position of 0 breaks the text at the window's edge; a long explanation would
    // otherwise run out of sight.
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(kDimColour, "  sets line %d's %s, %s", value.valueSpan.line, value.variable.c_str(),
                       value.alsoUsedBy.c_str());
    ImGui::PopTextWrapPos();
  }
  if (state->heldNoteFor == index && !state->heldNote.empty()) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(kErrorColour, "  %s", state->heldNote.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::PopID();
}

// The side of a group's thumbnail in the panel.
constexpr float kThumbnailSide = 32;

// The texture's number is first widened to the size of a pointer, because the second cast only
// reinterprets and does not convert.
ImTextureID TextureId(const ImageTexture& image) {
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image.texture));
}

// A group's image: its thumbnail (white with the image's alpha, over a
// dark square so that a soft edge shows), and a menu of the archive
// folder's images and the usual flakes to change the slot to.
void GroupImage(const SceneTuning& tuning, const TunableSetting& setting, const PanelImages& images,
                PanelRequests* requests) {
  // A group for which no slot is found gets no thumbnail and no button at all. A slot without a
  // name, or one whose texture cannot be had, still gets the empty square and the menu.
  const std::optional<SlotImage> slot = SlotImageOfGroup(tuning, setting.line);
  if (!slot) return;
  const std::optional<ImageTexture> image =
      slot->name.empty() || !images.texture ? std::nullopt : images.texture(slot->name);
  // The place is noted before anything is drawn, and the square goes into the draw list first so
  // that the image lands on top of it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + kThumbnailSide, at.y + kThumbnailSide),
                                            IM_COL32(40, 50, 70, 255));
  if (image) {
    // The flake's own proportions, within the square.
    const float scale = kThumbnailSide / static_cast<float>(std::max(image->width, image->height));
    ImGui::Image(TextureId(*image), ImVec2(image->width * scale, image->height * scale));
  } else {
    ImGui::Dummy(ImVec2(kThumbnailSide, kThumbnailSide));
  }
  // The gap makes up for a narrow image, so the buttons of all groups line up 40 to the right of
  // the square's left edge. An image 16 wide and 64 high is drawn 8 wide, and the gap is 32 - 8 +
  // 8 = 32; with no image it is 8.
  ImGui::SameLine(0, kThumbnailSide - (image ? image->width * kThumbnailSide / std::max(image->width, image->height)
                                               : kThumbnailSide) + 8);
  const std::string label = "slot " + std::to_string(slot->slot) + ": " +
                            (slot->name.empty() ? std::string("no image") : slot->name) + "##image";
  if (ImGui::Button(label.c_str())) ImGui::OpenPopup("images");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(slot->loadLine > 0 ? "loaded on line %d; change it" : "no LoadFlakeImage above; choose one",
                      slot->loadLine);
  if (ImGui::BeginPopup("images")) {
    ImGui::TextColored(kDimColour, "the archive folder's images");
    if (images.archiveImages)
      for (const std::string& name : images.archiveImages())
        if (ImGui::MenuItem(name.c_str(), nullptr, name == slot->name))
          requests->slotImage = PanelRequests::SlotImageChoice{setting.line, name, std::nullopt};
    if (ImGui::BeginMenu("make a flake (snow-pack --make)")) {
      for (const FlakeChoice& flake : images.flakes)
        if (ImGui::MenuItem(flake.name.c_str()))
          requests->slotImage = PanelRequests::SlotImageChoice{setting.line, "", flake};
      ImGui::EndMenu();
    }
    ImGui::EndPopup();
  }
}

// The background lines, each with a menu of the scene's and the
// screenshot folder's PNGs and a path to type.
void Backgrounds(const SceneTuning& tuning, const PanelImages& images, PanelState* state, PanelRequests* requests) {
  const std::vector<BackgroundLine> lines = BackgroundLines(tuning);
  // The header is drawn only if there are lines to put under it.
  if (lines.empty() || !ImGui::CollapsingHeader("background")) return;
  for (const BackgroundLine& line : lines) {
    // Each line has a "swap" button and a "pictures" popup of the same name; the line number
    // pushed here keeps them apart.
    ImGui::PushID(line.line);
    ImGui::TextColored(kDimColour, "line %d: %s", line.line, line.file.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("swap")) ImGui::OpenPopup("pictures");
    if (ImGui::BeginPopup("pictures")) {
      ImGui::TextColored(kDimColour, "the scene's folder and the screenshots");
      if (images.backgroundPictures)
        for (const std::string& path : images.backgroundPictures())
          if (ImGui::MenuItem(path.c_str())) requests->background = PanelRequests::BackgroundChoice{line.line, path};
      ImGui::Separator();
      // InputText edits a plain buffer, so the path is copied in and, when changed, out again. A
      // path longer than 1023 bytes is cut. The text is shared by all background lines, so it is
      // still there when another line's menu is opened.
      char typed[1024];
      std::snprintf(typed, sizeof typed, "%s", state->typedBackground.c_str());
      ImGui::SetNextItemWidth(260);
      if (ImGui::InputText("##path", typed, sizeof typed)) state->typedBackground = typed;
      ImGui::SameLine();
      if (ImGui::Button("use") && !state->typedBackground.empty()) {
        requests->background = PanelRequests::BackgroundChoice{line.line, state->typedBackground};
        // A MenuItem closes its popup when clicked, but a Button does not.
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
}

// Draws one setting's label and its values. The line number pushed as ID separates the "remove"
// buttons and image popups of different groups; only a flake group has these two.
void Setting(const SceneTuning& tuning, size_t settingIndex, const PanelImages& images, PanelState* state,
             PanelRequests* requests) {
  const TunableSetting& setting = tuning.Settings()[settingIndex];
  ImGui::PushID(setting.line);
  ImGui::TextColored(kDimColour, "%s", setting.label.c_str());
  if (setting.command == TunableCommand::FlakeGroup) {
    ImGui::SameLine();
    if (ImGui::SmallButton("remove")) requests->removeGroupLine = setting.line;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("takes line %d out (undo puts it back)", setting.line);
  }
  ImGui::Indent();
  if (setting.command == TunableCommand::FlakeGroup) GroupImage(tuning, setting, images, requests);
  for (size_t index : setting.values) ValueWidget(tuning, index, state, requests);
  ImGui::Unindent();
  ImGui::PopID();
}

}  // namespace

void DrawTuningPanel(const SceneTuning& tuning, const PanelReadouts& readouts, const std::vector<PresetFile>& presets,
                     const PanelImages& images, PanelState* state, PanelRequests* requests, bool* open) {
  // At the right edge at first; where the author moves it, it stays, also
  // on the next run (the window keeps Dear ImGui's settings file).
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot (1, 0) makes the position that of the panel's top right corner, 8 in from the
  // screen's edges. FirstUseEver applies it only when no saved place is known.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - 8, viewport->Pos.y + 8), ImGuiCond_FirstUseEver,
                          ImVec2(1, 0));
  // In a low window the height gives way: 400 high leaves 384 for the panel.
  ImGui::SetNextWindowSize(ImVec2(340, std::min(440.0f, viewport->Size.y - 16)), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.88f);
  // Dear ImGui identifies the window by what follows "###", so the file name and "(changed)" can
  // vary without the panel losing its place and size.
  const std::string title = readouts.fileName + (tuning.Modified() ? " (changed)" : "") + "###snow panel";
  // End is due even when Begin returns false, as it does for a collapsed window.
  if (!ImGui::Begin(title.c_str(), open, ImGuiWindowFlags_MenuBar)) {
    ImGui::End();
    return;
  }
  MenuBar(tuning, presets, requests);
  if (ImGui::Button("save")) requests->save = true;
  ImGui::SameLine();
  if (!tuning.CanUndo()) ImGui::BeginDisabled();
  if (ImGui::Button("undo")) requests->undo = true;
  if (!tuning.CanUndo()) ImGui::EndDisabled();
  ImGui::SameLine();
  if (!tuning.CanRedo()) ImGui::BeginDisabled();
  if (ImGui::Button("redo")) requests->redo = true;
  if (!tuning.CanRedo()) ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("add layer")) requests->addLayer = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("the lowest free layer: a clip of the whole screen, a group, shown");
  if (!readouts.status.empty()) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(readouts.statusIsError ? kErrorColour : kNoteColour, "%s", readouts.status.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  Readouts(readouts, state, requests);
  ImGui::Separator();
  const ReplayFrame* frame = readouts.frame;
  for (int layer = 0; layer < kLayers; ++layer) {
    const std::vector<size_t> settings = tuning.SettingsOfLayer(layer);
    const int64_t flakes = frame != nullptr ? frame->layerFlakes[layer] : 0;
    // A layer with neither settings nor flakes is skipped, but one with flakes still gets a
    // header, and with it the buttons, even if no setting belongs to it.
    if (settings.empty() && flakes == 0) continue;
    char header[160];
    // A negative count stands for not known and leaves the share out, as does a layer without
    // flakes, which would otherwise divide by zero.
    const int64_t inside = frame != nullptr ? frame->layerInsideClip[layer] : -1;
    char share[64] = "";
    if (inside >= 0 && flakes > 0)
      std::snprintf(share, sizeof share, ", %lld inside its clip (%lld %%)", static_cast<long long>(inside),
                    static_cast<long long>((100 * inside + flakes / 2) / flakes));
    // The counts change from frame to frame, so the part after "###" is the header's fixed
    // identity; without it the header would forget whether it is open.
    std::snprintf(header, sizeof header, "layer %d: %lld flakes%s%s###layer%d", layer, static_cast<long long>(flakes),
                  frame != nullptr && frame->layerShown[layer] ? ", shown" : ", hidden", share, layer);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
      // flakes is above 0 only when there is a frame, so frame needs no test of its own here.
      if (flakes > 0 && frame->flakeStatesKnown)
        ImGui::TextColored(kDimColour, "%u falling, %u waiting for their first frame", frame->layerFalling[layer],
                           frame->layerWaiting[layer]);
      ImGui::PushID(layer);
      if (ImGui::SmallButton("add group")) requests->addGroupTo = layer;
      ImGui::SameLine();
      if (ImGui::SmallButton("remove layer")) requests->removeLayer = layer;
      ImGui::PopID();
      for (size_t setting : settings) Setting(tuning, setting, images, state, requests);
    }
  }
  // Layer -1 asks for the settings that belong to no layer.
  const std::vector<size_t> others = tuning.SettingsOfLayer(-1);
  if (!others.empty() &&
      ImGui::CollapsingHeader("wind, shown layers, waits, drawings and the mirror", ImGuiTreeNodeFlags_DefaultOpen))
    for (size_t setting : others) Setting(tuning, setting, images, state, requests);
  Backgrounds(tuning, images, state, requests);
  if (tuning.Settings().empty())
    ImGui::TextColored(kDimColour, "This scene has no AddFlakeGroup, SetWind, SetLayerClip,\n"
                                   "SetLayerRegion or ShowLayers lines to tune.");
  ImGui::End();
}

}  // namespace preview
