// What a layer's clip does to its flakes. Flakes fall over the whole
// screen whatever the clip, and only the part of a flake inside the clip is
// drawn: a small clip shows a small share of them, and a clip written for
// a smaller screen shows the snow in a corner of a larger one.
#ifndef SNOW_PREVIEW_CHECK_CLIP_CHECK_H
#define SNOW_PREVIEW_CHECK_CLIP_CHECK_H

#include <cstdint>
#include <string>

namespace preview {

// A clip as left, top, right, bottom (right and bottom exclusive).
struct ClipRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The share of the frames in which a flake w x h is drawn at least partly
// inside the clip, taking its top-left corner as spread evenly over the
// places where flakes are seen: x from 0 to W - w - 1 (where they start)
// and y from -h + 1 to H - 1 (from just inside the top edge to the bottom).
double ClipShowsShare(const ClipRect& clip, int32_t width, int32_t height, int32_t flakeWidth, int32_t flakeHeight);

// Below this share of a layer's flakes inside its clip the author is told.
// A clip half the screen wide and half as high shows about a quarter; a
// fifth is a clip well inside that, where the filter moves more than four
// flakes out of sight for each one it draws.
constexpr double kSmallClipShare = 0.2;

// "layer 1's clip on line 5 shows ..." when the share is below
// kSmallClipShare; empty otherwise.
std::string SmallClipProblem(int32_t layer, int clipLine, const ClipRect& clip, int64_t inside, int64_t flakes);

// A clip written in numbers whose right and bottom edges stop exactly at a
// common screen size smaller than this screen (640 x 480, 800 x 600,
// 1024 x 768, 1280 x 720): a clip made for that screen, left as it was
// when the scene moved to a larger one. Empty when the clip is not such.
std::string OldScreenClipProblem(int32_t layer, const ClipRect& clip, int32_t width, int32_t height);

}  // namespace preview

#endif
