#include "tools/packer/pending_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "tools/files/hidden_temp_file.h"

namespace packer {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

PendingFile::PendingFile(std::string tempPath, std::string finalPath)
    : tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : tempPath_(std::move(other.tempPath_)),
      finalPath_(std::move(other.finalPath_)),
      leftoversNote_(std::move(other.leftoversNote_)) {
  other.tempPath_.clear();
}

PendingFile::~PendingFile() {
  if (!tempPath_.empty()) std::remove(tempPath_.c_str());
}

std::optional<PendingFile> PendingFile::Write(const std::string& finalPath, const std::vector<uint8_t>& bytes,
                                              std::string* error) {
  std::filesystem::path folder = std::filesystem::path(finalPath).parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = std::filesystem::path(finalPath).filename().string();
  const std::string leftovers = tool_files::LeftoversNote(
      tool_files::RemoveLeftoversOfGoneWriters(folder.string(), [&](const std::string& target) { return target == name; }),
      folder.string());
  std::string tempPath, reason;
  const int fd = tool_files::CreateHiddenTempFile(finalPath, &tempPath, &reason);
  if (fd < 0) {
    if (error != nullptr) *error = finalPath + ": cannot write in " + folder.string() + ": " + reason;
    return std::nullopt;
  }
  // From here on the destructor removes the temporary file on every failure.
  PendingFile pending(tempPath, finalPath);
  pending.leftoversNote_ = leftovers;
  const bool written = tool_files::WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  const std::string writeError = written ? std::string() : ErrnoText();
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    if (error != nullptr) *error = finalPath + ": cannot write: " + (written ? ErrnoText() : writeError);
    return std::nullopt;
  }
  return pending;
}

bool PendingFile::Commit(std::string* error) {
  if (tempPath_.empty()) {
    if (error != nullptr) *error = finalPath_ + ": nothing left to commit";
    return false;
  }
  if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    if (error != nullptr) *error = finalPath_ + ": cannot replace: " + ErrnoText();
    std::remove(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

}  // namespace packer
