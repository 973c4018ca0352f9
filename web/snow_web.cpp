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
#include "tools/preview/tuning/scene_tuning.h"
#include "web/linked_filter.h"
#include "web/snow_web_checkpoints.h"
#include "web/snow_web_parts.h"

namespace {

struct OpenScene {
  preview::Scene scene;
  std::string text;  // the scene's text as it plays, against which an edit's first changed line is found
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

// Drops the running replay (and with it the filter) before a new one,
// which starts from the latest checkpoint before towardsFrame, if any.
bool StartReplay(int64_t towardsFrame = 0) {
  gScene->replay.reset();
  std::string error;
  gScene->replay = preview::SceneReplay::Start(gScene->scene, gScene->setup, gReport, &error, towardsFrame);
  if (gScene->replay == nullptr) Say(error);
  // The next replay of the same files takes the pictures read for this one
  // (a reload from disk opens the scene afresh, with none).
  else gScene->setup.images = gScene->replay->Images();
  return gScene->replay != nullptr;
}

}  // namespace

const preview::SceneReplay* snow_web::PlayingReplay() { return gScene ? gScene->replay.get() : nullptr; }
const preview::ReplayFrame* snow_web::ShownFrame() {
  return gScene && gScene->shown.frame > 0 ? &gScene->shown : nullptr;
}

extern "C" {

// Reads and parses the scene file; 1 when it can be played, 0 with the
// reason in snow_web_report.
EMSCRIPTEN_KEEPALIVE int snow_web_open(const char* scenePath) {
  vengine::FilterModule::UseLinkedFilter(&snow_web::LinkedFilterExport);
  gScene.reset();
  snow_web::PageCheckpoints()->Clear();
  gReport.str("");
  std::string unread;
  std::optional<std::string> text = preview::ReadSceneText(scenePath, &unread);
  // An unreadable file: the parser's own message for it.
  preview::ParseOutcome parsed = text ? preview::ParseScene(*text, scenePath) : preview::LoadSceneFile(scenePath);
  if (parsed.error) {
    Say(preview::FormatSceneError(*parsed.error));
    return 0;
  }
  auto open = std::make_unique<OpenScene>();
  open->scene = std::move(*parsed.scene);
  open->text = std::move(*text);
  open->setup.modulePath = "(linked)";
  open->setup.archiveFolder = preview::ResolveArchiveFolder(open->scene, "");
  open->setup.seed = open->scene.seed.value_or(preview::kDefaultSeed);
  open->setup.checkpoints = snow_web::PageCheckpoints();
  gScene = std::move(open);
  return StartReplay() ? 1 : 0;
}

// The open scene's file rewritten by an edit (the tuning model's text),
// played as the window plays an edit: when no step on or after the first
// changed line has run, the replay goes on with the edited scene and the
// frame shown stays; otherwise the checkpoints by which such a step had run
// go, and the replay starts again towards the frame shown from the latest
// one left (line 1 when none). 1, or 0 with the reason in snow_web_report
// (a text that does not parse closes the scene, as snow_web_open does).
EMSCRIPTEN_KEEPALIVE int snow_web_play_edited(const char* scenePath) {
  if (gScene == nullptr) return snow_web_open(scenePath);
  std::string unread;
  std::optional<std::string> text = preview::ReadSceneText(scenePath, &unread);
  preview::ParseOutcome parsed = text ? preview::ParseScene(*text, scenePath) : preview::ParseOutcome{};
  if (!parsed.scene) return snow_web_open(scenePath);
  const int firstChanged = preview::FirstChangedLine(gScene->text, *text);
  snow_web::PageCheckpoints()->SceneEdited(firstChanged);
  gScene->text = std::move(*text);
  std::string why;
  if (firstChanged > 0 && gScene->replay != nullptr &&
      gScene->replay->ContinueWith(*parsed.scene, firstChanged, &why)) {
    gScene->scene = std::move(*parsed.scene);
    gScene->shown.nextLine = gScene->replay->Player().NextLine();
    return 1;
  }
  gScene->scene = std::move(*parsed.scene);
  gScene->setup.archiveFolder = preview::ResolveArchiveFolder(gScene->scene, "");
  gScene->setup.seed = gScene->scene.seed.value_or(preview::kDefaultSeed);
  const int64_t frame = gScene->shown.frame;
  gScene->shown = preview::ReplayFrame{};
  gReport.str("");
  return StartReplay(frame) ? 1 : 0;
}

// Plays up to output frame (1 for the first) and shows it: the display's
// RGB, rows from the top, snow_web_width() * 3 bytes a row; null when no
// scene is open or the frame cannot be reached. A frame behind the one
// shown replays from the latest checkpoint before it (line 1 when none).
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_frame(int frame) {
  if (gScene == nullptr || frame < 1) return nullptr;
  preview::ReplayFrame& shown = gScene->shown;
  if (frame == shown.frame) return shown.picture.rgb.data();
  if (gScene->replay == nullptr || frame <= gScene->replay->Frame()) {
    shown = preview::ReplayFrame{};
    // The new replay reports again what was said up to where it starts.
    gReport.str("");
    if (!StartReplay(frame)) return nullptr;
  }
  const auto start = std::chrono::steady_clock::now();
  if (!gScene->replay->AdvanceTo(frame, &shown)) return nullptr;
  gScene->lastCostMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return shown.picture.rgb.data();
}

// The frame shown as the canvas takes it: RGBA, alpha 255, rows from the
// top; null when no frame is shown. Made here since the page's own loop
// over two million pixels ran slower than the replay to the frame.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_frame_rgba() {
  static std::vector<uint8_t> rgba;
  if (gScene == nullptr || gScene->shown.picture.rgb.empty()) return nullptr;
  const std::vector<uint8_t>& rgb = gScene->shown.picture.rgb;
  rgba.resize(rgb.size() / 3 * 4);
  for (size_t i = 0, j = 0; i + 2 < rgb.size(); i += 3, j += 4) {
    rgba[j] = rgb[i];
    rgba[j + 1] = rgb[i + 1];
    rgba[j + 2] = rgb[i + 2];
    rgba[j + 3] = 255;
  }
  return rgba.data();
}

// The pace the page plays at: one output frame per filter frame.
EMSCRIPTEN_KEEPALIVE int snow_web_frame_interval_ms() { return kFrameIntervalMs; }

EMSCRIPTEN_KEEPALIVE int snow_web_width() { return gScene ? gScene->shown.picture.width : 0; }
EMSCRIPTEN_KEEPALIVE int snow_web_height() { return gScene ? gScene->shown.picture.height : 0; }
// The scene line that runs next (0: the scene is done), and the frames the
// filter has run.
EMSCRIPTEN_KEEPALIVE int snow_web_next_line() { return gScene ? gScene->shown.nextLine : 0; }
// The scene's length in frames (its waits' in all): where a loop without
// an Out wraps and an export without one ends, as in the window.
EMSCRIPTEN_KEEPALIVE double snow_web_scene_length() {
  return gScene ? static_cast<double>(preview::SceneLengthInFrames(gScene->scene, kFrameIntervalMs)) : 0;
}
// Milliseconds the last snow_web_frame took to play its frames.
EMSCRIPTEN_KEEPALIVE double snow_web_last_cost_ms() { return gScene ? gScene->lastCostMs : 0; }
// The frame of the checkpoint the running replay started from (0: line 1).
EMSCRIPTEN_KEEPALIVE double snow_web_replay_started_from() {
  return gScene && gScene->replay ? static_cast<double>(gScene->replay->StartedFrom()) : 0;
}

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
