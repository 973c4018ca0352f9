// A stream of engine events decoded from the fuzzer's bytes: script
// commands of every number with any argument kinds and values, timer calls
// with the clock moved on, drawing hooks for every surface (screen, mirror,
// overlay, unknown ids) with any rectangles, screen switches and surface
// size changes, heap failures, reloads of the filter and frames that only
// move the flakes, on a small screen that is not a multiple of 8 pixels
// wide. The filter's invariants are
// checked after every event (fuzz/filter_session.h).
//
// The host keeps its side of the contract, as the real engine does: the
// surface it shows as its screen covers the screen from its origin, and it
// never moves the pixels of a surface that the filter holds (the overlay,
// the adopted screen surface, the mirror). Everything else is the fuzzer's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anim/flake_motion.h"
#include "anim/frame_tick.h"
#include "engine/engine.h"
#include "fuzz/byte_reader.h"
#include "fuzz/filter_session.h"
#include "fuzz/fuzz_images.h"
#include "plugin/filter_state.h"
#include "plugin/processor_features.h"

namespace {

using fuzz::ByteReader;
using fuzz::FilterSession;
using vengine::ArgList;

constexpr int32_t kScreenWidth = 37;
constexpr int32_t kScreenHeight = 23;
constexpr size_t kMaxSurfaces = 10;
constexpr int32_t kMaxArgs = 12;
// Flakes per group: more only makes each frame slower. Counts that the
// filter refuses (below 1, above its limit) still reach it.
constexpr int32_t kMaxFuzzGroupFlakes = 16;
constexpr int32_t kFlakeCountPosition = 3;

class EventScript {
 public:
  EventScript(FilterSession& session, ByteReader& in) : session_(session), in_(in) {
    vengine::Engine& engine = session_.engine();
    for (const fuzz::FuzzImage& image : fuzz::FuzzImages(kScreenWidth, kScreenHeight))
      fuzz::PutImage(engine.Images(), image.name, image);
    // The screen surface exactly, a larger one to be shown from an origin
    // inside it, and mirrors smaller and larger than the screen.
    const int32_t screen = engine.CreateSurface(kScreenWidth, kScreenHeight);
    surfaces_.push_back(screen);
    surfaces_.push_back(engine.CreateSurface(kScreenWidth + 13, kScreenHeight + 9));
    surfaces_.push_back(engine.CreateSurface(13, 7));
    surfaces_.push_back(engine.CreateSurface(kScreenWidth + 20, kScreenHeight + 20));
    surfaces_.push_back(engine.CreateSurface(3, 50));
    for (size_t i = 0; i < surfaces_.size(); ++i)
      engine.FillSurface(surfaces_[i], 0, 0, 100, 100, vengine::Rgb{static_cast<uint8_t>(40 * i), 90, 200});
    engine.SwitchScreen(screen, 0, 0);
  }

  void Run() {
    while (!in_.AtEnd()) {
      const uint8_t op = in_.U8();
      switch (op % 16) {
        case 0: case 1: case 2: case 3: case 4: case 5:
          Command();
          break;
        case 6:
          SetUp();
          break;
        case 7: case 8:
          Ticks();
          break;
        case 9:
          RawHook();
          break;
        case 10:
          EngineDraws();
          break;
        case 11:
          SwitchScreen();
          break;
        case 12:
          Resize();
          break;
        case 13:
          ReplaceImage();
          break;
        default:
          Rare();
          break;
      }
    }
  }

 private:
  // ---- script commands ----

  std::string Text() {
    const uint8_t pick = in_.U8();
    const std::vector<fuzz::FuzzImage>& images = fuzz::FuzzImages(kScreenWidth, kScreenHeight);
    if (pick < 0xE0) return images[pick % images.size()].name;
    if (pick < 0xF0) return pick & 1 ? "" : "no-such-image";
    return in_.Bytes(24);
  }

  // A number as the flake count of AddFlakeGroup: counts the filter would
  // take but that would only slow the fuzzer are folded into 1..16.
  static int32_t FoldedCount(int32_t count) {
    if (count > kMaxFuzzGroupFlakes && count <= kMaxGroupFlakes) return 1 + count % kMaxFuzzGroupFlakes;
    return count;
  }

