// The time from a changed value to its picture in the previewer's tuning
// panel: the value is set in the scene's model (a new text, parsed again),
// and the scene is replayed from line 1 to the frame on display, whose
// picture is taken. The frames before it run without updating the engine's
// display, and those of a wait but its last only move the flakes.
//
// References, in the same run: the same replay with every frame drawn and
// every present shown (PlaySetup::drawEveryFrame), and a plain headless
// run of the same scene to the same frame, its picture taken: what the
// replay costs without frames that only move the flakes.
//
// The change replays as the window's do: with the studio's checkpoints
// (ReplayCheckpoints, its default policy), which the change drops since
// the count changed ran at frame 0. A jump back 100 frames replays from the
// checkpoints that the replay to the frame shown kept. Opening at a frame
// (--from-frame) is a replay with no checkpoints yet.
//
// Scenes: the bundled default scene (640 x 480, 382 flakes on four layers,
// a hill mask) at frames 90 and 240 (its end), and a 1920 x 1080 scene of
// 1000 flakes on three layers, the front one behind the hill mask, at
// frames 500 and 1000; both at frames 1,000, 10,000 and 43,200 (30 minutes
// of play), long after their last steps. References that draw every frame
// run only up to frame 1,000.
//
// Names: replay/<scene>/<frame>/<change_to_picture|change_to_picture_drawing_every_frame|headless_run|
// jump_back_100|open_at_frame>.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "tools/preview/play/display_picture.h"
#include "tools/preview/play/replay_checkpoints.h"
#include "tools/preview/play/replay_memory.h"
#include "tools/preview/output/headless_run.h"
#include "tools/preview/play/scene_replay.h"
#include "tools/preview/tuning/scene_save.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace {

const std::string kModule = SNOW_BENCH_MODULE;
const std::string kImages = SNOW_BENCH_SCENE_IMAGES;
const std::string kDefaultScene = SNOW_BENCH_DEFAULT_SCENE;

const char kLargeScene[] =
    "screen 1920 1080\n"
    "seed 5\n"
    "background \"landscape.png\"\n"
    "LoadFlakeImage \"flake8\" 0\n"
    "LoadFlakeImage \"flake16\" 1\n"
    "LoadFlakeImage \"flake32\" 2\n"
    "SetLayerClip 0 0 0 1920 1080\n"
    "AddFlakeGroup 0 0 600 150\n"
    "SetLayerClip 1 0 0 1920 1080\n"
    "AddFlakeGroup 1 1 300 210\n"
    "SetLayerRegion 2 \"hill\" 0 800\n"
    "AddFlakeGroup 2 2 100 256\n"
    "ShowLayers 0 1 1 1 2 1\n"
    "StartSnow\n"
    "wait 1200 frames\n";

std::string SceneText(const std::string& name) {
  if (name == "1920x1080_1000_flakes") return kLargeScene;
  std::string error;
  return preview::ReadSceneText(kDefaultScene, &error).value_or("");
}

// The first flake count of the scene: the value the panel changes.
size_t FirstCount(const preview::SceneTuning& tuning) {
  for (size_t i = 0; i < tuning.Values().size(); ++i)
    if (tuning.Values()[i].kind == preview::TunableKind::GroupCount && tuning.Values()[i].writable) return i;
  return SIZE_MAX;
}

preview::PlaySetup SetupFor(const preview::Scene& scene, std::shared_ptr<const preview::DrawnImages> images) {
  preview::PlaySetup setup;
  setup.modulePath = kModule;
  setup.archiveFolder = kImages;
  setup.seed = scene.seed.value_or(preview::kDefaultSeed);
  setup.images = std::move(images);
  return setup;
}

void ChangeToPicture(benchmark::State& state, const std::string& sceneName, int64_t frame, bool drawEveryFrame) {
  preview::SceneError parseError;
  auto tuning = preview::SceneTuning::FromText(SceneText(sceneName), sceneName, &parseError);
  if (!tuning) return state.SkipWithError(preview::FormatSceneError(parseError).c_str());
  const size_t count = FirstCount(*tuning);
  if (count == SIZE_MAX) return state.SkipWithError("no flake count to change");
  // The window reads the drawn pictures once, not for every change.
  auto images = std::make_shared<preview::DrawnImages>();
  if (auto fault = preview::LoadDrawnImages(tuning->CurrentScene(), kImages, images.get()))
    return state.SkipWithError(preview::FormatSceneError(*fault).c_str());
  const int32_t base = tuning->Values()[count].value;
  int64_t changes = 0;
  auto checkpoints = std::make_shared<preview::ReplayCheckpoints>();
  for (auto _ : state) {
    std::string why;
    const std::string before = tuning->Text();
    if (!tuning->Set(count, base + static_cast<int32_t>(changes++ % 2), &why)) return state.SkipWithError(why.c_str());
    checkpoints->SceneEdited(preview::FirstChangedLine(before, tuning->Text()));
    std::ostringstream report;
    std::string error;
    preview::PlaySetup setup = SetupFor(tuning->CurrentScene(), images);
    setup.drawEveryFrame = drawEveryFrame;
    if (!drawEveryFrame) setup.checkpoints = checkpoints;
    auto shown = preview::ReplayToFrame(tuning->CurrentScene(), setup, frame, report, &error);
    if (!shown) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(shown->picture.rgb.data());
  }
  state.counters["frames"] = static_cast<double>(frame);
}

