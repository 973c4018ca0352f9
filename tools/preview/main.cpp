// snow-preview: plays a scene through the emulated engine and the snow
// filter module, in a window or headless. See docs/scene-format.md.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "snow/filter_timing.h"
#include "tools/preview/output/headless_run.h"
#include "tools/preview/studio/studio.h"
#include "tools/preview/window/live_window.h"
#include "tools/preview/preview_options.h"
#include "tools/preview/output/progress_bar.h"
#include "tools/preview/scene/command_listing.h"
#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/play/replay_memory.h"
#include "tools/preview/play/scene_player.h"
#include "tools/preview/tuning/unsaved_copy.h"
#include "tools/files/out_of_memory.h"
#include "tools/files/stop_signal.h"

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

// The player's setup for a scene: the archive folder it looks images up
// in, the seed, and how to echo the engine.
PlaySetup SetupFor(const Scene& scene, const PreviewOptions& options, const std::string& modulePath) {
  PlaySetup setup;
  setup.modulePath = modulePath;
  setup.archiveFolder = ResolveArchiveFolder(scene, options.archiveFolder);
  setup.seed = options.seed.value_or(scene.seed.value_or(kDefaultSeed));
  setup.echoEngineMessages = options.verbose;
  setup.driveClock = options.headless || options.checkOnly;
  return setup;
}

// Reads the pictures the scene draws; the error, with a hint for the
// bundled scenes, when one cannot be read.
bool LoadImagesFor(const Scene& scene, const PlaySetup& setup, const fs::path& programFolder, DrawnImages* images,
                   std::string* error) {
  const auto fault = LoadDrawnImages(scene, setup.archiveFolder, images);
  if (!fault) return true;
  *error = FormatSceneError(*fault);
  // The bundled scenes name their images relative to the copy in the
  // build tree, where the build makes them.
  const fs::path built = programFolder / ".." / "scenes" / "images";
  std::error_code ec;
  if (!fs::exists(setup.archiveFolder, ec) && fs::is_directory(built, ec))
    *error += "\n" + scene.fileName + ": note: the bundled scenes' images are made by the build in " +
              fs::weakly_canonical(built, ec).string() + "; add --archive with that folder";
  return false;
}

// Reads, parses and checks the scene, and reads the pictures it draws.
// Null (with the error on stderr) on a scene error.
std::unique_ptr<ScenePlayer> MakePlayer(const PreviewOptions& options, const std::string& modulePath,
                                        const fs::path& programFolder) {
  ParseOutcome parsed = LoadSceneFile(options.scenePath);
  if (parsed.error) {
    std::cerr << FormatSceneError(*parsed.error) << '\n';
    return nullptr;
  }
  Scene& scene = *parsed.scene;
  const PlaySetup setup = SetupFor(scene, options, modulePath);
  DrawnImages images;
  std::string error;
  if (!LoadImagesFor(scene, setup, programFolder, &images, &error)) {
    std::cerr << error << '\n';
    return nullptr;
  }
  return std::make_unique<ScenePlayer>(std::move(scene), std::move(images), setup, std::cerr);
}

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

int Finish(const PreviewOptions& options, int commandErrors, int warnings, const std::string& scene) {
  if (commandErrors == 0 && warnings == 0) return kExitSuccess;
  std::string summary;
  if (commandErrors > 0)
    summary = Count(commandErrors, "command", "commands") + " returned FILTER_ERROR or another failure";
  if (warnings > 0) summary += (summary.empty() ? "" : ", ") + Count(warnings, "warning", "warnings");
  std::cerr << scene << ": " << summary << (options.strict ? " (--strict: exit 3)" : "") << '\n';
  return options.strict ? kExitSceneError : kExitSuccess;
}

// The GIF and the video that the author asked for, and how.
ExportSettings ExportSettingsFor(const PreviewOptions& options) {
  ExportSettings exports;
  exports.gifPath = options.gifPath;
  exports.videoPath = options.videoPath;
  exports.scale = options.exportScale;
  if (options.exportRate) exports.frameStep = FrameStepForRate(*options.exportRate);
  return exports;
}

