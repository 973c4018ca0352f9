#include "tools/preview/live_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tools/preview/frame_image.h"
#include "tools/preview/frame_pacer.h"
#include "tools/preview/stop_signal.h"

namespace preview {

namespace fs = std::filesystem;

std::string NextScreenshotPath(const std::string& folder, const std::string& stem) {
  for (int n = 1;; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-shot-%04d.png", n);
    const fs::path path = fs::path(folder) / (stem + name);
    std::error_code ec;
    if (!fs::exists(path, ec)) return path.string();
  }
}

namespace {

using Clock = PacerClock;

constexpr const char* kHeadlessHint = "without a display, play headless: --frames N --out DIR";

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

SDL_Keycode KeycodeFor(const std::string& key) {
  if (key == "space") return SDLK_SPACE;
  if (key == "p") return SDLK_p;
  if (key == "n") return SDLK_n;
  if (key == "right") return SDLK_RIGHT;
  if (key == "r") return SDLK_r;
  if (key == "s") return SDLK_s;
  if (key == "q") return SDLK_q;
  return SDLK_ESCAPE;
}

void PushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

int64_t WaitMs(const WaitStep& wait) {
  return wait.unit == WaitUnit::Frames ? int64_t{wait.amount} * kFrameIntervalMs : wait.amount;
}

// The scene's own time: steps run when the preview clock reaches the end of
// the wait before them.
struct Timeline {
  double clockMs = 0;
  double waitEndsAtMs = 0;

  // Runs every step that is due; true when any ran.
  bool RunDueSteps(ScenePlayer& player) {
    bool ran = false;
    while (!player.Finished() && clockMs >= waitEndsAtMs) {
      const auto wait = player.RunToNextWait();
      ran = true;
      if (wait) waitEndsAtMs += static_cast<double>(WaitMs(*wait));
    }
    return ran;
  }
};

class LiveWindow {
 public:
  LiveWindow(std::unique_ptr<ScenePlayer> player, const PlayerFactory& makePlayer, const LiveOptions& options,
             std::ostream& log)
      : player_(std::move(player)), makePlayer_(makePlayer), options_(options), log_(log) {}

  ~LiveWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_Quit();
  }

  int Run() {
    std::string error;
    if (!player_->Start(&error)) {
      log_ << "snow-preview: " << error << '\n';
      return kExitRunFailure;
    }
    if (!OpenWindow()) return kExitRunFailure;
    const Clock::time_point opened = Clock::now();
    lastTick_ = opened;
    lastFire_ = opened;
    size_t nextScriptedKey = 0;
    timeline_.RunDueSteps(*player_);
    Upload();
    while (!quit_) {
      if ((stopSignal_ = StopSignal()) != 0) break;
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit_ = true;
        if (event.type == SDL_KEYDOWN) HandleKey(event.key.keysym.sym);
        if (event.type == SDL_WINDOWEVENT) dirty_ = true;
      }
      if (quit_ || player_ == nullptr) break;
      const Clock::time_point now = Clock::now();
      while (nextScriptedKey < options_.scriptedKeys.size() &&
             MsBetween(opened, now) >= static_cast<double>(options_.scriptedKeys[nextScriptedKey].atMs))
        PushKey(KeycodeFor(options_.scriptedKeys[nextScriptedKey++].key));
      if (!paused_) {
        timeline_.clockMs += MsBetween(lastTick_, now);
        if (timeline_.RunDueSteps(*player_)) dirty_ = true;
        if (MsBetween(lastFire_, now) >= kTimerPeriodMs) {
          FireTimersOnce(player_->Engine(), &stats_);
          lastFire_ = now;
        }
      }
      lastTick_ = now;
      if (!player_->Engine().Presents().empty()) dirty_ = true;
      player_->ForgetEngineRecords();
      if (dirty_) Upload();
      UpdateTitle(now);
      SDL_Delay(1);
    }
    if (player_ == nullptr) return kExitRunFailure;
    return kExitSuccess;
  }

  int CommandErrors() const { return commandErrorsBefore_ + (player_ ? player_->CommandErrors() : 0); }
  int Warnings() const { return warningsBefore_ + (player_ ? player_->Warnings() : 0); }
  int StopSignalSeen() const { return stopSignal_; }

 private:
  bool OpenWindow() {
    // The stop signals are ours (SDL would turn them into a quit key).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool haveDisplay = (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
    if (!haveDisplay && (driver == nullptr || *driver == '\0')) {
      log_ << "snow-preview: cannot open a window: no display (DISPLAY is not set); " << kHeadlessHint << '\n';
      return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      log_ << "snow-preview: cannot open a window (" << SDL_GetError() << "); " << kHeadlessHint << '\n';
      return false;
    }
    sdlStarted_ = true;
    const Scene& scene = player_->GetScene();
    window_ = SDL_CreateWindow("snow-preview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               scene.screenWidth * options_.scale, scene.screenHeight * options_.scale, 0);
    if (window_ == nullptr) {
      log_ << "snow-preview: cannot open a window: " << SDL_GetError() << '\n';
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
      log_ << "snow-preview: cannot draw into the window: " << SDL_GetError() << '\n';
      return false;
    }
    return MakeTexture();
  }

  bool MakeTexture() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    const Scene& scene = player_->GetScene();
    // The engine's pixels are blue, green, red in memory: SDL's BGR24.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                                 scene.screenWidth, scene.screenHeight);
    if (texture_ == nullptr) {
      log_ << "snow-preview: cannot make a texture: " << SDL_GetError() << '\n';
      return false;
    }
    SDL_SetWindowSize(window_, scene.screenWidth * options_.scale, scene.screenHeight * options_.scale);
    return true;
  }

