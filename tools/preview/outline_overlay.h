// The clip and mask outlines drawn over the picture while the panel is
// open (Dear ImGui's foreground), and dragging them with the mouse.
#ifndef SNOW_PREVIEW_OUTLINE_OVERLAY_H
#define SNOW_PREVIEW_OUTLINE_OVERLAY_H

#include <optional>
#include <string>
#include <vector>

#include "tools/preview/picture_outlines.h"
#include "tools/preview/scene_tuning.h"
#include "tools/preview/window_fit.h"

namespace preview {

class OutlineOverlay {
 public:
  // Draws the outlines at place and follows a drag. When a drag is let go
  // (or at each step with changeWhileDragging) changes gets the edit that
  // writes the new rectangle back; note gets why an outline that was taken
  // hold of cannot be written back.
  void Update(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes, const PicturePlace& place,
              bool changeWhileDragging, std::vector<TuningChange>* changes, std::string* note);

 private:
  std::optional<size_t> dragged_;  // index into the outlines of this scene
  OutlineGrip grip_ = OutlineGrip::None;
  OutlineRect start_;
  PicturePoint from_;
  OutlineRect current_;
};

}  // namespace preview

#endif
