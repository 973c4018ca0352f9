/*
 * Writes the outlines as a JSON array in two passes, because a label's final height on the page
 * depends on the other labels. The first pass gathers each outline's rectangle, label text and
 * label box; StackLabels then settles the tops, and the second pass writes the objects. The
 * gathered lists share the index of outlines. Rectangles stay in picture pixels, while label boxes
 * are in the page's.
 */
#include "web/outlines_json.h"

#include <cmath>
#include <cstdint>

#include "web/json_object.h"

namespace snow_web {

std::string DescribeOutlines(const std::vector<preview::PictureOutline>& outlines,
                             const std::map<int, std::string>& maskImages, const LabelMetrics& metrics,
                             const std::optional<DraggedOutline>& dragged) {
  std::vector<preview::OutlineRect> rects;
  std::vector<std::string> labels;
  std::vector<preview::LabelBox> boxes;
  const auto onPage = [&](int32_t at) { return static_cast<int32_t>(std::lround(at * metrics.scale)); };
  for (size_t i = 0; i < outlines.size(); ++i) {
    const preview::PictureOutline& outline = outlines[i];
    const bool region = outline.kind == preview::PictureOutline::Region;
    // The drag's rectangle is put in before the box is reckoned, so the label moves with the
    // dragged outline.
    rects.push_back(dragged && dragged->outline == i ? dragged->rect : outline.rect);
    const preview::OutlineRect& r = rects.back();
    labels.push_back(std::string(region ? "mask " : "clip ") + std::to_string(outline.layer) +
                     (outline.line > 0 ? ", line " + std::to_string(outline.line) : ""));
    // As the window places them: a clip's label at its top left, a mask's
    // at its bottom left.
    const auto width = static_cast<int32_t>(std::ceil(labels.back().size() * metrics.charWidth)) + 4;
    const auto height = static_cast<int32_t>(std::ceil(metrics.lineHeight)) + 1;
    boxes.push_back({onPage(r.x) + 3, region ? onPage(r.y + r.height) - height - 2 : onPage(r.y) + 2, width, height});
  }
  const std::vector<int32_t> tops = preview::StackLabels(boxes);
  std::string out = "[";
  for (size_t i = 0; i < outlines.size(); ++i) {
    const preview::PictureOutline& outline = outlines[i];
    if (i > 0) out += ',';
    // The destructor writes the closing brace at the end of each pass, so it lands before the next
    // comma or the final bracket.
    JsonObject object(&out);
    object.Number("index", static_cast<long long>(i));
    object.Text("kind", outline.kind == preview::PictureOutline::Region ? "mask" : "clip");
    object.Number("layer", outline.layer);
    object.Number("line", outline.line);
    object.Number("x", rects[i].x);
    object.Number("y", rects[i].y);
    object.Number("width", rects[i].width);
    object.Number("height", rects[i].height);
    object.Flag("writable", outline.writable);
    object.Text("whyNotWritable", outline.whyNotWritable);
    object.Text("alsoUsedBy", outline.alsoUsedBy);
    object.Flag("dragged", dragged && dragged->outline == i);
    // Images are keyed by scene line, not by layer or index; a clip gets an empty text even if its
    // line is in the map.
    const auto image = maskImages.find(outline.line);
    object.Text("image", outline.kind == preview::PictureOutline::Region && image != maskImages.end() ? image->second
                                                                                                     : "");
    object.Text("label", labels[i]);
    object.Number("labelX", boxes[i].x);
    object.Number("labelTop", tops[i]);
    object.Number("labelWidth", boxes[i].width);
    object.Number("labelHeight", boxes[i].height);
  }
  out += ']';
  return out;
}

}  // namespace snow_web
