// A press, a drag and a let-go on the page's picture, taking hold of the
// clip and mask outlines as the window's overlay does: the top outline
// under the press (a clip's edge within the margin first), the next of
// them on another press at the same place, and the rectangle the drag
// gives by the tuning room's DragRect. Let go, the drag is one edit: the
// changes that write its rectangle back (ChangesFor), which the page makes
// and then plays.
#ifndef SNOW_WEB_OUTLINE_DRAG_H
#define SNOW_WEB_OUTLINE_DRAG_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace snow_web {

struct OutlinePress {
  std::optional<size_t> taken;  // the outline taken hold of (none: the press missed)
  preview::OutlineGrip grip = preview::OutlineGrip::None;
  bool dragging = false;  // taken, and it can be written back
  // Which of coinciding outlines was taken, a variable it shares with
  // others, or why it cannot be written back; empty: nothing to say.
  std::string note;
};

class OutlineDrag {
 public:
  // A press at picture pixel (x, y); margin in picture pixels.
  OutlinePress Press(const std::vector<preview::PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin);
  // The mouse at (x, y) during the drag: the rectangle it gives.
  std::optional<preview::OutlineRect> Move(int32_t x, int32_t y);
  // Let go at (x, y): the changes that give the outline its new rectangle
  // (empty when it is where it was); the drag is over.
  std::vector<preview::TuningChange> Release(int32_t x, int32_t y);
  void Cancel() { dragging_ = false; }
  bool Dragging() const { return dragging_; }
  size_t Dragged() const { return held_index_; }
  const preview::OutlineRect& Current() const { return current_; }

 private:
  bool dragging_ = false;
  size_t held_index_ = 0;
  // The outline as the press found it: the drag's rectangle is reckoned
  // from there.
  preview::PictureOutline held_;
  preview::OutlineGrip grip_ = preview::OutlineGrip::None;
  int32_t fromX_ = 0;
  int32_t fromY_ = 0;
  preview::OutlineRect current_;
  // The outline the last press took and where: a press there again takes
  // the next of the outlines under it.
  std::optional<size_t> lastTaken_;
  int32_t lastX_ = INT32_MIN / 2;
  int32_t lastY_ = INT32_MIN / 2;
};

// The grip's name for the page ("move", "left", ..., "none").
const char* GripName(preview::OutlineGrip grip);

}  // namespace snow_web

#endif
