#include "tools/preview/check/wind_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "snow/flake_life.h"
#include "snow/wind_steps.h"

namespace preview {

namespace {

std::string N(int64_t value) { return std::to_string(value); }

// Whether a step can come out of (R mod divisor) + offset, all in 32 bits.
bool Reachable(int32_t step, int32_t divisor, int32_t offset) {
  const uint32_t remainder = static_cast<uint32_t>(step) - static_cast<uint32_t>(offset);
  return remainder < static_cast<uint32_t>(divisor);
}

// The share of the divisor's remainders that give a step from low to high.
double ShareWithin(int32_t divisor, int32_t offset, int32_t low, int32_t high) {
  int64_t count = 0;
  for (int32_t step = low; step <= high; ++step) count += Reachable(step, divisor, offset) ? 1 : 0;
  return static_cast<double>(count) / static_cast<double>(static_cast<uint32_t>(divisor));
}

// The steps a divisor and offset give, as "from A to B px"; for a divisor
// above 2^31 the remainders wrap round the whole 32-bit range.
std::string StepRange(int32_t divisor, int32_t offset) {
  if (divisor < 0) return "of almost any 32-bit value";
  return "from " + N(offset) + " to " + N(int64_t{offset} + divisor - 1) + " px";
}

// "about 1 in 3,355,443"
std::string OneIn(double share) {
  if (share <= 0) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "about 1 in %.0f", 1 / share);
  std::string digits = text + 11;
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return "about 1 in " + digits;
}

// The largest fall step of a positive fall speed.
int64_t LargestFallStep(int32_t speed) { return int64_t{speed} - 1 + FallStepOffset(speed); }

// The largest fall whose steps all stay below the screen's height.
int32_t LargestFall(int32_t height) {
  int32_t fall = 1;
  while (LargestFallStep(FallSpeedOf(fall + 1)) <= height - 1) ++fall;
  return fall;
}

}  // namespace

double SidewaysStepsWithin(int32_t spread, int32_t width) {
  if (spread == 0) return 1;
  return ShareWithin(spread, SidewaysStepOffset(spread), -(width - 1), width - 1);
}

double FallStepsWithin(int32_t fall, int32_t height) {
  const int32_t speed = FallSpeedOf(fall);
  return ShareWithin(speed, FallStepOffset(speed), 1, height - 1);
}

std::string WindProblem(int32_t spread, int32_t fall, int32_t width, int32_t height) {
  const int32_t speed = FallSpeedOf(fall);
  const std::string values = "SetWind " + N(spread) + " " + N(fall);
  const std::string sideways = spread == 0 || spread == 1
                                    ? "no sideways step"
                                    : "sideways steps " + StepRange(spread, SidewaysStepOffset(spread));
  const std::string falling = "fall steps " + StepRange(speed, FallStepOffset(speed));
  const std::string range = "falling snow needs a spread from 0 to " + N(2 * int64_t{width} - 1) +
                            " and a fall from 1 to " + N(LargestFall(height)) + " on this " + N(width) + " x " +
                            N(height) + " screen, where every step is smaller than the screen (SetWind alone gives "
                            "the default, spread " + N(kDefaultWindSpread) + " and fall " + N(kDefaultWindFall) + ")";
  if (fall == 0) {
    const std::string drift = spread == 0 || spread == 1 ? "hang still" : "drift sideways without falling";
    return values + " gives " + sideways + " and a fall step of 0 (fall speed 1): flakes spawned from here on " +
           drift + ", and each one that leaves play starts again above the top edge and stays there unseen; " +
           range;
  }
  const double share = SidewaysStepsWithin(spread, width) * FallStepsWithin(fall, height);
  if (share >= kWindVisibleShare) return "";
  std::string cause;
  if (spread < 0)
    cause = "the spread " + N(spread) + " is taken as the unsigned " + N(static_cast<uint32_t>(spread)) +
            ", which gives " + sideways;
  if (speed < 0)
    cause += std::string(cause.empty() ? "" : "; ") + "the fall " + N(fall) + " makes the fall speed " + N(speed) +
             ", taken as the unsigned " + N(static_cast<uint32_t>(speed)) + ", which gives " + falling;
  if (cause.empty()) cause = "it gives " + sideways + " and " + falling + " a frame";
  const std::string every = share > 0 ? "practically every flake" : "every flake";
  return values + ": " + cause + ", so " + every + " spawned from here on leaves play in its first frame (" +
         OneIn(share) + " stays in play) and is not seen again; " + range;
}

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The frames of a life's draws that a flake falling dy a frame can have
// before it leaves by the bottom or fades out. Its k-th draw after the
// start (k = 0 at y = -h) is at y = -h + k dy; the move after it leaves
// play once y reaches the height. From the first move that brings its top
// edge into the lowest quarter it loses 1.5 of its opacity a frame on
// average, so it fades out after ceil(opacity / 1.5) such moves.
int64_t FallLife(int64_t dy, int32_t height, int32_t flakeHeight, int32_t opacity) {
  const int64_t toBottom = CeilDiv(int64_t{height} + flakeHeight, dy);
  if (opacity <= 0) return 1;
  const int64_t toFade = CeilDiv(int64_t{FadeTopRow(height)} + flakeHeight, dy);
  const int64_t mask = kFadeLossMask;
  const int64_t fadingMoves = CeilDiv(int64_t{opacity} * 2, mask);  // opacity / (mask / 2)
  return std::min(toBottom, toFade - 1 + fadingMoves);
}

}  // namespace

