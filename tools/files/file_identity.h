// A file as stat tells it apart: device, inode, size and the modification
// time in nanoseconds. An editor that saves by writing a new file and
// renaming it over the old one changes the inode even when size and time
// look alike; a file that disappears or appears counts too.
#ifndef SNOW_TOOL_FILES_FILE_IDENTITY_H
#define SNOW_TOOL_FILES_FILE_IDENTITY_H

#include <cstdint>
#include <string>

namespace tool_files {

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

}  // namespace tool_files

#endif
