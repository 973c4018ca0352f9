#include "tools/preview/window/live_window.h"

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

#include "tools/preview/tuning/file_watch.h"
#include "tools/preview/tuning/scene_files.h"
#include "tools/preview/output/frame_image.h"
#include "tools/preview/play/frame_pacer.h"
#include "tools/preview/window/frame_texture.h"
#include "tools/preview/window/outline_overlay.h"
#include "tools/preview/tuning/scene_presets.h"
#include "tools/preview/tuning/scene_save.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "tools/files/stop_signal.h"
#include "tools/preview/window/tuning_panel.h"
#include "tools/preview/window/window_fit.h"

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
// The frames that page up and page down move by: about a second.
constexpr int64_t kPageFrames = 1000 / kFrameIntervalMs;
// A replay runs in slices of this length between the window's frames, so
// that the panel and the mouse stay live during a long one; a newer value
// drops the replay still under way for its own.
constexpr auto kReplaySlice = std::chrono::milliseconds(30);
// A drag's next value waits for the replay under way while that replay is
// younger than this: the picture then follows a drag at the pace of the
// replays, where each value dropping the replay of the one before would
// show nothing until the drag rests. An older replay is dropped.
constexpr double kReplayWorthFinishingMs = 500;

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
  // Every name of kScriptableKeys is above; one left out presses nothing.
  return {SDLK_UNKNOWN, KMOD_NONE};
}

// A press and its release, so that no key stays held for the panel.
void PushKey(const KeyPress& press) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = press.key;
  event.key.keysym.mod = press.mod;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(press.key);
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

class LiveWindow {
 public:
  LiveWindow(const std::string& scenePath, const PlaySetupMaker& makeSetup, const LiveOptions& options,
             std::ostream& log)
      : scenePath_(scenePath), makeSetup_(makeSetup), options_(options), log_(log), quiet_(nullptr) {}

  ~LiveWindow() {
    replay_.reset();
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
    if (!LoadFromDisk(std::max<int64_t>(options_.fromFrame, 1))) return kExitRunFailure;
    FinishReplay();
    if (!options_.presetsFolder.empty()) presets_ = ListPresets(options_.presetsFolder);
    if (!OpenWindow()) return kExitRunFailure;
    const Clock::time_point opened = Clock::now();
    nextFrameAt_ = opened + std::chrono::milliseconds(kFrameIntervalMs);
    size_t nextScriptedKey = 0;
    while (!quit_) {
      if ((stopSignal_ = tool_files::StopSignal()) != 0) break;
      SDL_Event event;
      while (SDL_PollEvent(&event)) HandleEvent(event);
      if (quit_ || replay_ == nullptr) break;
      const Clock::time_point now = Clock::now();
      while (nextScriptedKey < options_.scriptedKeys.size() &&
             MsBetween(opened, now) >= static_cast<double>(options_.scriptedKeys[nextScriptedKey].atMs))
        PushKey(KeyPressFor(options_.scriptedKeys[nextScriptedKey++].key));
      if (watch_.Poll()) OnFilesChanged();
      if (replayTarget_) {
        GoOnReplaying(now + kReplaySlice);
      } else if (!paused_ && now >= nextFrameAt_) {
        replay_->NextFrame(&shown_);
        pictureChanged_ = true;
        nextFrameAt_ += std::chrono::milliseconds(kFrameIntervalMs);
        // A frame that took longer than the interval does not make the
        // next ones hurry to catch up.
        if (now - nextFrameAt_ > std::chrono::milliseconds(kFrameIntervalMs))
          nextFrameAt_ = now + std::chrono::milliseconds(kFrameIntervalMs);
      }
      if (pictureChanged_ || (redrawWanted_ && MsBetween(lastDraw_, now) >= kRedrawIntervalMs)) Draw(now);
      UpdateTitle(now);
      SDL_Delay(1);
    }
    if (replay_ == nullptr) return kExitRunFailure;
    return kExitSuccess;
  }

  // The counts of the scene as last played: every replay plays its
  // commands again, so they are not added up.
  int CommandErrors() const { return shown_.commandErrors; }
  int Warnings() const { return shown_.warnings; }
  int StopSignalSeen() const { return stopSignal_; }

 private:
  // --- The scene, its edits and its replays.