  void Upload() {
    const vengine::Surface& display = player_->Engine().Display();
    if (display.bits.empty()) return;
    SDL_UpdateTexture(texture_, nullptr, display.bits.data(), display.pitch);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    dirty_ = false;
  }

  void UpdateTitle(Clock::time_point now) {
    if (MsBetween(lastTitle_, now) < 250) return;
    lastTitle_ = now;
    char title[512];
    const int line = player_->NextLine();
    std::snprintf(title, sizeof title, "snow-preview: %s | frame %llu | frame cost %.2f ms (avg %.2f, max %.2f)%s%s",
                  fs::path(player_->GetScene().fileName).filename().string().c_str(),
                  static_cast<unsigned long long>(stats_.frames), stats_.lastCostMs, stats_.averageCostMs,
                  stats_.maxCostMs, line > 0 ? (" | next line " + std::to_string(line)).c_str() : " | scene done",
                  paused_ ? " | PAUSED" : "");
    SDL_SetWindowTitle(window_, title);
  }

  void HandleKey(SDL_Keycode key) {
    switch (key) {
      case SDLK_SPACE:
      case SDLK_p:
        paused_ = !paused_;
        lastTitle_ = {};
        break;
      case SDLK_n:
      case SDLK_RIGHT:
        StepOneFrame();
        break;
      case SDLK_r:
        Reload();
        break;
      case SDLK_s:
        Screenshot();
        break;
      case SDLK_q:
      case SDLK_ESCAPE:
        quit_ = true;
        break;
      default:
        break;
    }
  }

  // One frame of the filter and one frame interval of the scene, then the
  // preview stays paused.
  void StepOneFrame() {
    paused_ = true;
    lastTitle_ = {};
    timeline_.clockMs += kFrameIntervalMs;
    timeline_.RunDueSteps(*player_);
    NoteStepsRan(player_->Engine(), &stats_);
    FireUntilFrame(player_->Engine(), &stats_);
    dirty_ = true;
  }

  void Reload() {
    std::unique_ptr<ScenePlayer> fresh = makePlayer_();
    if (fresh == nullptr) {
      log_ << "snow-preview: the scene was not reloaded; the old one plays on\n";
      return;
    }
    // One filter per process: the old one is deleted before the new starts.
    commandErrorsBefore_ += player_->CommandErrors();
    warningsBefore_ += player_->Warnings();
    player_.reset();
    std::string error;
    if (!fresh->Start(&error)) {
      log_ << "snow-preview: " << error << '\n';
      quit_ = true;
      return;
    }
    player_ = std::move(fresh);
    timeline_ = Timeline{};
    stats_ = FrameStats{};
    // The steps before the first wait take no time: the new scene shows its
    // first picture at once, paused or not.
    timeline_.RunDueSteps(*player_);
    lastFire_ = Clock::now();
    if (!MakeTexture()) quit_ = true;
    dirty_ = true;
    log_ << "snow-preview: reloaded " << player_->GetScene().fileName << '\n';
  }

  void Screenshot() {
    const std::string stem = fs::path(player_->GetScene().fileName).stem().string();
    std::error_code ec;
    fs::create_directories(options_.screenshotFolder, ec);
    const std::string path = NextScreenshotPath(options_.screenshotFolder, stem.empty() ? "scene" : stem);
    std::string error;
    if (WriteRgbPng(path, SurfaceToRgb(player_->Engine().Display()), &error))
      log_ << "snow-preview: screenshot " << path << '\n';
    else
      log_ << "snow-preview: screenshot failed: " << error << '\n';
  }

  std::unique_ptr<ScenePlayer> player_;
  const PlayerFactory& makePlayer_;
  const LiveOptions& options_;
  std::ostream& log_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sdlStarted_ = false;
  bool quit_ = false;
  bool paused_ = false;
  bool dirty_ = true;
  Timeline timeline_;
  FrameStats stats_;
  Clock::time_point lastTick_{};
  Clock::time_point lastFire_{};
  Clock::time_point lastTitle_{};
  int commandErrorsBefore_ = 0;
  int warningsBefore_ = 0;
  int stopSignal_ = 0;
};

}  // namespace

int RunLiveWindow(std::unique_ptr<ScenePlayer> player, const PlayerFactory& makePlayer,
                  const LiveOptions& options, std::ostream& log, LiveOutcome* outcome) {
  LiveWindow window(std::move(player), makePlayer, options, log);
  const int code = window.Run();
  outcome->commandErrors = window.CommandErrors();
  outcome->warnings = window.Warnings();
  outcome->stopSignal = window.StopSignalSeen();
  return code;
}

}  // namespace preview