  void NumberNode(ArgList& list, int32_t position, int32_t value, uint8_t kind) {
    const std::string name = std::to_string(position);
    switch (kind % 4) {
      case 1:
        session_.engine().SetNumberVar("n" + name, value);
        list.NumVar("n" + name);
        break;
      case 2:
        session_.engine().SetNumberRef("r" + name, value);
        list.NumRef("r" + name);
        break;
      default:
        list.Num(value);
        break;
    }
  }

  // One argument node of any kind. Texts are the only pointers a node
  // carries; the host only ever hands over real ones (kind 3 is never raw).
  void AnyNode(ArgList& list, int32_t position, int32_t command) {
    const uint8_t kind = in_.U8();
    switch (kind % 16) {
      case 10: case 11:
        list.Str(Text());
        return;
      case 12: {
        const std::string name = "s" + std::to_string(position);
        session_.engine().SetStringVar(name, Text());
        list.StrVar(name);
        return;
      }
      case 13:
        if (kind & 0x10)
          list.NumVar("never-set");
        else
          list.StrVar("never-set");
        return;
      case 14: {
        static constexpr int32_t kOtherKinds[] = {0, 5, 6, 8, 9, -1, INT32_MIN, INT32_MAX};
        list.Other(kOtherKinds[in_.Below(8)], static_cast<intptr_t>(in_.U32()));
        return;
      }
      case 15: {
        // Handles that no variable has, and a number in a full-width value.
        static constexpr int32_t kHandleKinds[] = {ArgNumberRef, ArgNumberVar, ArgStringVar, ArgNumber};
        const int32_t k = kHandleKinds[in_.Below(4)];
        intptr_t value = static_cast<intptr_t>(in_.U32());
        if (k == ArgNumber) value = static_cast<intptr_t>(static_cast<uint64_t>(in_.U32()) << 32 | in_.U32());
        list.Other(k, value);
        return;
      }
      default: {
        int32_t value = in_.Number();
        if (command == CommandAddFlakeGroup && position == kFlakeCountPosition) value = FoldedCount(value);
        NumberNode(list, position, value, static_cast<uint8_t>(kind >> 4));
        return;
      }
    }
  }

  void Command() {
    const uint8_t form = in_.U8();
    ArgList list;
    int32_t command = form % FilterCommandCount;
    if ((form & 0xC0) == 0xC0) {
      command = in_.Number();  // numbers outside the commands included
    } else if ((form & 0xC0) == 0x80) {
      // Not a number in the first node, or no node at all.
      const uint8_t what = in_.U8() % 4;
      if (what == 0) {
        session_.Command(list, "FilterFunc(null)");
        return;
      }
      if (what == 1) list.Str(Text());
      if (what == 2) list.StrVar("never-set");
      if (what == 3) list.Other(5, 0);
      command = -1;
    }
    if (list.Size() == 0) NumberNode(list, 0, command, static_cast<uint8_t>(form >> 4 & 3));
    const int32_t count = static_cast<int32_t>(in_.Below(kMaxArgs + 1));
    for (int32_t position = 1; position <= count; ++position) AnyNode(list, position, command);
    session_.Command(list, "FilterFunc");
  }

  // A script that does what scripts do, so that deep states come quickly:
  // an image, a region, a group, the layer shown, the snow started.
  void SetUp() {
    const std::vector<fuzz::FuzzImage>& images = fuzz::FuzzImages(kScreenWidth, kScreenHeight);
    const int32_t slot = static_cast<int32_t>(in_.Below(16));
    const int32_t layer = static_cast<int32_t>(in_.Below(16));
    const std::string& flake = images[in_.Below(4)].name;  // the small ones
    session_.Command(ArgList().Num(CommandLoadFlakeImage).Str(flake).Num(slot), "set-up LoadFlakeImage");
    const uint8_t region = in_.U8();
    if ((region & 3) == 1) session_.Command(ArgList().Num(CommandSetLayerRegion).Num(layer), "set-up SetLayerRegion");
    if ((region & 3) == 2) {
      const std::string& mask = images[in_.Below(static_cast<uint32_t>(images.size()))].name;
      session_.Command(ArgList().Num(CommandSetLayerRegion).Num(layer).Str(mask).Num(in_.Number()).Num(in_.Number()).Num(in_.Number()),
                       "set-up SetLayerRegion");
    }
    if (region & 0x10)
      session_.Command(ArgList().Num(CommandSetLayerClip).Num(layer).Num(in_.Number()).Num(in_.Number()).Num(in_.Number()).Num(in_.Number()),
                       "set-up SetLayerClip");
    ArgList group = ArgList().Num(CommandAddFlakeGroup).Num(layer).Num(slot).Num(1 + static_cast<int32_t>(in_.Below(kMaxFuzzGroupFlakes)));
    group.Num(in_.Number());
    if (region & 0x20) group.Num(1);
    session_.Command(group, "set-up AddFlakeGroup");
    session_.Command(ArgList().Num(CommandShowLayers).Num(layer).Num(1), "set-up ShowLayers");
    if (region & 0x40) session_.Command(ArgList().Num(CommandStartSnow), "set-up StartSnow");
  }

