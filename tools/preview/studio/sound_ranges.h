// The range a typed value of the panel is held to: where the filter
// refuses a value (an image slot it does not have, a group of no flakes),
// or takes it but draws nonsense (an opacity whose blend wraps), a typed
// number is brought to the nearest end of the range, and the author is told
// why. Positions, the wind and waits have no such range here: the check
// warns of a clip off the screen or a wind that throws flakes away, and the
// parser refuses a wait that is too long.
#ifndef SNOW_PREVIEW_STUDIO_SOUND_RANGES_H
#define SNOW_PREVIEW_STUDIO_SOUND_RANGES_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

struct SoundRange {
  int32_t min = 0;
  int32_t max = 0;
  const char* why = "";  // "above 257 the blend towards white wraps"
};

// nullopt for a value with no range of its own.
std::optional<SoundRange> SoundRangeOf(TunableKind kind);

// A typed number, held to the value's range; note says what was done and
// why ("opacity 1507 held to 257: above 257 ..."), empty when it was within.
struct HeldNumber {
  int32_t number = 0;
  std::string note;
};
HeldNumber HoldToSoundRange(const TunableValue& value, int64_t typed);

}  // namespace preview

#endif
