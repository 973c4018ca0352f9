#include "tools/preview/window/outline_overlay.h"

#include <imgui.h>

#include <cstdio>

namespace preview {

namespace {

// How near an edge, in window pixels, a press takes the edge.
constexpr float kGripMargin = 5;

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
                            const PicturePlace& place, std::vector<TuningChange>* changes, bool* amendsLast,
                            std::string* note) {
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, regionSizes);
  if (dragged_ && *dragged_ >= outlines.size()) dragged_.reset();
  const ImGuiIO& io = ImGui::GetIO();
  const PicturePoint mouse = WindowToPicture(place, io.MousePos.x, io.MousePos.y);

  if (!dragged_ && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !io.WantCaptureMouse) {
    const int32_t margin = static_cast<int32_t>(kGripMargin / place.scale + 0.5);
    const OutlineHit hit = HitOutline(outlines, mouse.x, mouse.y, margin);
    if (hit.grip != OutlineGrip::None) {
      const PictureOutline& outline = outlines[hit.outline];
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
  for (size_t i = 0; i < outlines.size(); ++i) {
    const PictureOutline& outline = outlines[i];
    const bool region = outline.kind == PictureOutline::Region;
    const OutlineRect& r = dragged_ == i ? current_ : outline.rect;
    const ImU32 colour = LayerColour(outline.layer, region);
    const ImVec2 a = ToWindow(place, r.x, r.y);
    const ImVec2 b = ToWindow(place, r.x + r.width, r.y + r.height);
    list->AddRect(a, b, colour, 0, 0, dragged_ == i ? 2.5f : 1.5f);
    char label[48];
    std::snprintf(label, sizeof label, "%s %d", region ? "mask" : "clip", outline.layer);
    list->AddText(ImVec2(a.x + 3, region ? b.y - 16 : a.y + 2), colour, label);
  }
}

}  // namespace preview
