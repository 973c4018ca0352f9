// Opening a PNG file for a decoder: the common mistakes (no such file, a
// folder, not a PNG at all) get a message of their own before any decoder
// sees the file, whichever decoder it is.
#ifndef SNOW_ENGINE_PNG_FILE_H
#define SNOW_ENGINE_PNG_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vengine {

constexpr size_t kPngSignatureSize = 8;

// The file, open as a regular file only and positioned at its start, once
// its first eight bytes are the PNG signature; null with the reason, which
// starts with the path: "is a folder", "cannot open: ...", "not a PNG file".
std::FILE* OpenPngFile(const std::string& path, std::string* error);

// Whether an image of that size may be read; false with the reason (the
// path, the size and the limits of an image record).
bool SanePngSize(const std::string& path, uint32_t width, uint32_t height, std::string* error);

}  // namespace vengine

#endif
