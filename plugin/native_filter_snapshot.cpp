// The native module's checkpoints of the filter's state, for a previewer
// (snow/native_filter_snapshot.h).
//
// A checkpoint is a header of the build's record sizes, then the records as
// they lie in memory with each pointer stored as 1 or 0 (set or not), each heap
// block they point to as its size word and its bytes, and the globals
// beside the records. Restoring reads the whole buffer and makes every
// block before it frees anything, so a refusal leaves the filter untouched.
#include "snow/native_filter_snapshot.h"

#include <cstring>
#include <vector>

#include "anim/frame_tick.h"
#include "layers/coverage_summary.h"
#include "plugin/filter_state.h"
#include "plugin/processor_features.h"
#include "plugin/processor_table.h"

namespace {

constexpr uint64_t kCheckpointMagic = 0x31544E504B434E53ull;  // "SNCKPNT1"

struct Header {
  uint64_t magic;
  uint32_t stateBytes, layerBytes, flakeBytes, imageBytes, pointerBytes;
  uint32_t zero;  // no padding: headers are compared as bytes
};

Header ThisBuild() {
  return Header{kCheckpointMagic, sizeof(FilterState), sizeof(SnowLayer), sizeof(Flake), sizeof(FlakeImage),
                sizeof(void*), 0};
}

// The globals beside the records.
struct Globals {
  SurfaceExtent screenExtent;
  SurfaceExtent mirrorExtent;
  uint32_t savedPriority;
  int32_t frameDrawing;
  int32_t overlayHoldsScreen;
  int32_t summaryHeld;
};

// Counts the bytes, and copies them when there is room for all of them.
class Writer {
 public:
  Writer(uint8_t* out, uint64_t capacity) : out_(out), capacity_(capacity) {}
  void Bytes(const void* data, uint64_t count) {
    if (out_ != nullptr && size_ + count <= capacity_ && count > 0) std::memcpy(out_ + size_, data, count);
    size_ += count;
  }
  template <typename T>
  void Record(const T& value) {
    Bytes(&value, sizeof value);
  }
  void Block(const void* block) {
    const uint32_t size = AlignedBlockSize(block);
    Record(size);
    Bytes(block, size);
  }
  uint64_t Size() const { return size_; }

 private:
  uint8_t* out_;
  uint64_t capacity_;
  uint64_t size_ = 0;
};

// A pointer field as it is stored: whether it was set, not where.
template <typename T>
T* Marker(T* pointer) {
  return pointer != nullptr ? reinterpret_cast<T*>(uintptr_t{1}) : nullptr;
}

uint64_t WriteCheckpoint(Writer& out) {
  out.Record(ThisBuild());
  FilterState state = *gState;
  state.overlayBits = Marker(state.overlayBits);
  state.screenBits = Marker(state.screenBits);
  state.mirrorBits = Marker(state.mirrorBits);
  state.coverage = Marker(state.coverage);
  out.Record(state);
  for (const SnowLayer& layer : gLayers) {
    SnowLayer stored = layer;
    stored.regionMask = Marker(stored.regionMask);
    for (Flake*& flakes : stored.groupFlakes) flakes = Marker(flakes);
    out.Record(stored);
  }
  for (const SnowLayer& layer : gLayers) {
    out.Block(layer.regionMask);
    for (const Flake* flakes : layer.groupFlakes) out.Block(flakes);
  }
  for (const FlakeImage& image : gFlakeImages) out.Record(FlakeImage{Marker(image.alpha), image.width, image.height});
  for (const FlakeImage& image : gFlakeImages) out.Block(image.alpha);
  out.Block(gState->coverage);
  const FrameTickMemory tick = SaveFrameTickMemory();
  out.Record(Globals{gScreenExtent, gMirrorExtent, gSavedPriority, static_cast<int32_t>(tick.drawing),
                     tick.overlayHoldsScreen ? 1 : 0, CoverageSummaryHeld() ? 1 : 0});
  return out.Size();
}

// Reads a checkpoint; every failure is remembered and ends the reading.
class Reader {
 public:
  Reader(const uint8_t* in, uint64_t size) : in_(in), size_(size) {}
  ~Reader() {
    for (void* block : made_) FreeAligned(block);
  }
  template <typename T>
  bool Record(T* value) {
    if (!ok_ || size_ - at_ < sizeof *value) return ok_ = false;
    std::memcpy(static_cast<void*>(value), in_ + at_, sizeof *value);
    at_ += sizeof *value;
    return true;
  }
  // A new block with the stored bytes (null for a stored size of 0).
  template <typename T>
  bool Block(T** block) {
    uint32_t bytes = 0;
    *block = nullptr;
    if (!Record(&bytes)) return false;
    if (bytes == 0) return true;
    if (size_ - at_ < bytes) return ok_ = false;
    void* made = AllocAligned(bytes);
    if (made == nullptr) return ok_ = false;
    made_.push_back(made);
    std::memcpy(made, in_ + at_, bytes);
    at_ += bytes;
    *block = static_cast<T*>(made);
    return true;
  }
  bool AtEnd() const { return ok_ && at_ == size_; }
  // The blocks now belong to the filter.
  void Keep() { made_.clear(); }

