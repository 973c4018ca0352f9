// The emulated Vandrel engine: the host services that a filter module is
// handed, with everything around them that a test or a scene needs to drive
// the filter and watch what it does.
//
// Two sides:
//  * the HostServices operations (and the decoder and archive objects): what
//    the filter calls. Each call is written to the call log (call_log.h).
//  * the engine's own side (every other public member): making and drawing
//    surfaces, switching the screen, firing timers, setting variables,
//    running commands. None of it is logged.
//
// Everything is deterministic from the seed; nothing runs on its own.
#ifndef SNOW_ENGINE_ENGINE_H
#define SNOW_ENGINE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/call_log.h"
#include "engine/image_archive.h"
#include "engine/random_source.h"
#include "engine/script_args.h"
#include "engine/surface_drawing.h"
#include "engine/surfaces.h"
#include "engine/timers.h"
#include "snow/host_interface.h"

namespace vengine {

class Engine;

// One PresentRect call as the filter made it.
struct PresentedRect {
  int32_t surfaceId = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  int32_t zero = 0;
};

class EngineDecoder final : public HostDecoder {
 public:
  explicit EngineDecoder(Engine& engine) : engine_(engine) {}
  int32_t Unpack(void* dest, const void* packed, int32_t packedLength, int32_t zero) override;
  int32_t WaitIdle() override;

 private:
  Engine& engine_;
};

class EngineArchive final : public HostArchive {
 public:
  explicit EngineArchive(Engine& engine) : engine_(engine) {}
  const void* LoadImage(const char* name, int32_t a, int32_t b, int32_t c) override;

 private:
  Engine& engine_;
};

// What a checkpoint of the engine holds: the surfaces with their pixels,
// the display, the screen shown, the timers, the Random source. Not the
// logs, the variables, the image archive or the drawing hook, which stay
// as the engine has them.
struct EngineSnapshot {
  SurfaceTable surfaces;
  Surface display;
  bool displayUpdates = true;
  bool displayCurrent = true;
  bool presentDroppedWhileOff = false;
  int32_t shownId = -1;
  TimerTable timers;
  RandomSource random{0};
  uint64_t drawHookCalls = 0;
};

class Engine final : public HostServices {
 public:
  Engine(int32_t screenWidth, int32_t screenHeight, uint32_t seed);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- HostServices: the filter's calls, each logged ----
  int32_t GetScreenSurface() override;
  uint8_t* GetSurfaceBits(int32_t id) override;
  void GetSurfaceOrigin(SurfacePoint* out, int32_t id) override;
  void GetSurfaceSize(SurfaceSize* out, int32_t id) override;
  // Shows the surface as the screen from (x, y): the surface's origin becomes
  // (x, y). The display changes only when something is presented.
  int32_t SetScreenSurface(int32_t id, int32_t x, int32_t y) override;
  uint8_t* AllocSurfaceBits(int32_t id, int32_t width, int32_t height) override;
  void FreeSurfaceBits(int32_t id) override;
  int32_t ResolveNumberVar(intptr_t value, int32_t* out) override;
  int32_t ResolveNumberRef(intptr_t value, int32_t* out) override;
  int32_t ResolveStringVar(intptr_t value, const char** out) override;
  const ScriptArg* NextScriptArg(const ScriptArg* node) override;
  void FreeImageRecord(const void* record) override;
  // Copies the rectangle (x, y, w, h) of the surface to the display at
  // (x - originX, y - originY), clipped to both, and records the call.
  int32_t PresentRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t x2, int32_t y2,
                      int32_t zero) override;
  int32_t AllocSurfaceId(int32_t* out) override;
  void FreeSurfaceId(int32_t id) override;
  uintptr_t AddTimer(TimerCallback callback, int32_t period, int32_t zero) override;
  void RemoveTimer(uintptr_t handle) override;
  int32_t Random(int32_t a, int32_t b) override;

