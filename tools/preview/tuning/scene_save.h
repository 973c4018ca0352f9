// Writing an edited scene back to its file without ever losing an edit.
//
// The new text goes to a temporary file in the same folder, is flushed to
// disk, takes the old file's permissions, and is renamed over the old file,
// so a reader sees the old file or the new one and never a part of either.
// Before that the file is read again: if its bytes are no longer those the
// editor started from, someone else has changed it and nothing is written.
#ifndef SNOW_PREVIEW_TUNING_SCENE_SAVE_H
#define SNOW_PREVIEW_TUNING_SCENE_SAVE_H

#include <optional>
#include <string>

namespace preview {

// The whole file, or nullopt with the reason.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error);

// Replaces path's contents with newText, if the file still holds exactly
// expectedOnDisk. False with a message for the author otherwise ("... has
// changed on disk since it was read; reload it or save elsewhere", or why
// the file could not be written); the file is then untouched.
bool SaveSceneText(const std::string& path, const std::string& expectedOnDisk, const std::string& newText,
                   std::string* error);

}  // namespace preview

#endif
