// The host that the benchmarks hand to the filter.
//
// It does only what a timed run needs and nothing that would cost time of
// its own: surfaces are plain buffers, the archive holds alpha images
// stored unpacked (its decoder copies the bit stream), Random is a
// deterministic xorshift, and PresentRect only counts. Script commands go
// in as ScriptArg arrays that NextScriptArg walks.
#ifndef SNOW_BENCH_BENCH_HOST_H
#define SNOW_BENCH_BENCH_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "snow/host_interface.h"

namespace snowbench {

// One argument of a script command: a number or a text. The constructors
// are implicit so that a command list reads like the script line, e.g.
// {2, 0, 1, 500, 256} for AddFlakeGroup.
struct Arg {
  Arg(int32_t number) : isText(false), number(number) {}
  Arg(const char* text) : isText(true), number(0), text(text) {}
  bool isText;
  int32_t number;
  std::string text;
};

// A zero-filled pixel buffer that starts on a page boundary, as the
// engine's surfaces do on Windows. Fixing the start keeps the distance
// between two buffers the same from run to run, which copies are sensitive
// to; heap blocks would start wherever the allocator's state leaves them.
class PageBuffer {
 public:
  PageBuffer() = default;
  explicit PageBuffer(size_t bytes);
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};

class BenchHost final : public HostServices, public HostDecoder, public HostArchive {
 public:
  BenchHost(int32_t width, int32_t height, uint32_t seed);
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;
  ~BenchHost() = default;

  // Runs one script command through FilterFunc and returns its result.
  int32_t Call(const std::vector<Arg>& args);

  // Puts an alpha image (width x height bytes, rows without padding) into
  // the archive under the name, coded as the filter's loader reads it.
  void AddImage(const std::string& name, const std::vector<uint8_t>& alpha, int32_t width,
                int32_t height);

  int32_t ScreenSurfaceId() const { return kScreenId; }
  uint64_t Presents() const { return presents_; }

  // HostServices
  int32_t GetScreenSurface() override { return shownId_; }
  uint8_t* GetSurfaceBits(int32_t id) override;
  void GetSurfaceOrigin(SurfacePoint* out, int32_t id) override;
  void GetSurfaceSize(SurfaceSize* out, int32_t id) override;
  int32_t SetScreenSurface(int32_t id, int32_t x, int32_t y) override;
  uint8_t* AllocSurfaceBits(int32_t id, int32_t width, int32_t height) override;
  void FreeSurfaceBits(int32_t id) override;
  int32_t ResolveNumberVar(intptr_t value, int32_t* out) override;
  int32_t ResolveNumberRef(intptr_t value, int32_t* out) override;
  int32_t ResolveStringVar(intptr_t value, const char** out) override;
  const ScriptArg* NextScriptArg(const ScriptArg* node) override;
  void FreeImageRecord(const void* record) override;
  int32_t PresentRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t x2,
                      int32_t y2, int32_t zero) override;
  int32_t AllocSurfaceId(int32_t* out) override;
  void FreeSurfaceId(int32_t id) override;
  uintptr_t AddTimer(TimerCallback callback, int32_t period, int32_t zero) override;
  void RemoveTimer(uintptr_t handle) override;
  int32_t Random(int32_t a, int32_t b) override;

  // HostDecoder: the archive stores the bit stream as it is.
  int32_t Unpack(void* dest, const void* packed, int32_t packedLength, int32_t zero) override;
  int32_t WaitIdle() override { return 0; }

  // HostArchive
  const void* LoadImage(const char* name, int32_t a, int32_t b, int32_t c) override;

 private:
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    PageBuffer bits;
  };
  static constexpr int32_t kScreenId = 1;

  std::map<int32_t, Surface> surfaces_;
  std::map<std::string, std::vector<uint8_t>> records_;
  int32_t shownId_ = kScreenId;
  int32_t nextId_ = kScreenId + 1;
  uint32_t random_;
  uint64_t presents_ = 0;
  // The list of the command being run.
  const ScriptArg* listBegin_ = nullptr;
  const ScriptArg* listEnd_ = nullptr;
};

// The 24-bit picture the host's screen surface starts with: smooth colour
// ramps with some texture, so that no byte pattern is special.
void PaintScreen(uint8_t* bits, int32_t width, int32_t height, int32_t pitch);

}  // namespace snowbench

#endif
