/*
 * Builds rectangles from a scene's tunable values, finds which of them lie under a point, and
 * turns a dragged rectangle back into changes to those same values. The link between the two
 * directions is each outline's list of value indices, whose order matches x, y, width, height.
 * Hits run from the last outline to the first, with clip edges ahead of insides, and picking goes
 * round that list. Apart from the tuning they read, the functions keep no state between calls.
 */
#include "tools/preview/tuning/picture_outlines.h"

#include <algorithm>
#include <cstdlib>

namespace preview {

namespace {

// Stops at the first value that cannot be written and gives its reason; why is left alone when all
// of them can.
bool IsWritable(const SceneTuning& tuning, const std::vector<size_t>& values, std::string* why) {
  for (size_t index : values) {
    const TunableValue& value = tuning.Values()[index];
    if (!value.writable) {
      *why = value.whyNotWritable;
      return false;
    }
  }
  return true;
}

// Needs at least one value, since the layer is taken from the first. The rectangle is left for the
// caller to fill in.
PictureOutline MakeOutline(const SceneTuning& tuning, PictureOutline::Kind kind, int line, std::vector<size_t> values) {
  PictureOutline outline;
  outline.kind = kind;
  outline.line = line;
  outline.layer = tuning.Values()[values[0]].layer;
  outline.values = std::move(values);
  outline.writable = IsWritable(tuning, outline.values, &outline.whyNotWritable);
  std::vector<std::string> named;
  for (size_t index : outline.values) {
    const TunableValue& value = tuning.Values()[index];
    // A variable that feeds several of the outline's numbers, say both x and y, is mentioned once.
    if (value.alsoUsedBy.empty() || std::find(named.begin(), named.end(), value.variable) != named.end()) continue;
    named.push_back(value.variable);
    outline.alsoUsedBy += (outline.alsoUsedBy.empty() ? "" : "; ") + value.variable + ": " + value.alsoUsedBy;
  }
  return outline;
}

int32_t ValueOf(const SceneTuning& tuning, size_t index) { return tuning.Values()[index].value; }

bool Inside(const OutlineRect& r, int32_t x, int32_t y) {
  // The right and bottom sides are exclusive: x 10 with width 20 covers 10 to 29, and a zero width
  // covers nothing.
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

bool Near(int32_t a, int32_t b, int32_t margin) { return std::abs(a - b) <= margin; }

}  // namespace

std::vector<PictureOutline> FindOutlines(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes) {
  std::vector<PictureOutline> outlines;
  for (const TunableSetting& setting : tuning.Settings()) {
    // A SetLayerClip line may hold several groups, each x, y, width, height.
    std::vector<size_t> clip;
    // SIZE_MAX marks a coordinate not seen yet; a setting gives a region outline only when both
    // are found.
    std::vector<size_t> region(2, SIZE_MAX);
    for (size_t index : setting.values) {
      const TunableKind kind = tuning.Values()[index].kind;
      // An x starts a group afresh, dropping any unfinished one. The size checks below then accept
      // y, width and height only in that order, so each index lands in the slot that ChangesFor
      // expects.
      if (kind == TunableKind::ClipX) clip.assign(1, index);
      if ((kind == TunableKind::ClipY && clip.size() == 1) || (kind == TunableKind::ClipWidth && clip.size() == 2) ||
          (kind == TunableKind::ClipHeight && clip.size() == 3))
        clip.push_back(index);
      if (clip.size() == 4) {
        PictureOutline outline = MakeOutline(tuning, PictureOutline::Clip, setting.line, clip);
        outline.rect = {ValueOf(tuning, clip[0]), ValueOf(tuning, clip[1]), ValueOf(tuning, clip[2]),
                        ValueOf(tuning, clip[3])};
        outlines.push_back(std::move(outline));
        // Emptied so that the next x on the same setting starts another outline: eight values in
        // order give two clips.
        clip.clear();
      }
      if (kind == TunableKind::RegionX) region[0] = index;
      if (kind == TunableKind::RegionY) region[1] = index;
    }
    if (region[0] != SIZE_MAX && region[1] != SIZE_MAX) {
      PictureOutline outline = MakeOutline(tuning, PictureOutline::Region, setting.line, region);
      const int layer = outline.layer;
      OutlineRect size{0, 0, kUnknownRegionSide, kUnknownRegionSide};
      // A size is used only if the layer has an entry and both sides are positive; otherwise the
      // square stands in. The size only shapes the drawn and pressed area, as a region has no
      // width or height value to write.
      if (layer >= 0 && static_cast<size_t>(layer) < regionSizes.size() && regionSizes[layer].width > 0 &&
          regionSizes[layer].height > 0)
        size = regionSizes[layer];
      outline.rect = {ValueOf(tuning, region[0]), ValueOf(tuning, region[1]), size.width, size.height};
      outlines.push_back(std::move(outline));
    }
  }
  return outlines;
}

std::vector<OutlineHit> HitOutlines(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin) {
  std::vector<OutlineHit> hits;
  std::vector<bool> taken(outlines.size(), false);
  auto add = [&](size_t i, OutlineGrip grip) {
    // The first grip found wins, so an outline taken by an edge is not listed again for its inside
    // in the second pass.
    if (taken[i]) return;
    taken[i] = true;
    hits.push_back({i, grip});
  };
  // Edges first, over every outline, so that a clip's edge inside a larger
  // outline can still be taken.
  for (size_t i = outlines.size(); i-- > 0;) {
    const PictureOutline& o = outlines[i];
    if (o.kind != PictureOutline::Clip) continue;
    const OutlineRect& r = o.rect;
    // The span along an edge is widened by the margin too, so a press just outside a corner still
    // counts. Left and right are tested before top and bottom, so they win at corners, and left
    // wins over right on a clip narrow enough for both to match. With x 10, width 20 and margin 3,
    // a press at x 12 takes the left edge and one at x 28 the right.
    const bool acrossY = y >= r.y - margin && y <= r.y + r.height + margin;
    const bool acrossX = x >= r.x - margin && x <= r.x + r.width + margin;
    if (acrossY && Near(x, r.x, margin)) add(i, OutlineGrip::Left);
    else if (acrossY && Near(x, r.x + r.width, margin)) add(i, OutlineGrip::Right);
    else if (acrossX && Near(y, r.y, margin)) add(i, OutlineGrip::Top);
    else if (acrossX && Near(y, r.y + r.height, margin)) add(i, OutlineGrip::Bottom);
  }
  for (size_t i = outlines.size(); i-- > 0;)
    if (Inside(outlines[i].rect, x, y)) add(i, OutlineGrip::Move);
  return hits;
}

OutlineHit HitOutline(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin) {
  const std::vector<OutlineHit> hits = HitOutlines(outlines, x, y, margin);
  return hits.empty() ? OutlineHit{} : hits.front();
}

OutlineHit PickOutline(const std::vector<OutlineHit>& hits, std::optional<size_t> lastTaken) {
  if (hits.empty()) return {};
  // The modulo wraps round: with hits on outlines 2 and 0, a last taken 2 gives 0, and a last
  // taken 0 gives 2 again. A last taken outline that is not among the hits falls through to the
  // front.
  for (size_t i = 0; lastTaken && i < hits.size(); ++i)
    if (hits[i].outline == *lastTaken) return hits[(i + 1) % hits.size()];
  return hits.front();
}

std::vector<int32_t> StackLabels(const std::vector<LabelBox>& boxes) {
  std::vector<LabelBox> placed;
  std::vector<int32_t> tops;
  for (LabelBox box : boxes) {
    // Down below any earlier label it meets, until it meets none.
    for (bool moved = true; moved;) {
      // Moving down can bring the box onto a label already checked, so the scan repeats until a
      // pass moves nothing. It ends because each move strictly increases y. Three boxes at the
      // same place with height 10 and top 0 get tops 0, 10 and 20; boxes that merely touch do not
      // count as meeting.
      moved = false;
      for (const LabelBox& other : placed)
        if (box.x < other.x + other.width && other.x < box.x + box.width && box.y < other.y + other.height &&
            other.y < box.y + box.height) {
          box.y = other.y + other.height;
          moved = true;
        }
    }
    placed.push_back(box);
    tops.push_back(box.y);
  }
  return tops;
}

OutlineRect DragRect(const OutlineRect& start, OutlineGrip grip, int32_t dx, int32_t dy) {
  OutlineRect r = start;
  switch (grip) {
    case OutlineGrip::Move:
      r.x += dx;
      r.y += dy;
      break;
    case OutlineGrip::Left: {
      // The same amount is added to x and taken from the width, which keeps the right edge still.
      // With width 10 and dx 15, moved is 9 and the width ends at 1. A negative dx is not limited
      // and widens the rectangle.
      const int32_t moved = std::min(dx, start.width - 1);
      r.x += moved;
      r.width -= moved;
      break;
    }
    case OutlineGrip::Right:
      // The left edge stays put here, so limiting the width alone is enough.
      r.width = std::max(1, start.width + dx);
      break;
    case OutlineGrip::Top: {
      const int32_t moved = std::min(dy, start.height - 1);
      r.y += moved;
      r.height -= moved;
      break;
    }
    case OutlineGrip::Bottom:
      r.height = std::max(1, start.height + dy);
      break;
    case OutlineGrip::None:
      break;
  }
  return r;
}

std::vector<TuningChange> ChangesFor(const PictureOutline& outline, const OutlineRect& rect, bool everyValue) {
  const int32_t numbers[] = {rect.x, rect.y, rect.width, rect.height};
  std::vector<TuningChange> changes;
  const int32_t starts[] = {outline.rect.x, outline.rect.y, outline.rect.width, outline.rect.height};
  // Pairs each value with the number at the same position. A region holds two values, so its width
  // and height are never written. Moving a clip sideways gives one change, for x, unless
  // everyValue is set.
  for (size_t i = 0; i < outline.values.size() && i < 4; ++i)
    if (everyValue || numbers[i] != starts[i]) changes.push_back({outline.values[i], numbers[i]});
  return changes;
}

}  // namespace preview
