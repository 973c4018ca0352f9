// The rectangles of a scene that the live window draws over the picture
// and lets the author drag: each layer's clip (SetLayerClip) and the
// position of each layer's region mask (SetLayerRegion).
//
// Dragging the inside of an outline moves it; dragging a clip's edge moves
// that edge alone. The result is the tuning change that writes the new
// numbers back at the lines they came from.
#ifndef SNOW_PREVIEW_TUNING_PICTURE_OUTLINES_H
#define SNOW_PREVIEW_TUNING_PICTURE_OUTLINES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

struct OutlineRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct PictureOutline {
  enum Kind { Clip, Region };
  Kind kind = Clip;
  int layer = 0;
  int line = 0;
  OutlineRect rect;
  // Indices into SceneTuning::Values(): x, y, and for a clip width, height.
  std::vector<size_t> values;
  bool writable = true;
  std::string whyNotWritable;  // the first value's reason
  // The values written through a variable that more is written through:
  // "$wx: also used by layer 2's clip x, line 14"; empty when none is.
  std::string alsoUsedBy;
};

// A region whose mask size is not known is drawn as a square this large at
// its position.
constexpr int32_t kUnknownRegionSide = 16;

// The outlines of the scene's clip groups and of its regions placed at a
// position. regionSizes[layer], where given, holds the width and height of
// the layer's mask (0: unknown).
std::vector<PictureOutline> FindOutlines(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes);

// What a press on the picture takes hold of.
enum class OutlineGrip { None, Move, Left, Right, Top, Bottom };

// The grip at a picture pixel: an edge of a clip within margin pixels of
// it, else the inside of an outline; later outlines (higher layers) first.
struct OutlineHit {
  size_t outline = 0;
  OutlineGrip grip = OutlineGrip::None;
};
OutlineHit HitOutline(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin);
// Every outline a press there could take, in that order, each once (with
// the grip it is taken by).
std::vector<OutlineHit> HitOutlines(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin);

// Of the outlines under a press, the one it takes: the one after the last
// taken where that is among them (clicks at one place go round coinciding
// outlines), else the first.
OutlineHit PickOutline(const std::vector<OutlineHit>& hits, std::optional<size_t> lastTaken);

// A label's box on the picture; StackLabels moves each label down below
// the earlier ones it would overprint and returns the tops.
struct LabelBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
std::vector<int32_t> StackLabels(const std::vector<LabelBox>& boxes);

// The rectangle after dragging grip by (dx, dy) picture pixels; an edge
// stops one pixel short of the opposite edge.
OutlineRect DragRect(const OutlineRect& start, OutlineGrip grip, int32_t dx, int32_t dy);

// The changes that give outline the rectangle rect: the numbers that differ
// from the outline's, or with everyValue all of them (an edit that takes
// the place of an earlier one must say every number it keeps).
std::vector<TuningChange> ChangesFor(const PictureOutline& outline, const OutlineRect& rect, bool everyValue = false);

}  // namespace preview

#endif
