#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "engine/archive_names.h"
#include "engine/image_record.h"
#include "engine/zlib_stream.h"

namespace vengine {

namespace {

void AppendWord(std::string* line, const std::string& word) {
  *line += ' ';
  *line += word;
}

template <typename T>
void AppendWord(std::string* line, T number) {
  static_assert(std::is_integral<T>::value, "log words are numbers or text");
  AppendWord(line, std::to_string(number));
}

// "Op a b c": the operation's name and its arguments.
template <typename... Words>
std::string Line(const char* op, Words... words) {
  std::string line = op;
  (AppendWord(&line, words), ...);
  return line;
}

}  // namespace

// The line is made only while the log records: a frame makes a Random call
// for every flake that respawns or fades, and formatting each one would
// cost more than the frame's own work.
template <typename... Words>
void Engine::LogCall(const char* op, Words... words) {
  if (log_.Recording()) log_.Add(Line(op, words...));
}

int32_t EngineDecoder::Unpack(void* dest, const void* packed, int32_t packedLength, int32_t zero) {
  return engine_.DecoderUnpack(dest, packed, packedLength, zero);
}

int32_t EngineDecoder::WaitIdle() { return engine_.DecoderWaitIdle(); }

const void* EngineArchive::LoadImage(const char* name, int32_t a, int32_t b, int32_t c) {
  return engine_.ArchiveLoadImage(name, a, b, c);
}

Engine::Engine(int32_t screenWidth, int32_t screenHeight, uint32_t seed)
    : decoder_(*this), archive_(*this), random_(seed) {
  ScreenWidth = screenWidth;
  ScreenHeight = screenHeight;
  Decoder = &decoder_;
  Archive = &archive_;
  if (screenWidth > 0 && screenHeight > 0 && screenWidth <= kMaxSurfaceSide &&
      screenHeight <= kMaxSurfaceSide) {
    display_.width = screenWidth;
    display_.height = screenHeight;
    display_.pitch = SurfacePitch(screenWidth);
    display_.bits.assign(static_cast<size_t>(display_.pitch) * screenHeight, 0);
  } else {
    Note("screen size " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight) +
         " is not sane; the display stays empty");
  }
}

Engine::~Engine() = default;

void Engine::Note(std::string message) {
  if (echoMessages_) std::fprintf(stderr, "engine: %s\n", message.c_str());
  messages_.push_back(std::move(message));
}

EngineSnapshot Engine::Snapshot() const {
  return EngineSnapshot{surfaces_, display_, displayUpdates_, displayCurrent_, presentDroppedWhileOff_,
                        shownId_, timers_, random_, drawHookCalls_};
}

void Engine::Restore(const EngineSnapshot& snapshot) {
  surfaces_ = snapshot.surfaces;
  display_ = snapshot.display;
  displayUpdates_ = snapshot.displayUpdates;
  displayCurrent_ = snapshot.displayCurrent;
  presentDroppedWhileOff_ = snapshot.presentDroppedWhileOff;
  shownId_ = snapshot.shownId;
  timers_ = snapshot.timers;
  random_ = snapshot.random;
  drawHookCalls_ = snapshot.drawHookCalls;
}

bool Engine::HasMessageContaining(const std::string& text) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&text](const std::string& message) { return message.find(text) != std::string::npos; });
}

// ---- HostServices ----

int32_t Engine::GetScreenSurface() {
  LogCall("GetScreenSurface");
  return shownId_;
}

uint8_t* Engine::GetSurfaceBits(int32_t id) {
  LogCall("GetSurfaceBits", id);
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) {
    Note("GetSurfaceBits: no surface " + std::to_string(id));
    return nullptr;
  }
  return surface->bits.empty() ? nullptr : surface->bits.data();
}

void Engine::GetSurfaceOrigin(SurfacePoint* out, int32_t id) {
  LogCall("GetSurfaceOrigin", id);
  const Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) Note("GetSurfaceOrigin: no surface " + std::to_string(id) + "; (0, 0)");
  if (out == nullptr) {
    Note("GetSurfaceOrigin: no place for the result");
    return;
  }
  *out = surface != nullptr ? SurfacePoint{surface->originX, surface->originY} : SurfacePoint{0, 0};
}

