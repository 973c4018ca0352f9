// The clip and mask outlines drawn over the picture while the panel is
// open (Dear ImGui's foreground), and dragging them with the mouse.
#ifndef SNOW_PREVIEW_WINDOW_OUTLINE_OVERLAY_H
#define SNOW_PREVIEW_WINDOW_OUTLINE_OVERLAY_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/outline_drag.h"
#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "tools/preview/window/image_textures.h"
#include "tools/preview/window/window_fit.h"

namespace preview {

class OutlineOverlay {
 public:
  // Draws the outlines at place (their labels stacked where they would
  // overprint) and follows a drag; where outlines coincide, each click at
  // the same place takes the next of them. At each step of a drag
  // changes gets the edit that writes the new rectangle back, and
  // amendsLast is set when it goes on from the drag's last one; note gets
  // why an outline that was taken hold of cannot be written back.
  // Each mask is drawn by its shape, tinted in its layer's colour (the
  // one taken last more strongly), from masks: the mask image of a region
  // line's name.
  void Update(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes, const PicturePlace& place,
              const std::function<std::optional<ImageTexture>(const std::string& name)>& masks,
              std::vector<TuningChange>* changes, bool* amendsLast, std::string* note);
  bool Dragging() const { return drag_.Dragging(); }

 private:
  OutlineDrag drag_;
};

}  // namespace preview

#endif
