#include "tools/preview/window/outline_overlay.h"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "tools/preview/tuning/image_choices.h"

namespace preview {

namespace {

// How near an edge, in window pixels, a press takes the edge.
constexpr float kGripMargin = 5;

// How strongly a mask's shape is tinted over the picture (of 255): the one
// taken last so that it stands out, the others so that they show.
constexpr int kSelectedMaskTint = 130;
constexpr int kMaskTint = 60;

ImU32 LayerColour(int layer, bool region) {
  // Neighbouring layers get far-apart hues; regions are drawn paler.
  const float hue = static_cast<float>((layer * 7) % 16) / 16.0f;
  float r = 0, g = 0, b = 0;
  ImGui::ColorConvertHSVtoRGB(hue, region ? 0.45f : 0.85f, 1.0f, r, g, b);
  return ImGui::GetColorU32(ImVec4(r, g, b, 0.95f));
}

ImVec2 ToWindow(const PicturePlace& place, double x, double y) {
  return ImVec2(static_cast<float>(place.x + x * place.scale), static_cast<float>(place.y + y * place.scale));
}

}  // namespace

void OutlineOverlay::Update(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes,
                            const PicturePlace& place,
                            const std::function<std::optional<ImageTexture>(const std::string& name)>& masks,
                            std::vector<TuningChange>* changes, bool* amendsLast, std::string* note) {
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, regionSizes);
  if (dragged_ && *dragged_ >= outlines.size()) dragged_.reset();
  const ImGuiIO& io = ImGui::GetIO();
  const PicturePoint mouse = WindowToPicture(place, io.MousePos.x, io.MousePos.y);

  if (!dragged_ && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !io.WantCaptureMouse) {
    const int32_t margin = static_cast<int32_t>(kGripMargin / place.scale + 0.5);
    const std::vector<OutlineHit> hits = HitOutlines(outlines, mouse.x, mouse.y, margin);
    const bool samePlace = std::abs(mouse.x - lastPress_.x) <= margin && std::abs(mouse.y - lastPress_.y) <= margin;
    const OutlineHit hit = PickOutline(hits, samePlace ? lastTaken_ : std::nullopt);
    lastPress_ = mouse;
    lastTaken_.reset();
    if (hit.grip != OutlineGrip::None) {
      const PictureOutline& outline = outlines[hit.outline];
      lastTaken_ = hit.outline;
      std::string taken;
      if (hits.size() > 1) {
        size_t place = 0;
        while (hits[place].outline != hit.outline) ++place;
        taken = std::string(outline.kind == PictureOutline::Region ? "mask " : "clip ") +
                std::to_string(outline.layer) + " taken (" + std::to_string(place + 1) + " of " +
                std::to_string(hits.size()) + " here: click again for the next)";
      }
      if (outline.writable && !outline.alsoUsedBy.empty())
        taken += (taken.empty() ? "" : "; ") + outline.alsoUsedBy;
      if (!taken.empty()) *note = taken;
      if (outline.writable) {
        dragged_ = hit.outline;
        grip_ = hit.grip;
        held_ = outline;
        current_ = outline.rect;
        from_ = mouse;
        editedThisDrag_ = false;
      } else {
        *note = "line " + std::to_string(outline.line) + ": " + outline.whyNotWritable;
      }
    }
  }
  if (dragged_) {
    const OutlineRect dragged = DragRect(held_.rect, grip_, mouse.x - from_.x, mouse.y - from_.y);
    const bool moved = dragged.x != current_.x || dragged.y != current_.y || dragged.width != current_.width ||
                       dragged.height != current_.height;
    current_ = dragged;
    const bool letGo = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    if (moved) {
      std::vector<TuningChange> edit = ChangesFor(held_, current_, editedThisDrag_);
      if (!edit.empty()) {
        *changes = std::move(edit);
        *amendsLast = editedThisDrag_;
        editedThisDrag_ = true;
      }
    }
    if (letGo) dragged_.reset();
  }

  ImDrawList* list = ImGui::GetForegroundDrawList();
  // The masks' shapes under the outlines, so that what a mask hides shows.
  const std::map<int, std::string> maskNames = RegionImageNames(tuning);
  for (size_t i = 0; i < outlines.size(); ++i) {
    const PictureOutline& outline = outlines[i];
    const auto name = maskNames.find(outline.line);
    if (outline.kind != PictureOutline::Region || name == maskNames.end() || !masks) continue;
    const std::optional<ImageTexture> mask = masks(name->second);
    if (!mask) continue;
    const OutlineRect& r = dragged_ == i ? current_ : outline.rect;
    const bool selected = dragged_ == i || lastTaken_ == i;
    const ImU32 tint = (LayerColour(outline.layer, false) & ~IM_COL32_A_MASK) |
                       (static_cast<ImU32>(selected ? kSelectedMaskTint : kMaskTint) << IM_COL32_A_SHIFT);
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(mask->texture)), ToWindow(place, r.x, r.y),
                   ToWindow(place, r.x + mask->width, r.y + mask->height), ImVec2(0, 0), ImVec2(1, 1), tint);
  }
  std::vector<LabelBox> boxes;
  std::vector<std::string> labels;
  for (size_t i = 0; i < outlines.size(); ++i) {
    const PictureOutline& outline = outlines[i];
    const bool region = outline.kind == PictureOutline::Region;
    const OutlineRect& r = dragged_ == i ? current_ : outline.rect;
    const ImVec2 a = ToWindow(place, r.x, r.y);
    const ImVec2 b = ToWindow(place, r.x + r.width, r.y + r.height);
    list->AddRect(a, b, LayerColour(outline.layer, region), 0, 0, dragged_ == i || lastTaken_ == i ? 2.5f : 1.5f);
    labels.push_back(std::string(region ? "mask " : "clip ") + std::to_string(outline.layer) +
                     (outline.line > 0 ? ", line " + std::to_string(outline.line) : ""));
    const ImVec2 size = ImGui::CalcTextSize(labels.back().c_str());
    boxes.push_back(LabelBox{static_cast<int32_t>(a.x + 3), static_cast<int32_t>(region ? b.y - 16 : a.y + 2),
                             static_cast<int32_t>(size.x + 4), static_cast<int32_t>(size.y + 1)});
  }
  // Coinciding outlines put their labels one under the other.
  const std::vector<int32_t> tops = StackLabels(boxes);
  for (size_t i = 0; i < outlines.size(); ++i) {
    const ImU32 colour = LayerColour(outlines[i].layer, outlines[i].kind == PictureOutline::Region);
    const ImVec2 at(static_cast<float>(boxes[i].x), static_cast<float>(tops[i]));
    list->AddRectFilled(ImVec2(at.x - 2, at.y), ImVec2(at.x + boxes[i].width - 2, at.y + boxes[i].height),
                        IM_COL32(0, 0, 0, 140));
    list->AddText(at, colour, labels[i].c_str());
  }
}

}  // namespace preview