void Engine::GetSurfaceSize(SurfaceSize* out, int32_t id) {
  LogCall("GetSurfaceSize", id);
  const Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) Note("GetSurfaceSize: no surface " + std::to_string(id) + "; 0 x 0");
  if (out == nullptr) {
    Note("GetSurfaceSize: no place for the result");
    return;
  }
  *out = surface != nullptr ? SurfaceSize{surface->width, surface->height} : SurfaceSize{0, 0};
}

int32_t Engine::SetScreenSurface(int32_t id, int32_t x, int32_t y) {
  LogCall("SetScreenSurface", id, x, y);
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) {
    Note("SetScreenSurface: no surface " + std::to_string(id) + "; the screen stays " +
         std::to_string(shownId_));
    return -1;
  }
  surface->originX = x;
  surface->originY = y;
  shownId_ = id;
  return 0;
}

uint8_t* Engine::AllocSurfaceBits(int32_t id, int32_t width, int32_t height) {
  LogCall("AllocSurfaceBits", id, width, height);
  if (failAllocSurfaceBits_) {
    Note("AllocSurfaceBits: failing on request");
    return nullptr;
  }
  if (!surfaces_.AllocBits(id, width, height)) {
    Note("AllocSurfaceBits: refused " + std::to_string(width) + "x" + std::to_string(height) +
         " for surface " + std::to_string(id));
    return nullptr;
  }
  return surfaces_.Find(id)->bits.data();
}

void Engine::FreeSurfaceBits(int32_t id) {
  LogCall("FreeSurfaceBits", id);
  if (!surfaces_.FreeBits(id)) Note("FreeSurfaceBits: surface " + std::to_string(id) + " holds no pixels");
}

std::string Engine::VariableLabel(VariableKind kind, intptr_t handle) const {
  const ScriptVariables::Variable* variable = variables_.Find(kind, handle);
  return variable != nullptr ? variable->name : "?" + std::to_string(handle);
}

int32_t Engine::ResolveNumberVar(intptr_t value, int32_t* out) {
  LogCall("ResolveNumberVar", VariableLabel(VariableKind::NumberVar, value));
  const ScriptVariables::Variable* variable = variables_.Find(VariableKind::NumberVar, value);
  if (variable == nullptr) {
    Note("ResolveNumberVar: " + std::to_string(value) + " is no number variable; nothing written");
    return -1;
  }
  if (!variable->set) Note("ResolveNumberVar: " + variable->name + " was never set; reads 0");
  if (out != nullptr) *out = variable->number;
  return 0;
}

int32_t Engine::ResolveNumberRef(intptr_t value, int32_t* out) {
  LogCall("ResolveNumberRef", VariableLabel(VariableKind::NumberRef, value));
  const ScriptVariables::Variable* variable = variables_.Find(VariableKind::NumberRef, value);
  if (variable == nullptr) {
    Note("ResolveNumberRef: " + std::to_string(value) + " is no number reference; nothing written");
    return -1;
  }
  if (!variable->set) Note("ResolveNumberRef: " + variable->name + " was never set; reads 0");
  if (out != nullptr) *out = variable->number;
  return 0;
}

int32_t Engine::ResolveStringVar(intptr_t value, const char** out) {
  LogCall("ResolveStringVar", VariableLabel(VariableKind::StringVar, value));
  const ScriptVariables::Variable* variable = variables_.Find(VariableKind::StringVar, value);
  if (variable == nullptr) {
    Note("ResolveStringVar: " + std::to_string(value) + " is no string variable; nothing written");
    return -1;
  }
  if (!variable->set) Note("ResolveStringVar: " + variable->name + " was never set; reads \"\"");
  if (out != nullptr) *out = variable->text->c_str();
  return 0;
}

