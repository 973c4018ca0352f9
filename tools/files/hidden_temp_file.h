// The hidden file that a tool's output (a packed record, run.gif, the
// video, a saved scene) is written to before it is renamed into place:
// ".NAME.XXXXXX" in the target's own folder, so that the rename stays on one
// file system, with the permissions that a plain new file gets.
#ifndef SNOW_TOOL_FILES_HIDDEN_TEMP_FILE_H
#define SNOW_TOOL_FILES_HIDDEN_TEMP_FILE_H

#include <cstddef>
#include <string>

namespace tool_files {

// An open descriptor of the new file, its name in tempPath; -1 with the
// reason (errno's text) in error, and no file left.
int CreateHiddenTempFile(const std::string& targetPath, std::string* tempPath, std::string* error);

// Writes all size bytes, going on after short writes and interruptions;
// false with errno set by the write that failed.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace tool_files

#endif
