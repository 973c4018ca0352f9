#include "tools/preview/check/wind_check.h"

#include <cstdio>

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

}  // namespace preview