const ScriptArg* Engine::NextScriptArg(const ScriptArg* node) {
  // The innermost call's list first; a node is known only at the exact
  // address of one of a live list's nodes.
  for (auto list = activeArgs_.rbegin(); list != activeArgs_.rend(); ++list) {
    const std::vector<ScriptArg>& nodes = (*list)->nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (&nodes[i] != node) continue;
      LogCall("NextScriptArg", i);
      return i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
  }
  LogCall("NextScriptArg", std::string("?"));
  Note(node == nullptr ? "NextScriptArg: null node" : "NextScriptArg: a node of no list in use");
  return nullptr;
}

void Engine::FreeImageRecord(const void* record) {
  const LiveRecord* live = images_.FindLive(record);
  LogCall("FreeImageRecord", live != nullptr ? live->name : std::string("?"));
  if (live == nullptr) {
    Note(record == nullptr ? "FreeImageRecord: null record" : "FreeImageRecord: not a live image record");
    return;
  }
  images_.Release(record);
}

int32_t Engine::PresentRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t x2, int32_t y2,
                            int32_t zero) {
  LogCall("PresentRect", id, x, y, w, h, x2, y2, zero);
  presents_.push_back(PresentedRect{id, x, y, w, h, x2, y2, zero});
  if (surfaces_.Find(id) == nullptr) {
    Note("PresentRect: no surface " + std::to_string(id));
    return -1;
  }
  PresentToDisplay(id, x, y, w, h);
  return 0;
}

void Engine::PresentToDisplay(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  const Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return;
  const int64_t displayX = int64_t{x} - surface->originX;
  const int64_t displayY = int64_t{y} - surface->originY;
  if (displayX < INT32_MIN || displayX > INT32_MAX || displayY < INT32_MIN || displayY > INT32_MAX) return;
  if (!displayUpdates_) {
    presentDroppedWhileOff_ = true;
    return;
  }
  // Every display pixel (dx, dy) is written when the rectangle covers the
  // display and the surface holds each source pixel (x - displayX + dx, ...).
  const int64_t sourceLeft = int64_t{x} - displayX, sourceTop = int64_t{y} - displayY;
  if (displayX <= 0 && displayY <= 0 && displayX + width >= display_.width && displayY + height >= display_.height &&
      sourceLeft >= 0 && sourceTop >= 0 && sourceLeft + display_.width <= surface->width &&
      sourceTop + display_.height <= surface->height && !surface->bits.empty())
    displayCurrent_ = true;
  CopyRect(display_, static_cast<int32_t>(displayX), static_cast<int32_t>(displayY), *surface, x, y, width,
           height);
}

int32_t Engine::AllocSurfaceId(int32_t* out) {
  LogCall("AllocSurfaceId");
  if (out == nullptr) {
    Note("AllocSurfaceId: no place for the id; none handed out");
    return -1;
  }
  *out = surfaces_.NewId(true);
  return 0;
}

void Engine::FreeSurfaceId(int32_t id) {
  LogCall("FreeSurfaceId", id);
  if (!surfaces_.FreeId(id)) {
    Note("FreeSurfaceId: no surface " + std::to_string(id));
    return;
  }
  if (shownId_ == id) {
    Note("FreeSurfaceId: surface " + std::to_string(id) + " was on the screen; none is shown now");
    shownId_ = -1;
  }
}

uintptr_t Engine::AddTimer(TimerCallback callback, int32_t period, int32_t zero) {
  LogCall("AddTimer", period, zero);
  if (failAddTimer_) {
    Note("AddTimer: failing on request");
    return 0;
  }
  if (callback == nullptr) {
    Note("AddTimer: null callback refused");
    return 0;
  }
  return timers_.Add(callback, period);
}

void Engine::RemoveTimer(uintptr_t handle) {
  LogCall("RemoveTimer", handle);
  if (!timers_.Remove(handle)) Note("RemoveTimer: no timer " + std::to_string(handle));
}

int32_t Engine::Random(int32_t a, int32_t b) {
  LogCall("Random", a, b);
  return static_cast<int32_t>(random_.Next());
}

