// The clip and mask outlines on the page's picture: described for drawing,
// and taken hold of, dragged and let go as the window does it; a drag let
// go is one edit of the tuning model (the worker then plays the edited
// text, as after any edit).
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/play/scene_player.h"
#include "tools/preview/tuning/image_choices.h"
#include "web/json_object.h"
#include "tools/preview/tuning/outline_drag.h"
#include "web/outlines_json.h"
#include "web/readouts_json.h"
#include "web/snow_web_parts.h"

namespace {

preview::OutlineDrag gDrag;
snow_web::LabelMetrics gMetrics;
uint64_t gRevisionPressed = 0;  // the model's revision the drag's outline comes from
std::string gOutlines;          // the last description handed to the page
preview::ImageAlpha gMask;      // the last snow_web_mask_alpha

std::vector<preview::PictureOutline> Outlines() {
  const preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (tuning == nullptr) return {};
  const preview::SceneReplay* replay = snow_web::PlayingReplay();
  return preview::FindOutlines(*tuning, replay ? snow_web::MaskSizesOf(*replay) : std::vector<preview::OutlineRect>{});
}

const char* Describe() {
  std::optional<snow_web::DraggedOutline> dragged;
  if (gDrag.Dragging()) dragged = snow_web::DraggedOutline{gDrag.Dragged(), gDrag.Current()};
  const preview::SceneTuning* tuning = snow_web::OpenTuning();
  gOutlines = snow_web::DescribeOutlines(Outlines(), tuning ? preview::RegionImageNames(*tuning)
                                                            : std::map<int, std::string>{},
                                         gMetrics, dragged);
  return gOutlines.c_str();
}

// The page's mouse, in picture pixels: the same floor as the window's.
int32_t PicturePixel(double at) { return static_cast<int32_t>(std::floor(at)); }

}  // namespace

extern "C" {

// The outlines as JSON (outlines_json.h), labels placed for the picture
// drawn at scale with characters charWidth by lineHeight page pixels.
EMSCRIPTEN_KEEPALIVE const char* snow_web_outlines(double scale, double charWidth, double lineHeight) {
  gMetrics = snow_web::LabelMetrics{scale > 0 ? scale : 1, charWidth, lineHeight};
  return Describe();
}

// A press at picture pixel (x, y), the picture shown at scale page pixels
// a pixel: {"taken": outline or -1, "grip", "dragging", "note"}.
EMSCRIPTEN_KEEPALIVE const char* snow_web_outline_press(double x, double y, double scale) {
  const preview::OutlinePress press =
      gDrag.Press(Outlines(), PicturePixel(x), PicturePixel(y), preview::OutlineGripMargin(scale));
  if (const preview::SceneTuning* tuning = snow_web::OpenTuning()) gRevisionPressed = tuning->Revision();
  std::string out;
  {
    snow_web::JsonObject object(&out);
    object.Number("taken", press.taken ? static_cast<long long>(*press.taken) : -1);
    object.Text("grip", preview::GripName(press.grip));
    object.Flag("dragging", press.dragging);
    object.Text("note", press.note);
  }
  return snow_web::TuningAnswer(std::move(out));
}

// The mouse at (x, y) during a drag: the outlines with the dragged one
// where the drag puts it.
EMSCRIPTEN_KEEPALIVE const char* snow_web_outline_move(double x, double y) {
  gDrag.Move(PicturePixel(x), PicturePixel(y));
  return Describe();
}

// Let go at (x, y): 1 when the drag changed the model (one edit), 0 when
// it did not, with the reason in snow_web_tuning_answer() (empty when the
// outline is where it was).
EMSCRIPTEN_KEEPALIVE int snow_web_outline_release(double x, double y) {
  const bool wasDragging = gDrag.Dragging();
  const std::vector<preview::TuningChange> changes = gDrag.Release(PicturePixel(x), PicturePixel(y));
  preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (!wasDragging || tuning == nullptr) {
    snow_web::TuningAnswer("no outline is held");
    return 0;
  }
  // The value indices are those of the text the press saw.
  if (tuning->Revision() != gRevisionPressed) {
    snow_web::TuningAnswer("not changed: the scene changed during the drag");
    return 0;
  }
  snow_web::TuningAnswer("");
  if (changes.empty()) return 0;
  std::string why;
  if (tuning->Set(changes, &why)) return 1;
  snow_web::TuningAnswer(why);
  return 0;
}

EMSCRIPTEN_KEEPALIVE void snow_web_outline_cancel() { gDrag.Cancel(); }

// The alpha of the image name in the open scene's archive folder, as the
// engine reads it (rows from the top), for a mask's shape on the picture;
// null with the reason in snow_web_tuning_answer(). snow_web_mask_size(0)
// and (1) give its width and height.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_mask_alpha(const char* name) {
  const preview::SceneTuning* tuning = snow_web::OpenTuning();
  if (tuning == nullptr) return nullptr;
  std::string why;
  std::optional<preview::ImageAlpha> alpha =
      preview::ReadImageAlpha(preview::ResolveArchiveFolder(tuning->CurrentScene(), ""), name, &why);
  if (!alpha || alpha->alpha.empty()) {
    snow_web::TuningAnswer(why);
    return nullptr;
  }
  gMask = std::move(*alpha);
  return gMask.alpha.data();
}
EMSCRIPTEN_KEEPALIVE int snow_web_mask_size(int which) { return which == 0 ? gMask.width : gMask.height; }

}  // extern "C"
