/*
 * Judges whether a layer's clip shows less snow than its author may expect. ClipShowsShare counts
 * the positions from which a flake of one size meets the clip. The two problem functions word a
 * finding, or return an empty text when there is nothing to say. All of them work from their
 * arguments alone and keep no state.
 */
#include "tools/preview/check/clip_check.h"

#include <algorithm>
#include <cmath>

namespace preview {

namespace {

std::string N(int64_t value) { return std::to_string(value); }

// How many of the whole numbers from first to last lie from low to high.
int64_t Overlap(int64_t first, int64_t last, int64_t low, int64_t high) {
  // Both ranges include their ends, hence the + 1: 0 to 9 and 5 to 20 share 5 numbers. Ranges that
  // do not meet give zero or less and are held to 0.
  return std::max<int64_t>(0, std::min(last, high) - std::max(first, low) + 1);
}

struct ScreenSize {
  int32_t width, height;
};
// The screens that scenes were commonly written for.
constexpr ScreenSize kCommonScreens[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};

}  // namespace

double ClipShowsShare(const ClipRect& clip, int32_t width, int32_t height, int32_t flakeWidth, int32_t flakeHeight) {
  // On 800 x 600 a 10 x 10 flake has 790 columns and 609 rows. The clip 0, 0, 400, 300 is met from
  // 400 and 309 of them, a share of about 0.26.
  const int64_t columns = int64_t{width} - flakeWidth, rows = int64_t{height} + flakeHeight - 1;
  if (columns <= 0 || rows <= 0) return 0;
  // A flake at x meets the clip when x + w > left and x < right.
  const int64_t inX = Overlap(0, columns - 1, int64_t{clip.left} - flakeWidth + 1, int64_t{clip.right} - 1);
  const int64_t inY =
      Overlap(1 - flakeHeight, height - 1, int64_t{clip.top} - flakeHeight + 1, int64_t{clip.bottom} - 1);
  return static_cast<double>(inX) / static_cast<double>(columns) * static_cast<double>(inY) /
         static_cast<double>(rows);
}

std::string SmallClipProblem(int32_t layer, int clipLine, const ClipRect& clip, int64_t inside, int64_t flakes) {
  // Returning on no flakes also keeps the division below from dividing by zero.
  if (flakes <= 0 || static_cast<double>(inside) >= kSmallClipShare * static_cast<double>(flakes)) return "";
  const int64_t percent = std::llround(100.0 * static_cast<double>(inside) / static_cast<double>(flakes));
  return "layer " + N(layer) + "'s clip on line " + N(clipLine) + " (" + N(clip.left) + ", " + N(clip.top) + ", " +
         N(int64_t{clip.right} - clip.left) + " x " + N(int64_t{clip.bottom} - clip.top) + ") shows only about " +
         N(inside) + " of its " + N(flakes) + " flakes at a time (" + N(percent) +
         " %): flakes fall over the whole screen whatever the clip and are drawn only where they cross it, so the "
         "filter moves the others out of sight every frame; for more snow inside, raise the layer's counts or "
         "widen the clip";
}

std::string OldScreenClipProblem(int32_t layer, const ClipRect& clip, int32_t width, int32_t height) {
  for (const ScreenSize& old : kCommonScreens) {
    if (clip.right != old.width || clip.bottom != old.height) continue;
    // The old screen must fit inside this one and differ from it: 1024 x 768 is passed over on
    // 1280 x 720, being higher.
    if (old.width > width || old.height > height || (old.width == width && old.height == height)) continue;
    return "layer " + N(layer) + "'s clip ends at " + N(old.width) + ", " + N(old.height) + ", the corner of a " +
           N(old.width) + " x " + N(old.height) + " screen, on this " + N(width) + " x " + N(height) +
           " screen: its snow shows only in the top-left part; a clip of the whole screen is SetLayerClip " +
           N(layer) + " 0 0 $screenWidth $screenHeight (a clip meant to stop there can name its size with a "
           "variable, as set $clipWidth = " + N(int64_t{clip.right} - clip.left) + ", and is then left alone)";
  }
  return "";
}

}  // namespace preview
