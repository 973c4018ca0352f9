/*
 * Serves the filter from memory: the constructor paints a screen surface and points Decoder and
 * Archive at the object, and Call runs a command while NextScriptArg walks its list. AddImage
 * codes an image into a record, LoadImage hands out a pointer to it, and Unpack copies its bit
 * stream. The host's maps own surfaces and records, so a pointer it returned goes stale once the
 * entry behind it is replaced or freed.
 */
#include "bench/bench_host.h"

#include <cstdlib>
#include <cstring>

#include "layers/alpha_image.h"
#include "plugin/exports.h"

namespace snowbench {

namespace {

// Rounds the 3 bytes per pixel up to a multiple of 4: a width of 5 gives (15 + 3) & ~3 = 16.
int32_t Pitch(int32_t width) { return static_cast<int32_t>((static_cast<uint32_t>(width) * 3u + 3u) & ~3u); }

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bits are appended most significant first within each byte, as the
// loader reads them.
class BitWriter {
 public:
  // A byte is opened only when the count is a multiple of 8, so back() is valid and unused low
  // bits stay 0. Put(3, 2) on an empty writer leaves 0xC0.
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((bits >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
      ++bitCount_;
    }
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint32_t BitCount() const { return bitCount_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bitCount_ = 0;
};

// The ramp entry closest to each alpha value.
struct NearestRamp {
  uint8_t index[256];
  // Only a strictly smaller distance replaces the best, so a tie keeps the lower index. Indexes
  // end at 99 and so fit the 7 bits that AddImage gives them.
  NearestRamp() {
    for (int alpha = 0; alpha < 256; ++alpha) {
      int best = 0;
      for (int i = 1; i < 100; ++i)
        if (std::abs(AlphaRamp[i] - alpha) < std::abs(AlphaRamp[best] - alpha)) best = i;
      index[alpha] = static_cast<uint8_t>(best);
    }
  }
};

}  // namespace

PageBuffer::PageBuffer(size_t bytes) : size_(bytes) {
  constexpr size_t kPage = 4096;
  const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
  // aligned_alloc wants a multiple of the alignment, so 5000 bytes take 8192 and 0 bytes take one
  // page; size_ keeps the requested count.
  bytes_.reset(static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded == 0 ? kPage : rounded)));
  if (!bytes_) std::abort();
  std::memset(bytes_.get(), 0, rounded == 0 ? kPage : rounded);
}

// A seed of 0 becomes 1 because the xorshift in Random would never leave 0.
BenchHost::BenchHost(int32_t width, int32_t height, uint32_t seed) : random_(seed == 0 ? 1u : seed) {
  ScreenWidth = width;
  ScreenHeight = height;
  Decoder = this;
  Archive = this;
  Surface& screen = surfaces_[kScreenId];
  screen.width = width;
  screen.height = height;
  screen.bits = PageBuffer(static_cast<size_t>(Pitch(width)) * static_cast<size_t>(height));
  PaintScreen(screen.bits.data(), width, height, Pitch(width));
}

int32_t BenchHost::Call(const std::vector<Arg>& args) {
  std::vector<ScriptArg> nodes;
  nodes.reserve(args.size());
  for (const Arg& arg : args) {
    if (arg.isText)
      nodes.push_back({ArgString, reinterpret_cast<intptr_t>(arg.text.c_str())});
    else
      nodes.push_back({ArgNumber, static_cast<intptr_t>(arg.number)});
  }
  // NextScriptArg tests nodes against these bounds, so they must be set before FilterFunc runs.
  // Text nodes point into args, so the list is valid only during the call.
  listBegin_ = nodes.data();
  listEnd_ = nodes.data() + nodes.size();
  const int32_t result = FilterFunc(nodes.empty() ? nullptr : nodes.data());
  listBegin_ = listEnd_ = nullptr;
  return result;
}

void BenchHost::AddImage(const std::string& name, const std::vector<uint8_t>& alpha, int32_t width,
                         int32_t height) {
  static const NearestRamp nearest;
  BitWriter stream;
  // A ramp value of 0 costs the single bit 0 and 255 costs 11; the rest cost 10 and a 7-bit index,
  // so index 5 is written as 100000101.
  for (uint8_t a : alpha) {
    const uint32_t index = nearest.index[a];
    if (AlphaRamp[index] == 0)
      stream.Put(0, 1);
    else if (AlphaRamp[index] == 255)
      stream.Put(3, 2);
    else
      stream.Put((2u << 7) | index, 9);
  }
  // The stream follows 28 header bytes: its length in bytes at 12 and in bits at 16, then width
  // and height; the first 12 bytes stay 0.
  std::vector<uint8_t> record(28 + stream.Bytes().size(), 0);
  PutWord(record, 12, static_cast<uint32_t>(stream.Bytes().size()));
  PutWord(record, 16, stream.BitCount());
  PutWord(record, 20, static_cast<uint32_t>(width));
  PutWord(record, 24, static_cast<uint32_t>(height));
  std::memcpy(record.data() + 28, stream.Bytes().data(), stream.Bytes().size());
  records_[name] = std::move(record);
}

uint8_t* BenchHost::GetSurfaceBits(int32_t id) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || it->second.bits.empty()) return nullptr;
  return it->second.bits.data();
}

