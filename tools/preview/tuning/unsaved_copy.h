// The copy of a scene's unsaved changes that a run stopped by a signal
// leaves beside the scene, NAME.scene.unsaved, and that the next start on
// the scene offers to take back.
//
// Its first line is a scene comment that says what the copy is and which
// text of the scene the changes were made against (its length and 64-bit
// FNV-1a hash); the rest is the whole scene as edited, byte for byte. So the
// copy is itself a scene that can be played or compared by hand, and the
// next start can tell whether the scene is still the text the changes were
// made on: only then can they be carried onto it as they are.
#ifndef SNOW_PREVIEW_TUNING_UNSAVED_COPY_H
#define SNOW_PREVIEW_TUNING_UNSAVED_COPY_H

#include <optional>
#include <string>

namespace preview {

// "NAME.scene.unsaved" beside scenePath.
std::string UnsavedCopyPath(const std::string& scenePath);

// Writes the copy whole (a hidden temporary file renamed into place, never
// the scene itself): editedText, made against baseText, the scene's text as
// last read or saved. False with the reason.
bool WriteUnsavedCopy(const std::string& scenePath, const std::string& baseText, const std::string& editedText,
                      std::string* error);

struct UnsavedCopy {
  std::string path;
  std::string editedText;  // the scene as edited, the first line left out
  // The scene on disk is the text the changes were made against, so that
  // they can be taken back as changes to it; false also when the copy's
  // first line is not the one a copy starts with.
  bool baseMatches = false;
};

// The copy beside scenePath, if there is one; sceneText is the scene's text
// now (nullopt: it cannot be read, so nothing matches).
std::optional<UnsavedCopy> FindUnsavedCopy(const std::string& scenePath, const std::optional<std::string>& sceneText);

// What the copy is, for the terminal: "PATH holds changes to this scene
// that were not saved when a run was stopped" and whether they can still
// be taken back.
std::string UnsavedCopyNote(const UnsavedCopy& copy);

// Removes the copy; false with the reason (a copy already gone is removed).
bool RemoveUnsavedCopy(const std::string& path, std::string* error);

}  // namespace preview

#endif
