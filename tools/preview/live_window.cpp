#include "tools/preview/live_window.h"

#include <SDL.h>
#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tools/preview/frame_image.h"
#include "tools/preview/frame_pacer.h"
#include "tools/preview/frame_texture.h"
#include "tools/preview/stop_signal.h"
#include "tools/preview/window_fit.h"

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
// The window is drawn again at most this often while nothing changes but
// the mouse over the panel.
constexpr double kRedrawIntervalMs = 16;
// The largest whole scale a resized window grows the picture to.
constexpr double kLargestScale = 8;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct KeyPress {
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
};

KeyPress KeyPressFor(const std::string& name) {
  static const struct {
    const char* name;
    KeyPress press;
  } kKeys[] = {{"space", {SDLK_SPACE, KMOD_NONE}},      {"p", {SDLK_p, KMOD_NONE}},
               {"n", {SDLK_n, KMOD_NONE}},              {"right", {SDLK_RIGHT, KMOD_NONE}},
               {"left", {SDLK_LEFT, KMOD_NONE}},        {"home", {SDLK_HOME, KMOD_NONE}},
               {"pageup", {SDLK_PAGEUP, KMOD_NONE}},    {"pagedown", {SDLK_PAGEDOWN, KMOD_NONE}},
               {"r", {SDLK_r, KMOD_NONE}},              {"s", {SDLK_s, KMOD_NONE}},
               {"w", {SDLK_w, KMOD_NONE}},              {"tab", {SDLK_TAB, KMOD_NONE}},
               {"ctrl+s", {SDLK_s, KMOD_LCTRL}},        {"ctrl+z", {SDLK_z, KMOD_LCTRL}},
               {"ctrl+y", {SDLK_y, KMOD_LCTRL}},        {"q", {SDLK_q, KMOD_NONE}},
               {"escape", {SDLK_ESCAPE, KMOD_NONE}}};
  for (const auto& entry : kKeys)
    if (name == entry.name) return entry.press;
  return {SDLK_ESCAPE, KMOD_NONE};
}

