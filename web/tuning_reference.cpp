// The native tuning model's answers for the page's browser tests: the
// description the page's panel reads (tuning_json.h) on the first line;
// with --frame, the readouts of that frame of a native replay
// (readouts_json.h) and the outlines on its picture (outlines_json.h) on
// the next two; then the scene's text after the edits given, in order, as
// the native studio would save it:
//   INDEX=NUMBER   a value set, as the panel sets it
//   --drag X,Y X,Y ...
//                  a press at the first picture pixel (the window's grip
//                  margin at scale 1), the mouse moved to each next one and
//                  let go at the last, each step an edit that takes the
//                  place of the drag's last, as the window's overlay and
//                  the studio make them; the drag's points end at the next
//                  argument that holds no comma
//   --preset RECIPE
//                  the recipe applied as the window's Presets menu does
//                  (its images copied into the scene's archive folder)
//
//   snow-web-tuning-reference SCENE [--frame N] [EDIT ...]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "snow/filter_timing.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/image_choices.h"
#include "tools/preview/tuning/outline_drag.h"
#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/scene_presets.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "web/outlines_json.h"
#include "web/readouts_json.h"
#include "web/tuning_json.h"

namespace {

namespace fs = std::filesystem;

bool Fail(const std::string& why) {
  std::cerr << why << '\n';
  return false;
}

// The studio's edit of a drag's step (Studio::Edit): it takes the place of
// the drag's last one.
bool EditOfDrag(preview::SceneTuning* tuning, const std::vector<preview::TuningChange>& changes, bool amendsLast,
                bool* lastEditWasDrag) {
  const bool amended = amendsLast && *lastEditWasDrag && tuning->Undo();
  std::string why;
  if (!tuning->Set(changes, &why)) {
    if (amended) tuning->Redo();
    return Fail(why);
  }
  *lastEditWasDrag = true;
  return true;
}

// The window's overlay over a drag through points (OutlineOverlay::Update),
// the picture at scale 1.
bool Drag(preview::SceneTuning* tuning, const std::vector<preview::OutlineRect>& maskSizes,
          const std::vector<std::pair<int32_t, int32_t>>& points) {
  if (points.size() < 2) return Fail("--drag needs a press and a let-go");
  const std::vector<preview::PictureOutline> outlines = preview::FindOutlines(*tuning, maskSizes);
  preview::OutlineDrag drag;
  const preview::OutlinePress press =
      drag.Press(outlines, points[0].first, points[0].second, preview::OutlineGripMargin(1));
  if (!press.taken) return Fail("the press takes no outline");
  if (!press.dragging) return Fail(press.note);
  bool lastEditWasDrag = false;
  for (size_t i = 1; i < points.size(); ++i) {
    std::vector<preview::TuningChange> edit;
    bool amendsLast = false;
    if (drag.Step(points[i].first, points[i].second, &edit, &amendsLast) &&
        !EditOfDrag(tuning, edit, amendsLast, &lastEditWasDrag))
      return false;
  }
  return true;
}

// The studio's preset (Studio::ApplyPresetFile).
bool Preset(preview::SceneTuning* tuning, const std::string& path) {
  std::string why;
  const std::optional<std::string> recipe = preview::ReadSceneText(path, &why);
  preview::PresetImageFolders images;
  images.recipeFolder = [](const preview::Scene& recipeScene) { return preview::ResolveArchiveFolder(recipeScene, ""); };
  images.sceneFolder = preview::ResolveArchiveFolder(tuning->CurrentScene(), "");
  preview::PresetApplied applied;
  if (!recipe || !preview::ApplyPreset(*tuning, *recipe, path, images, &applied, &why))
    return Fail("preset not applied: " + why);
  return true;
}

// Frame of the scene as the page's module plays it, with the native
// module beside this program.
std::optional<preview::ReplayFrame> PlayTo(const preview::Scene& scene, const std::string& program, int64_t frame,
                                           std::vector<preview::OutlineRect>* maskSizes) {
  preview::PlaySetup setup;
  std::error_code ec;
  setup.modulePath = (fs::absolute(program, ec).parent_path() / "revi.vov").string();
  setup.archiveFolder = preview::ResolveArchiveFolder(scene, "");
  setup.seed = scene.seed.value_or(preview::kDefaultSeed);
  std::ostringstream report;
  std::string error;
  std::unique_ptr<preview::SceneReplay> replay = preview::SceneReplay::Start(scene, setup, report, &error, frame);
  preview::ReplayFrame shown;
  if (replay == nullptr || !replay->AdvanceTo(frame, &shown)) {
    Fail("frame " + std::to_string(frame) + " cannot be played: " + error);
    return std::nullopt;
  }
  *maskSizes = snow_web::MaskSizesOf(*replay);
  return shown;
}

bool IsPoint(const std::string& arg) { return arg.find(',') != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: snow-web-tuning-reference SCENE [--frame N] [INDEX=NUMBER | --drag X,Y X,Y ... | "
                 "--preset RECIPE] ...\n";
    return 2;
  }
  std::string why;
  std::optional<std::string> text = preview::ReadSceneText(argv[1], &why);
  if (!text) {
    std::cerr << why << '\n';
    return 1;
  }
  preview::SceneError error;
  std::optional<preview::SceneTuning> tuning = preview::SceneTuning::FromText(std::move(*text), argv[1], &error);
  if (!tuning) {
    std::cerr << preview::FormatSceneError(error) << '\n';
    return 1;
  }
  std::cout << snow_web::DescribeTuning(*tuning) << '\n';
  std::vector<preview::OutlineRect> maskSizes;
  int i = 2;
  if (i + 1 < argc && std::string(argv[i]) == "--frame") {
    const int64_t frame = std::strtoll(argv[i + 1], nullptr, 10);
    const std::optional<preview::ReplayFrame> shown = PlayTo(tuning->CurrentScene(), argv[0], frame, &maskSizes);
    if (!shown) return 1;
    std::cout << snow_web::DescribeReadouts(*shown, preview::SceneLengthInFrames(tuning->CurrentScene(),
                                                                                  kFrameIntervalMs))
              << '\n'
              << snow_web::DescribeOutlines(preview::FindOutlines(*tuning, maskSizes),
                                            preview::RegionImageNames(*tuning), snow_web::LabelMetrics{}, std::nullopt)
              << '\n';
    i += 2;
  }
  while (i < argc) {
    const std::string edit = argv[i++];
    if (edit == "--drag") {
      std::vector<std::pair<int32_t, int32_t>> points;
      for (; i < argc && IsPoint(argv[i]); ++i) {
        const std::string point = argv[i];
        points.emplace_back(std::strtol(point.c_str(), nullptr, 10),
                            std::strtol(point.c_str() + point.find(',') + 1, nullptr, 10));
      }
      if (!Drag(&*tuning, maskSizes, points)) return 1;
      continue;
    }
    if (edit == "--preset" && i < argc) {
      if (!Preset(&*tuning, argv[i++])) return 1;
      continue;
    }
    const size_t equals = edit.find('=');
    if (equals == std::string::npos) {
      std::cerr << "expected INDEX=NUMBER, --drag or --preset, found '" << edit << "'\n";
      return 2;
    }
    const size_t index = std::strtoul(edit.substr(0, equals).c_str(), nullptr, 10);
    const auto number = static_cast<int32_t>(std::strtol(edit.substr(equals + 1).c_str(), nullptr, 10));
    if (!tuning->Set(index, number, &why)) {
      std::cerr << why << '\n';
      return 1;
    }
  }
  std::cout << tuning->Text();
  return 0;
}
