#include "scene/scene_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <zlib.h>

#include "engine/alpha_codec.h"
#include "engine/surface_drawing.h"

namespace scene {
namespace {

using vengine::ArgList;
using vengine::Engine;
using vengine::Rgb;
using vengine::Surface;

constexpr int32_t W = kScreenWidth;
constexpr int32_t H = kScreenHeight;
constexpr int32_t kTimerDone = TIMER_DONE;

// The engine's screen surface is larger than the screen, so that its pitch
// is not the overlay's and its right and bottom parts are never shown.
constexpr int32_t kScreenSurfaceWidth = 200;
constexpr int32_t kScreenSurfaceHeight = 140;

// Test patterns. The screen patterns keep every channel below 128, the
// mirror's red channel is 128 or more, so a mirror pixel never equals a
// screen pixel and every flake pixel (blended towards white) stands out.
Rgb ScreenPattern(int32_t x, int32_t y) {
  return Rgb{static_cast<uint8_t>((x * 3 + y) & 0x7F), static_cast<uint8_t>((y * 5 + x / 2) & 0x7F),
             static_cast<uint8_t>(((x ^ y) * 2) & 0x7F)};
}
Rgb MirrorPattern(int32_t x, int32_t y) {
  return Rgb{static_cast<uint8_t>(0x80 | (x & 0x3F)), static_cast<uint8_t>(0x80 | (y & 0x3F)), 0x90};
}
Rgb SecondScreenPattern(int32_t x, int32_t y) {
  return Rgb{static_cast<uint8_t>(0x20 + (x & 0x1F)), 0x40, static_cast<uint8_t>(0x20 + (y & 0x3F))};
}

constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kBlue{10, 20, 230};
constexpr Rgb kYellow{230, 220, 10};

void Paint(Surface& surface, Rgb (*pattern)(int32_t, int32_t)) {
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x) vengine::SetPixel(surface, x, y, pattern(x, y));
}

// Alpha bitmaps, rows from the top.
std::vector<uint8_t> SmallFlake() { return {64, 160, 64, 160, 255, 160, 64, 160, 64}; }
std::vector<uint8_t> BigFlake() {
  std::vector<uint8_t> alpha(25);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const int32_t distance = std::abs(x - 2) + std::abs(y - 2);
      alpha[y * 5 + x] = static_cast<uint8_t>(std::max(0, 255 - 70 * distance));
    }
  return alpha;
}
constexpr int32_t kHillWidth = 64;
constexpr int32_t kHillHeight = 24;
constexpr int32_t kHillX = 40;
constexpr int32_t kHillY = 90;
std::vector<uint8_t> HillMask() {
  std::vector<uint8_t> alpha(kHillWidth * kHillHeight);
  for (int32_t y = 0; y < kHillHeight; ++y)
    for (int32_t x = 0; x < kHillWidth; ++x) {
      const int32_t ridge = kHillHeight - kHillHeight * std::min(x, kHillWidth - 1 - x) / 32;
      alpha[y * kHillWidth + x] = y >= ridge ? 255 : (y + 4 >= ridge ? 128 : 0);
    }
  return alpha;
}

// The visible part of a surface, the W x H pixels from (0, 0), three bytes
// a pixel, rows without padding; pixels outside the surface read as 0.
// Row copies only: the scene runs against the real clock, and slow checks
// between two steps would let frames fall due.
using Picture = std::vector<uint8_t>;
Picture Visible(const Surface& surface) {
  Picture picture(static_cast<size_t>(W) * H * 3, 0);
  if (surface.bits.empty()) return picture;
  const size_t rowBytes = static_cast<size_t>(std::min(W, surface.width)) * 3;
  for (int32_t y = 0; y < H && y < surface.height; ++y)
    std::memcpy(picture.data() + static_cast<size_t>(y) * W * 3,
                surface.bits.data() + static_cast<size_t>(y) * surface.pitch, rowBytes);
  return picture;
}

// Writes a picture into the visible part of a surface.
void PutVisible(Surface& surface, const Picture& picture) {
  if (surface.bits.empty()) return;
  const size_t rowBytes = static_cast<size_t>(std::min(W, surface.width)) * 3;
  for (int32_t y = 0; y < H && y < surface.height; ++y)
    std::memcpy(surface.bits.data() + static_cast<size_t>(y) * surface.pitch,
                picture.data() + static_cast<size_t>(y) * W * 3, rowBytes);
}

// CRC-32 of a picture, as eight hex digits: enough to tell two runs apart
// frame for frame.
std::string Hash(const Picture& bytes) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
  return text;
}

std::string Words(std::initializer_list<std::string> words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}
std::string N(int64_t number) { return std::to_string(number); }

bool IsArgumentWalk(const std::string& line) {
  const std::string_view op = vengine::OperationOf(line);
  return op == "NextScriptArg" || op == "ResolveNumberVar" || op == "ResolveNumberRef" ||
         op == "ResolveStringVar";
}

class SceneRun {
 public:
  SceneRun(Engine& engine, const vengine::FilterExports& exports, SceneClock& clock, std::FILE* progress)
      : engine_(engine), exports_(exports), clock_(clock), progress_(progress) {}