// ---- Decoder and archive ----

int32_t Engine::DecoderUnpack(void* dest, const void* packed, int32_t packedLength, int32_t zero) {
  const LiveRecord* live = images_.FindByPackedData(packed);
  LogCall("Unpack", live != nullptr ? live->name : std::string("?"), packedLength, zero);
  if (live == nullptr) {
    Note("Unpack: not the packed data of a live image record; nothing written");
    return 0;
  }
  if (dest == nullptr) {
    Note("Unpack: no destination; nothing written");
    return 0;
  }
  const ImageRecordHeader header = *ReadRecordHeader(live->bytes.get(), live->size);
  // The length handed over is trusted only as far as the record reaches.
  const size_t stored = live->size - kRecordHeaderSize;
  size_t length = packedLength < 0 ? 0 : static_cast<size_t>(packedLength);
  if (length > stored) {
    Note("Unpack: packed length " + std::to_string(packedLength) + " reaches past " + live->name +
         "; using " + std::to_string(stored));
    length = stored;
  }
  const size_t capacity = BitBufferSize(header.bitCount);
  const InflateOutcome outcome =
      InflateInto(live->bytes.get() + kRecordHeaderSize, length, static_cast<uint8_t*>(dest), capacity);
  if (outcome.overflowed) {
    Note("Unpack: " + live->name + " unpacks to more than its " + std::to_string(capacity) +
         "-byte bit buffer; cut off there");
  }
  if (outcome.corrupt || !outcome.complete) {
    Note("Unpack: the packed data of " + live->name + " is not a complete zlib stream");
  }
  return static_cast<int32_t>(outcome.written);
}

int32_t Engine::DecoderWaitIdle() {
  LogCall("WaitIdle");
  return 0;
}

const void* Engine::ArchiveLoadImage(const char* name, int32_t a, int32_t b, int32_t c) {
  LogCall("LoadImage", PrintableName(name), a, b, c);
  std::string why;
  const uint8_t* record = images_.Load(name, &why);
  if (record == nullptr) Note("LoadImage: " + why);
  return record;
}

// ---- Surfaces ----

int32_t Engine::CreateSurface(int32_t width, int32_t height, int32_t originX, int32_t originY) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return -1;
  const int32_t id = surfaces_.NewId(false);
  surfaces_.AllocBits(id, width, height);
  Surface* surface = surfaces_.Find(id);
  surface->originX = originX;
  surface->originY = originY;
  return id;
}

bool Engine::FreeSurface(int32_t id) {
  if (!surfaces_.FreeId(id)) return false;
  if (shownId_ == id) shownId_ = -1;
  return true;
}

const Surface* Engine::FindSurface(int32_t id) const { return surfaces_.Find(id); }

Surface* Engine::FindSurface(int32_t id) { return surfaces_.Find(id); }

bool Engine::SetSurfaceOrigin(int32_t id, int32_t x, int32_t y) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return false;
  surface->originX = x;
  surface->originY = y;
  return true;
}

bool Engine::ResizeSurface(int32_t id, int32_t width, int32_t height) {
  return surfaces_.Resize(id, width, height);
}

bool Engine::FillSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, Rgb colour) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return false;
  FillRect(*surface, x, y, width, height, colour);
  return true;
}

bool Engine::BlitSurface(int32_t id, int32_t x, int32_t y, const RgbImage& image) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return false;
  BlitImage(*surface, x, y, image);
  return true;
}

std::optional<Rgb> Engine::PixelAt(int32_t id, int32_t x, int32_t y) const {
  const Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return std::nullopt;
  return vengine::PixelAt(*surface, x, y);
}

// ---- The screen ----

void Engine::SetDisplayUpdates(bool on) {
  if (on && !displayUpdates_ && presentDroppedWhileOff_) displayCurrent_ = false;
  if (!on && displayUpdates_) presentDroppedWhileOff_ = false;
  displayUpdates_ = on;
}

