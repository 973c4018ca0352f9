// The hidden file that a tool's output (a frame, run.gif, the video, a
// packed record or PNG, a saved scene) is written to before it is renamed
// into place: ".NAME.snow-PID-START.XXXXXX" in the target's own folder, so
// that the rename stays on one file system, with the permissions that a
// plain new file gets.
//
// The name is the tools' own (other programs, rsync among them, use the
// bare ".NAME.XXXXXX") and says who wrote it: the writer's process id and
// the time that process started (in clock ticks since boot, as the kernel
// tells it), so that a file left by a writer that was killed can be told
// from one still being written, even once its process id is used again.
#ifndef SNOW_TOOL_FILES_HIDDEN_TEMP_FILE_H
#define SNOW_TOOL_FILES_HIDDEN_TEMP_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tool_files {

// An open descriptor of the new file, its name in tempPath; -1 with the
// reason (errno's text) in error, and no file left.
int CreateHiddenTempFile(const std::string& targetPath, std::string* tempPath, std::string* error);

// Writes all size bytes, going on after short writes and interruptions;
// false with errno set by the write that failed.
bool WriteAll(int fd, const void* data, size_t size);

// A new temporary file beside targetPath holding the size bytes, closed;
// its name in tempPath. False with the reason (errno's text) in error, and
// no file left: a full disk says so here, not at the rename.
bool WriteHiddenTempFile(const std::string& targetPath, const void* data, size_t size, std::string* tempPath,
                         std::string* error);

// Renames a whole temporary file to its target, replacing what is there;
// on failure the temporary file is removed and the reason goes to error.
bool PlaceTempFile(const std::string& tempPath, const std::string& targetPath, std::string* error);

// What a temporary file's name tells: the name it was to be renamed to and
// who wrote it. Null for any other name.
struct TempFileWriter {
  std::string targetName;
  pid_t pid = 0;
  uint64_t startTicks = 0;  // 0: unknown when it was written
};
std::optional<TempFileWriter> ParseTempFileName(const std::string& fileName);

// Whether the process that wrote such a file has ended: its id is free, or
// taken by a process that started at another time.
bool WriterIsGone(const TempFileWriter& writer);

// Removes the temporary files in folder whose writers are gone and whose
// target name wanted accepts; the names removed, in name order. Files of
// live writers, this process's own included, are never touched.
std::vector<std::string> RemoveLeftoversOfGoneWriters(const std::string& folder,
                                                      const std::function<bool(const std::string&)>& wanted);

// "removed 2 temporary files left in out by writers that are gone
// (.run.gif.snow-…, …)", or empty when none was.
std::string LeftoversNote(const std::vector<std::string>& removed, const std::string& folder);

}  // namespace tool_files

#endif
