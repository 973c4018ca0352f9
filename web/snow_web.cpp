// The page's way into the previewer: a scene file in the module's file
// system (the page copies the author's scene folder there) played through
// the emulated engine and the filter linked into the module, frame by
// frame, as `snow-preview --frames N` plays it. One scene at a time, as one
// filter per process allows.
#include <emscripten/emscripten.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/module_loader.h"
#include "engine/png_images.h"
#include "snow/filter_timing.h"
#include "tools/preview/play/scene_replay.h"
#include "web/linked_filter.h"

namespace {

struct OpenScene {
  preview::Scene scene;
  preview::PlaySetup setup;
  std::unique_ptr<preview::SceneReplay> replay;
  preview::ReplayFrame shown;
  double lastCostMs = 0;
};

std::unique_ptr<OpenScene> gScene;
std::ostringstream gReport;  // what the player and the parser said
std::string gReportText;
vengine::PngImage gPng;          // the last snow_web_read_png
std::vector<uint8_t> gRecord;    // the last snow_web_pack_png

void Say(const std::string& line) { gReport << line << '\n'; }

// Drops the running replay (and with it the filter) before a new one.
bool StartReplay() {
  gScene->replay.reset();
  std::string error;
  gScene->replay = preview::SceneReplay::Start(gScene->scene, gScene->setup, gReport, &error);
  if (gScene->replay == nullptr) Say(error);
  return gScene->replay != nullptr;
}

}  // namespace

extern "C" {

// Reads and parses the scene file; 1 when it can be played, 0 with the
// reason in snow_web_report.
EMSCRIPTEN_KEEPALIVE int snow_web_open(const char* scenePath) {
  vengine::FilterModule::UseLinkedFilter(&snow_web::LinkedFilterExport);
  gScene.reset();
  gReport.str("");
  preview::ParseOutcome parsed = preview::LoadSceneFile(scenePath);
  if (parsed.error) {
    Say(preview::FormatSceneError(*parsed.error));
    return 0;
  }
  auto open = std::make_unique<OpenScene>();
  open->scene = std::move(*parsed.scene);
  open->setup.modulePath = "(linked)";
  open->setup.archiveFolder = preview::ResolveArchiveFolder(open->scene, "");
  open->setup.seed = open->scene.seed.value_or(preview::kDefaultSeed);
  gScene = std::move(open);
  return StartReplay() ? 1 : 0;
}

// Plays up to output frame (1 for the first) and shows it: the display's
// RGB, rows from the top, snow_web_width() * 3 bytes a row; null when no
// scene is open or the frame cannot be reached. A frame behind the one
// shown replays from the start.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_frame(int frame) {
  if (gScene == nullptr || frame < 1) return nullptr;
  preview::ReplayFrame& shown = gScene->shown;
  if (frame == shown.frame) return shown.picture.rgb.data();
  if (gScene->replay == nullptr || frame <= gScene->replay->Frame()) {
    shown = preview::ReplayFrame{};
    if (!StartReplay()) return nullptr;
  }
  const auto start = std::chrono::steady_clock::now();
  if (!gScene->replay->AdvanceTo(frame, &shown)) return nullptr;
  gScene->lastCostMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return shown.picture.rgb.data();
}

// The pace the page plays at: one output frame per filter frame.
EMSCRIPTEN_KEEPALIVE int snow_web_frame_interval_ms() { return kFrameIntervalMs; }

EMSCRIPTEN_KEEPALIVE int snow_web_width() { return gScene ? gScene->shown.picture.width : 0; }
EMSCRIPTEN_KEEPALIVE int snow_web_height() { return gScene ? gScene->shown.picture.height : 0; }
// The scene line that runs next (0: the scene is done), and the frames the
// filter has run.
EMSCRIPTEN_KEEPALIVE int snow_web_next_line() { return gScene ? gScene->shown.nextLine : 0; }
// Milliseconds the last snow_web_frame took to play its frames.
EMSCRIPTEN_KEEPALIVE double snow_web_last_cost_ms() { return gScene ? gScene->lastCostMs : 0; }

// A PNG file read as the engine and the tools read it (ReadPngFile), for
// the page's own checks against the native tools: its pixels, null with the
// reason in snow_web_report; snow_web_png_info then holds width, height,
// channels and whether the colours come from a palette.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_read_png(const char* path) {
  gReport.str("");
  std::string error;
  std::optional<vengine::PngImage> image = vengine::ReadPngFile(path, &error);
  if (!image) {
    Say(error);
    return nullptr;
  }
  gPng = std::move(*image);
  return gPng.pixels.data();
}
EMSCRIPTEN_KEEPALIVE int snow_web_png_info(int which) {
  switch (which) {
    case 0:
      return gPng.width;
    case 1:
      return gPng.height;
    case 2:
      return gPng.channels;
    default:
      return gPng.fromPalette ? 1 : 0;
  }
}

// The image record that the archive makes of a PNG file (what snow-pack
// writes), null with the reason; snow_web_record_size gives its length.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_pack_png(const char* path) {
  gReport.str("");
  std::string error;
  gRecord.clear();
  if (!vengine::PackPngFile(path, &gRecord, &error)) {
    Say(error);
    return nullptr;
  }
  return gRecord.data();
}
EMSCRIPTEN_KEEPALIVE int snow_web_record_size() { return static_cast<int>(gRecord.size()); }

// What the parser and the player reported since the scene was opened.
EMSCRIPTEN_KEEPALIVE const char* snow_web_report() {
  gReportText = gReport.str();
  return gReportText.c_str();
}

}  // extern "C"
