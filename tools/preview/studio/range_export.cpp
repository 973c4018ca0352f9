#include "tools/preview/studio/range_export.h"

#include <sstream>
#include <utility>

#include "tools/preview/scene/scene_parser.h"

namespace preview {

RangeExport::RangeExport(Scene scene, const PlaySetup& setup, int64_t first, int64_t last, ExportSettings exports)
    : thread_(&RangeExport::Run, this, std::move(scene), setup, first, last, std::move(exports)) {}

RangeExport::~RangeExport() {
  cancel_ = true;
  thread_.join();
}

void RangeExport::Run(Scene scene, PlaySetup setup, int64_t first, int64_t last, ExportSettings exports) {
  std::ostringstream report;
  // As a headless run plays it: the clock driven, the checkpoints the
  // replays keep left to them.
  setup.driveClock = true;
  setup.checkpoints = nullptr;
  setup.echoEngineMessages = false;
  std::string error;
  // The scene's drawn pictures as they are now: an edit may draw others
  // than those read when the scene was opened.
  DrawnImages images;
  if (const auto fault = LoadDrawnImages(scene, setup.archiveFolder, &images)) {
    result_.error = FormatSceneError(*fault);
    done_ = true;
    return;
  }
  {
    ScenePlayer player(std::move(scene), std::move(images), setup, report);
    if (player.Start(&error))
      result_ = ExportFrameRange(player, first - 1, last - first + 1, exports, false, report, &cancel_);
    else
      result_.error = error;
  }
  said_ = report.str();
  done_ = true;
}

}  // namespace preview
