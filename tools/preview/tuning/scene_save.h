// Writing an edited scene back to its file without ever losing an edit.
//
// The new text goes to a temporary file in the same folder, is flushed to
// disk, takes the old file's permissions, and is renamed over the old file,
// so a reader sees the old file or the new one and never a part of either.
// Before that the file is read again: if its bytes are no longer those the
// editor started from, someone else has changed it and nothing is written.
// Just before the rename the file's identity is looked at once more, so an
// editor's save while the temporary file was written is refused too; what
// is left is the moment between that look and the rename, which no rename
// on POSIX can close. A file whose owner has no write permission is
// refused as editors refuse it, root or not, unless the author says to
// save it anyway.
#ifndef SNOW_PREVIEW_TUNING_SCENE_SAVE_H
#define SNOW_PREVIEW_TUNING_SCENE_SAVE_H

#include <functional>
#include <string>

namespace preview {

struct SaveOptions {
  // Write a file whose owner has no write permission (it keeps its mode).
  bool evenIfReadOnly = false;
  // Runs after the temporary file is complete, just before the last look
  // at the file and the rename: for tests of an edit landing then.
  std::function<void()> beforeRename;
};
// Replaces path's contents with newText, if the file still holds exactly
// expectedOnDisk. False with a message for the author otherwise ("... has
// changed on disk since it was read; reload it or save elsewhere", or why
// the file could not be written); the file is then untouched. Every such
// message says that nothing was saved, so it is shown as it is. Temporary
// files of this scene left by saves that were killed are removed first,
// and said in note.
// Whether the file's owner has no write permission, which a save refuses
// unless told to save anyway (SaveOptions::evenIfReadOnly).
bool IsReadOnlyForItsOwner(const std::string& path);

bool SaveSceneText(const std::string& path, const std::string& expectedOnDisk, const std::string& newText,
                   std::string* error, const SaveOptions& options = {}, std::string* note = nullptr);

}  // namespace preview

#endif
