// The clip and mask outlines drawn over the picture while the panel is
// open (Dear ImGui's foreground), and dragging them with the mouse.
#ifndef SNOW_PREVIEW_WINDOW_OUTLINE_OVERLAY_H
#define SNOW_PREVIEW_WINDOW_OUTLINE_OVERLAY_H

#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "tools/preview/window/window_fit.h"

namespace preview {

class OutlineOverlay {
 public:
  // Draws the outlines at place and follows a drag. At each step of a drag
  // changes gets the edit that writes the new rectangle back, and
  // amendsLast is set when it goes on from the drag's last one; note gets
  // why an outline that was taken hold of cannot be written back.
  void Update(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes, const PicturePlace& place,
              std::vector<TuningChange>* changes, bool* amendsLast, std::string* note);
  bool Dragging() const { return dragged_.has_value(); }

 private:
  std::optional<size_t> dragged_;  // index into the outlines of this scene
  OutlineGrip grip_ = OutlineGrip::None;
  // The outline as it was when the drag began: every edit of the drag is
  // made from there, since each takes the last one's place.
  PictureOutline held_;
  PicturePoint from_;
  OutlineRect current_;
  bool editedThisDrag_ = false;
};

}  // namespace preview

#endif
