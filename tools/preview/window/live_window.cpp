#include "tools/preview/window/live_window.h"

#include <SDL.h>
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "tools/files/stop_signal.h"
#include "tools/preview/window/frame_texture.h"
#include "tools/preview/window/image_textures.h"
#include "tools/preview/window/outline_overlay.h"
#include "tools/preview/window/panel_settings.h"
#include "tools/preview/window/tuning_panel.h"
#include "tools/preview/window/unsaved_questions.h"
#include "tools/preview/window/window_fit.h"

namespace preview {

namespace {

using Clock = Studio::Clock;

constexpr const char* kHeadlessHint = "without a display, play headless: --frames N --out DIR";
// The window is drawn again at most this often while nothing changes but
// the mouse over the panel.
constexpr double kRedrawIntervalMs = 16;
// The title is written again at most this often while the scene plays.
constexpr double kTitleIntervalMs = 250;
// The largest whole scale a resized window grows the picture to.
constexpr double kLargestScale = 8;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A key as the studio's key table names it: SDL's name for it, lowercase
// ("Space" is "space", "PageUp" "pageup").
KeyPress PressOf(SDL_Keycode key, Uint16 mod) {
  KeyPress press;
  press.key = SDL_GetKeyName(key);
  std::transform(press.key.begin(), press.key.end(), press.key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  press.ctrl = (mod & KMOD_CTRL) != 0;
  press.shift = (mod & KMOD_SHIFT) != 0;
  return press;
}

// A press of the key named in the table and its release, so that no key
// stays held for the panel.
void PushKey(const std::string& name) {
  const KeyPress press = PressNamed(name);
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = SDL_GetKeyFromName(press.key.c_str());
  event.key.keysym.mod = (press.ctrl ? KMOD_LCTRL : KMOD_NONE) | (press.shift ? KMOD_LSHIFT : KMOD_NONE);
  event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

class LiveWindow {
 public:
  LiveWindow(Studio& studio, const WindowOptions& options, std::ostream& log)
      : studio_(studio), options_(options), log_(log), questions_(studio) {}

  ~LiveWindow() {
    frame_.reset();
    images_.reset();
    if (imguiStarted_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_Quit();
  }

  WindowEnd Run() {
    WindowEnd end;
    if (!OpenWindow()) return end;
    const Clock::time_point opened = Clock::now();
    studio_.StartClock(opened);
    questions_.AskAboutOfferedCopy();
    size_t nextScriptedKey = 0;
    while (!quit_) {
      if ((end.stopSignal = tool_files::StopSignal()) != 0) break;
      SDL_Event event;
      while (SDL_PollEvent(&event)) HandleEvent(event);
      if (quit_ || !studio_.Playing()) break;
      const Clock::time_point now = Clock::now();
      while (nextScriptedKey < options_.scriptedKeys.size() &&
             MsBetween(opened, now) >= static_cast<double>(options_.scriptedKeys[nextScriptedKey].atMs))
        PushKey(options_.scriptedKeys[nextScriptedKey++].key);
      const bool replaying = studio_.Replaying().replayingTo != 0;
      studio_.Advance(now);
      TakeStudioChanges();
      if (pictureChanged_ || (redrawWanted_ && MsBetween(lastDraw_, now) >= kRedrawIntervalMs)) Draw(now);
      UpdateTitle(now);
      if (replaying) NoteReplayGap(turnEnded_, Clock::now(), &replayGaps_.longestTurnMs);
      turnEnded_ = Clock::now();
      SDL_Delay(1);
    }
    end.ok = studio_.Playing();
    if (std::getenv("SNOW_PREVIEW_FRAME_GAPS") != nullptr)
      log_ << "snow-preview: during replays the longest turn of the window's loop took " << replayGaps_.longestTurnMs
           << " ms and the longest gap between two drawn frames was " << replayGaps_.longestDrawGapMs << " ms\n";
    return end;
  }

  // How long the window could not draw while a replay ran: the longest
  // turn of its loop (a replay's slice included), and the longest time
  // between two drawn frames (the panel redraws while it is open).
  struct ReplayGaps {
    double longestTurnMs = 0;
    double longestDrawGapMs = 0;
  };
  static void NoteReplayGap(Clock::time_point from, Clock::time_point to, double* longest) {
    if (from != Clock::time_point{}) *longest = std::max(*longest, MsBetween(from, to));
  }

 private:
  void TakeStudioChanges() {
    const StudioChanges changes = studio_.TakeChanges();
    if (changes.shown) pictureChanged_ = true;
    if (changes.timeline) lastTitle_ = {};
    if (changes.reloaded && !userResized_) ResizeForScene();
  }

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
    const PicturePlace place = SceneFit();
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
    StartImGui();
    if (scale_ != options_.scale)
      log_ << "snow-preview: the display is smaller than the scene at scale " << options_.scale << "; showing it at "
           << scale_ << '\n';
    return true;
  }

  void StartImGui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imguiStarted_ = true;
    // The panel's place and size are kept in the user's config folder, not
    // in whatever folder the previewer was started from.
    panelSettings_ = PanelSettingsPath();
    ImGui::GetIO().IniFilename = panelSettings_.empty() ? nullptr : panelSettings_.c_str();
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init("#version 130");
    frame_ = std::make_unique<FrameTexture>();
    images_ = std::make_unique<ImageTextures>();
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

  // The window's size for the scene that plays, which is then asked for.
  PicturePlace SceneFit() {
    const Scene& scene = studio_.PlayingScene();
    scale_ = FitToDisplay(scene.screenWidth, scene.screenHeight, options_.scale);
    const PicturePlace place = PlacePicture(scene.screenWidth, scene.screenHeight, 0, 0, scale_);
    askedWidth_ = place.width;
    askedHeight_ = place.height;
    return place;
  }

  void ResizeForScene() {
    if (window_ == nullptr) return;
    const PicturePlace place = SceneFit();
    SDL_SetWindowSize(window_, place.width, place.height);
  }

  // The picture's place in the window as it now is.
  PicturePlace CurrentPlace() const {
    const Scene& scene = studio_.PlayingScene();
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
    if (event.type == SDL_QUIT) AskToQuit();
    if (event.type == SDL_WINDOWEVENT) {
      // X tells of the sizes the previewer asks for too.
      if (event.window.event == SDL_WINDOWEVENT_RESIZED &&
          (event.window.data1 != askedWidth_ || event.window.data2 != askedHeight_))
        userResized_ = true;
      pictureChanged_ = true;
    }
  }

  // True when the key is one of the key table's.
  bool HandleKey(SDL_Keycode key, Uint16 mod) {
    const std::optional<StudioCommand> command = CommandForKey(PressOf(key, mod));
    if (!command) return false;
    // A question asked takes the keys that answer it, and q, which asks to
    // quit (at once when nothing would be lost), and no others.
    if (questions_.Asking()) {
      if (*command == StudioCommand::Quit)
        AskToQuit();
      else
        AnswerQuestion(*command);
      return true;
    }
    // Escape over an open menu closes the menu and nothing else.
    if (*command == StudioCommand::Close && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
      closeMenus_ = true;
      pictureChanged_ = true;
      return true;
    }
    if (studio_.Carry(*command)) {
      if (*command == StudioCommand::Save) AfterSave();
      return true;
    }
    switch (*command) {
      case StudioCommand::WindowShot:
        windowShotWanted_ = true;
        pictureChanged_ = true;
        break;
      case StudioCommand::TogglePanel:
        panelShown_ = !panelShown_;
        pictureChanged_ = true;
        break;
      case StudioCommand::Quit:
      case StudioCommand::Close:
        AskToQuit();
        break;
      default:
        break;
    }
    return true;
  }

  void Draw(Clock::time_point now) {
    if (studio_.Replaying().replayingTo != 0) NoteReplayGap(lastDraw_, now, &replayGaps_.longestDrawGapMs);
    if (pictureChanged_) frame_->Upload(studio_.Shown().picture);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (std::exchange(closeMenus_, false)) ImGui::ClosePopupToLevel(0, true);
    const PicturePlace place = CurrentPlace();
    frame_->Draw(ImGui::GetBackgroundDrawList(), place);
    PanelRequests requests;
    if (panelShown_) DrawPanel(place, &requests);
    const std::vector<StudioNotice> notices = studio_.Notices();
    DrawNotices(notices);
    // Dear ImGui sizes a window that fits its text from the frames before:
    // new notices are drawn again at once, whole, paused or not.
    std::string noticeText;
    for (const StudioNotice& notice : notices) noticeText += notice.text + '\n';
    if (noticeText != shownNotices_) {
      shownNotices_ = noticeText;
      framesToSettle_ = kFramesToSettle;
    }
    const std::optional<StudioCommand> answer = questions_.Draw();
    ImGui::Render();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (windowShotWanted_) {
      windowShotWanted_ = false;
      studio_.WriteWindowShot(ReadWindowPixels(width, height));
    }
    SDL_GL_SwapWindow(window_);
    // What changed while drawing is drawn now.
    studio_.TakeChanges();
    pictureChanged_ = false;
    // While the panel is open it follows the mouse; the picture alone
    // needs drawing only when it changes.
    redrawWanted_ = panelShown_ || questions_.Asking();
    if (framesToSettle_ > 0) {
      --framesToSettle_;
      pictureChanged_ = true;
    }
    lastDraw_ = now;
    Carry(requests);
    if (answer) AnswerQuestion(*answer);
  }

  // Quits at once when nothing would be lost; else asks first.
  void AskToQuit() {
    if (questions_.MayQuit()) quit_ = true;
    pictureChanged_ = true;
  }

  void AnswerQuestion(StudioCommand command) {
    questions_.Answer(command);
    if (questions_.QuitAnswered()) quit_ = true;
    pictureChanged_ = true;
  }

  void AfterSave() {
    questions_.AfterSave();
    pictureChanged_ = true;
  }

  void DrawPanel(const PicturePlace& place, PanelRequests* requests) {
    std::string note;
    PanelImages images;
    images.texture = [this](const std::string& name) { return images_->For(studio_.ArchiveFolder(), name); };
    images.archiveImages = [this] { return studio_.ArchiveImages(); };
    images.backgroundPictures = [this] { return studio_.BackgroundPictures(); };
    images.flakes = FlakeChoices();
    overlay_.Update(studio_.Tuning(), studio_.MaskSizes(), place, images.texture, &requests->changes,
                    &requests->amendsLast, &note);
    if (!note.empty()) studio_.Note(note);
    PanelReadouts readouts;
    readouts.frame = &studio_.Shown();
    readouts.sceneLength = studio_.SceneLength();
    const ReplayReadout replaying = studio_.Replaying();
    readouts.lastReplayMs = replaying.lastReplayMs;
    readouts.replayingTo = replaying.replayingTo;
    readouts.replayedSoFar = replaying.replayedSoFar;
    readouts.replayingForMs = replaying.replayingForMs;
    readouts.scale = place.scale;
    readouts.paused = studio_.Paused();
    readouts.fileName = studio_.FileName();
    readouts.status = studio_.Status();
    readouts.statusIsError = studio_.StatusIsError();
    readouts.progress = studio_.SceneProgressText();
    readouts.loop = studio_.Loop();
    readouts.speed = kNormalSpeed;
    for (int i = 0; i < static_cast<int>(std::size(kPlaySpeeds)); ++i)
      if (kPlaySpeeds[i] == studio_.Speed()) readouts.speed = i;
    readouts.exporting = studio_.Exporting();
    DrawTuningPanel(studio_.Tuning(), readouts, studio_.Presets(), images, &panelState_, requests, &panelShown_);
  }

  // The scene's errors and warnings over the bottom of the picture, panel
  // or not: errors first, the first few in full, the count of the rest.
  void DrawNotices(const std::vector<StudioNotice>& notices) {
    if (notices.empty()) return;
    constexpr size_t kShownNotices = 3;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 4, viewport->Pos.y + viewport->Size.y - 4), ImGuiCond_Always,
                            ImVec2(0, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(viewport->Size.x - 8, viewport->Size.y / 2));
    const bool anyError = notices.front().isError;
    ImGui::PushStyleColor(ImGuiCol_WindowBg,
                          anyError ? ImVec4(0.45f, 0.05f, 0.05f, 0.9f) : ImVec4(0.3f, 0.22f, 0.02f, 0.85f));
    ImGui::Begin("##notices", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushTextWrapPos(viewport->Size.x - 24);
    for (size_t i = 0; i < notices.size() && i < kShownNotices; ++i) {
      ImGui::PushStyleColor(ImGuiCol_Text, notices[i].isError ? ImVec4(1, 0.85f, 0.85f, 1) : ImVec4(1, 0.9f, 0.5f, 1));
      ImGui::TextUnformatted(notices[i].text.c_str());
      ImGui::PopStyleColor();
    }
    if (notices.size() > kShownNotices)
      ImGui::Text("and %d more (see the terminal)", static_cast<int>(notices.size() - kShownNotices));
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::PopStyleColor();
  }

  void Carry(const PanelRequests& requests) {
    if (!requests.changes.empty()) studio_.Edit(requests.changes, requests.amendsLast);
    else if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) studio_.EndDrag();
    if (requests.goToFrame) studio_.GoToFrame(*requests.goToFrame);
    if (requests.togglePause) studio_.TogglePause();
    if (requests.save) {
      studio_.Save();
      AfterSave();
    }
    if (requests.undo) studio_.Undo();
    if (requests.redo) studio_.Redo();
    if (requests.presetPath) studio_.ApplyPresetFile(*requests.presetPath);
    if (requests.putBack) studio_.PutBack(*requests.putBack);
    if (requests.speed) studio_.SetSpeed(*requests.speed);
    if (requests.command) studio_.Carry(*requests.command);
    CarryLineEdits(requests);
  }
  void CarryLineEdits(const PanelRequests& requests) {
    if (requests.addGroupTo) studio_.AddGroup(*requests.addGroupTo);
    if (requests.removeGroupLine) studio_.RemoveGroup(*requests.removeGroupLine);
    if (requests.addLayer) studio_.AddLayer();
    if (requests.removeLayer) studio_.RemoveLayer(*requests.removeLayer);
    if (const auto& slot = requests.slotImage)
      slot->flake ? studio_.ChangeSlotToFlake(slot->groupLine, *slot->flake)
                  : studio_.ChangeSlotImage(slot->groupLine, slot->image);
    if (requests.background) studio_.SwapBackground(requests.background->line, requests.background->path);
  }

  void UpdateTitle(Clock::time_point now) {
    if (MsBetween(lastTitle_, now) < kTitleIntervalMs) return;
    lastTitle_ = now;
    SDL_SetWindowTitle(window_, studio_.TitleText().c_str());
  }

  Studio& studio_;
  const WindowOptions& options_;
  std::ostream& log_;
  PanelState panelState_;
  std::string panelSettings_;  // Dear ImGui keeps the path, not a copy
  OutlineOverlay overlay_;
  UnsavedQuestions questions_;

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<FrameTexture> frame_;
  std::unique_ptr<ImageTextures> images_;
  bool sdlStarted_ = false;
  bool imguiStarted_ = false;
  double scale_ = 1;
  bool userResized_ = false;
  int askedWidth_ = 0;  // the window size the previewer last asked for
  int askedHeight_ = 0;
  bool quit_ = false;
  bool closeMenus_ = false;  // Escape was pressed over an open menu
  bool panelShown_ = false;
  bool pictureChanged_ = true;
  bool redrawWanted_ = false;
  bool windowShotWanted_ = false;
  // The notices last drawn, and the frames still to draw so that they show
  // whole.
  static constexpr int kFramesToSettle = 3;
  std::string shownNotices_;
  int framesToSettle_ = 0;
  Clock::time_point lastTitle_{};
  Clock::time_point lastDraw_{};
  Clock::time_point turnEnded_{};
  ReplayGaps replayGaps_;
};

}  // namespace

WindowEnd RunLiveWindow(Studio& studio, const WindowOptions& options, std::ostream& log) {
  LiveWindow window(studio, options, log);
  return window.Run();
}

}  // namespace preview