void PushKey(const KeyPress& press) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = press.key;
  event.key.keysym.mod = press.mod;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(press.key);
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
    frame_.reset();
    if (imguiStarted_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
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
    pictureChanged_ = true;
    while (!quit_) {
      if ((stopSignal_ = StopSignal()) != 0) break;
      SDL_Event event;
      while (SDL_PollEvent(&event)) HandleEvent(event);
      if (quit_ || player_ == nullptr) break;
      const Clock::time_point now = Clock::now();
      while (nextScriptedKey < options_.scriptedKeys.size() &&
             MsBetween(opened, now) >= static_cast<double>(options_.scriptedKeys[nextScriptedKey].atMs))
        PushKey(KeyPressFor(options_.scriptedKeys[nextScriptedKey++].key));
      if (!paused_) {
        timeline_.clockMs += MsBetween(lastTick_, now);
        if (timeline_.RunDueSteps(*player_)) pictureChanged_ = true;
        if (MsBetween(lastFire_, now) >= kTimerPeriodMs) {
          FireTimersOnce(player_->Engine(), &stats_);
          lastFire_ = now;
        }
      }
      lastTick_ = now;
      if (!player_->Engine().Presents().empty()) pictureChanged_ = true;
      player_->ForgetEngineRecords();
      if (pictureChanged_ || (redrawWanted_ && MsBetween(lastDraw_, now) >= kRedrawIntervalMs)) Draw(now);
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
    // OpenGL 3.0 is what Dear ImGui's renderer needs, and what Mesa's
    // software renderer gives on a plain X server.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Scene& scene = player_->GetScene();
    scale_ = FitToDisplay(scene.screenWidth, scene.screenHeight, options_.scale);
    const PicturePlace place = PlacePicture(scene.screenWidth, scene.screenHeight, 0, 0, scale_);
    askedWidth_ = place.width;
    askedHeight_ = place.height;
    window_ = SDL_CreateWindow("snow-preview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, place.width,
                               place.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      log_ << "snow-preview: cannot open a window: " << SDL_GetError() << '\n';
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
      log_ << "snow-preview: cannot draw into the window (OpenGL 3.0): " << SDL_GetError() << "; " << kHeadlessHint
           << '\n';
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // The loop paces itself; waiting for the display's refresh would hold
    // the snow's timer back.
    SDL_GL_SetSwapInterval(0);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imguiStarted_ = true;
    // No imgui.ini in whatever folder the previewer was started from.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init("#version 130");
    frame_ = std::make_unique<FrameTexture>();
    if (scale_ != options_.scale)
      log_ << "snow-preview: the display is smaller than the scene at scale " << options_.scale << "; showing it at "
           << scale_ << '\n';
    return true;
  }

  // The largest scale up to wanted at which the scene fits the display the
  // window opens on, its borders and the desktop's panels left out.
  double FitToDisplay(int width, int height, double wanted) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return wanted;
    // A title bar and borders, which are not known before the window opens.
    constexpr int kDecorationAllowance = 40;
    const bool decorated = usable.h > 2 * kDecorationAllowance;
    return FitScale(width, height, usable.w, usable.h - (decorated ? kDecorationAllowance : 0), wanted);
  }

  void ResizeForScene() {
    const Scene& scene = player_->GetScene();
    scale_ = FitToDisplay(scene.screenWidth, scene.screenHeight, options_.scale);
    const PicturePlace place = PlacePicture(scene.screenWidth, scene.screenHeight, 0, 0, scale_);
    askedWidth_ = place.width;
    askedHeight_ = place.height;
    SDL_SetWindowSize(window_, place.width, place.height);
  }

  // The picture's place in the window as it now is: the chosen scale while
  // it fits, else the largest that fits the window.
  PicturePlace CurrentPlace() const {
    const Scene& scene = player_->GetScene();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    // The window was made for scale_ (its size rounded to whole pixels), so
    // it is kept until the user resizes the window.
    const double scale = userResized_ ? FitScale(scene.screenWidth, scene.screenHeight, width, height, kLargestScale) : scale_;
    return PlacePicture(scene.screenWidth, scene.screenHeight, width, height, scale);
  }

  void HandleEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    redrawWanted_ = true;
    if (event.type == SDL_QUIT) quit_ = true;
    if (event.type == SDL_WINDOWEVENT) {
      // X tells of the sizes the previewer asks for too.
      if (event.window.event == SDL_WINDOWEVENT_RESIZED &&
          (event.window.data1 != askedWidth_ || event.window.data2 != askedHeight_))
        userResized_ = true;
      pictureChanged_ = true;
    }
    if (event.type == SDL_KEYDOWN) {
      // A field of the panel that is being typed into keeps its keys.
      if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput) return;
      HandleKey(event.key.keysym.sym, event.key.keysym.mod);
    }
  }

  void Draw(Clock::time_point now) {
    if (pictureChanged_) frame_->Upload(player_->Engine().Display());
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const PicturePlace place = CurrentPlace();
    frame_->Draw(ImGui::GetBackgroundDrawList(), place);
    if (panelShown_) DrawPanel(place);
    ImGui::Render();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (windowShotWanted_) {
      windowShotWanted_ = false;
      WriteShot("-window", ReadWindowPixels(width, height));
    }
    SDL_GL_SwapWindow(window_);
    pictureChanged_ = false;
    redrawWanted_ = panelShown_;
    lastDraw_ = now;
  }

  void DrawPanel(const PicturePlace& place) {
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(340, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.85f);
    if (ImGui::Begin("snow", &panelShown_)) {
      const int line = player_->NextLine();
      ImGui::Text("frame %llu   %s", static_cast<unsigned long long>(stats_.frames),
                  line > 0 ? ("next line " + std::to_string(line)).c_str() : "scene done");
      ImGui::Text("frame cost %.2f ms (%.0f%% of %d ms), max %.2f", stats_.lastCostMs,
                  100.0 * stats_.lastCostMs / kFrameIntervalMs, kFrameIntervalMs, stats_.maxCostMs);
      ImGui::Text("scale %g%s", place.scale, paused_ ? "   PAUSED" : "");
    }
    ImGui::End();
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

  void HandleKey(SDL_Keycode key, Uint16 mod) {
    if ((mod & KMOD_CTRL) != 0) return;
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
        WriteShot("", SurfaceToRgb(player_->Engine().Display()));
        break;
      case SDLK_w:
        windowShotWanted_ = true;
        pictureChanged_ = true;
        break;
      case SDLK_TAB:
        panelShown_ = !panelShown_;
        pictureChanged_ = true;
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
    pictureChanged_ = true;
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
    if (!userResized_) ResizeForScene();
    pictureChanged_ = true;
    log_ << "snow-preview: reloaded " << player_->GetScene().fileName << '\n';
  }

  // suffix "" for the engine's picture, "-window" for the window as drawn.
  void WriteShot(const std::string& suffix, const vengine::RgbImage& picture) {
    const std::string stem = fs::path(player_->GetScene().fileName).stem().string();
    std::error_code ec;
    fs::create_directories(options_.screenshotFolder, ec);
    const std::string path = NextScreenshotPath(options_.screenshotFolder, (stem.empty() ? "scene" : stem) + suffix);
    std::string error;
    if (WriteRgbPng(path, picture, &error))
      log_ << "snow-preview: screenshot " << path << '\n';
    else
      log_ << "snow-preview: screenshot failed: " << error << '\n';
  }

  std::unique_ptr<ScenePlayer> player_;
  const PlayerFactory& makePlayer_;
  const LiveOptions& options_;
  std::ostream& log_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<FrameTexture> frame_;
  bool sdlStarted_ = false;
  bool imguiStarted_ = false;
  double scale_ = 1;
  bool userResized_ = false;
  int askedWidth_ = 0;  // the window size the previewer last asked for
  int askedHeight_ = 0;
  bool quit_ = false;
  bool paused_ = false;
  bool panelShown_ = false;
  bool pictureChanged_ = true;
  bool redrawWanted_ = false;
  bool windowShotWanted_ = false;
  Timeline timeline_;
  FrameStats stats_;
  Clock::time_point lastTick_{};
  Clock::time_point lastFire_{};
  Clock::time_point lastTitle_{};
  Clock::time_point lastDraw_{};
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
