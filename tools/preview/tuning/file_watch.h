// Noticing that files changed on disk, cheaply enough to ask every frame.
//
// Each file is told apart by its identity (tools/files/file_identity.h), so
// an editor's rename of a new file over the old one counts. A change is
// reported once it has settled: no further change for the
// debounce time, so that a save in several writes reloads once.
#ifndef SNOW_PREVIEW_TUNING_FILE_WATCH_H
#define SNOW_PREVIEW_TUNING_FILE_WATCH_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/file_identity.h"

namespace preview {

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
  std::vector<tool_files::FileIdentity> seen_;     // as last taken as seen
  std::vector<tool_files::FileIdentity> latest_;   // as last looked at
  std::vector<std::string> changed_;
  bool pending_ = false;
  Clock::time_point lastLook_{};
  Clock::time_point lastChange_{};
};

}  // namespace preview

#endif
