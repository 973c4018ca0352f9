/*
 * Lets the mouse drag the scene's outlines and draws them, with mask shapes and labels, over the
 * picture. Each Update finds the outlines afresh from the tuning, feeds the mouse to the drag,
 * which reports through the output parameters, and then draws masks, frames and labels in that
 * order. The drag refers to an outline by its index, which ties it to the order of the list.
 * Update must run inside an ImGui frame, since it reads that frame's mouse state and adds to its
 * foreground list.
 */
#include "tools/preview/window/outline_overlay.h"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <map>

#include "tools/preview/tuning/image_choices.h"

namespace preview {

namespace {

// How strongly a mask's shape is tinted over the picture (of 255): the one
// taken last so that it stands out, the others so that they show.
constexpr int kSelectedMaskTint = 130;
constexpr int kMaskTint = 60;

// Multiplying by 7 modulo 16 visits all 16 hues before repeating: layers 0, 1, 2 and 3 get 0,
// 7/16, 14/16 and 5/16. Layer 16 has the hue of layer 0 again.
ImU32 LayerColour(int layer, bool region) {
  // Neighbouring layers get far-apart hues; regions are drawn paler.
  const float hue = static_cast<float>((layer * 7) % 16) / 16.0f;
  float r = 0, g = 0, b = 0;
  ImGui::ColorConvertHSVtoRGB(hue, region ? 0.45f : 0.85f, 1.0f, r, g, b);
  return ImGui::GetColorU32(ImVec4(r, g, b, 0.95f));
}

// Scales from the picture's origin, then shifts by its place: with place.x 10 and scale 2, picture
// x 5 lands at window x 20.
ImVec2 ToWindow(const PicturePlace& place, double x, double y) {
  return ImVec2(static_cast<float>(place.x + x * place.scale), static_cast<float>(place.y + y * place.scale));
}

}  // namespace

void OutlineOverlay::Update(const SceneTuning& tuning, const std::vector<OutlineRect>& regionSizes,
                            const PicturePlace& place,
                            const std::function<std::optional<ImageTexture>(const std::string& name)>& masks,
                            std::vector<TuningChange>* changes, bool* amendsLast, std::string* note) {
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, regionSizes);
  // The list may have shrunk since the last call; a drag whose index is past its end is dropped
  // before anything uses that index.
  if (drag_.Dragging() && drag_.Dragged() >= outlines.size()) drag_.Cancel();
  const ImGuiIO& io = ImGui::GetIO();
  const PicturePoint mouse = WindowToPicture(place, io.MousePos.x, io.MousePos.y);

  // WantCaptureMouse keeps a click on an ImGui window from also taking an outline behind it.
  if (!drag_.Dragging() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !io.WantCaptureMouse) {
    const OutlinePress press = drag_.Press(outlines, mouse.x, mouse.y, OutlineGripMargin(place.scale));
    if (!press.note.empty()) *note = press.note;
  }
  if (drag_.Dragging()) {
    // Steps before looking at the button, so the mouse's position in the frame of the release
    // still counts.
    drag_.Step(mouse.x, mouse.y, changes, amendsLast);
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) drag_.Cancel();
  }
  // The outline under the mouse's drag, drawn where the drag puts it.
  const auto dragged = [&](size_t i) { return drag_.Dragging() && drag_.Dragged() == i; };
  const auto taken = [&](size_t i) { return dragged(i) || drag_.LastTaken() == i; };

  ImDrawList* list = ImGui::GetForegroundDrawList();
  // The masks' shapes under the outlines, so that what a mask hides shows.
  const std::map<int, std::string> maskNames = RegionImageNames(tuning);
  for (size_t i = 0; i < outlines.size(); ++i) {
    const PictureOutline& outline = outlines[i];
    const auto name = maskNames.find(outline.line);
    if (outline.kind != PictureOutline::Region || name == maskNames.end() || !masks) continue;
    const std::optional<ImageTexture> mask = masks(name->second);
    if (!mask) continue;
    // The tuning read above may not yet hold this frame's step, so the dragged outline takes its
    // rectangle from the drag.
    const OutlineRect& r = dragged(i) ? drag_.Current() : outline.rect;
    const bool selected = taken(i);
    // Takes the layer's full-strength hue, clears its alpha and puts in 130 or 60; the white
    // texture then shows as that colour.
    const ImU32 tint = (LayerColour(outline.layer, false) & ~IM_COL32_A_MASK) |
                       (static_cast<ImU32>(selected ? kSelectedMaskTint : kMaskTint) << IM_COL32_A_SHIFT);
    // The mask is drawn from the rectangle's corner at the image's own size, not stretched to the
    // rectangle.
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(mask->texture)), ToWindow(place, r.x, r.y),
                   ToWindow(place, r.x + mask->width, r.y + mask->height), ImVec2(0, 0), ImVec2(1, 1), tint);
  }
  // Boxes and labels get one entry per outline, in the same order, so that index i means the same
  // outline in the last loop.
  std::vector<LabelBox> boxes;
  std::vector<std::string> labels;
  for (size_t i = 0; i < outlines.size(); ++i) {
    const PictureOutline& outline = outlines[i];
    const bool region = outline.kind == PictureOutline::Region;
    const OutlineRect& r = dragged(i) ? drag_.Current() : outline.rect;
    const ImVec2 a = ToWindow(place, r.x, r.y);
    const ImVec2 b = ToWindow(place, r.x + r.width, r.y + r.height);
    list->AddRect(a, b, LayerColour(outline.layer, region), 0, 0, taken(i) ? 2.5f : 1.5f);
    labels.push_back(std::string(region ? "mask " : "clip ") + std::to_string(outline.layer) +
                     (outline.line > 0 ? ", line " + std::to_string(outline.line) : ""));
    const ImVec2 size = ImGui::CalcTextSize(labels.back().c_str());
    // Mask labels sit inside the bottom edge and clip labels inside the top, which keeps the two
    // apart when their outlines coincide.
    boxes.push_back(LabelBox{static_cast<int32_t>(a.x + 3), static_cast<int32_t>(region ? b.y - 16 : a.y + 2),
                             static_cast<int32_t>(size.x + 4), static_cast<int32_t>(size.y + 1)});
  }
  // Coinciding outlines put their labels one under the other.
  const std::vector<int32_t> tops = StackLabels(boxes);
  for (size_t i = 0; i < outlines.size(); ++i) {
    const ImU32 colour = LayerColour(outlines[i].layer, outlines[i].kind == PictureOutline::Region);
    const ImVec2 at(static_cast<float>(boxes[i].x), static_cast<float>(tops[i]));
    // The box is 4 wider than the text and starts 2 to its left, leaving a dark margin of 2 on
    // both sides.
    list->AddRectFilled(ImVec2(at.x - 2, at.y), ImVec2(at.x + boxes[i].width - 2, at.y + boxes[i].height),
                        IM_COL32(0, 0, 0, 140));
    list->AddText(at, colour, labels[i].c_str());
  }
}

}  // namespace preview
