#include "anim/flake_motion.h"

#include "plugin/arithmetic.h"
#include "plugin/commands.h"
#include "plugin/filter_state.h"
#include "plugin/flake_walk.h"
#include "plugin/script_args.h"
#include "render/draw_flake.h"
#include "snow/flake_life.h"

namespace {

uint32_t NextRandom() { return static_cast<uint32_t>(gHost->Random(-1, 0)); }

// R mod n with n taken unsigned. A divisor of 0 cannot come from accepted
// settings, but an image reloaded into a slot in use can make W - w reach
// 0; the draw still happens, so the sequence of Random calls stays the
// same, and the result is 0.
int32_t RandomMod(int32_t n) {
  const uint32_t r = NextRandom();
  const uint32_t d = static_cast<uint32_t>(n);
  return d == 0 ? 0 : static_cast<int32_t>(r % d);
}

// The wind's steps (snow/wind_steps.h). Each offset is read after its
// Random call, as the steps have always been worked out.
int32_t SidewaysStep(const FilterState& s) {
  const int32_t remainder = RandomMod(s.windSpread);
  return WindStep(remainder, SidewaysStepOffset(s.windSpread));
}

int32_t FallStep(const FilterState& s) {
  const int32_t remainder = RandomMod(s.fallSpeed);
  return WindStep(remainder, FallStepOffset(s.fallSpeed));
}

void RandomSteps(Flake& f) {
  const FilterState& s = *gState;
  f.dx = s.windSpread != 0 ? SidewaysStep(s) : 0;
  f.dy = FallStep(s);
}

}  // namespace

void SpawnGroupFlakes(int32_t layerIndex, int32_t fromTop) {
  const FilterState& s = *gState;
  SnowLayer& layer = gLayers[layerIndex];
  // The group being added is the one at groupCount; its flakes were never
  // drawn, so they start with their last place at their first.
  const int32_t newGroup = layer.groupCount;
  ForEachLayerFlake(layer, [&](int32_t g, int32_t, Flake& f) {
    const FlakeImage& image = GroupImage(layer, g);
    f.x = RandomMod(Wrap(static_cast<int64_t>(s.width) - image.width));
    RandomSteps(f);
    f.opacity = layer.groupOpacity[g];
    if (fromTop != 0) {
      f.y = Wrap(-static_cast<int64_t>(image.height));
      f.delay = RandomMod(StartDelayDivisor(s.width));
    } else {
      f.y = RandomMod(Wrap(static_cast<int64_t>(s.height) - image.height));
      f.delay = 0;
    }
    // Flakes already in flight keep the place where they were last drawn,
    // so the next restore pass erases their old images.
    if (g == newGroup) {
      f.prevX = f.x;
      f.prevY = f.y;
    }
  });
}

namespace {

// What a flake's step reads besides the flake: the same for every flake of
// a group, so a frame that only moves reads it once for the group's run.
struct GroupMotion {
  int32_t screenWidth;
  int32_t screenHeight;
  int32_t fadeTopRow;
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t spawnOpacity;
};

GroupMotion MotionOf(const SnowLayer& layer, int32_t g) {
  const FilterState& s = *gState;
  const FlakeImage& image = GroupImage(layer, g);
  return GroupMotion{s.width, s.height, FadeTopRow(s.height), image.width, image.height, layer.groupOpacity[g]};
}

// The step of a flake that no longer waits, once it has been drawn (or
// not) where it is: moves it, fades it near the bottom and respawns it
// above the top once it is out of play.
inline void MoveFromWhereItIs(Flake& f, const GroupMotion& m) {
  f.prevX = f.x;
  f.prevY = f.y;
  f.x = Wrap(static_cast<int64_t>(f.x) + f.dx);
  f.y = Wrap(static_cast<int64_t>(f.y) + f.dy);
  if (f.y >= m.fadeTopRow)
    f.opacity = Wrap(static_cast<int64_t>(f.opacity) - static_cast<int32_t>(NextRandom() & kFadeLossMask));
  const bool outOfPlay = f.x >= m.screenWidth || f.y >= m.screenHeight ||
                         f.x <= -static_cast<int64_t>(m.imageWidth) || f.opacity <= 0;
  if (!outOfPlay) return;
  f.x = RandomMod(Wrap(static_cast<int64_t>(m.screenWidth) - m.imageWidth));
  f.y = Wrap(-static_cast<int64_t>(m.imageHeight));
  RandomSteps(f);
  f.opacity = m.spawnOpacity;
  f.delay = 0;
}

// A waiting flake counts its frame down and is neither drawn nor moved.
inline bool CountsDownItsWait(Flake& f) {
  if (f.delay == 0) return false;
  f.delay = Wrap(static_cast<int64_t>(f.delay) - 1);
  return true;
}

}  // namespace

