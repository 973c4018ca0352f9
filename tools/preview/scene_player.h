// Playing a scene's steps through the emulated engine and the filter module.
//
// The player builds the engine for the scene (screen size, seed, archive
// folder), loads the module by path as the engine loads it, hands it the
// engine, and then runs the steps in order up to each wait. How long a wait
// lasts, and when the engine's timers fire, is up to whoever drives the
// player (the headless run or the live window).
#ifndef SNOW_PREVIEW_SCENE_PLAYER_H
#define SNOW_PREVIEW_SCENE_PLAYER_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/module_loader.h"
#include "tools/preview/scene.h"
#include "tools/preview/scene_parser.h"

namespace preview {

struct PlayerSetup {
  std::string modulePath;
  std::string archiveFolder;  // where the scene's images are looked up
  uint32_t seed = kDefaultSeed;
  bool echoEngineMessages = false;
};

// The archive folder for a scene: the override when given, else the scene's
// own setting taken relative to the scene file's folder, else that folder.
std::string ResolveArchiveFolder(const Scene& scene, const std::string& override);

// The RGB pictures that the scene's background and draw steps use, read
// from the archive folder before anything runs, so that a missing or broken
// file is a scene error and no step waits for a file.
struct DrawnImages {
  std::map<std::string, vengine::RgbImage> byFile;
};
std::optional<SceneError> LoadDrawnImages(const Scene& scene, const std::string& archiveFolder,
                                          DrawnImages* images);

class ScenePlayer {
 public:
  // The report stream gets one line for every command that fails, and the
  // notes that explain it.
  ScenePlayer(Scene scene, DrawnImages images, PlayerSetup setup, std::ostream& report);
  ~ScenePlayer();
  ScenePlayer(const ScenePlayer&) = delete;
  ScenePlayer& operator=(const ScenePlayer&) = delete;

  // Loads the module and creates the filter. False with the reason.
  bool Start(std::string* error);

  // Runs the steps from the current one up to the next wait, which it
  // returns; nullopt once the last step has run.
  std::optional<WaitStep> RunToNextWait();
  bool Finished() const { return nextStep_ >= scene_.steps.size(); }
  // The line of the step that runs next (0 when finished).
  int NextLine() const;

  vengine::Engine& Engine() { return *engine_; }
  const Scene& GetScene() const { return scene_; }
  // Commands that returned FILTER_ERROR so far.
  int CommandErrors() const { return commandErrors_; }
  // Whether the snow's timer is registered (running or paused).
  bool SnowTimerRegistered() const { return engine_ != nullptr && engine_->TimerCount() > 0; }

  // Drops what the engine has recorded so far (call log, presents, engine
  // messages); the player only looks at them during a step. Long runs call
  // this between frames so the records do not grow without end.
  void ForgetEngineRecords();

 private:
  void RunStep(const Step& step);
  void RunCommand(const Step& step, const CommandStep& command);
  bool AddArg(vengine::ArgList* list, const SceneArg& arg, int line);
  int32_t SurfaceIdFor(const std::string& name, int line);
  int32_t DrawTarget(const std::string& surface, int line);
  void Report(int line, const std::string& text);

  Scene scene_;
  DrawnImages images_;
  PlayerSetup setup_;
  std::ostream& report_;
  std::unique_ptr<vengine::Engine> engine_;
  vengine::FilterModule module_;
  bool created_ = false;
  std::map<std::string, int32_t> surfaceIds_;
  int32_t engineScreenId_ = -1;  // the surface the engine holds as its screen
  size_t nextStep_ = 0;
  int commandErrors_ = 0;
};

}  // namespace preview

#endif
