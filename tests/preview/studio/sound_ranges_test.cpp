// The ranges typed values are held to, as the author meets them: the number
// kept and what they are told.
#include "tools/preview/studio/sound_ranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "snow/filter_limits.h"
#include "tools/preview/check/filter_account.h"

namespace preview_test {
namespace {

using namespace preview;

TEST(SoundRanges, TypedValuesAreHeldToWhatTheFilterDrawsSoundly) {
  struct Case {
    TunableKind kind;
    int64_t typed;
    int32_t kept;
    const char* note;  // "" when kept as typed
  } cases[] = {
      {TunableKind::GroupOpacity, 1507, 257, "opacity 1507 held to 257: above 257 the blend towards white wraps"},
      {TunableKind::GroupOpacity, 257, 257, ""},
      {TunableKind::GroupOpacity, -4, 0, "opacity -4 held to 0"},
      {TunableKind::GroupCount, 0, 1, "count 0 held to 1: a group holds 1 to"},
      {TunableKind::GroupCount, 5000, 5000, ""},
      {TunableKind::GroupCount, int64_t{kMaxGroupFlakes} + 1, kMaxGroupFlakes, "held to 1048576"},
      {TunableKind::GroupImageSlot, 16, 15, "image slot 16 held to 15"},
      {TunableKind::LayerShown, 2, 1, "shown 2 held to 1"},
      {TunableKind::RegionOpacity, 300, 255, "mask opacity 300 held to 255"},
      {TunableKind::MirrorMode, 4, 3, "mirror mode 4 held to 3"},
      {TunableKind::WaitLength, -1, 0, "wait (frames) -1 held to 0"},
      // Positions and the wind may go anywhere a 32-bit number goes.
      {TunableKind::ClipX, -5000, -5000, ""},
      {TunableKind::WindSpread, 100000, 100000, ""},
      {TunableKind::DrawX, int64_t{INT32_MAX} + 1, INT32_MAX, "held to 2147483647"},
  };
  for (const Case& c : cases) {
    TunableValue value;
    value.kind = c.kind;
    value.layer = 3;
    value.unit = "frames";
    const HeldNumber held = HoldToSoundRange(value, c.typed);
    EXPECT_EQ(held.number, c.kept) << TunableKindName(c.kind) << " " << c.typed;
    if (*c.note == '\0')
      EXPECT_EQ(held.note, "") << TunableKindName(c.kind) << " " << c.typed;
    else
      EXPECT_THAT(held.note, ::testing::HasSubstr(c.note));
  }
  // The panel's bound is the check's: the check warns above the same number.
  EXPECT_EQ(SoundRangeOf(TunableKind::GroupOpacity)->max, kHighestSoundOpacity);
}

}  // namespace
}  // namespace preview_test
