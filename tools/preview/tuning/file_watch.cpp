#include "tools/preview/tuning/file_watch.h"


namespace preview {

using tool_files::FileIdentity;
using tool_files::IdentityOf;

FileWatch::FileWatch(std::chrono::milliseconds debounce) : debounce_(debounce) {}

void FileWatch::Watch(std::vector<std::string> paths) {
  paths_ = std::move(paths);
  Rebase();
}

void FileWatch::Rebase() {
  seen_.clear();
  for (const std::string& path : paths_) seen_.push_back(IdentityOf(path));
  latest_ = seen_;
  pending_ = false;
  changed_.clear();
}

bool FileWatch::Poll(Clock::time_point now) {
  if (now - lastLook_ < pollInterval) return false;
  lastLook_ = now;
  bool movedSinceLastLook = false;
  for (size_t i = 0; i < paths_.size(); ++i) {
    const FileIdentity identity = IdentityOf(paths_[i]);
    if (identity != latest_[i]) {
      latest_[i] = identity;
      movedSinceLastLook = true;
    }
  }
  if (movedSinceLastLook) {
    pending_ = true;
    lastChange_ = now;
  }
  if (!pending_ || now - lastChange_ < debounce_) return false;
  // Settled: report what differs from what was last taken as seen (a file
  // written and put back as it was is no change).
  pending_ = false;
  changed_.clear();
  for (size_t i = 0; i < paths_.size(); ++i)
    if (latest_[i] != seen_[i]) changed_.push_back(paths_[i]);
  seen_ = latest_;
  return !changed_.empty();
}

}  // namespace preview
