// A file written under a temporary name beside its final path and renamed
// into place only once it is complete, so that a failure at any point
// leaves either the old file or nothing, never a partial one.
#ifndef SNOW_PACKER_PENDING_FILE_H
#define SNOW_PACKER_PENDING_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace packer {

class PendingFile {
 public:
  // Writes bytes to a new hidden file in finalPath's folder. Null with the
  // reason, naming finalPath, when the folder or the file cannot be written.
  static std::optional<PendingFile> Write(const std::string& finalPath, const std::vector<uint8_t>& bytes,
                                          std::string* error);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~PendingFile();

  const std::string& TempPath() const { return tempPath_; }
  const std::string& FinalPath() const { return finalPath_; }
  // Temporary files of finalPath left by writers that are gone (a packer
  // that was killed) are removed before the new one is made: what was
  // removed, for the user, or empty.
  const std::string& LeftoversNote() const { return leftoversNote_; }

  // Renames the file to its final path, replacing what is there. On failure
  // the temporary file is removed and the reason goes to error.
  bool Commit(std::string* error);

 private:
  PendingFile(std::string tempPath, std::string finalPath);

  std::string tempPath_;  // empty once committed or moved from
  std::string finalPath_;
  std::string leftoversNote_;
};

}  // namespace packer

#endif