void BenchHost::GetSurfaceOrigin(SurfacePoint* out, int32_t) { *out = {0, 0}; }

void BenchHost::GetSurfaceSize(SurfaceSize* out, int32_t id) {
  auto it = surfaces_.find(id);
  *out = it == surfaces_.end() ? SurfaceSize{0, 0} : SurfaceSize{it->second.width, it->second.height};
}

int32_t BenchHost::SetScreenSurface(int32_t id, int32_t, int32_t) {
  shownId_ = id;
  return 0;
}

uint8_t* BenchHost::AllocSurfaceBits(int32_t id, int32_t width, int32_t height) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || width <= 0 || height <= 0) return nullptr;
  it->second.width = width;
  it->second.height = height;
  it->second.bits = PageBuffer(static_cast<size_t>(Pitch(width)) * static_cast<size_t>(height));
  return it->second.bits.data();
}

// The entry and its size stay; only the pixels go, after which GetSurfaceBits returns null.
void BenchHost::FreeSurfaceBits(int32_t id) {
  auto it = surfaces_.find(id);
  if (it != surfaces_.end()) it->second.bits = PageBuffer();
}

// The benchmarks pass numbers and texts only; variables resolve to 0.
int32_t BenchHost::ResolveNumberVar(intptr_t, int32_t* out) {
  *out = 0;
  return 0;
}

int32_t BenchHost::ResolveNumberRef(intptr_t, int32_t* out) {
  *out = 0;
  return 0;
}

int32_t BenchHost::ResolveStringVar(intptr_t, const char** out) {
  *out = "";
  return 0;
}

// The last node has no successor and gives null. Outside Call both bounds are null, and so is the
// result.
const ScriptArg* BenchHost::NextScriptArg(const ScriptArg* node) {
  if (node < listBegin_ || node + 1 >= listEnd_) return nullptr;
  return node + 1;
}

void BenchHost::FreeImageRecord(const void*) {}

int32_t BenchHost::PresentRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  ++presents_;
  return 0;
}

// Ids count up and are not reused; a new surface has no pixels until AllocSurfaceBits.
int32_t BenchHost::AllocSurfaceId(int32_t* out) {
  *out = nextId_++;
  surfaces_[*out] = Surface();
  return 0;
}

void BenchHost::FreeSurfaceId(int32_t id) {
  if (id != kScreenId) surfaces_.erase(id);
}

uintptr_t BenchHost::AddTimer(TimerCallback, int32_t, int32_t) { return 1; }

void BenchHost::RemoveTimer(uintptr_t) {}

// Ignores its arguments and returns all 32 bits, so the result can be negative. Seed 1 gives
// 270369 first.
int32_t BenchHost::Random(int32_t, int32_t) {
  uint32_t x = random_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random_ = x;
  return static_cast<int32_t>(x);
}

int32_t BenchHost::Unpack(void* dest, const void* packed, int32_t packedLength, int32_t) {
  if (packedLength > 0) std::memcpy(dest, packed, static_cast<size_t>(packedLength));
  return 0;
}

const void* BenchHost::LoadImage(const char* name, int32_t, int32_t, int32_t) {
  auto it = records_.find(name);
  return it == records_.end() ? nullptr : it->second.data();
}

void PaintScreen(uint8_t* bits, int32_t width, int32_t height, int32_t pitch) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < width; ++x) {
      // Dividing by width - 1 lets the last column reach 255; a width of 1 divides by 1 instead of
      // 0.
      row[3 * x + 0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 37);
    }
  }
}

}  // namespace snowbench