// A renewal model of one flake. Each start at the top draws x0 from 0 to
// W - w - 1 and its steps dx, dy from the wind; the flake is drawn at
// (x0 + k dx, -h + k dy) for k = 0, 1, ... until the move after a draw
// takes it out of play: x at W or beyond, x at -w or below, y at H or
// beyond, or faded out. x0, dx and dy come from separate Random calls, so
// the life lasts beyond draw k with probability Px(k) Py(k), where Px(k)
// is the chance that x0 + k dx stays within -w to W (the positions between
// then do too) and Py(k) that the fall and the fading have not ended it.
// Over many lives, the share of frames a flake is on the screen is the
// draws on it per life over all draws per life: every draw but the first
// (at y = -h, just above the top edge). The same holds for the draws in
// the lower half.
WindCover ExpectedCover(int32_t spread, int32_t fall, int32_t width, int32_t height, int32_t flakeWidth,
                        int32_t flakeHeight, int32_t opacity) {
  const int32_t speed = FallSpeedOf(fall);
  const int64_t starts = int64_t{width} - flakeWidth;  // the places x0 of a start
  if (spread < 0 || speed < 2 || starts <= 0 || height <= 0) return {};
  const int64_t span = int64_t{height} + flakeHeight;  // rows from y = -h to the bottom
  const int32_t fallOffset = FallStepOffset(speed);
  // lifeOf[dy]: the draws a fall step allows (0 for a step the wind never
  // gives); lives[n], once summed from the top: the steps allowing n draws
  // or more, so that a draw k exists for lives[k + 1] of them.
  std::vector<int64_t> lives(static_cast<size_t>(span) + 1, 0);
  std::vector<int64_t> lifeOf(static_cast<size_t>(span), 0);
  for (int64_t dy = 1; dy < span; ++dy) {
    if (!Reachable(static_cast<int32_t>(dy), speed, fallOffset)) continue;
    lifeOf[static_cast<size_t>(dy)] = FallLife(dy, height, flakeHeight, opacity);
    ++lives[static_cast<size_t>(std::min(lifeOf[static_cast<size_t>(dy)], span))];
  }
  for (int64_t k = span - 1; k >= 0; --k) lives[static_cast<size_t>(k)] += lives[static_cast<size_t>(k) + 1];
  auto alive = [&](int64_t k) { return k + 1 <= span ? lives[static_cast<size_t>(k + 1)] : 0; };
  const int32_t sidewaysOffset = SidewaysStepOffset(spread);
  const bool drifts = spread > 1;
  auto sideways = [&](int64_t k) {
    if (!drifts) return 1.0;
    const int64_t reach = (int64_t{width} + flakeWidth) / k + 1;
    int64_t kept = 0;
    for (int64_t dx = -reach; dx <= reach; ++dx) {
      if (!Reachable(static_cast<int32_t>(dx), spread, sidewaysOffset)) continue;
      const int64_t low = std::max<int64_t>(0, -flakeWidth - k * dx + 1);
      const int64_t high = std::min<int64_t>(starts, int64_t{width} - k * dx);
      kept += std::max<int64_t>(0, high - low);
    }
    return static_cast<double>(kept) / (static_cast<double>(starts) * spread);
  };
  const double steps = static_cast<double>(static_cast<uint32_t>(speed));
  const int64_t half = height >> 1;
  double draws = 1, onScreen = 0, lowerHalf = 0;
  for (int64_t k = 1; k < span && alive(k) > 0; ++k) {
    const double px = sideways(k);
    if (px == 0) break;
    onScreen += px * static_cast<double>(alive(k)) / steps;
    int64_t low = 0;
    for (int64_t dy = CeilDiv(half + flakeHeight, k); dy * k < span; ++dy)
      if (lifeOf[static_cast<size_t>(dy)] > k) ++low;
    lowerHalf += px * static_cast<double>(low) / steps;
  }
  draws += onScreen;
  return {onScreen / draws, lowerHalf / draws, draws};
}