bool Engine::SwitchScreen(int32_t id, int32_t x, int32_t y) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return false;
  surface->originX = x;
  surface->originY = y;
  shownId_ = id;
  PresentToDisplay(id, x, y, display_.width, display_.height);
  return true;
}

std::optional<Rgb> Engine::DisplayPixel(int32_t x, int32_t y) const { return vengine::PixelAt(display_, x, y); }

// ---- Drawing ----

std::optional<int32_t> Engine::AfterDrawing(int32_t id, const PixelRect& drawn) {
  if (drawn.width <= 0 || drawn.height <= 0) return std::nullopt;
  if (id == shownId_) PresentToDisplay(id, drawn.x, drawn.y, drawn.width, drawn.height);
  return NotifyDrawn(id, drawn.x, drawn.y, drawn.width, drawn.height);
}

std::optional<int32_t> Engine::DrawFilledRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                              Rgb colour) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return std::nullopt;
  return AfterDrawing(id, FillRect(*surface, x, y, width, height, colour));
}

std::optional<int32_t> Engine::DrawImage(int32_t id, int32_t x, int32_t y, const RgbImage& image) {
  Surface* surface = surfaces_.Find(id);
  if (surface == nullptr) return std::nullopt;
  return AfterDrawing(id, BlitImage(*surface, x, y, image));
}

std::optional<int32_t> Engine::NotifyDrawn(int32_t id, int32_t srcX, int32_t srcY, int32_t width,
                                           int32_t height) {
  const Surface* surface = surfaces_.Find(id);
  const int32_t originX = surface != nullptr ? surface->originX : 0;
  const int32_t originY = surface != nullptr ? surface->originY : 0;
  // Wrapping subtraction, as 32-bit engine arithmetic would give.
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(srcX) - static_cast<uint32_t>(originX));
  const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(srcY) - static_cast<uint32_t>(originY));
  return CallDrawHook(id, x, y, width, height, srcX, srcY);
}

std::optional<int32_t> Engine::CallDrawHook(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                            int32_t srcX, int32_t srcY) {
  if (drawHook_ == nullptr) return std::nullopt;
  ++drawHookCalls_;
  return drawHook_(id, x, y, width, height, srcX, srcY);
}

// ---- Timers ----

std::vector<int32_t> Engine::FireTimers() {
  std::vector<uintptr_t> handles;
  for (const Timer& timer : timers_.Timers()) handles.push_back(timer.handle);
  std::vector<int32_t> results;
  for (uintptr_t handle : handles) {
    const Timer* timer = timers_.Find(handle);
    if (timer == nullptr) continue;
    const TimerCallback callback = timer->callback;
    results.push_back(callback(0));
  }
  return results;
}

// ---- Script variables and commands ----

void Engine::SetNumberVar(const std::string& name, int32_t value) {
  variables_.SetNumber(VariableKind::NumberVar, name, value);
}

void Engine::SetNumberRef(const std::string& name, int32_t value) {
  variables_.SetNumber(VariableKind::NumberRef, name, value);
}

void Engine::SetStringVar(const std::string& name, const std::string& text) { variables_.SetText(name, text); }

std::optional<int32_t> Engine::NumberVar(const std::string& name) const {
  const ScriptVariables::Variable* variable = variables_.FindByName(VariableKind::NumberVar, name);
  if (variable == nullptr || !variable->set) return std::nullopt;
  return variable->number;
}

std::optional<int32_t> Engine::NumberRef(const std::string& name) const {
  const ScriptVariables::Variable* variable = variables_.FindByName(VariableKind::NumberRef, name);
  if (variable == nullptr || !variable->set) return std::nullopt;
  return variable->number;
}

int32_t Engine::Call(FilterFuncFn function, const ArgList& list) {
  if (function == nullptr) {
    Note("Call: no function");
    return -1;
  }
  activeArgs_.push_back(MaterialiseArgs(list, variables_));
  const ScriptArg* first = activeArgs_.back()->nodes.empty() ? nullptr : activeArgs_.back()->nodes.data();
  const int32_t result = function(first);
  activeArgs_.pop_back();
  return result;
}

}  // namespace vengine
