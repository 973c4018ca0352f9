// snow-preview: plays a scene through the emulated engine and the snow
// filter module, in a window or headless. See docs/scene-format.md.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tools/preview/frame_pacer.h"
#include "tools/preview/headless_run.h"
#include "tools/preview/live_window.h"
#include "tools/preview/preview_options.h"
#include "tools/preview/progress_bar.h"
#include "tools/preview/scene_parser.h"
#include "tools/preview/scene_player.h"

namespace fs = std::filesystem;
using namespace preview;

namespace {

// The folder that holds this program, for the module and the default scene
// that the build puts beside it.
fs::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return fs::absolute(argv0, ec).parent_path();
}

// Reads, parses and checks the scene, and reads the pictures it draws.
// Null (with the error on stderr) on a scene error.
std::unique_ptr<ScenePlayer> MakePlayer(const PreviewOptions& options, const std::string& modulePath) {
  ParseOutcome parsed = LoadSceneFile(options.scenePath);
  if (parsed.error) {
    std::cerr << FormatSceneError(*parsed.error) << '\n';
    return nullptr;
  }
  Scene& scene = *parsed.scene;
  PlayerSetup setup;
  setup.modulePath = modulePath;
  setup.archiveFolder = ResolveArchiveFolder(scene, options.archiveFolder);
  setup.seed = options.seed.value_or(scene.seed.value_or(kDefaultSeed));
  setup.echoEngineMessages = options.verbose;
  DrawnImages images;
  if (auto error = LoadDrawnImages(scene, setup.archiveFolder, &images)) {
    std::cerr << FormatSceneError(*error) << '\n';
    return nullptr;
  }
  return std::make_unique<ScenePlayer>(std::move(scene), std::move(images), setup, std::cerr);
}

int Finish(const PreviewOptions& options, int commandErrors, const std::string& scene) {
  if (commandErrors > 0) {
    std::cerr << scene << ": " << commandErrors << (commandErrors == 1 ? " command" : " commands")
              << " returned FILTER_ERROR or another failure\n";
    if (options.strict) return kExitSceneError;
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  PreviewOptions options;
  std::string error;
  if (!ParsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::cerr << "snow-preview: " << error << "\n\n" << PreviewUsage();
    return kExitUsage;
  }
  if (options.help) {
    std::cout << PreviewUsage();
    return kExitSuccess;
  }
  const fs::path programFolder = ProgramFolder(argv[0]);
  if (options.scenePath.empty()) options.scenePath = (programFolder / ".." / "scenes" / "default.scene").string();
  const std::string modulePath =
      options.modulePath.empty() ? (programFolder / "revi.vov").string() : options.modulePath;

  std::unique_ptr<ScenePlayer> player = MakePlayer(options, modulePath);
  if (player == nullptr) return kExitSceneError;
  if (options.checkOnly) {
    std::cout << options.scenePath << ": the scene and its images are fine\n";
    return kExitSuccess;
  }

  if (options.headless) {
    if (!player->Start(&error)) {
      std::cerr << "snow-preview: " << error << '\n';
      return kExitRunFailure;
    }
    HeadlessOptions headless;
    const int64_t length = SceneLengthInFrames(player->GetScene(), kFrameIntervalMs);
    headless.frames = options.frames.value_or(length > 0 ? std::min(length, kMaxFrames) : 1);
    headless.outFolder = options.outFolder;
    headless.writePngFrames = options.writePngFrames;
    headless.writeGif = options.writeGif;
    headless.progressBar = StdoutIsTerminal();
    const HeadlessResult result = RunHeadless(*player, headless, std::cerr);
    if (!result.ok) {
      std::cerr << "snow-preview: " << result.error << '\n';
      return kExitRunFailure;
    }
    if (!options.outFolder.empty())
      std::cout << "snow-preview: " << result.framesWritten << " frames ("
                << result.filterFrames << " of the filter) in " << options.outFolder << '\n';
    return Finish(options, player->CommandErrors(), options.scenePath);
  }

  LiveOptions live;
  live.scale = options.scale;
  live.screenshotFolder = options.screenshotFolder;
  live.scriptedKeys = options.scriptedKeys;
  const PlayerFactory factory = [&options, &modulePath]() { return MakePlayer(options, modulePath); };
  int commandErrors = 0;
  const int code = RunLiveWindow(std::move(player), factory, live, std::cerr, &commandErrors);
  if (code != kExitSuccess) return code;
  return Finish(options, commandErrors, options.scenePath);
}