// Where the run's files went: "out and snow.gif (150 frames of 960 x 540,
// every 2nd frame: 11.9 a second)".
std::string WhereWritten(const PreviewOptions& options, const HeadlessResult& result) {
  const ExportSettings exports = ExportSettingsFor(options);
  std::string where = options.outFolder;
  for (const std::string* file : {&exports.gifPath, &exports.videoPath})
    if (!file->empty()) where += (where.empty() ? "" : " and ") + *file;
  if (options.exportScale == 1 && !options.exportRate) return where;
  where += " (" + Count(static_cast<int>(result.framesExported), "frame", "frames") + " of " +
           std::to_string(result.exportWidth) + " x " + std::to_string(result.exportHeight);
  if (exports.frameStep > 1) {
    const int step = exports.frameStep;
    where += ", every " + std::to_string(step) + (step == 2 ? "nd" : step == 3 ? "rd" : "th") + " frame";
  }
  return where + ": " + ExportRateText(exports.frameStep) + " a second)";
}

// What a headless run (or a check) is to do, from the command line.
HeadlessOptions HeadlessOptionsFor(const PreviewOptions& options, const Scene& scene) {
  HeadlessOptions headless;
  const int64_t length = SceneLengthInFrames(scene, kFrameIntervalMs);
  // A check plays the whole scene through the filter, as a run would, and
  // writes nothing.
  const int64_t from = options.checkOnly ? 0 : options.fromFrame;
  headless.skipFrames = from;
  headless.frames = options.frames.value_or(length > from ? std::min(length - from, kMaxFrames) : 1);
  headless.outFolder = options.checkOnly ? std::string() : options.outFolder;
  headless.writePngFrames = options.writePngFrames;
  headless.writeGif = options.writeGif;
  if (!options.checkOnly) headless.exports = ExportSettingsFor(options);
  headless.overwrite = options.overwrite;
  headless.progressBar = !options.checkOnly && StdoutIsTerminal();
  headless.picturesUnseen = options.checkOnly;
  headless.writerThreads = FrameWriterThreads();
  return headless;
}

// --check, and a run to PNG frames, a GIF or a video.
int RunWithoutWindow(const PreviewOptions& options, const std::string& modulePath, const fs::path& programFolder) {
  // The unsaved changes a stopped window left are the window's to take
  // back or discard; a run without it plays the scene on disk and only
  // says they are there.
  std::string unread;
  if (const auto copy = FindUnsavedCopy(options.scenePath, ReadSceneText(options.scenePath, &unread)))
    std::cerr << "snow-preview: note: " << UnsavedCopyNote(*copy)
              << "; this run plays the scene as it is on disk, and the window (a run without --check, --frames, "
                 "--out or --video) asks what to do with them\n";
  std::unique_ptr<ScenePlayer> player = MakePlayer(options, modulePath, programFolder);
  if (player == nullptr) return kExitSceneError;
  if (options.checkOnly) {
    const int missing = player->CheckNamedImages();
    if (missing > 0) {
      std::cerr << options.scenePath << ": " << Count(missing, "image", "images")
                << " that the filter would load cannot be found or read\n";
      return kExitSceneError;
    }
  }
  std::string error;
  if (!player->Start(&error)) {
    std::cerr << "snow-preview: " << error << '\n';
    return kExitRunFailure;
  }
  if (!player->ClockDriven() && !options.checkOnly)
    std::cerr << "snow-preview: note: " << modulePath
              << " does not let the previewer drive its clock; the run is paced to real time\n";
  const HeadlessResult result = RunHeadless(*player, HeadlessOptionsFor(options, player->GetScene()), std::cerr);
  if (!result.ok) {
    std::cerr << "snow-preview: " << result.error << '\n';
    return result.stopSignal != 0 ? tool_files::ExitCodeForSignal(result.stopSignal) : kExitRunFailure;
  }
  if (options.checkOnly && player->CommandErrors() == 0 && player->Warnings() == 0)
    std::cout << options.scenePath << ": the scene and its images are fine: every command succeeds and nothing "
              << "hides the snow\n";
  if (result.framesWritten > 0)
    std::cout << "snow-preview: " << Count(static_cast<int>(result.framesWritten), "frame", "frames") << " ("
              << result.filterFrames << " of the filter) in " << WhereWritten(options, result)
              << '\n';
  return Finish(options, player->CommandErrors(), player->Warnings(), options.scenePath);
}

