/*
 * Saves a scene's edited text beside the scene and reads it back later, with a header line that
 * ties it to the text the edits were made on. The writer builds the header from the base text's
 * length and hash, fills a temporary file and then places it under the final name. The finder
 * splits that header off again and recomputes the same mark from the scene's present text to see
 * whether the two still agree. Writer and finder share the path rule, the header wording and the
 * mark format, so these must change together.
 */
#include "tools/preview/tuning/unsaved_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/files/hidden_temp_file.h"
#include "tools/preview/scene/scene_parser.h"

namespace preview {

namespace {

// Both written and searched for: after a change of wording, copies already on disk count as
// foreign and come back whole with baseMatches false.
constexpr char kHeaderStart[] = "# snow-preview: unsaved changes to ";
constexpr char kBaseWords[] = ", made against its text of ";
constexpr char kHashWords[] = " bytes with FNV-1a hash ";

// Enough to tell one text of a scene from another; not a guard against
// anyone making two texts alike on purpose.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string BaseMark(const std::string& text) {
  char mark[64];
  // At most 20 digits, 24 characters of words, 16 hex digits and the terminator make 61 bytes, so
  // the mark fits. The zero padding keeps the hash at a fixed width.
  std::snprintf(mark, sizeof mark, "%zu%s%016" PRIx64, text.size(), kHashWords, Fnv1a(text));
  return mark;
}

// The header line ends as the scene's lines do, so that a CRLF scene's
// copy is CRLF throughout.
std::string LineEndOf(const std::string& text) {
  const size_t newline = text.find('\n');
  // Only the first line end decides; a text without one gets LF. The check for newline > 0 keeps
  // the index from going below zero when the text starts with a line end.
  return newline != std::string::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::string UnsavedCopyPath(const std::string& scenePath) { return scenePath + ".unsaved"; }

bool WriteUnsavedCopy(const std::string& scenePath, const std::string& baseText, const std::string& editedText,
                      std::string* error) {
  const std::string path = UnsavedCopyPath(scenePath);
  const std::filesystem::path target(path);
  const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  const std::string name = target.filename().string();
  tool_files::RemoveLeftoversOfGoneWriters(folder, [&](const std::string& leftover) { return leftover == name; });
  const std::string text = kHeaderStart + std::filesystem::path(scenePath).filename().string() + kBaseWords +
                           BaseMark(baseText) + "; the lines below are the scene as edited" + LineEndOf(editedText) +
                           editedText;
  std::string temporary, why;
  if (!tool_files::WriteHiddenTempFile(path, text.data(), text.size(), &temporary, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  // The copy is as private as the scene, and stays writable for the next.
  struct stat scene {};
  // Set before the file gets its final name, so the copy appears there with its mode in place. A
  // scene of mode 0444 gives 0644, and 0755 gives 0644 too.
  if (::stat(scenePath.c_str(), &scene) == 0) ::chmod(temporary.c_str(), (scene.st_mode & 0666) | S_IRUSR | S_IWUSR);
  if (!tool_files::PlaceTempFile(temporary, path, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

std::optional<UnsavedCopy> FindUnsavedCopy(const std::string& scenePath, const std::optional<std::string>& sceneText) {
  UnsavedCopy copy;
  copy.path = UnsavedCopyPath(scenePath);
  std::string error;
  struct stat info {};
  if (::stat(copy.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::optional<std::string> text = ReadSceneText(copy.path, &error);
  if (!text) return std::nullopt;
  const size_t newline = text->find('\n');
  const std::string header = text->substr(0, newline == std::string::npos ? text->size() : newline);
  copy.editedText = newline == std::string::npos ? std::string() : text->substr(newline + 1);
  const size_t base = header.find(kBaseWords);
  if (header.rfind(kHeaderStart, 0) != 0 || base == std::string::npos) {
    // Not a copy as written here: shown as it is, never carried over.
    copy.editedText = *text;
    return copy;
  }
  const std::string mark = header.substr(base + sizeof kBaseWords - 1);
  // The mark must stand right after the base words, so a length of 20 does not match 120. A CR
  // left at the header's end does no harm, as only the front is compared.
  copy.baseMatches = sceneText && mark.rfind(BaseMark(*sceneText) + ";", 0) == 0;
  return copy;
}

std::string UnsavedCopyNote(const UnsavedCopy& copy) {
  return copy.path + " holds changes to this scene that were not saved when a run was stopped" +
         (copy.baseMatches ? std::string(" (made on the scene as it is now)")
                           : std::string("; the scene has changed on disk since they were made, so they cannot be "
                                         "carried onto it: the copy is the whole edited scene, to compare by hand"));
}

bool RemoveUnsavedCopy(const std::string& path, std::string* error) {
  if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
  *error = "cannot remove " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace preview
