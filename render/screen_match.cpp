#include "render/screen_match.h"

#include <cstdint>
#include <cstring>

#include "plugin/filter_state.h"
#include "plugin/surface_geometry.h"

bool OverlayHoldsScreen() {
  const FilterState& s = *gState;
  const uint8_t* const screen = ScreenPictureBits();
  if (screen == nullptr || s.overlayBits == nullptr) return false;
  const size_t rowBytes = 3u * static_cast<size_t>(s.width);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* const overlayRow = s.overlayBits + static_cast<uintptr_t>(y) * static_cast<uint32_t>(s.overlayPitch);
    const uint8_t* const screenRow = screen + static_cast<uintptr_t>(y) * static_cast<uint32_t>(s.screenPitch);
    if (std::memcmp(overlayRow, screenRow, rowBytes) != 0) return false;
  }
  return true;
}