  // ---- Decoder and archive (reached through Decoder and Archive) ----
  // Inflates the packed data of a live record into dest, never more than
  // the bit buffer that the record's bitCount sizes; a pointer that is not
  // the packed data of a live record writes nothing. Returns bytes written.
  int32_t DecoderUnpack(void* dest, const void* packed, int32_t packedLength, int32_t zero);
  int32_t DecoderWaitIdle();
  const void* ArchiveLoadImage(const char* name, int32_t a, int32_t b, int32_t c);

  // ---- Surfaces ----
  // A surface with zero-filled pixels; -1 for a size outside 1..16384.
  int32_t CreateSurface(int32_t width, int32_t height, int32_t originX = 0, int32_t originY = 0);
  bool FreeSurface(int32_t id);
  const Surface* FindSurface(int32_t id) const;
  Surface* FindSurface(int32_t id);
  bool SetSurfaceOrigin(int32_t id, int32_t x, int32_t y);
  // New size, keeping the overlapping pixels (the pixel pointer changes).
  bool ResizeSurface(int32_t id, int32_t width, int32_t height);
  // Pixel changes only: no present, no drawing hook.
  bool FillSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour);
  bool BlitSurface(int32_t id, int32_t x, int32_t y, const RgbImage& image);
  std::optional<Rgb> PixelAt(int32_t id, int32_t x, int32_t y) const;
  size_t SurfaceCount() const { return surfaces_.Count(); }
  // Ids that AllocSurfaceId handed out and FreeSurfaceId has not taken back.
  size_t FilterSurfaceIds() const { return surfaces_.CountFromAllocSurfaceId(); }

  // ---- The screen ----
  int32_t ShownSurface() const { return shownId_; }
  // What a script's screen switch does: show the surface from (x, y) and
  // present all of it. Not a filter call, so not logged.
  bool SwitchScreen(int32_t id, int32_t x, int32_t y);
  // What the user sees: a screen-sized surface that presents update.
  const Surface& Display() const { return display_; }
  std::optional<Rgb> DisplayPixel(int32_t x, int32_t y) const;
  const std::vector<PresentedRect>& Presents() const { return presents_; }
  void ClearPresents() { presents_.clear(); }
  // A host that plays frames nobody sees may stop presents from copying
  // pixels to the display; everything else about a present (its record,
  // the shown surface) stays. The display's pixels are written by nothing
  // but presents and read by nothing in the engine, so they then only lag.
  // Once updates are on again, DisplayCurrent tells whether the display is
  // exactly what it would have been with updates on all along: no present
  // came while they were off, or one has since written every pixel of it.
  void SetDisplayUpdates(bool on);
  bool DisplayCurrent() const { return displayCurrent_; }

  // ---- Drawing as the engine does it ----
  // The drawing hook is optional; whoever loads the filter sets it.
  void SetDrawHook(HookDrawDCFn hook) { drawHook_ = hook; }
  // Draws into a surface (clipped to it), presents the drawn rectangle if the
  // surface is the one shown, then calls the hook for it:
  //   Hook_DrawDC(id, srcX - originX, srcY - originY, w, h, srcX, srcY)
  // where (srcX, srcY, w, h) is the drawn rectangle in the surface and
  // (originX, originY) the surface's origin, so the first rectangle is where
  // it lies on the screen. Returns the hook's result; nullopt when no hook
  // is set or nothing was drawn.
  std::optional<int32_t> DrawFilledRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                        Rgb colour);
  std::optional<int32_t> DrawImage(int32_t id, int32_t x, int32_t y, const RgbImage& image);
  // The hook call for a rectangle of the surface, as after drawing it, with
  // no pixel change and no present; not clipped.
  std::optional<int32_t> NotifyDrawn(int32_t id, int32_t srcX, int32_t srcY, int32_t width, int32_t height);
  // The hook with exactly these arguments.
  std::optional<int32_t> CallDrawHook(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                      int32_t srcX, int32_t srcY);
  uint64_t DrawHookCalls() const { return drawHookCalls_; }

  // ---- Timers ----
  // Calls every registered callback once, in the order they were added,
  // with the argument 0; a callback removed by an earlier one in the same
  // round is skipped. Returns the callbacks' results.
  std::vector<int32_t> FireTimers();
  size_t TimerCount() const { return timers_.Count(); }
  const std::vector<Timer>& Timers() const { return timers_.Timers(); }

  // ---- Random ----
  void ReplayRandom(std::vector<uint32_t> values) { random_.Replay(std::move(values)); }
  uint64_t RandomCalls() const { return random_.Calls(); }
  size_t RandomReplayRemaining() const { return random_.ReplayRemaining(); }
  uint64_t RandomReplayOverruns() const { return random_.ReplayOverruns(); }

  // ---- Script variables and commands ----
  void SetNumberVar(const std::string& name, int32_t value);
  void SetNumberRef(const std::string& name, int32_t value);
  void SetStringVar(const std::string& name, const std::string& text);
  std::optional<int32_t> NumberVar(const std::string& name) const;
  std::optional<int32_t> NumberRef(const std::string& name) const;
  // Runs a command: the list becomes ScriptArg nodes that live for the call,
  // and the function gets the first node (null for an empty list).
  int32_t Call(FilterFuncFn function, const ArgList& list);

  // ---- Images ----
  ImageArchive& Images() { return images_; }
  size_t LiveImageRecords() const { return images_.LiveCount(); }

  // ---- Checkpoints ----
  // Restoring gives every surface new pixel buffers: a filter bound to the
  // old ones must bind again (snow/native_filter_snapshot.h does).
  EngineSnapshot Snapshot() const;
  void Restore(const EngineSnapshot& snapshot);

  // ---- Logs ----
  // The filter's calls are logged while the log records (CallLog::Recording,
  // on from the start); a host that reads no calls of some stretch, such as
  // frames nobody looks at, can switch it off for that stretch.
  CallLog& Log() { return log_; }
  const CallLog& Log() const { return log_; }
  // The engine's own remarks: refused images, unknown ids, odd calls.
  const std::vector<std::string>& Messages() const { return messages_; }
  bool HasMessageContaining(const std::string& text) const;
  void ClearMessages() { messages_.clear(); }
  // Also write each message to stderr (the previewer's verbose mode).
  void EchoMessages(bool echo) { echoMessages_ = echo; }

  // ---- Failures on demand ----
  void FailAllocSurfaceBits(bool fail) { failAllocSurfaceBits_ = fail; }
  void FailAddTimer(bool fail) { failAddTimer_ = fail; }

 private:
  void Note(std::string message);
  template <typename... Words>
  void LogCall(const char* op, Words... words);
  void PresentToDisplay(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  std::optional<int32_t> AfterDrawing(int32_t id, const PixelRect& drawn);
  std::string VariableLabel(VariableKind kind, intptr_t handle) const;

  EngineDecoder decoder_;
  EngineArchive archive_;
  SurfaceTable surfaces_;
  Surface display_;
  bool displayUpdates_ = true;
  bool displayCurrent_ = true;
  bool presentDroppedWhileOff_ = false;
  int32_t shownId_ = -1;
  std::vector<PresentedRect> presents_;
  HookDrawDCFn drawHook_ = nullptr;
  uint64_t drawHookCalls_ = 0;
  TimerTable timers_;
  RandomSource random_;
  ScriptVariables variables_;
  std::vector<std::unique_ptr<ActiveArgList>> activeArgs_;
  ImageArchive images_;
  CallLog log_;
  std::vector<std::string> messages_;
  bool echoMessages_ = false;
  bool failAllocSurfaceBits_ = false;
  bool failAddTimer_ = false;
};

}  // namespace vengine

#endif
