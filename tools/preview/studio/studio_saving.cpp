// The studio's saving: the edited text written back, a read-only file
// saved only when asked, and a conflict with an editor's save carried onto
// the text on disk where the lines allow.
#include <optional>
#include <string>
#include <utility>

#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/line_merge.h"
#include "tools/preview/tuning/scene_save.h"

namespace preview {

void Studio::SaveWith(bool evenIfReadOnly) {
  lastEditWasDrag_ = false;
  std::string error, note;
  SaveOptions saveOptions;
  saveOptions.evenIfReadOnly = evenIfReadOnly;
  const bool saved =
      SaveSceneText(options_.scenePath, tuning_->SavedText(), tuning_->Text(), &error, saveOptions, &note);
  if (!note.empty()) log_ << "snow-preview: note: " << note << '\n';
  saveRefusedAsReadOnly_ = !saved && IsReadOnlyForItsOwner(options_.scenePath);
  if (!saved) {
    log_ << "snow-preview: " << error << '\n';
    if (!CarryEditsOntoDisk()) SetStatus(error, true);
    return;
  }
  tuning_->MarkSaved();
  watch_.Rebase();
  log_ << "snow-preview: saved " << options_.scenePath << '\n';
  SetStatus("saved " + options_.scenePath, false);
  if (!restoredCopyPath_.empty() && RemoveUnsavedCopy(restoredCopyPath_, &error)) restoredCopyPath_.clear();
}

// A save refused because an editor changed the file: the panel's edits go
// onto the file's new text where the lines they changed are as they were,
// as unsaved changes (one step to undo), and the author saves them or not.
// False when the file is as read, cannot be read, or not one edit can be
// carried (the refusal stands).
bool Studio::CarryEditsOntoDisk() {
  std::string error;
  const std::optional<std::string> disk = ReadSceneText(options_.scenePath, &error);
  if (!disk || *disk == tuning_->SavedText()) return false;
  const LineMerge merge = MergeLines(tuning_->SavedText(), tuning_->Text(), *disk);
  std::string notCarried;
  for (const std::string& why : merge.notCarried) notCarried += "; not carried: " + why;
  std::optional<SceneTuning> model = SceneTuning::FromText(*disk, options_.scenePath, nullptr);
  if (merge.carried == 0 || !model || !model->ReplaceText(merge.text, &error)) {
    if (!notCarried.empty()) log_ << "snow-preview: the panel's edits cannot be carried onto the file" << notCarried << '\n';
    return false;
  }
  tuning_ = std::move(model);
  watch_.Rebase();
  PlayEdited();
  const std::string text = "carried " + std::to_string(merge.carried) + " of the panel's " +
                           std::to_string(merge.carried + static_cast<int>(merge.notCarried.size())) +
                           (merge.carried + merge.notCarried.size() == 1 ? " edit" : " edits") + " onto " +
                           options_.scenePath + " as it is now on disk; ctrl+s saves them" + notCarried;
  log_ << "snow-preview: " << text << '\n';
  SetStatus(text, !merge.notCarried.empty());
  return true;
}

}  // namespace preview
