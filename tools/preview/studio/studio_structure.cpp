// The studio's edits of the scene's lines rather than its numbers: groups
// and layers added and removed, a slot's image and the background changed.
#include <filesystem>

#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/preset_images.h"
#include "tools/preview/tuning/scene_files.h"
#include "tools/preview/tuning/scene_structure.h"

namespace preview {

namespace fs = std::filesystem;

// The shared last step of the structure edits: the new text replaces the old as one change, is
// played, and the watch list is rebuilt from the resulting scene. Watch also takes the files'
// identities as they are now, so images just placed are not reported as changes. placed lists
// files written for this edit, and is empty where none were.
void Studio::TakeEditedText(std::string text, const std::string& said, const std::vector<std::string>& placed) {
  lastEditWasDrag_ = false;
  std::string why;
  if (!tuning_->ReplaceText(std::move(text), &why)) {
    // The text was refused, so nothing refers to the files written for it; they are taken away
    // again.
    RemovePlacedImages(placed);
    SetStatus("not changed: " + why, true);
    return;
  }
  for (const std::string& file : placed) log_ << "snow-preview: wrote " << file << '\n';
  PlayEdited();
  SetStatus(said + " (undo takes it back)", false);
  // A new image or background is a file the scene depends on.
  watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), options_.scenePath, setup_.archiveFolder));
}

// AddGroupText hands back a whole new text with a summary for the status line. A refusal ends
// here, before anything is replaced or played.
void Studio::AddGroup(int layer) {
  StructureEdit edit;
  std::string why;
  if (!AddGroupText(*tuning_, layer, &edit, &why)) return SetStatus("no group added: " + why, true);
  TakeEditedText(std::move(edit.text), edit.summary, {});
}

void Studio::RemoveGroup(int groupLine) {
  StructureEdit edit;
  std::string why;
  if (!RemoveGroupText(*tuning_, groupLine, &edit, &why)) return SetStatus("no group removed: " + why, true);
  TakeEditedText(std::move(edit.text), edit.summary, {});
}

void Studio::AddLayer() {
  StructureEdit edit;
  std::string why;
  if (!AddLayerText(*tuning_, &edit, &why)) return SetStatus("no layer added: " + why, true);
  TakeEditedText(std::move(edit.text), edit.summary, {});
}

void Studio::RemoveLayer(int layer) {
  StructureEdit edit;
  std::string why;
  if (!RemoveLayerText(*tuning_, layer, &edit, &why)) return SetStatus("no layer removed: " + why, true);
  TakeEditedText(std::move(edit.text), edit.summary, {});
}

// Only the name in the text changes; no file is written, hence the empty list.
void Studio::ChangeSlotImage(int groupLine, const std::string& image) {
  std::string text, why;
  if (!SlotImageText(*tuning_, groupLine, image, &text, &why)) return SetStatus("image not changed: " + why, true);
  TakeEditedText(std::move(text), "the group on line " + std::to_string(groupLine) + "'s slot loads " + image, {});
}

void Studio::ChangeSlotToFlake(int groupLine, const FlakeChoice& flake) {
  std::string text, why;
  // The text first: a name the line cannot take makes no files.
  if (!SlotImageText(*tuning_, groupLine, flake.name, &text, &why))
    return SetStatus("image not changed: " + why, true);
  std::vector<std::string> placed;
  // placed stays empty when both of the flake's files were already there with the same bytes, and
  // the status then leaves out "made in".
  if (!MakeFlakeInto(setup_.archiveFolder, flake, &placed, &why))
    return SetStatus("image not changed: " + why, true);
  TakeEditedText(std::move(text),
                 "the group on line " + std::to_string(groupLine) + "'s slot loads " + flake.name +
                     (placed.empty() ? "" : ", made in " + setup_.archiveFolder),
                 placed);
}

// The picture goes first here, unlike in ChangeSlotToFlake, because the text needs the file name
// that placing it gives. A refusal by BackgroundText therefore has to undo the copy.
void Studio::SwapBackground(int line, const std::string& path) {
  std::string file, text, why;
  std::vector<std::string> placed;
  if (!PlaceBackgroundPicture(path, setup_.archiveFolder, &file, &placed, &why))
    return SetStatus("background not changed: " + why, true);
  if (!BackgroundText(*tuning_, line, file, &text, &why)) {
    RemovePlacedImages(placed);
    return SetStatus("background not changed: " + why, true);
  }
  TakeEditedText(std::move(text),
                 "background on line " + std::to_string(line) + ": " + file +
                     (placed.empty() ? "" : ", copied into " + setup_.archiveFolder),
                 placed);
}

// The folder is read again on each call, so a flake made a moment ago is listed.
std::vector<std::string> Studio::ArchiveImages() const { return ArchiveImageNames(setup_.archiveFolder); }

std::vector<std::string> Studio::BackgroundPictures() const {
  // A scene path without a folder has an empty parent, which cannot be listed, so "." stands in:
  // "storm.txt" looks in ".", "scenes/storm.txt" in "scenes". The screenshot folder comes second,
  // so its files follow the scene's.
  return PngFilesIn({fs::path(options_.scenePath).parent_path().string().empty()
                         ? std::string(".")
                         : fs::path(options_.scenePath).parent_path().string(),
                     options_.screenshotFolder});
}

}  // namespace preview
