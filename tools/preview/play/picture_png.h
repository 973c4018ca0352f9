// The PNG file of a picture the engine showed, as the previewer writes it
// for its frames and screenshots and the web page for its frame download:
// one encoding, so that the same frame is the same file wherever it is
// written.
#ifndef SNOW_PREVIEW_PLAY_PICTURE_PNG_H
#define SNOW_PREVIEW_PLAY_PICTURE_PNG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/surface_drawing.h"

namespace preview {

// 8-bit RGB with libpng's fast settings (a run writes many frames, and
// they decode to the same pixels as small files would); null with the
// reason when the picture cannot be encoded.
std::optional<std::vector<uint8_t>> EncodePicturePng(const vengine::RgbImage& picture, std::string* error);

}  // namespace preview

#endif