  SceneOutcome Run() {
    PrepareEngine();
    CreateAndLoad();
    StartAndRun();
    DrawWhileSnowing();
    UseTheMirror();
    HideAndShowALayer();
    PauseAndResumeKeepingTheFrame();
    PauseAndResumeRestoringTheBackground();
    SwitchTheScreen();
    StopAndStartAgain();
    StopWhilePausedAndStartAgain();
    DeleteWhileRunning();
    return std::move(outcome_);
  }

 private:
  // ---- reporting ----
  void Check(bool ok, const std::string& what, const std::string& detail = std::string()) {
    ++outcome_.checks;
    if (progress_ != nullptr) std::fprintf(progress_, "  %s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (ok) return;
    outcome_.passed = false;
    outcome_.failures.push_back(stage_ + ": " + what + (detail.empty() ? "" : "\n" + detail));
    if (progress_ != nullptr && !detail.empty()) std::fprintf(progress_, "%s\n", detail.c_str());
  }

  void CheckEq(int64_t actual, int64_t expected, const std::string& what) {
    Check(actual == expected, what + " = " + N(expected), "    got " + N(actual));
  }

  // The calls of the last step, except the walk over the script arguments
  // and the random numbers, which other tests pin down.
  void CheckCalls(const std::vector<std::string>& expected, const std::string& what) {
    std::vector<std::string> actual;
    for (const std::string& line : engine_.Log().Lines())
      if (!IsArgumentWalk(line) && vengine::OperationOf(line) != "Random") actual.push_back(line);
    std::string detail;
    if (actual != expected) {
      detail = "    calls were:\n";
      for (const std::string& line : actual) detail += "      " + line + "\n";
      detail += "    expected:\n";
      for (const std::string& line : expected) detail += "      " + line + "\n";
    }
    Check(actual == expected, what, detail);
  }

  void CheckPicture(const Picture& actual, const Picture& expected, const std::string& what) {
    std::string detail;
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
      if (actual[i] == expected[i]) continue;
      const size_t pixel = i / 3;
      detail = "    first difference at pixel (" + N(static_cast<int64_t>(pixel % W)) + ", " +
               N(static_cast<int64_t>(pixel / W)) + "), byte " + N(static_cast<int64_t>(i % 3)) + ": " +
               N(actual[i]) + " instead of " + N(expected[i]);
      break;
    }
    Check(actual == expected, what, detail);
  }

  void CheckSurface(int32_t id, const Surface& expected, const std::string& what) {
    const Surface* actual = engine_.FindSurface(id);
    if (actual == nullptr) {
      Check(false, what, "    the surface is gone");
      return;
    }
    Check(actual->bits == expected.bits, what + " (every byte of the surface)",
          actual->bits == expected.bits ? "" : "    " + FirstDifference(*actual, expected));
  }

  static std::string FirstDifference(const Surface& actual, const Surface& expected) {
    if (actual.bits.size() != expected.bits.size()) return "size differs";
    for (size_t i = 0; i < actual.bits.size(); ++i)
      if (actual.bits[i] != expected.bits[i])
        return "first difference at row " + N(static_cast<int64_t>(i / actual.pitch)) + ", byte " +
               N(static_cast<int64_t>(i % actual.pitch));
    return "";
  }

  Picture Overlay() const { return Visible(*engine_.FindSurface(overlayId_)); }
  Picture ScreenPicture(int32_t id) const { return Visible(*engine_.FindSurface(id)); }

  // While the snow runs the overlay is the screen surface with flakes blended
  // towards white: no channel of an overlay pixel is below the screen's.
  // Returns how many pixels differ.
  int64_t CheckOverlayOverScreen(int32_t screenId, const std::string& what) {
    const Picture overlay = Overlay();
    const Picture screen = ScreenPicture(screenId);
    int64_t differing = 0;
    std::string detail;
    for (size_t i = 0; i < overlay.size(); i += 3) {
      bool differs = false;
      for (size_t c = 0; c < 3; ++c) {
        if (overlay[i + c] != screen[i + c]) differs = true;
        if (overlay[i + c] < screen[i + c] && detail.empty())
          detail = "    overlay pixel (" + N(static_cast<int64_t>(i / 3 % W)) + ", " +
                   N(static_cast<int64_t>(i / 3 / W)) + ") is darker than the screen surface";
      }
      if (differs) ++differing;
    }
    Check(detail.empty(), what + ": the overlay is the screen surface with flakes on it", detail);
    return differing;
  }