  // ---- the engine's own events ----

  void Ticks() {
    const int32_t rounds = 1 + static_cast<int32_t>(in_.Below(4));
    for (int32_t i = 0; i < rounds; ++i) {
      const uint8_t pick = in_.U8();
      uint32_t ms = 42;
      if (pick >= 0x80) ms = pick & 0x3F;
      if (pick >= 0xC0) ms = static_cast<uint32_t>(in_.Number());  // the clock may wrap
      session_.Tick(ms);
    }
  }

  int32_t AnySurfaceId() {
    const uint8_t pick = in_.U8();
    if (pick < 0xA0) return surfaces_[pick % surfaces_.size()];
    if (pick < 0xD0 && gState != nullptr) return gState->overlayId;
    return in_.Number();
  }

  void CheckHookResult(const std::optional<int32_t>& result) {
    if (result.has_value() && *result != 0 && *result != 1)
      session_.Fail("Hook_DrawDC", "it returned " + std::to_string(*result));
    session_.Check("Hook_DrawDC");
  }

  void RawHook() {
    const int32_t id = AnySurfaceId();
    const int32_t x = in_.Number(), y = in_.Number(), w = in_.Number(), h = in_.Number();
    const int32_t srcX = in_.Number(), srcY = in_.Number();
    CheckHookResult(session_.engine().CallDrawHook(id, x, y, w, h, srcX, srcY));
  }

  void EngineDraws() {
    const int32_t id = surfaces_[in_.Below(static_cast<uint32_t>(surfaces_.size()))];
    const int32_t x = in_.Number(), y = in_.Number(), w = in_.Number(), h = in_.Number();
    const vengine::Rgb colour{in_.U8(), in_.U8(), in_.U8()};
    CheckHookResult(session_.engine().DrawFilledRect(id, x, y, w, h, colour));
  }

  bool HeldByFilter(const vengine::Surface& surface) const {
    if (gState == nullptr || surface.bits.empty()) return false;
    const uint8_t* bits = surface.bits.data();
    return bits == gState->overlayBits || bits == gState->screenBits || bits == gState->mirrorBits;
  }

  // Every event reads all of its bytes before it decides anything, so that
  // an event the host would not make (and skips) does not shift the ones
  // after it.
  void SwitchScreen() {
    vengine::Engine& engine = session_.engine();
    int32_t id = surfaces_[in_.Below(static_cast<uint32_t>(surfaces_.size()))];
    const bool overlay = (in_.U8() & 7) == 0;
    const uint8_t xPick = in_.U8(), yPick = in_.U8();
    if (overlay && gState != nullptr && gState->overlayBits != nullptr) id = gState->overlayId;
    const vengine::Surface* surface = engine.FindSurface(id);
    // Only a surface that covers the screen from its origin is ever shown.
    if (surface == nullptr || surface->bits.empty() || surface->width < kScreenWidth ||
        surface->height < kScreenHeight)
      return;
    const int32_t x = xPick % (surface->width - kScreenWidth + 1);
    const int32_t y = yPick % (surface->height - kScreenHeight + 1);
    engine.SwitchScreen(id, x, y);
    session_.Check("a screen switch");
  }

