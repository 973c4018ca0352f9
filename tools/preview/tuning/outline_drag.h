// A press, a drag and a let-go on the picture, taking hold of the clip and
// mask outlines, for the window's overlay and the page alike: the top
// outline under the press (a clip's edge within the margin first), the
// next of them on another press at the same place, the words for what was
// taken, and the rectangle the drag gives by DragRect. The page makes the
// drag one edit when it is let go (Release); the window edits at each step
// from Held() (ChangesFor's amending form).
#ifndef SNOW_PREVIEW_TUNING_OUTLINE_DRAG_H
#define SNOW_PREVIEW_TUNING_OUTLINE_DRAG_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace preview {

// How near a clip's edge a press takes the edge: 5 pixels of the window or
// the page, in picture pixels at the scale the picture is shown.
int32_t OutlineGripMargin(double scale);

struct OutlinePress {
  std::optional<size_t> taken;  // the outline taken hold of (none: the press missed)
  OutlineGrip grip = OutlineGrip::None;
  bool dragging = false;  // taken, and it can be written back
  // Which of coinciding outlines was taken, a variable it shares with
  // others, or why it cannot be written back; empty: nothing to say.
  std::string note;
};

class OutlineDrag {
 public:
  // A press at picture pixel (x, y); margin in picture pixels.
  OutlinePress Press(const std::vector<PictureOutline>& outlines, int32_t x, int32_t y, int32_t margin);
  // The mouse at (x, y) during the drag: the rectangle it gives.
  std::optional<OutlineRect> Move(int32_t x, int32_t y);
  // The window's form of a drag step: the mouse at (x, y); where the
  // rectangle moved, changes gets the edit that writes it back and
  // amendsLast is set from the drag's second edit on (each takes the place
  // of the last). False when there is no edit to make.
  bool Step(int32_t x, int32_t y, std::vector<TuningChange>* changes, bool* amendsLast);
  // Let go at (x, y): the changes that give the outline its new rectangle
  // (empty when it is where it was); the drag is over.
  std::vector<TuningChange> Release(int32_t x, int32_t y);
  void Cancel() { dragging_ = false; }
  bool Dragging() const { return dragging_; }
  size_t Dragged() const { return held_index_; }
  const OutlineRect& Current() const { return current_; }
  // The outline as the press found it, from which the drag is reckoned.
  const PictureOutline& Held() const { return held_; }
  // The outline the last press took, dragged or not (drawn stronger).
  std::optional<size_t> LastTaken() const { return lastTaken_; }

 private:
  bool dragging_ = false;
  size_t held_index_ = 0;
  // The outline as the press found it: the drag's rectangle is reckoned
  // from there.
  PictureOutline held_;
  OutlineGrip grip_ = OutlineGrip::None;
  int32_t fromX_ = 0;
  int32_t fromY_ = 0;
  OutlineRect current_;
  bool editedThisDrag_ = false;
  // The outline the last press took and where: a press there again takes
  // the next of the outlines under it.
  std::optional<size_t> lastTaken_;
  int32_t lastX_ = INT32_MIN / 2;
  int32_t lastY_ = INT32_MIN / 2;
};

// The grip's name for the page ("move", "left", ..., "none").
const char* GripName(OutlineGrip grip);

}  // namespace preview

#endif
