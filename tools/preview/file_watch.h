// Noticing that files changed on disk, cheaply enough to ask every frame.
//
// Each file's identity is what stat gives: device, inode, size and the
// modification time in nanoseconds. An editor that saves by writing a new
// file and renaming it over the old one changes the inode even when size
// and time look alike; a file that disappears or appears counts too. A
// change is reported once it has settled: no further change for the
// debounce time, so that a save in several writes reloads once.
#ifndef SNOW_PREVIEW_FILE_WATCH_H
#define SNOW_PREVIEW_FILE_WATCH_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/scene.h"

namespace preview {

struct FileIdentity {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileIdentity& other) const;
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
FileIdentity IdentityOf(const std::string& path);

class FileWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FileWatch(std::chrono::milliseconds debounce = std::chrono::milliseconds(150));

  // Watches these files from now on, taking their identities as they are.
  void Watch(std::vector<std::string> paths);
  // Takes the identities as they are now, as seen (after saving a file
  // ourselves, or after reloading).
  void Rebase();

  // Looks at the files (at most every pollInterval); true once a change
  // has settled, with the files that changed in Changed(). The changes are
  // then taken as seen.
  bool Poll(Clock::time_point now = Clock::now());
  const std::vector<std::string>& Changed() const { return changed_; }
  const std::vector<std::string>& Paths() const { return paths_; }

  std::chrono::milliseconds pollInterval{50};

 private:
  std::chrono::milliseconds debounce_;
  std::vector<std::string> paths_;
  std::vector<FileIdentity> seen_;     // as last taken as seen
  std::vector<FileIdentity> latest_;   // as last looked at
  std::vector<std::string> changed_;
  bool pending_ = false;
  Clock::time_point lastLook_{};
  Clock::time_point lastChange_{};
};

// The files a scene depends on: the scene file, the PNGs its background and
// draw steps use, and for every image that a LoadFlakeImage or
// SetLayerRegion names, both NAME.alpha and NAME.png in the archive folder
// (the one missing now may be made later). Texts given through @variables
// are followed to their set lines.
std::vector<std::string> SceneWatchedFiles(const Scene& scene, const std::string& scenePath,
                                           const std::string& archiveFolder);

}  // namespace preview

#endif
