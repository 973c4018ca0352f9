// Image names come from scripts and become parts of file paths, so a name
// must stay a plain file name inside the archive's folders.
#ifndef SNOW_ENGINE_ARCHIVE_NAMES_H
#define SNOW_ENGINE_ARCHIVE_NAMES_H

#include <cstddef>
#include <string>

namespace vengine {

constexpr size_t kMaxImageNameLength = 200;

// True for a usable name; otherwise false with the reason in why. Refused:
// null, empty, longer than kMaxImageNameLength, "/" or "\\" anywhere (which
// also covers absolute and UNC paths), ":" (drive letters, NTFS streams),
// "..", control characters (0x01-0x1F, 0x7F), and a leading or trailing space
// or dot (Windows drops those, so two names would meet in one file).
bool IsSafeImageName(const char* name, std::string* why);

// The name as it may appear in a log line: control bytes and spaces become
// \xNN, a null name is "(null)".
std::string PrintableName(const char* name);

}  // namespace vengine

#endif