bool KeepsUnderHalf(const WindCover& wind, const WindCover& byDefault) {
  return wind.onScreen < byDefault.onScreen / 2 || wind.lowerHalf < byDefault.lowerHalf / 2;
}

namespace {

std::string Rounded(double value) { return N(static_cast<int64_t>(value + 0.5)); }

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The largest value from `low` to `high` of the spread (or the fall) that,
// with the other kept, keeps at least half of what the default wind keeps
// of such a flake; low - 1 if none. More spread sends flakes out by the
// sides sooner and more fall through the screen sooner, so the values that
// keep half come first.
int32_t LargestKeepingHalf(bool spreadVaries, int32_t low, int32_t high, int32_t other, int32_t width,
                           int32_t height, const GroupUnderWind& g) {
  const WindCover byDefault =
      ExpectedCover(kDefaultWindSpread, kDefaultWindFall, width, height, g.flakeWidth, g.flakeHeight, g.opacity);
  auto keeps = [&](int32_t value) {
    const int32_t spread = spreadVaries ? value : other, fall = spreadVaries ? other : value;
    return !KeepsUnderHalf(ExpectedCover(spread, fall, width, height, g.flakeWidth, g.flakeHeight, g.opacity),
                           byDefault);
  };
  if (!keeps(low)) return low - 1;
  int32_t good = low, bad = high;
  if (keeps(bad)) return bad;
  while (bad - good > 1) {
    const int32_t mid = good + (bad - good) / 2;
    (keeps(mid) ? good : bad) = mid;
  }
  return good;
}

}  // namespace

std::string WindCoverProblem(int32_t spread, int32_t fall, int32_t width, int32_t height,
                             const std::vector<GroupUnderWind>& groups) {
  std::string told;
  const GroupUnderWind* first = nullptr;
  WindCover firstWind, firstDefault;
  for (const GroupUnderWind& g : groups) {
    const WindCover wind = ExpectedCover(spread, fall, width, height, g.flakeWidth, g.flakeHeight, g.opacity);
    const WindCover byDefault =
        ExpectedCover(kDefaultWindSpread, kDefaultWindFall, width, height, g.flakeWidth, g.flakeHeight, g.opacity);
    if (!KeepsUnderHalf(wind, byDefault)) continue;
    if (first == nullptr) {
      first = &g;
      firstWind = wind;
      firstDefault = byDefault;
    }
    const double count = static_cast<double>(g.flakes);
    told += std::string(told.empty() ? "" : "; ") + "of layer " + N(g.layer) + "'s group " + N(g.group) +
            " (line " + N(g.line) + ", " + N(g.flakes) + (g.flakes == 1 ? " flake" : " flakes") + "), about " +
            Rounded(count * wind.onScreen) + " are on the screen at a time and " + Rounded(count * wind.lowerHalf) +
            " in its lower half, against " + Rounded(count * byDefault.onScreen) + " and " +
            Rounded(count * byDefault.lowerHalf) + " under the default wind";
  }
  if (first == nullptr) return "";
  // What keeps half of the first such group: a smaller spread with this
  // fall, else a smaller fall with this spread.
  std::string remedy;
  const int32_t spreadThatKeeps = spread > 0 ? LargestKeepingHalf(true, 0, spread, fall, width, height, *first) : -1;
  const int32_t fallThatKeeps = fall > 1 ? LargestKeepingHalf(false, 1, fall, spread, width, height, *first) : 0;
  if (spreadThatKeeps >= 0)
    remedy = "with fall " + N(fall) + ", a spread of at most " + N(spreadThatKeeps) + " keeps half of them";
  else if (fallThatKeeps >= 1)
    remedy = "with spread " + N(spread) + ", a fall of at most " + N(fallThatKeeps) + " keeps half of them";
  else
    remedy = "SetWind alone gives the default, spread " + N(kDefaultWindSpread) + " and fall " + N(kDefaultWindFall);
  return "SetWind " + N(spread) + " " + N(fall) + " throws most flakes away before they fall far; " + remedy + ": " +
         told + ", as a flake leaves play about " + OneDecimal(firstWind.framesInPlay) +
         " frames after it starts at the top (" + OneDecimal(firstDefault.framesInPlay) + " under the default wind)";
}

}  // namespace preview
