// What the studio does with unsaved changes when a run ends: a copy beside
// the scene when the run is stopped, the copy offered again at the next
// start, and what the author decides about it.
#include <string>

#include "tools/preview/studio/studio.h"
#include "tools/preview/tuning/scene_files.h"
#include "tools/preview/tuning/unsaved_copy.h"

namespace preview {

// True means nothing is lost: there were no changes, or the copy was written. False is returned
// only when writing the copy failed.
bool Studio::KeepUnsavedChanges(const std::string& why) {
  if (!tuning_ || !tuning_->Modified()) return true;
  std::string error;
  if (!WriteUnsavedCopy(options_.scenePath, tuning_->SavedText(), tuning_->Text(), &error)) {
    log_ << "snow-preview: " << why << " with unsaved changes, which could not be kept: " << error << '\n';
    return false;
  }
  log_ << "snow-preview: " << why << " with unsaved changes; they are kept in " << UnsavedCopyPath(options_.scenePath)
       << " (" << options_.scenePath << " is unchanged; the next start on it offers them)\n";
  return true;
}

void Studio::DiscardUnsavedChanges() {
  if (tuning_ && tuning_->Modified())
    log_ << "snow-preview: the unsaved changes to " << options_.scenePath << " are discarded\n";
  std::string error;
  // Only the copy taken back earlier in this run is removed here; one still on offer is left to
  // DiscardUnsavedCopy.
  if (!restoredCopyPath_.empty() && !RemoveUnsavedCopy(restoredCopyPath_, &error))
    log_ << "snow-preview: " << error << '\n';
}

// When the base differs or the text is refused, the offer stays, so the author can still compare
// the copy or discard it.
bool Studio::RestoreUnsavedCopy() {
  if (!offeredCopy_) return false;
  std::string why;
  if (!offeredCopy_->baseMatches) {
    SetStatus("the changes in " + offeredCopy_->path + " were made on another text of the scene; compare by hand",
              true);
    return false;
  }
  lastEditWasDrag_ = false;
  if (!tuning_->ReplaceText(offeredCopy_->editedText, &why)) {
    SetStatus("the changes in " + offeredCopy_->path + " cannot be taken back: " + why, true);
    return false;
  }
  // The path is copied before the offer holding it is reset. The file itself stays on disk until
  // SaveWith succeeds or the changes are discarded, so the edits outlive another stopped run.
  restoredCopyPath_ = offeredCopy_->path;
  offeredCopy_.reset();
  log_ << "snow-preview: the unsaved changes in " << restoredCopyPath_ << " are back in the panel, not saved\n";
  SetStatus("the unsaved changes are back (not saved; undo takes them back)", false);
  PlayEdited();
  watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), options_.scenePath, setup_.archiveFolder));
  return true;
}

void Studio::DiscardUnsavedCopy() {
  if (!offeredCopy_) return;
  std::string error;
  if (RemoveUnsavedCopy(offeredCopy_->path, &error))
    log_ << "snow-preview: removed " << offeredCopy_->path << ", its changes discarded\n";
  else
    log_ << "snow-preview: " << error << '\n';
  // The offer ends even when the file could not be removed; the log then holds the reason.
  offeredCopy_.reset();
}

}  // namespace preview