  // Reads the scene file and plays it from line 1 to frame. On a fault the
  // scene that plays (if any) plays on, and the fault is shown in the
  // window and written to the terminal.
  bool LoadFromDisk(int64_t frame) {
    std::string error;
    std::optional<std::string> text = ReadWholeFile(scenePath_, &error);
    SceneError sceneError;
    std::optional<SceneTuning> model;
    if (text) {
      model = SceneTuning::FromText(std::move(*text), scenePath_, &sceneError);
      if (!model) error = FormatSceneError(sceneError);
    }
    PlaySetup setup;
    if (model && !makeSetup_(model->CurrentScene(), &setup, &error)) model.reset();
    if (!model) {
      log_ << error << '\n';
      if (replay_ != nullptr) log_ << "snow-preview: the scene was not reloaded; the old one plays on\n";
      ShowFault(error);
      return false;
    }
    // The file's text takes the place of the model's, a drag's value not
    // played yet included.
    editWaiting_ = false;
    const bool first = replay_ == nullptr;
    if (!PlayScene(model->CurrentScene(), setup, frame, log_)) return false;
    tuning_ = std::move(model);
    playingText_ = tuning_->Text();
    watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), scenePath_, setup_.archiveFolder));
    banner_.clear();
    if (!first) {
      log_ << "snow-preview: reloaded " << scenePath_ << " at frame " << ShownFrame() << '\n';
      SetStatus("reloaded from disk", false);
      if (!userResized_) ResizeForScene();
    }
    return true;
  }

  // Plays scene from line 1 to frame in place of the scene that plays now;
  // when it cannot be played, the old one is played again at that frame.
  bool PlayScene(const Scene& scene, const PlaySetup& setup, int64_t frame, std::ostream& report) {
    std::string error;
    if (StartReplay(scene, setup, frame, report, &error)) {
      playing_ = scene;
      setup_ = setup;
      return true;
    }
    log_ << "snow-preview: " << error << '\n';
    ShowFault(error);
    if (playing_ && StartReplay(*playing_, setup_, frame, quiet_, &error)) return false;
    replay_.reset();
    return false;
  }

  bool StartReplay(const Scene& scene, const PlaySetup& setup, int64_t frame, std::ostream& report,
                   std::string* error) {
    // One filter per process: the old one goes before the new one starts.
    replay_.reset();
    replay_ = SceneReplay::Start(scene, setup, report, error);
    if (replay_ == nullptr) return false;
    ReplayTo(frame);
    return true;
  }

  // Asks for frame of the replay that plays; the window shows the frame it
  // has until that one is reached. A quick replay is over at once.
  void ReplayTo(int64_t frame) {
    replayTarget_ = std::max<int64_t>(frame, 1);
    replayStarted_ = Clock::now();
    GoOnReplaying(replayStarted_ + kReplaySlice);
  }

  void GoOnReplaying(Clock::time_point deadline) {
    ReplayFrame reached;
    const ReplayProgress progress = replay_->AdvanceWithin(*replayTarget_, deadline, &reached);
    if (progress == ReplayProgress::OutOfTime) return;
    if (progress == ReplayProgress::Reached) {
      shown_ = std::move(reached);
      lastReplayMs_ = MsBetween(replayStarted_, Clock::now());
      pictureChanged_ = true;
    } else {
      log_ << "snow-preview: frame " << *replayTarget_ << " cannot be shown\n";
    }
    replayTarget_.reset();
    nextFrameAt_ = Clock::now() + std::chrono::milliseconds(kFrameIntervalMs);
    if (editWaiting_) PlayEdited();
  }

  // What is shown from now on (a screenshot) must be the frame asked for.
  void FinishReplay() {
    if (replayTarget_) GoOnReplaying(Clock::time_point::max());
  }

  // Shows the frame, forward by playing on, back by a replay.
  void GoToFrame(int64_t frame) {
    frame = std::max<int64_t>(frame, 1);
    if (frame > replay_->Frame())
      ReplayTo(frame);
    else if (frame != (replayTarget_ ? *replayTarget_ : shown_.frame))
      PlayScene(*playing_, setup_, frame, quiet_);
  }

  // The model's scene, played at the frame on display.
  // An edit on a line the scene has not reached yet leaves the frames so
  // far as they are: the replay goes on with the edited scene.
  void PlayEdited() {
    editWaiting_ = false;
    const int firstChanged = FirstChangedLine(playingText_, tuning_->Text());
    std::string why;
    if (firstChanged > 0 && replay_->ContinueWith(tuning_->CurrentScene(), firstChanged, &why)) {
      playing_ = tuning_->CurrentScene();
    } else if (!PlayScene(tuning_->CurrentScene(), setup_, ShownFrame(), log_)) {
      return;
    }
    playingText_ = tuning_->Text();
  }

  // The frame on display, or the one a replay under way goes to.
  int64_t ShownFrame() const { return replayTarget_ ? *replayTarget_ : shown_.frame; }

  void Edit(const std::vector<TuningChange>& changes, bool amendsLast) {
    // The steps of one drag are one edit: each takes the last one's place.
    const bool amended = amendsLast && lastEditWasDrag_ && tuning_->Undo();
    std::string why;
    if (!tuning_->Set(changes, &why)) {
      if (amended) tuning_->Redo();
      SetStatus(why, true);
      return;
    }
    lastEditWasDrag_ = true;
    SetStatus("", false);
    if (amendsLast && replayTarget_ && MsBetween(replayStarted_, Clock::now()) < kReplayWorthFinishingMs) {
      editWaiting_ = true;
      return;
    }
    PlayEdited();
  }

  void Undo() {
    lastEditWasDrag_ = false;
    if (tuning_->Undo()) PlayEdited();
  }

  void Redo() {
    lastEditWasDrag_ = false;
    if (tuning_->Redo()) PlayEdited();
  }

  void Save() {
    lastEditWasDrag_ = false;
    std::string error;
    if (!SaveSceneText(scenePath_, tuning_->SavedText(), tuning_->Text(), &error)) {
      log_ << "snow-preview: not saved: " << error << '\n';
      SetStatus("not saved: " + error, true);
      return;
    }
    tuning_->MarkSaved();
    watch_.Rebase();
    log_ << "snow-preview: saved " << scenePath_ << '\n';
    SetStatus("saved " + scenePath_, false);
  }

  void ApplyPresetFile(const std::string& path) {
    lastEditWasDrag_ = false;
    std::string why;
    std::optional<std::string> recipe = ReadWholeFile(path, &why);
    if (!recipe || !ApplyPreset(*tuning_, *recipe, fs::path(path).stem().string(), &why)) {
      SetStatus("preset not applied: " + why, true);
      return;
    }
    SetStatus("preset " + fs::path(path).stem().string() + " applied (undo takes it back)", false);
    PlayEdited();
    watch_.Watch(SceneWatchedFiles(tuning_->CurrentScene(), scenePath_, setup_.archiveFolder));
  }

  // The scene file or one of its images changed on disk.
  void OnFilesChanged() {
    if (tuning_->Modified()) {
      // Reloading would drop the panel's changes, and saving them would
      // drop the file's: the author chooses.
      const std::string note = scenePath_ + " changed on disk; the panel's changes are kept and not saved "
                               "(save refuses; r reloads the file and drops them)";
      log_ << "snow-preview: " << note << '\n';
      SetStatus(note, true);
      return;
    }
    LoadFromDisk(ShownFrame());
  }

  void SetStatus(const std::string& text, bool isError) {
    status_ = text;
    statusIsError_ = isError;
    pictureChanged_ = true;
  }

  void ShowFault(const std::string& text) {
    banner_ = text;
    SetStatus(text, true);
  }

  // --- The window.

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
    const Scene& scene = *playing_;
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
    // the frames back.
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
    if (window_ == nullptr) return;
    const Scene& scene = *playing_;
    scale_ = FitToDisplay(scene.screenWidth, scene.screenHeight, options_.scale);
    const PicturePlace place = PlacePicture(scene.screenWidth, scene.screenHeight, 0, 0, scale_);
    askedWidth_ = place.width;
    askedHeight_ = place.height;
    SDL_SetWindowSize(window_, place.width, place.height);
  }

  // The picture's place in the window as it now is.
  PicturePlace CurrentPlace() const {
    const Scene& scene = *playing_;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    // The window was made for scale_ (its size rounded to whole pixels), so
    // it is kept until the user resizes the window.
    const double scale =
        userResized_ ? FitScale(scene.screenWidth, scene.screenHeight, width, height, kLargestScale) : scale_;
    return PlacePicture(scene.screenWidth, scene.screenHeight, width, height, scale);
  }

  void HandleEvent(const SDL_Event& event) {
    redrawWanted_ = true;
    // The window's own keys are not the panel's too (Tab would also move
    // the panel's focus), except while a field is being typed into.
    if (event.type == SDL_KEYDOWN && !ImGui::GetIO().WantTextInput &&
        HandleKey(event.key.keysym.sym, event.key.keysym.mod))
      return;
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_QUIT) quit_ = true;
    if (event.type == SDL_WINDOWEVENT) {
      // X tells of the sizes the previewer asks for too.
      if (event.window.event == SDL_WINDOWEVENT_RESIZED &&
          (event.window.data1 != askedWidth_ || event.window.data2 != askedHeight_))
        userResized_ = true;
      pictureChanged_ = true;
    }
  }

  void Draw(Clock::time_point now) {
    if (pictureChanged_) frame_->Upload(shown_.picture);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const PicturePlace place = CurrentPlace();
    frame_->Draw(ImGui::GetBackgroundDrawList(), place);
    PanelRequests requests;
    if (panelShown_) {
      std::string note;
      overlay_.Update(*tuning_, MaskSizes(), place, &requests.changes, &requests.amendsLast, &note);
      if (!note.empty()) SetStatus(note, true);
      PanelReadouts readouts;
      readouts.frame = &shown_;
      readouts.sceneLength = SceneLengthInFrames(*playing_, kFrameIntervalMs);
      readouts.lastReplayMs = lastReplayMs_;
      readouts.replayingTo = replayTarget_.value_or(0);
      if (replayTarget_) {
        // A long replay (a large scene at a late frame) says how far it is.
        readouts.replayedSoFar = replay_->Frame();
        readouts.replayingForMs = MsBetween(replayStarted_, Clock::now());
      }
      readouts.scale = place.scale;
      readouts.paused = paused_;
      readouts.fileName = fs::path(scenePath_).filename().string();
      readouts.status = status_;
      readouts.statusIsError = statusIsError_;
      DrawTuningPanel(*tuning_, readouts, presets_, &panelState_, &requests, &panelShown_);
    }
    if (!banner_.empty()) DrawBanner();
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
    // While the panel is open it follows the mouse; the picture alone
    // needs drawing only when it changes.
    redrawWanted_ = panelShown_;
    lastDraw_ = now;
    Carry(requests);
  }

  // The size of each layer's mask as the scene has placed it so far.
  std::vector<OutlineRect> MaskSizes() const {
    std::vector<OutlineRect> sizes(kLayerCount);
    for (int layer = 0; layer < kLayerCount; ++layer) {
      const auto [width, height] = replay_->Player().Account().LayerMaskSize(layer);
      sizes[layer] = {0, 0, width, height};
    }
    return sizes;
  }

  // A scene fault over the bottom of the picture, panel or not.
  void DrawBanner() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 4, viewport->Pos.y + viewport->Size.y - 4), ImGuiCond_Always,
                            ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(viewport->Size.x - 8, viewport->Size.y / 2));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.45f, 0.05f, 0.05f, 0.9f));
    ImGui::Begin("##fault", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::PushTextWrapPos(viewport->Size.x - 24);
    ImGui::TextUnformatted(("the old scene plays on: " + banner_).c_str());
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::PopStyleColor();
  }

  void Carry(const PanelRequests& requests) {
    if (!requests.changes.empty()) Edit(requests.changes, requests.amendsLast);
    else if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) lastEditWasDrag_ = false;
    if (requests.goToFrame) GoToFrame(*requests.goToFrame);
    if (requests.togglePause) TogglePause();
    if (requests.save) Save();
    if (requests.undo) Undo();
    if (requests.redo) Redo();
    if (requests.presetPath) ApplyPresetFile(*requests.presetPath);
  }

  void UpdateTitle(Clock::time_point now) {
    if (MsBetween(lastTitle_, now) < 250) return;
    lastTitle_ = now;
    char title[512];
    const int line = shown_.nextLine;
    std::snprintf(title, sizeof title, "snow-preview: %s%s | frame %lld | frame cost %.2f ms%s%s",
                  fs::path(scenePath_).filename().string().c_str(), tuning_->Modified() ? " (changed)" : "",
                  static_cast<long long>(shown_.frame), shown_.frameCostMs,
                  line > 0 ? (" | next line " + std::to_string(line)).c_str() : " | scene done",
                  paused_ ? " | PAUSED" : "");
    SDL_SetWindowTitle(window_, title);
  }

  void TogglePause() {
    paused_ = !paused_;
    nextFrameAt_ = Clock::now() + std::chrono::milliseconds(kFrameIntervalMs);
    lastTitle_ = {};
    pictureChanged_ = true;
  }

  // Moves the timeline and stays paused there.
  void StepTo(int64_t frame) {
    paused_ = true;
    lastTitle_ = {};
    GoToFrame(frame);
  }

  // True when the key is one of the window's.
  bool HandleKey(SDL_Keycode key, Uint16 mod) {
    if ((mod & KMOD_CTRL) != 0) {
      if (key == SDLK_s) Save();
      if (key == SDLK_z && (mod & KMOD_SHIFT) == 0) Undo();
      if (key == SDLK_y || (key == SDLK_z && (mod & KMOD_SHIFT) != 0)) Redo();
      return key == SDLK_s || key == SDLK_z || key == SDLK_y;
    }
    switch (key) {
      case SDLK_SPACE:
      case SDLK_p:
        TogglePause();
        break;
      case SDLK_n:
      case SDLK_RIGHT:
        StepTo(ShownFrame() + 1);
        break;
      case SDLK_LEFT:
        StepTo(ShownFrame() - 1);
        break;
      case SDLK_PAGEDOWN:
        StepTo(ShownFrame() + kPageFrames);
        break;
      case SDLK_PAGEUP:
        StepTo(ShownFrame() - kPageFrames);
        break;
      case SDLK_HOME:
        StepTo(1);
        break;
      case SDLK_r:
        LoadFromDisk(ShownFrame());
        break;
      case SDLK_s:
        FinishReplay();
        WriteShot("", shown_.picture);
        break;
      case SDLK_w:
        FinishReplay();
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
        return false;
    }
    return true;
  }

  // suffix "" for the engine's picture, "-window" for the window as drawn.
  void WriteShot(const std::string& suffix, const vengine::RgbImage& picture) {
    const std::string stem = fs::path(scenePath_).stem().string();
    std::error_code ec;
    fs::create_directories(options_.screenshotFolder, ec);
    const std::string path = NextScreenshotPath(options_.screenshotFolder, (stem.empty() ? "scene" : stem) + suffix);
    std::string error;
    if (WriteRgbPng(path, picture, &error))
      log_ << "snow-preview: screenshot " << path << " (frame " << shown_.frame << ")\n";
    else
      log_ << "snow-preview: screenshot failed: " << error << '\n';
  }

  const std::string scenePath_;
  const PlaySetupMaker& makeSetup_;
  const LiveOptions& options_;
  std::ostream& log_;
  // Replays of a scene already played (a jump on the timeline) say nothing
  // new: their reports go nowhere.
  std::ostream quiet_;

  std::optional<SceneTuning> tuning_;
  std::optional<Scene> playing_;  // the scene that plays, for going back
  std::string playingText_;       // its text
  PlaySetup setup_;
  std::unique_ptr<SceneReplay> replay_;
  ReplayFrame shown_;
  double lastReplayMs_ = 0;
  std::optional<int64_t> replayTarget_;  // the frame a replay under way goes to
  Clock::time_point replayStarted_{};
  bool lastEditWasDrag_ = false;
  bool editWaiting_ = false;  // the model holds a drag's value not played yet
  FileWatch watch_;
  std::vector<PresetFile> presets_;
  std::string status_;
  bool statusIsError_ = false;
  std::string banner_;
  PanelState panelState_;
  OutlineOverlay overlay_;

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
  Clock::time_point nextFrameAt_{};
  Clock::time_point lastTitle_{};
  Clock::time_point lastDraw_{};
  int stopSignal_ = 0;
};

}  // namespace

int RunLiveWindow(const std::string& scenePath, const PlaySetupMaker& makeSetup, const LiveOptions& options,
                  std::ostream& log, LiveOutcome* outcome) {
  LiveWindow window(scenePath, makeSetup, options, log);
  const int code = window.Run();
  outcome->commandErrors = window.CommandErrors();
  outcome->warnings = window.Warnings();
  outcome->stopSignal = window.StopSignalSeen();
  return code;
}

}  // namespace preview
