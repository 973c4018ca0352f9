/*
 * Holds a typed number to the range its kind of value allows and words a note when that changed
 * it. HoldToSoundRange gets the ends and the reason from SoundRangeOf, and falls back to the whole
 * int32_t range for a kind without one.
 */
#include "tools/preview/studio/sound_ranges.h"

#include <algorithm>

#include "snow/filter_limits.h"
#include "tools/preview/check/filter_account.h"

namespace preview {

std::optional<SoundRange> SoundRangeOf(TunableKind kind) {
  switch (kind) {
    case TunableKind::GroupImageSlot:
      // Both ends are allowed values, hence the - 1.
      return SoundRange{0, kFlakeImageSlots - 1, "the filter has image slots 0 to 15 and refuses others"};
    case TunableKind::GroupCount:
      return SoundRange{1, kMaxGroupFlakes, "a group holds 1 to 1,048,576 flakes and the filter refuses others"};
    case TunableKind::GroupOpacity:
      return SoundRange{0, kHighestSoundOpacity,
                        "above 257 the blend towards white wraps and the flakes' most opaque pixels draw darker"};
    case TunableKind::GroupFromTop:
      return SoundRange{0, 1, "from the top is 0 (no) or 1 (yes)"};
    case TunableKind::LayerShown:
      return SoundRange{0, 1, "a layer is shown (1) or hidden (0)"};
    case TunableKind::RegionOpacity:
      return SoundRange{0, 255, "a mask's opacity runs from 0 to 255"};
    case TunableKind::MirrorMode:
      return SoundRange{0, 3, "the mirror's mode has two bits, 0 to 3"};
    case TunableKind::WaitLength:
      return SoundRange{0, INT32_MAX, "a wait cannot be negative"};
    default:
      return std::nullopt;
  }
}

HeldNumber HoldToSoundRange(const TunableValue& value, int64_t typed) {
  HeldNumber held;
  const std::optional<SoundRange> range = SoundRangeOf(value.kind);
  const int64_t low = range ? range->min : INT32_MIN, high = range ? range->max : INT32_MAX;
  // Clamped while still 64 bits wide, so the cast cannot lose anything: 3000000000 for a kind
  // without a range becomes 2147483647.
  held.number = static_cast<int32_t>(std::clamp<int64_t>(typed, low, high));
  // A mask opacity of 300 gives 255 and a note ending in "300 held to 255: a mask's opacity runs
  // from 0 to 255".
  if (held.number != typed)
    held.note = std::string(ValueLabel(value)) + " " + std::to_string(typed) + " held to " +
                std::to_string(held.number) + (range ? std::string(": ") + range->why : std::string());
  return held;
}

}  // namespace preview
