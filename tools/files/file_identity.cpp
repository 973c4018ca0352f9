/*
 * Takes a stat snapshot of a path and compares two of them, so that a caller holding an earlier
 * snapshot can tell whether the file changed, appeared or went.
 */
#include "tools/files/file_identity.h"

#include <sys/stat.h>

namespace tool_files {

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  // Two absent files are equal, whatever their other fields hold.
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  // Any stat failure, not just a missing file, counts as absent.
  if (::stat(path.c_str(), &info) != 0) return identity;
  identity.exists = true;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<int64_t>(info.st_size);
  identity.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return identity;
}

}  // namespace tool_files
