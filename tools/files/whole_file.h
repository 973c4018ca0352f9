// Reading a whole file into memory, with a cap: a file larger than the cap
// is refused as soon as a read goes past it, so a huge file is never held
// whole. A FIFO, a device or a socket is refused at once rather than
// waited on or read without end.
#ifndef SNOW_TOOL_FILES_WHOLE_FILE_H
#define SNOW_TOOL_FILES_WHOLE_FILE_H

#include <cstddef>
#include <optional>
#include <string>

namespace tool_files {

enum class ReadFault { None, CannotOpen, TooLarge, CannotRead };

struct WholeFile {
  std::optional<std::string> bytes;  // set exactly when fault is None
  ReadFault fault = ReadFault::None;
  std::string reason;                // CannotOpen, CannotRead: errno's text
};

// The reason a FIFO, a device or a socket gets (CannotOpen).
extern const char kNotARegularFile[];

WholeFile ReadWholeFile(const std::string& path, size_t maxBytes);

}  // namespace tool_files

#endif