// --commands: the filter commands the scene sends, to copy into the game.
int ListCommands(const PreviewOptions& options) {
  ParseOutcome parsed = LoadSceneFile(options.scenePath);
  if (parsed.error) {
    std::cerr << FormatSceneError(*parsed.error) << '\n';
    return kExitSceneError;
  }
  std::cout << ListFilterCommands(*parsed.scene);
  return kExitSuccess;
}

// The live window over the studio, which reads and plays the scene itself;
// only one filter may live in the process.
int RunInWindow(const PreviewOptions& options, const std::string& modulePath, const fs::path& programFolder) {
  StudioOptions studioOptions;
  studioOptions.scenePath = options.scenePath;
  studioOptions.screenshotFolder = options.screenshotFolder;
  studioOptions.presetsFolder = (programFolder / ".." / "scenes" / "recipes").string();
  // The window's exports take --export-scale and --export-fps; their files
  // are named by the studio.
  studioOptions.exports = ExportSettingsFor(options);
  studioOptions.exports.gifPath.clear();
  studioOptions.exports.videoPath.clear();
  const PlaySetupMaker makeSetup = [&](const Scene& scene, PlaySetup* setup, std::string* why) {
    *setup = SetupFor(scene, options, modulePath);
    auto images = std::make_shared<DrawnImages>();
    if (!LoadImagesFor(scene, *setup, programFolder, images.get(), why)) return false;
    setup->images = std::move(images);
    return true;
  };
  Studio studio(studioOptions, makeSetup, std::cerr);
  switch (studio.Open(options.fromFrame)) {
    case StudioOpening::SceneFault: return kExitSceneError;
    case StudioOpening::PlayFault: return kExitRunFailure;
    case StudioOpening::Playing: break;
  }
  WindowOptions window;
  window.scale = options.scale;
  window.scriptedKeys = options.scriptedKeys;
  const WindowEnd end = RunLiveWindow(studio, window, std::cerr);
  // A run ended by anything but the author's answer keeps the changes the
  // panel holds.
  if (end.stopSignal != 0) {
    studio.KeepUnsavedChanges("stopped by signal " + std::to_string(end.stopSignal));
    return tool_files::ExitCodeForSignal(end.stopSignal);
  }
  if (!end.ok) {
    studio.KeepUnsavedChanges("the scene stopped playing");
    return kExitRunFailure;
  }
  return Finish(options, studio.CommandErrors(), studio.Warnings(), options.scenePath);
}

}  // namespace

static int RunPreview(int argc, char** argv) {
  PreviewOptions options;
  std::string error;
  if (!ParsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::cerr << "snow-preview: " << error << " (see snow-preview --help)\n";
    return kExitUsage;
  }
  if (options.help) {
    std::cout << PreviewUsage();
    return kExitSuccess;
  }
  if (options.version) {
    std::cout << PreviewVersion() << '\n';
    return kExitSuccess;
  }
  tool_files::InstallStopSignalHandlers();
  const fs::path programFolder = ProgramFolder(argv[0]);
  if (options.scenePath.empty()) options.scenePath = (programFolder / ".." / "scenes" / "default.scene").string();
  const std::string modulePath =
      options.modulePath.empty() ? (programFolder / "revi.vov").string() : options.modulePath;
  if (options.listCommands) return ListCommands(options);
  if (options.headless || options.checkOnly) return RunWithoutWindow(options, modulePath, programFolder);
  return RunInWindow(options, modulePath, programFolder);
}

int main(int argc, char** argv) {
  preview::KeepFreedMemoryForReplays();
  return tool_files::RunOrReportOutOfMemory("snow-preview", kExitRunFailure, [&] { return RunPreview(argc, argv); });
}