void UpdateFlake(int32_t layerIndex, int32_t g, int32_t index) {
  SnowLayer& layer = gLayers[layerIndex];
  Flake& f = layer.groupFlakes[g][index];
  if (CountsDownItsWait(f)) return;
  const GroupMotion m = MotionOf(layer, g);
  DrawFlake(layerIndex, g, f.x, f.y, m.imageWidth, m.imageHeight, layer.clipLeft, layer.clipTop, layer.clipRight,
            layer.clipBottom, f.opacity);
  MoveFromWhereItIs(f, m);
}

void MoveLayerFlakes(int32_t layerIndex) {
  SnowLayer& layer = gLayers[layerIndex];
  ForEachLayerGroupRun(layer, [&](int32_t g, Flake* flakes, int32_t count) {
    const GroupMotion m = MotionOf(layer, g);
    for (Flake* f = flakes; f != flakes + count; ++f)
      if (!CountsDownItsWait(*f)) MoveFromWhereItIs(*f, m);
  });
}

int32_t AddFlakeGroup(const ScriptArg* first) {
  FilterState& s = *gState;
  const ScriptArg* node = NextArg(first);
  int32_t layerIndex = 0;
  if (ReadIndexArg(node, kLayerCount, &layerIndex) != FILTER_OK) return FILTER_ERROR;
  SnowLayer& layer = gLayers[layerIndex];
  if (layer.groupCount >= kGroupsPerLayer) return FILTER_ERROR;
  const int32_t g = layer.groupCount;
  int32_t* fields[3] = {&layer.groupImage[g], &layer.groupSize[g], &layer.groupOpacity[g]};
  for (int32_t* field : fields) {
    node = NextArg(node);
    if (ReadIntArg(node, field) != FILTER_OK) return FILTER_ERROR;
  }
  int32_t fromTop = 0;
  const ScriptArg* fifth = NextArg(node);
  if (fifth != nullptr && ReadIntArg(fifth, &fromTop) != FILTER_OK) return FILTER_ERROR;

  // Values that would break the flake walk or divide by zero are refused
  // before anything is allocated: an image outside the 16 slots, a count
  // below 1 or beyond the limit, and any group of the layer (all of them
  // start anew) whose image is as wide as the screen, or as high when the
  // flakes start on screen.
  const int32_t count = layer.groupSize[g];
  if (static_cast<uint32_t>(layer.groupImage[g]) >= static_cast<uint32_t>(kFlakeImageSlots))
    return FILTER_ERROR;
  if (count < 1 || count > kMaxGroupFlakes) return FILTER_ERROR;
  for (int32_t k = 0; k <= g; ++k) {
    const FlakeImage& image = gFlakeImages[layer.groupImage[k]];
    if (static_cast<int64_t>(s.width) - image.width <= 0) return FILTER_ERROR;
    if (fromTop == 0 && static_cast<int64_t>(s.height) - image.height <= 0) return FILTER_ERROR;
  }

  FreeAligned(layer.groupFlakes[g]);
  layer.groupFlakes[g] =
      static_cast<Flake*>(AllocAligned(static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(Flake))));
  if (layer.groupFlakes[g] == nullptr) return FILTER_ERROR;
  layer.flakeCount += count;
  s.totalFlakes += count;
  SpawnGroupFlakes(layerIndex, fromTop);
  layer.groupCount += 1;
  return FILTER_OK;
}

int32_t SetWind(const ScriptArg* first) {
  FilterState& s = *gState;
  const ScriptArg* spreadArg = NextArg(first);
  if (spreadArg == nullptr) {
    ResetWind(s);
    return FILTER_OK;
  }
  if (ReadIntArg(spreadArg, &s.windSpread) != FILTER_OK) return FILTER_ERROR;
  int32_t fall = 0;
  if (ReadIntArg(NextArg(spreadArg), &fall) != FILTER_OK) return FILTER_ERROR;
  // A fall of -1 would make the fall speed 0, a divisor of every spawn.
  if (fall == kRefusedWindFall) return FILTER_ERROR;
  s.fallSpeed = FallSpeedOf(fall);
  return FILTER_OK;
}