  void Resize() {
    vengine::Engine& engine = session_.engine();
    const int32_t id = surfaces_[in_.Below(static_cast<uint32_t>(surfaces_.size()))];
    int32_t width = 1 + static_cast<int32_t>(in_.Below(90));
    int32_t height = 1 + static_cast<int32_t>(in_.Below(70));
    const vengine::Surface* surface = engine.FindSurface(id);
    if (surface == nullptr || HeldByFilter(*surface)) return;
    // The shown surface keeps covering the screen from its origin; so does
    // the one that the filter adopted last, even after it lost its pixels,
    // since a pause or a stop shows it again.
    if (engine.ShownSurface() == id || (gState != nullptr && gState->screenId == id)) {
      width = std::max(width, surface->originX + kScreenWidth);
      height = std::max(height, surface->originY + kScreenHeight);
    }
    engine.ResizeSurface(id, width, height);
    session_.Check("a surface size change");
  }

  void ReplaceImage() {
    const std::vector<fuzz::FuzzImage>& images = fuzz::FuzzImages(kScreenWidth, kScreenHeight);
    const fuzz::FuzzImage& name = images[in_.Below(static_cast<uint32_t>(images.size()))];
    const fuzz::FuzzImage& record = images[in_.Below(static_cast<uint32_t>(images.size()))];
    fuzz::PutImage(session_.engine().Images(), name.name, record);
  }

  // The engine takes the pixels of the surface that the running snow has
  // adopted as its screen, as the host may (docs/decisions.md): it shows
  // that surface without pixels and calls the drawing hook before anything
  // else. A surface that is also the bound mirror keeps its pixels.
  void DropScreenPixels() {
    vengine::Engine& engine = session_.engine();
    if (gState == nullptr || gState->timerHandle == 0 || gState->paused != 0 || gState->screenBits == nullptr ||
        gState->screenBits == gState->mirrorBits)
      return;
    const int32_t id = gState->screenId;
    engine.FreeSurfaceBits(id);
    engine.SwitchScreen(id, 0, 0);
    engine.CallDrawHook(id, 0, 0, kScreenWidth, kScreenHeight, 0, 0);
    session_.Check("the screen surface's pixels taken away");
  }

  void Rare() {
    switch (in_.U8() % 6) {
      case 0:
        session_.Recreate();
        break;
      case 1:
        session_.FailHeapAfter(static_cast<int32_t>(in_.Below(6)));
        break;
      case 2: {
        const int32_t width = 1 + static_cast<int32_t>(in_.Below(80));
        const int32_t height = 1 + static_cast<int32_t>(in_.Below(60));
        if (surfaces_.size() < kMaxSurfaces) surfaces_.push_back(session_.engine().CreateSurface(width, height));
        break;
      }
      case 3:
        DropScreenPixels();
        break;
      case 4:
        // Frames that only move the flakes, which a previewer asks for
        // between steps; here with anything at all in between.
        SetFrameDrawing(in_.U8() % 2 != 0 ? FrameDrawing::MovesOnly : FrameDrawing::Full);
        break;
      default:
        session_.engine().ReplayRandom({in_.U32(), in_.U32(), in_.U32(), 0u, 0xFFFFFFFFu});
        break;
    }
  }

  FilterSession& session_;
  ByteReader& in_;
  std::vector<int32_t> surfaces_;
};

// The processor the filter finds: no MMX (plain copies and the scalar
// compositing kernel, which the sanitizers see into) half of the time,
// else MMX, SSE with SSE2 (the SSE2 kernel), the AMD bit, or all of them
// with SSSE3 (the SSSE3 kernel).
CpuFeatureWords Processor(uint8_t pick) {
  switch (pick % 8) {
    case 4: return {kCpuidMmx, 0};
    case 5: return {kCpuidMmx | kCpuidSse | kCpuidSse2, 0};
    case 6: return {kCpuidMmx, kCpuidAmd3DNowExtensions};
    case 7: return {kCpuidMmx | kCpuidSse | kCpuidSse2, kCpuidAmd3DNowExtensions, kCpuidSsse3};
    default: return {0, 0};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const CpuFeatureWords cpu = Processor(in.U8());
  const uint32_t seed = in.U8();
  FilterSession session(kScreenWidth, kScreenHeight, seed, cpu);
  SetFrameDrawing(FrameDrawing::Full);
  EventScript script(session, in);
  script.Run();
  return 0;
}