  void CheckOverlayRectIsMirror(const std::string& what) {
    const Picture overlay = Overlay();
    const Picture mirror = ScreenPicture(mirrorId_);
    bool same = true;
    for (int32_t y = kMirrorRectY; y < kMirrorRectY + kMirrorRectHeight; ++y)
      for (int32_t x = kMirrorRectX; x < kMirrorRectX + kMirrorRectWidened; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * W + x) * 3 + c;
          if (overlay[i] != mirror[i]) same = false;
        }
    Check(same, what + ": the mirrored rectangle shows the mirror, free of snow");
  }

  void CheckQuiet() {
    std::string detail;
    for (const std::string& message : engine_.Messages()) detail += "    engine: " + message + "\n";
    Check(engine_.Messages().empty(), "the engine noticed no odd call", detail);
    engine_.ClearMessages();
  }

  // ---- steps ----
  void BeginStep() {
    engine_.Log().Clear();
    presentsSeen_ = engine_.Presents().size();
  }

  // Adds one hash line if the step presented the whole overlay.
  void EndStep() {
    const std::vector<vengine::PresentedRect>& presents = engine_.Presents();
    int whole = 0;
    for (size_t i = presentsSeen_; i < presents.size(); ++i) {
      const vengine::PresentedRect& p = presents[i];
      if (p.surfaceId == overlayId_ && p.x == 0 && p.y == 0 && p.width == W && p.height == H && p.x2 == 0 &&
          p.y2 == 0 && p.zero == 0)
        ++whole;
    }
    presentsSeen_ = presents.size();
    if (whole == 0) return;
    if (whole > 1) Check(false, "one step presented the whole overlay once", "    it did " + N(whole) + " times");
    ++wholePresents_;
    const Picture overlay = Overlay();
    const std::string line = "present " + N(wholePresents_) + " " + stage_ + " overlay=" + Hash(overlay) +
                             " screen=" + Hash(ScreenPicture(screenId_));
    outcome_.frameHashes.push_back(line);
    if (progress_ != nullptr) std::fprintf(progress_, "%s\n", line.c_str());
    // What was presented last is what the display shows.
    if (Visible(engine_.Display()) != overlay) Check(false, "the display shows the presented overlay");
  }

  int32_t Command(const ArgList& args) {
    BeginStep();
    const int32_t result = engine_.Call(exports_.filterFunc, args);
    EndStep();
    return result;
  }

  int32_t Hook(std::optional<int32_t> result) {
    EndStep();
    return result.value_or(-1);
  }
  int32_t DrawRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, Rgb colour) {
    BeginStep();
    return Hook(engine_.DrawFilledRect(id, x, y, w, h, colour));
  }
  int32_t DrawPicture(int32_t id, int32_t x, int32_t y, const vengine::RgbImage& image) {
    BeginStep();
    return Hook(engine_.DrawImage(id, x, y, image));
  }
  int32_t Notify(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    BeginStep();
    return Hook(engine_.NotifyDrawn(id, x, y, w, h));
  }

  // Fires the timers until the whole overlay has been presented count more
  // times, letting a millisecond pass before each round. Every round may
  // only present the whole overlay and draw random numbers.
  void RunFrames(int count) {
    const int64_t target = wholePresents_ + count;
    bool onlyFrameCalls = true, allDone = true;
    int rounds = 0;
    while (wholePresents_ < target && rounds < kMaxTimerRounds) {
      ++rounds;
      clock_.Pass(1);
      FireOnce(&onlyFrameCalls, &allDone);
    }
    CheckEq(wholePresents_ - (target - count), count, "frames presented by the timer");
    Check(onlyFrameCalls, "a timer call only draws random numbers and presents the whole overlay");
    Check(allDone, "the timer callback returns TIMER_DONE");
  }

  void FireOnce(bool* onlyFrameCalls, bool* allDone) {
    BeginStep();
    for (int32_t result : engine_.FireTimers())
      if (result != kTimerDone) *allDone = false;
    for (const std::string& line : engine_.Log().Lines())
      if (line != "Random -1 0" && line != PresentWhole(overlayId_)) *onlyFrameCalls = false;
    EndStep();
  }

  static std::string PresentWhole(int32_t id) { return Words({"PresentRect", N(id), "0 0", N(W), N(H), "0 0 0"}); }
  static std::string Present(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    return Words({"PresentRect", N(id), N(x), N(y), N(w), N(h), N(x), N(y), "0"});
  }
  std::vector<std::string> AdoptCalls(int32_t id) const {
    return {"GetScreenSurface", "GetSurfaceOrigin " + N(id), "GetSurfaceSize " + N(id), "GetSurfaceBits " + N(id),
            "SetScreenSurface " + N(overlayId_) + " 0 0"};
  }
  std::vector<std::string> OverlayStillShownCalls() const {
    return {"GetScreenSurface", "GetSurfaceOrigin " + N(overlayId_)};
  }
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // ---- the scene ----
  void PrepareEngine() {
    stage_ = "engine";
    screenId_ = engine_.CreateSurface(kScreenSurfaceWidth, kScreenSurfaceHeight);
    mirrorId_ = engine_.CreateSurface(W, H);
    secondScreenId_ = engine_.CreateSurface(W, H);
    Check(screenId_ > 0 && mirrorId_ > 0 && secondScreenId_ > 0, "the engine made its three surfaces");
    Paint(*engine_.FindSurface(screenId_), ScreenPattern);
    Paint(*engine_.FindSurface(mirrorId_), MirrorPattern);
    Paint(*engine_.FindSurface(secondScreenId_), SecondScreenPattern);
    engine_.SwitchScreen(screenId_, 0, 0);
    expectedScreen_ = *engine_.FindSurface(screenId_);
    expectedMirror_ = *engine_.FindSurface(mirrorId_);
    expectedSecond_ = *engine_.FindSurface(secondScreenId_);

    const struct {
      const char* name;
      std::vector<uint8_t> alpha;
      int32_t width, height;
    } images[] = {{"flake-small", SmallFlake(), 3, 3},
                  {"flake-big", BigFlake(), 5, 5},
                  {"hill", HillMask(), kHillWidth, kHillHeight}};
    for (const auto& image : images) {
      std::optional<vengine::EncodedAlphaImage> encoded =
          vengine::EncodeAlphaRecord(image.alpha.data(), image.width, image.height);
      Check(encoded.has_value(), std::string("packed the image record ") + image.name);
      if (encoded) engine_.Images().AddRecord(image.name, std::move(encoded->record));
    }
    engine_.SetStringVar("big", "flake-big");
    engine_.SetNumberVar("restore", 1);
    engine_.SetDrawHook(exports_.hookDrawDC);
  }

  void CreateAndLoad() {
    stage_ = "create";
    BeginStep();
    CheckEq(exports_.createFilter(&engine_), 0, "CreateFilter");
    CheckCalls({"AllocSurfaceId"}, "creation asks for one surface id and nothing else");
    CheckEq(static_cast<int64_t>(engine_.FilterSurfaceIds()), 1, "surface ids held by the filter");

    stage_ = "images";
    CheckEq(Command(ArgList().Num(CommandLoadFlakeImage).Str("flake-small").Num(0)), FILTER_OK, "LoadFlakeImage flake-small into slot 0");
    CheckEq(Command(ArgList().Num(CommandLoadFlakeImage).StrVar("big").Num(1)), FILTER_OK, "LoadFlakeImage $big into slot 1");
    CheckEq(static_cast<int64_t>(engine_.LiveImageRecords()), 0, "image records still held");

    stage_ = "regions";
    CheckEq(Command(ArgList().Num(CommandSetLayerClip).Num(0).Num(0).Num(0).Num(W).Num(H)), FILTER_OK, "SetLayerClip 0: the screen");
    CheckEq(Command(ArgList().Num(CommandSetLayerRegion).Num(1)), FILTER_OK, "SetLayerRegion 1: the default region");
    CheckEq(Command(ArgList().Num(CommandSetLayerRegion).Num(2).Str("hill").Num(kHillX).Num(kHillY).Num(200)), FILTER_OK,
            "SetLayerRegion 2: the hill mask");
    CheckEq(Command(ArgList().Num(CommandSetLayerClip).Num(2).Num(16).Num(16).Num(128).Num(96)), FILTER_OK,
            "SetLayerClip 2: a smaller rectangle");
    CheckEq(static_cast<int64_t>(engine_.LiveImageRecords()), 0, "image records still held");

    stage_ = "groups";
    CheckEq(Command(ArgList().Num(CommandSetWind).Num(4).Num(2)), FILTER_OK, "SetWind 4 2");
    // Four random numbers a flake (x, dx, dy, y or delay); a second group
    // respawns the whole layer.
    const struct {
      ArgList args;
      int64_t randomCalls;
      const char* what;
    } groups[] = {
        {ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(24).Num(256), 24 * 4, "24 small flakes in layer 0"},
        {ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(6).Num(160), 30 * 4, "6 big flakes in layer 0"},
        {ArgList().Num(CommandAddFlakeGroup).Num(1).Num(1).Num(12).Num(200).Num(1), 12 * 4, "12 big flakes from the top in layer 1"},
        {ArgList().Num(CommandAddFlakeGroup).Num(2).Num(0).Num(10).Num(256).Num(0), 10 * 4, "10 small flakes in layer 2"},
    };
    for (const auto& group : groups) {
      const uint64_t before = engine_.RandomCalls();
      CheckEq(Command(group.args), FILTER_OK, std::string("AddFlakeGroup: ") + group.what);
      CheckEq(static_cast<int64_t>(engine_.RandomCalls() - before), group.randomCalls,
              std::string("random numbers for ") + group.what);
    }

    stage_ = "show";
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(0).Num(1).Num(1).Num(1).Num(2).Num(1)), FILTER_OK,
            "ShowLayers 0, 1 and 2");
    CheckCalls({}, "showing layers before the start presents nothing");
    CheckSurface(screenId_, expectedScreen_, "the screen surface is untouched");
    CheckQuiet();
  }

  void StartAndRun() {
    stage_ = "start";
    CheckEq(Command(ArgList().Num(CommandStartSnow)), FILTER_OK, "StartSnow");
    const std::vector<std::string> lines = engine_.Log().Lines();
    if (!lines.empty() && vengine::OperationOf(lines[0]) == "AllocSurfaceBits")
      overlayId_ = std::atoi(lines[0].c_str() + std::string("AllocSurfaceBits ").size());
    const Surface* overlay = engine_.FindSurface(overlayId_);
    Check(overlay != nullptr && overlay->fromAllocSurfaceId && !overlay->bits.empty(),
          "the overlay's pixels belong to the id the filter was given");
    if (overlay == nullptr || overlay->bits.empty()) return;
    CheckCalls(Join({"AllocSurfaceBits " + N(overlayId_) + " " + N(W) + " " + N(H)},
                    Join(AdoptCalls(screenId_), {"AddTimer -15 0"})),
               "StartSnow: overlay pixels, adoption of the screen surface, one timer");
    CheckEq(engine_.ShownSurface(), overlayId_, "the engine shows the overlay");
    CheckEq(static_cast<int64_t>(engine_.TimerCount()), 1, "timers registered");
    firstTimer_ = engine_.TimerCount() == 1 ? engine_.Timers()[0].handle : 0;
    CheckPicture(Overlay(), ScreenPicture(screenId_), "the overlay starts as a copy of the visible screen");
    CheckEq(Command(ArgList().Num(CommandStartSnow)), FILTER_OK, "StartSnow while running");
    CheckCalls({}, "StartSnow while running calls nothing");
    CheckEq(static_cast<int64_t>(engine_.TimerCount()), 1, "still one timer");

    stage_ = "first-frame";
    bool onlyFrameCalls = true, allDone = true;
    FireOnce(&onlyFrameCalls, &allDone);
    CheckEq(wholePresents_, 1, "the first timer call runs a frame at once");
    Check(onlyFrameCalls && allDone, "the first frame only draws random numbers and presents the overlay");

    stage_ = "frames";
    RunFrames(5);
    Check(CheckOverlayOverScreen(screenId_, "after six frames") > 0, "flakes are on the overlay");
    CheckSurface(screenId_, expectedScreen_, "the snow leaves the screen surface alone");
    CheckQuiet();
  }

  // Steps that may redraw (draws, ShowLayers, a resume) run right after a
  // frame, with only cheap checks between them, so that with the real clock
  // no frame falls due during them; the pixel checks follow.
  void DrawWhileSnowing() {
    stage_ = "draw-screen";
    RunFrames(1);
    CheckEq(DrawRect(screenId_, 100, 10, 13, 7, kGreen), 0, "Hook_DrawDC for a rectangle of the screen surface");
    CheckCalls(Join(OverlayStillShownCalls(), {"WaitIdle", Present(overlayId_, 96, 10, 24, 7)}),
               "the widened rectangle is refreshed and presented");
    const vengine::RgbImage picture = vengine::SolidImage(20, 10, Rgb{40, 90, 120});
    CheckEq(DrawPicture(screenId_, 150, 50, picture), 0, "Hook_DrawDC for a picture across the screen's right edge");
    CheckCalls(Join(OverlayStillShownCalls(), {"WaitIdle", Present(overlayId_, 144, 50, 32, 10)}),
               "a rectangle past the right edge is refreshed up to the edge");
    vengine::FillRect(expectedScreen_, 100, 10, 13, 7, kGreen);
    vengine::BlitImage(expectedScreen_, 150, 50, picture);
    CheckSurface(screenId_, expectedScreen_, "the screen surface holds what the engine drew");
    CheckOverlayOverScreen(screenId_, "after drawing");

    stage_ = "frames-after-drawing";
    RunFrames(3);
    CheckOverlayOverScreen(screenId_, "three frames later");
    CheckQuiet();
  }

  static constexpr int32_t kMirrorRectX = 24;
  static constexpr int32_t kMirrorRectY = 30;
  static constexpr int32_t kMirrorRectWidth = 20;
  static constexpr int32_t kMirrorRectWidened = 24;
  static constexpr int32_t kMirrorRectHeight = 10;

  void UseTheMirror() {
    stage_ = "mirror";
    RunFrames(1);
    CheckEq(Command(ArgList().Num(CommandBindMirrorSurface).Num(mirrorId_).Num(0)), FILTER_OK, "BindMirrorSurface, mode 0");
    CheckCalls({"GetSurfaceBits " + N(screenId_), "GetSurfaceBits " + N(mirrorId_), "GetSurfaceOrigin " + N(screenId_),
                "GetSurfaceSize " + N(screenId_), "GetSurfaceOrigin " + N(mirrorId_), "GetSurfaceSize " + N(mirrorId_)},
               "binding looks up both surfaces");
    CheckEq(DrawRect(mirrorId_, kMirrorRectX, kMirrorRectY, kMirrorRectWidth, kMirrorRectHeight, kRed), 0,
            "Hook_DrawDC for the mirror");
    CheckCalls(Join(OverlayStillShownCalls(),
                    {"WaitIdle", Present(overlayId_, kMirrorRectX, kMirrorRectY, kMirrorRectWidth, kMirrorRectHeight)}),
               "the mirror's rectangle is presented as drawn, not widened");
    CheckEq(DrawRect(secondScreenId_, 0, 0, 8, 8, kYellow), 0,
            "Hook_DrawDC for another surface while a mirror is bound");
    CheckCalls(Join(OverlayStillShownCalls(), {"WaitIdle", Present(overlayId_, 0, 0, 8, 8)}),
               "with a mirror bound, any surface's rectangle is refreshed from the screen surface");
    vengine::FillRect(expectedMirror_, kMirrorRectX, kMirrorRectY, kMirrorRectWidth, kMirrorRectHeight, kRed);
    vengine::CopyRect(expectedScreen_, kMirrorRectX, kMirrorRectY, expectedMirror_, kMirrorRectX, kMirrorRectY,
                      kMirrorRectWidened, kMirrorRectHeight);
    vengine::FillRect(expectedSecond_, 0, 0, 8, 8, kYellow);
    CheckSurface(mirrorId_, expectedMirror_, "the mirror holds what the engine drew");
    CheckSurface(screenId_, expectedScreen_, "the widened mirror rectangle was copied into the screen surface");
    CheckOverlayRectIsMirror("right after the copy");
    CheckOverlayOverScreen(screenId_, "right after the copy");

    stage_ = "frames-with-mirror";
    RunFrames(3);
    CheckOverlayRectIsMirror("three frames later");
    CheckOverlayOverScreen(screenId_, "three frames later");

    stage_ = "mirror-marks-all";
    CheckEq(Command(ArgList().Num(CommandBindMirrorSurface).Num(mirrorId_).Num(2)), FILTER_OK, "BindMirrorSurface, mode 2");
    RunFrames(1);
    CheckEq(DrawRect(mirrorId_, 64, 64, 8, 8, kBlue), 0, "Hook_DrawDC for the mirror in mode 2");
    CheckCalls(Join(OverlayStillShownCalls(), {"WaitIdle", Present(overlayId_, 64, 64, 8, 8)}),
               "mode 2 presents the rectangle");
    vengine::FillRect(expectedMirror_, 64, 64, 8, 8, kBlue);
    CheckSurface(screenId_, expectedScreen_, "mode 2 copies nothing");
    CheckPicture(Overlay(), ScreenPicture(screenId_),
                 "with every pixel excluded, a frame erases all snow and the mirror copies nothing");

    stage_ = "mirror-unbound";
    CheckEq(Command(ArgList().Num(CommandBindMirrorSurface)), FILTER_OK, "BindMirrorSurface without arguments");
    CheckCalls({}, "unbinding asks the engine for nothing");
    RunFrames(3);
    CheckEq(DrawRect(mirrorId_, 0, 0, 8, 8, kGreen), 0, "Hook_DrawDC for the unbound mirror");
    CheckCalls(OverlayStillShownCalls(), "an unbound mirror is only a reason to look at the screen");
    vengine::FillRect(expectedMirror_, 0, 0, 8, 8, kGreen);
    Check(CheckOverlayOverScreen(screenId_, "three frames after unbinding") > 0, "the snow is back");
    CheckSurface(screenId_, expectedScreen_, "the screen surface is unchanged");
    CheckQuiet();
  }

  void HideAndShowALayer() {
    stage_ = "hide-layer";
    RunFrames(1);
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(2).Num(0)), FILTER_OK, "ShowLayers: hide layer 2");
    CheckCalls({Present(overlayId_, kHillX, kHillY, kHillWidth, kHillHeight)}, "hiding redraws the layer's region");
    RunFrames(2);
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(2).Num(1)), FILTER_OK, "ShowLayers: show layer 2");
    CheckCalls({Present(overlayId_, kHillX, kHillY, kHillWidth, kHillHeight)}, "showing redraws the layer's region");
    RunFrames(2);
    CheckOverlayOverScreen(screenId_, "after hiding and showing");
    CheckQuiet();
  }

  void PauseAndResumeKeepingTheFrame() {
    stage_ = "pause";
    const Picture frame = Overlay();
    const Picture background = ScreenPicture(screenId_);
    CheckEq(Command(ArgList().Num(CommandTogglePause)), FILTER_OK, "TogglePause: pause");
    CheckCalls({"SetScreenSurface " + N(screenId_) + " 0 0", PresentWhole(screenId_)},
               "pausing shows and presents the screen surface");
    CheckEq(engine_.ShownSurface(), screenId_, "the engine shows its screen surface");
    PutVisible(expectedScreen_, frame);
    CheckSurface(screenId_, expectedScreen_, "the screen surface holds the frame, the rest of it untouched");
    CheckPicture(Overlay(), background, "the overlay holds the background");
    CheckPicture(Visible(engine_.Display()), frame, "the display still shows the frame");

    wholePresentsAtPause_ = wholePresents_;
    clock_.Pass(100);
    bool quiet = true, allDone = true;
    for (int i = 0; i < 3; ++i) {
      BeginStep();
      for (int32_t result : engine_.FireTimers())
        if (result != kTimerDone) allDone = false;
      if (!engine_.Log().Lines().empty()) quiet = false;
      EndStep();
    }
    Check(quiet && allDone, "while paused the timer returns TIMER_DONE and calls nothing");
    CheckEq(DrawRect(screenId_, 8, 8, 8, 8, kBlue), 1, "Hook_DrawDC while paused");
    CheckCalls({}, "drawing while paused makes no call into the engine");
    vengine::FillRect(expectedScreen_, 8, 8, 8, 8, kBlue);
    const int32_t others[] = {mirrorId_, secondScreenId_, overlayId_};
    for (int32_t id : others) {
      BeginStep();
      CheckEq(Hook(engine_.CallDrawHook(id, 0, 0, 16, 16, 0, 0)), 1, "Hook_DrawDC for surface " + N(id) + " while paused");
      CheckCalls({}, "the draw hook for surface " + N(id) + " calls nothing while paused");
    }
    Check(engine_.DisplayPixel(8, 8) == std::optional<Rgb>(kBlue), "the engine shows its own drawing");
    CheckPicture(Overlay(), background, "the overlay still holds the background");
    CheckEq(wholePresents_, wholePresentsAtPause_, "no frame while paused");

    stage_ = "resume";
    // The pause outlasted the frame interval: resuming runs the due frame.
    CheckEq(Command(ArgList().Num(CommandTogglePause)), FILTER_OK, "TogglePause: resume without flag, a frame being due");
    CheckCalls(Join(AdoptCalls(screenId_), {PresentWhole(overlayId_)}),
               "resuming adopts the screen surface again and runs the due frame");
    CheckEq(wholePresents_ - wholePresentsAtPause_, 1, "one frame at the resume");
    CheckEq(engine_.ShownSurface(), overlayId_, "the engine shows the overlay again");
    CheckSurface(screenId_, expectedScreen_, "the screen surface keeps the paused frame");
    CheckOverlayOverScreen(screenId_, "after resuming");
    RunFrames(2);
    CheckOverlayOverScreen(screenId_, "two frames after resuming");
    CheckQuiet();
  }

  void PauseAndResumeRestoringTheBackground() {
    stage_ = "pause-restore";
    RunFrames(1);
    const Surface before = *engine_.FindSurface(screenId_);
    CheckEq(Command(ArgList().Num(CommandTogglePause)), FILTER_OK, "TogglePause: pause");
    // At once, before the next frame is due: a redraw, not a frame.
    CheckEq(Command(ArgList().Num(CommandTogglePause).NumVar("restore")), FILTER_OK, "TogglePause: resume with $restore = 1");
    CheckCalls(Join(AdoptCalls(screenId_), {PresentWhole(overlayId_)}),
               "resuming redraws and presents the whole overlay");
    expectedScreen_ = before;
    CheckSurface(screenId_, expectedScreen_, "the screen surface has its background back");
    CheckOverlayOverScreen(screenId_, "after resuming with the flag");
    RunFrames(2);
    CheckQuiet();
  }

  void SwitchTheScreen() {
    stage_ = "switch-screen";
    const int32_t oldScreen = screenId_;
    RunFrames(1);
    engine_.SwitchScreen(secondScreenId_, 0, 0);
    screenId_ = secondScreenId_;
    CheckEq(Notify(secondScreenId_, 0, 0, W, H), 0, "Hook_DrawDC for all of the new screen surface");
    CheckCalls(Join(AdoptCalls(secondScreenId_), {"WaitIdle", PresentWhole(overlayId_)}),
               "the new screen surface is adopted, the overlay put back and refreshed");
    CheckEq(DrawRect(secondScreenId_, 60, 60, 16, 8, kYellow), 0, "Hook_DrawDC for the new screen surface");
    CheckCalls(Join(OverlayStillShownCalls(), {"WaitIdle", Present(overlayId_, 56, 60, 24, 8)}),
               "drawing into the new screen surface refreshes the widened rectangle");
    vengine::FillRect(expectedSecond_, 60, 60, 16, 8, kYellow);
    CheckEq(engine_.ShownSurface(), overlayId_, "the engine shows the overlay");
    CheckOverlayOverScreen(secondScreenId_, "after the switch");
    RunFrames(3);
    CheckOverlayOverScreen(secondScreenId_, "three frames after the switch");
    CheckSurface(secondScreenId_, expectedSecond_, "the new screen surface holds only the engine's drawing");
    CheckSurface(oldScreen, expectedScreen_, "the old screen surface is left alone");
    CheckQuiet();
  }

  void StopAndStartAgain() {
    stage_ = "stop";
    const Picture lastFrame = Overlay();
    CheckEq(Command(ArgList().Num(CommandStopSnow)), FILTER_OK, "StopSnow");
    CheckCalls({"RemoveTimer " + N(static_cast<int64_t>(firstTimer_)), "SetScreenSurface " + N(screenId_) + " 0 0",
                PresentWhole(screenId_), "FreeSurfaceBits " + N(overlayId_)},
               "stopping removes the timer, hands the screen back, presents it, frees the overlay pixels");
    PutVisible(expectedSecond_, lastFrame);
    CheckSurface(screenId_, expectedSecond_, "the last frame stays in the screen surface");
    CheckPicture(Visible(engine_.Display()), lastFrame, "the display shows the last frame");
    CheckEq(engine_.ShownSurface(), screenId_, "the engine shows its screen surface");
    CheckEq(static_cast<int64_t>(engine_.TimerCount()), 0, "timers registered");
    const Surface* overlay = engine_.FindSurface(overlayId_);
    Check(overlay != nullptr && overlay->bits.empty(), "the overlay id stays, its pixels are gone");
    CheckEq(static_cast<int64_t>(engine_.FilterSurfaceIds()), 1, "surface ids held by the filter");

    CheckEq(Command(ArgList().Num(CommandStartSnow)), FILTER_ERROR, "StartSnow after the stop, with no flakes left");
    CheckCalls({}, "the refused start calls nothing");
    CheckEq(Command(ArgList().Num(CommandTogglePause)), FILTER_OK, "TogglePause while stopped");
    CheckCalls({}, "the pause while stopped calls nothing");
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_ERROR, "ShowLayers with no flakes left");
    BeginStep();
    CheckEq(Hook(engine_.NotifyDrawn(screenId_, 0, 0, 8, 8)), 1, "Hook_DrawDC while stopped");
    CheckCalls({}, "the draw hook while stopped calls nothing");

    stage_ = "start-again";
    CheckEq(Command(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(0).Num(16).Num(256)), FILTER_OK, "AddFlakeGroup: 16 flakes in layer 0");
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK, "ShowLayers 0");
    CheckEq(Command(ArgList().Num(CommandStartSnow)), FILTER_OK, "StartSnow again");
    CheckCalls(Join({"AllocSurfaceBits " + N(overlayId_) + " " + N(W) + " " + N(H)},
                    Join(AdoptCalls(screenId_), {"AddTimer -15 0"})),
               "the second start takes over the screen again");
    secondTimer_ = engine_.TimerCount() == 1 ? engine_.Timers()[0].handle : 0;
    Check(secondTimer_ != 0 && secondTimer_ != firstTimer_, "a new timer");
    CheckPicture(Overlay(), ScreenPicture(screenId_), "the overlay starts from the screen surface with the last frame");
    const int64_t before = wholePresents_;
    bool onlyFrameCalls = true, allDone = true;
    FireOnce(&onlyFrameCalls, &allDone);
    CheckEq(wholePresents_ - before, 1, "the first timer call after the new start runs a frame");
    RunFrames(4);
    Check(CheckOverlayOverScreen(screenId_, "after the new start") > 0, "flakes are on the overlay");
    CheckQuiet();
  }

  void StopWhilePausedAndStartAgain() {
    stage_ = "stop-paused";
    CheckEq(Command(ArgList().Num(CommandTogglePause)), FILTER_OK, "TogglePause: pause");
    const Surface paused = *engine_.FindSurface(screenId_);
    CheckEq(Command(ArgList().Num(CommandStopSnow)), FILTER_OK, "StopSnow while paused");
    CheckCalls({"RemoveTimer " + N(static_cast<int64_t>(secondTimer_)), "FreeSurfaceBits " + N(overlayId_)},
               "stopping while paused neither shows nor presents anything");
    CheckSurface(screenId_, paused, "the screen surface keeps the paused frame");
    CheckEq(engine_.ShownSurface(), screenId_, "the engine shows its screen surface");
    CheckEq(static_cast<int64_t>(engine_.TimerCount()), 0, "timers registered");

    stage_ = "third-start";
    CheckEq(Command(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(1).Num(8).Num(220)), FILTER_OK, "AddFlakeGroup: 8 big flakes in layer 0");
    CheckEq(Command(ArgList().Num(CommandShowLayers).Num(0).Num(1)), FILTER_OK, "ShowLayers 0");
    CheckEq(Command(ArgList().Num(CommandStartSnow)), FILTER_OK, "StartSnow after a stop while paused");
    thirdTimer_ = engine_.TimerCount() == 1 ? engine_.Timers()[0].handle : 0;
    CheckEq(engine_.ShownSurface(), overlayId_, "the engine shows the overlay");
    RunFrames(3);
    Check(CheckOverlayOverScreen(screenId_, "after the third start") > 0, "flakes are on the overlay");
    CheckQuiet();
  }

  void DeleteWhileRunning() {
    stage_ = "delete";
    const Picture lastFrame = Overlay();
    expectedSecond_ = *engine_.FindSurface(screenId_);
    PutVisible(expectedSecond_, lastFrame);
    BeginStep();
    CheckEq(exports_.deleteFilter(), 0, "DeleteFilter while running");
    CheckCalls({"RemoveTimer " + N(static_cast<int64_t>(thirdTimer_)), "SetScreenSurface " + N(screenId_) + " 0 0",
                PresentWhole(screenId_), "FreeSurfaceBits " + N(overlayId_), "FreeSurfaceId " + N(overlayId_)},
               "deleting stops the snow and gives the overlay id back");
    CheckSurface(screenId_, expectedSecond_, "the last frame stays in the screen surface");
    CheckEq(engine_.ShownSurface(), screenId_, "the engine shows its screen surface");
    Check(engine_.FindSurface(overlayId_) == nullptr, "the overlay surface is gone");
    CheckEq(static_cast<int64_t>(engine_.FilterSurfaceIds()), 0, "surface ids held by the filter");
    CheckEq(static_cast<int64_t>(engine_.TimerCount()), 0, "timers registered");
    CheckEq(static_cast<int64_t>(engine_.LiveImageRecords()), 0, "image records held");
    CheckQuiet();
  }

  static constexpr int kMaxTimerRounds = 5000;

  Engine& engine_;
  const vengine::FilterExports& exports_;
  SceneClock& clock_;
  std::FILE* progress_;
  SceneOutcome outcome_;
  std::string stage_;

  int32_t screenId_ = -1, mirrorId_ = -1, secondScreenId_ = -1, overlayId_ = -1;
  uintptr_t firstTimer_ = 0, secondTimer_ = 0, thirdTimer_ = 0;
  Surface expectedScreen_, expectedMirror_, expectedSecond_;
  size_t presentsSeen_ = 0;
  int64_t wholePresents_ = 0;
  int64_t wholePresentsAtPause_ = 0;
};

}  // namespace

SceneOutcome RunScene(vengine::Engine& engine, const vengine::FilterExports& exports, SceneClock& clock,
                      std::FILE* progress) {
  return SceneRun(engine, exports, clock, progress).Run();
}

}  // namespace scene
