// The clip and mask outlines of the scene as the page draws them over the
// picture, as one JSON text: each outline's layer, line, rectangle (the
// dragged one at the drag's rectangle), whether it can be written back and
// why not, the image a mask's region line names, and its label ("clip 1, line 31") with the box where it goes,
// stacked below the labels it would overprint, in the page's pixels.
#ifndef SNOW_WEB_OUTLINES_JSON_H
#define SNOW_WEB_OUTLINES_JSON_H

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/tuning/picture_outlines.h"

namespace snow_web {

// How the page draws labels: the picture's scale on the page and the size
// of a character of its label font, in the page's pixels.
struct LabelMetrics {
  double scale = 1;
  double charWidth = 7;
  double lineHeight = 13;
};

struct DraggedOutline {
  size_t outline = 0;
  preview::OutlineRect rect;
};

// maskImages: the image each region line names (RegionImageNames).
std::string DescribeOutlines(const std::vector<preview::PictureOutline>& outlines,
                             const std::map<int, std::string>& maskImages, const LabelMetrics& metrics,
                             const std::optional<DraggedOutline>& dragged);

}  // namespace snow_web

#endif