// From the frame shown to 100 frames before it, or straight to the frame
// with no checkpoints (opening).
void JumpBack(benchmark::State& state, const std::string& sceneName, int64_t frame, bool opening) {
  preview::ParseOutcome parsed = preview::ParseScene(SceneText(sceneName), sceneName);
  if (parsed.error) return state.SkipWithError(preview::FormatSceneError(*parsed.error).c_str());
  auto images = std::make_shared<preview::DrawnImages>();
  if (auto fault = preview::LoadDrawnImages(*parsed.scene, kImages, images.get()))
    return state.SkipWithError(preview::FormatSceneError(*fault).c_str());
  preview::PlaySetup setup = SetupFor(*parsed.scene, images);
  setup.checkpoints = std::make_shared<preview::ReplayCheckpoints>();
  std::ostringstream report;
  std::string error;
  if (!opening && !preview::ReplayToFrame(*parsed.scene, setup, frame, report, &error))
    return state.SkipWithError(error.c_str());
  const int64_t target = opening ? frame : frame - 100;
  for (auto _ : state) {
    if (opening) setup.checkpoints->Clear();
    auto shown = preview::ReplayToFrame(*parsed.scene, setup, target, report, &error);
    if (!shown) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(shown->picture.rgb.data());
    report.str("");
  }
  state.counters["frames"] = static_cast<double>(target);
  state.counters["checkpoints"] = static_cast<double>(setup.checkpoints->Count());
  state.counters["checkpoint_MiB"] = static_cast<double>(setup.checkpoints->Bytes()) / (1 << 20);
}

void HeadlessRun(benchmark::State& state, const std::string& sceneName, int64_t frame) {
  preview::ParseOutcome parsed = preview::ParseScene(SceneText(sceneName), sceneName);
  if (parsed.error) return state.SkipWithError(preview::FormatSceneError(*parsed.error).c_str());
  preview::DrawnImages images;
  if (auto fault = preview::LoadDrawnImages(*parsed.scene, kImages, &images))
    return state.SkipWithError(preview::FormatSceneError(*fault).c_str());
  for (auto _ : state) {
    std::ostringstream report;
    preview::PlaySetup setup;
    setup.modulePath = kModule;
    setup.archiveFolder = kImages;
    setup.seed = parsed.scene->seed.value_or(preview::kDefaultSeed);
    setup.driveClock = true;
    preview::ScenePlayer player(*parsed.scene, images, setup, report);
    std::string error;
    if (!player.Start(&error)) return state.SkipWithError(error.c_str());
    preview::HeadlessOptions options;
    options.frames = frame;
    const preview::HeadlessResult result = preview::RunHeadless(player, options, report);
    if (!result.ok) return state.SkipWithError(result.error.c_str());
    const vengine::RgbImage picture = preview::SurfaceToRgb(player.Engine().Display());
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  state.counters["frames"] = static_cast<double>(frame);
}

void Register() {
  // As snow-preview does: the replays measured are the window's.
  preview::KeepFreedMemoryForReplays();
  const struct {
    const char* scene;
    int64_t frame;
  } cases[] = {{"default", 90},   {"default", 240},   {"default", 1000},  {"default", 10000},
               {"default", 43200}, {"1920x1080_1000_flakes", 500}, {"1920x1080_1000_flakes", 1000},
               {"1920x1080_1000_flakes", 10000}, {"1920x1080_1000_flakes", 43200}};
  for (const char* scene : {"default", "1920x1080_1000_flakes"}) {
    const std::string name = std::string("replay/") + scene + "/28000/open_at_frame";
    const std::string sceneName = scene;
    benchmark::RegisterBenchmark(name.c_str(), [sceneName](benchmark::State& state) {
      JumpBack(state, sceneName, 28000, true);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (const auto& c : cases) {
    const std::string prefix = std::string("replay/") + c.scene + "/" + std::to_string(c.frame) + "/";
    const std::string scene = c.scene;
    const int64_t frame = c.frame;
    if (frame == 1000 || frame == 43200)
      benchmark::RegisterBenchmark((prefix + "jump_back_100").c_str(), [scene, frame](benchmark::State& state) {
        JumpBack(state, scene, frame, false);
      })->Unit(benchmark::kMillisecond)->UseRealTime();
    if (frame > 1000) {
      benchmark::RegisterBenchmark((prefix + "change_to_picture").c_str(), [scene, frame](benchmark::State& state) {
        ChangeToPicture(state, scene, frame, false);
      })->Unit(benchmark::kMillisecond)->UseRealTime();
      continue;
    }
    for (const bool drawEveryFrame : {false, true}) {
      const std::string name = prefix + (drawEveryFrame ? "change_to_picture_drawing_every_frame" : "change_to_picture");
      benchmark::RegisterBenchmark(name.c_str(), [scene, frame, drawEveryFrame](benchmark::State& state) {
        ChangeToPicture(state, scene, frame, drawEveryFrame);
      })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark((prefix + "headless_run").c_str(),
                                 [scene, frame](benchmark::State& state) { HeadlessRun(state, scene, frame); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

const bool kRegistered = (Register(), true);

}  // namespace
