// Reading a whole file into memory, with a cap: a file larger than the cap
// is refused as soon as a read goes past it, so a huge file (or one that
// never ends, such as a device) is never held whole.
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

WholeFile ReadWholeFile(const std::string& path, size_t maxBytes);

}  // namespace tool_files

#endif