 private:
  const uint8_t* in_;
  uint64_t size_;
  uint64_t at_ = 0;
  bool ok_ = true;
  std::vector<void*> made_;
};

struct Checkpoint {
  FilterState state;
  SnowLayer layers[kLayerCount];
  FlakeImage images[kFlakeImageSlots];
  Globals globals;
};

bool ReadCheckpoint(Reader& in, Checkpoint* c) {
  Header header{};
  const Header build = ThisBuild();
  if (!in.Record(&header) || std::memcmp(&header, &build, sizeof header) != 0) return false;
  if (!in.Record(&c->state) || !in.Record(&c->layers)) return false;
  for (SnowLayer& layer : c->layers) {
    if (!in.Block(&layer.regionMask)) return false;
    for (Flake*& flakes : layer.groupFlakes)
      if (!in.Block(&flakes)) return false;
  }
  if (!in.Record(&c->images)) return false;
  for (FlakeImage& image : c->images)
    if (!in.Block(&image.alpha)) return false;
  return in.Block(&c->state.coverage) && in.Record(&c->globals) && in.AtEnd();
}

// The bits of a host surface at least width x height, or null.
uint8_t* BindSurface(int32_t id, int32_t width, int32_t height) {
  SurfaceSize size{};
  gHost->GetSurfaceSize(&size, id);
  if (size.width < width || size.height < height) return nullptr;
  return gHost->GetSurfaceBits(id);
}

// The engine-owned pointers, bound again by id; false when one the
// checkpoint held is gone.
bool BindHostSurfaces(FilterState& s, const Globals& g) {
  if (s.overlayBits != nullptr && (s.overlayBits = BindSurface(s.overlayId, s.width, s.height)) == nullptr)
    return false;
  if (s.screenBits != nullptr &&
      (s.screenBits = BindSurface(s.screenId, g.screenExtent.width, g.screenExtent.height)) == nullptr)
    return false;
  if (s.mirrorBits != nullptr &&
      (s.mirrorBits = BindSurface(s.mirrorId, g.mirrorExtent.width, g.mirrorExtent.height)) == nullptr)
    return false;
  return true;
}

void FreeFilterBlocks() {
  for (SnowLayer& layer : gLayers) {
    FreeAligned(layer.regionMask);
    for (Flake* flakes : layer.groupFlakes) FreeAligned(flakes);
  }
  for (FlakeImage& image : gFlakeImages) FreeAligned(image.alpha);
  FreeAligned(gState->coverage);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint64_t SnowSaveFilterState(void* buffer, uint64_t capacity) {
  if (gState == nullptr) return 0;
  Writer counter(nullptr, 0);
  const uint64_t size = WriteCheckpoint(counter);
  if (buffer != nullptr && capacity >= size) {
    Writer writer(static_cast<uint8_t*>(buffer), capacity);
    WriteCheckpoint(writer);
  }
  return size;
}

extern "C" __attribute__((visibility("default"))) int32_t SnowRestoreFilterState(const void* buffer, uint64_t size) {
  if (gState == nullptr || gHost == nullptr || buffer == nullptr) return -1;
  Reader in(static_cast<const uint8_t*>(buffer), size);
  Checkpoint c{};
  if (!ReadCheckpoint(in, &c)) return -1;
  if (c.state.width != gState->width || c.state.height != gState->height) return -1;
  if (!BindHostSurfaces(c.state, c.globals)) return -1;

  in.Keep();
  FreeFilterBlocks();
  *gState = c.state;
  std::memcpy(static_cast<void*>(gLayers), c.layers, sizeof gLayers);
  std::memcpy(static_cast<void*>(gFlakeImages), c.images, sizeof gFlakeImages);
  gScreenExtent = c.globals.screenExtent;
  gMirrorExtent = c.globals.mirrorExtent;
  gSavedPriority = c.globals.savedPriority;
  RestoreFrameTickMemory(FrameTickMemory{static_cast<FrameDrawing>(c.globals.frameDrawing),
                                         c.globals.overlayHoldsScreen != 0});
  // The summary follows the map; without it every query answers "all
  // bits", which gives the same bytes.
  ReleaseCoverageSummary();
  if (c.globals.summaryHeld != 0 && gState->coverage != nullptr) {
    MakeCoverageSummary();
    RefreshCoverageSummary(0, 0, gState->width, gState->height);
  }
  InstallProcessorTable(ChooseProcessorTable(*gState, ProbeProcessorFeatures()));
  return 0;
}
