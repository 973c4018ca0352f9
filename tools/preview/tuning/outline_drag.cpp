/*
 * Turns mouse positions into a held outline, a dragged rectangle and the tuning changes that write
 * it back. A press picks one of the outlines under the mouse and, if it is writable, keeps a copy
 * with the press point; each later position is measured from those two, so steps do not accumulate
 * error. Moves, steps and releases yield nothing until a press has started a drag.
 */
#include "tools/preview/tuning/outline_drag.h"

#include <cstdlib>

namespace preview {

int32_t OutlineGripMargin(double scale) {
  constexpr double kGripPixels = 5;
  // Adding 0.5 before the cast rounds to nearest: scale 2 gives 3, scale 0.5 gives 10. A scale of
  // zero or less counts as 1.
  return static_cast<int32_t>(kGripPixels / (scale > 0 ? scale : 1) + 0.5);
}

OutlinePress OutlineDrag::Press(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y,
                                int32_t margin) {
  OutlinePress press;
  dragging_ = false;
  const std::vector<OutlineHit> hits = HitOutlines(outlines, x, y, margin);
  const bool samePlace = std::abs(x - lastX_) <= margin && std::abs(y - lastY_) <= margin;
  const OutlineHit hit = PickOutline(hits, samePlace ? lastTaken_ : std::nullopt);
  lastX_ = x;
  lastY_ = y;
  // A press that misses forgets the last outline, so the next press here starts from the front of
  // the hits again.
  lastTaken_.reset();
  if (hit.grip == OutlineGrip::None) return press;
  const PictureOutline& outline = outlines[hit.outline];
  lastTaken_ = hit.outline;
  press.taken = hit.outline;
  press.grip = hit.grip;
  const std::string name = std::string(outline.kind == PictureOutline::Region ? "mask " : "clip ") +
                           std::to_string(outline.layer);
  if (hits.size() > 1) {
    size_t place = 0;
    while (hits[place].outline != hit.outline) ++place;
    press.note = name + " taken (" + std::to_string(place + 1) + " of " + std::to_string(hits.size()) +
                 " here: click again for the next)";
  }
  if (!outline.writable) {
    // Replaces any "taken" note. The outline still counts as last taken, so another press here
    // goes on to the next one.
    press.note = "line " + std::to_string(outline.line) + ": " + outline.whyNotWritable;
    return press;
  }
  if (!outline.alsoUsedBy.empty()) press.note += (press.note.empty() ? "" : "; ") + outline.alsoUsedBy;
  dragging_ = true;
  press.dragging = true;
  held_index_ = hit.outline;
  // A copy, so the drag does not depend on the caller's list staying unchanged.
  held_ = outline;
  grip_ = hit.grip;
  fromX_ = x;
  fromY_ = y;
  current_ = outline.rect;
  editedThisDrag_ = false;
  return press;
}

std::optional<OutlineRect> OutlineDrag::Move(int32_t x, int32_t y) {
  if (!dragging_) return std::nullopt;
  current_ = DragRect(held_.rect, grip_, x - fromX_, y - fromY_);
  return current_;
}

bool OutlineDrag::Step(int32_t x, int32_t y, std::vector<TuningChange>* changes, bool* amendsLast) {
  if (!dragging_) return false;
  const OutlineRect dragged = DragRect(held_.rect, grip_, x - fromX_, y - fromY_);
  const bool moved = dragged.x != current_.x || dragged.y != current_.y || dragged.width != current_.width ||
                     dragged.height != current_.height;
  current_ = dragged;
  if (!moved) return false;
  // The first edit lists only the changed numbers. Later ones list all: going from x 10 to 13 and
  // back to 10 must still write 10 over the earlier 13.
  std::vector<TuningChange> edit = ChangesFor(held_, current_, editedThisDrag_);
  if (edit.empty()) return false;
  *changes = std::move(edit);
  *amendsLast = editedThisDrag_;
  editedThisDrag_ = true;
  return true;
}

std::vector<TuningChange> OutlineDrag::Release(int32_t x, int32_t y) {
  if (!Move(x, y)) return {};
  dragging_ = false;
  return ChangesFor(held_, current_);
}

const char* GripName(OutlineGrip grip) {
  switch (grip) {
    case OutlineGrip::Move: return "move";
    case OutlineGrip::Left: return "left";
    case OutlineGrip::Right: return "right";
    case OutlineGrip::Top: return "top";
    case OutlineGrip::Bottom: return "bottom";
    case OutlineGrip::None: break;
  }
  return "none";
}

}  // namespace preview
