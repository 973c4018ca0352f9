// A GoogleTest fixture for tests of the filter linked statically (snow_core)
// and driven by the emulated engine.
//
//   using LoadFlakeImageTest = FilterFixture;
//   TEST_F(LoadFlakeImageTest, LoadsIntoASlot) {
//     engine().Images().AddRecord("flake", record);
//     EXPECT_EQ(Run(vengine::ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(3)), FILTER_OK);
//   }
//
// SetUp makes a 64 x 48 engine (a derived fixture's constructor may pass
// another size or seed), takes over the filter's clock and priority class,
// and calls CreateFilter with the engine; the engine's drawing hook is the
// filter's Hook_DrawDC. TearDown calls DeleteFilter (unless the test did,
// with DeleteFilterNow), checks that nothing leaked (heap blocks taken
// through the platform layer, image records, surface ids, timers) and gives
// the clock and priority class back. StartAfresh does both in the middle
// of a test.
//
// The clock stands still until the test moves it; the priority class starts
// at NORMAL_PRIORITY_CLASS (32) and every change the filter makes is kept.
//
// With SNOW_TEST_PLAIN_COPIER=1 in the environment the processor reports
// no feature at all, so the filter chooses CopyRowsPlain for every copy
// (gRowCopier and gCachedRowCopier): the MMX and streaming copiers are
// inline assembly, which AddressSanitizer does not see into, so the
// sanitizer build runs its whole scenes a second time this way
// (tests/CMakeLists.txt). A test that fakes the processor itself
// replaces the hook in BeforeCreateFilter.
#ifndef SNOW_TESTS_SUPPORT_FILTER_FIXTURE_H
#define SNOW_TESTS_SUPPORT_FILTER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/alpha_codec.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "plugin/exports.h"

namespace filter_fixture {

constexpr uint32_t kNormalPriorityClass = 32;

// The platform hooks are plain function pointers, so what they serve lives
// here, one set per process, as the filter itself is.
struct FakePlatform {
  uint32_t timeMs = 0;
  uint32_t priorityClass = kNormalPriorityClass;
  std::vector<uint32_t> priorityChanges;
};
inline FakePlatform gFake;

inline uint32_t FakeTimeMs() { return gFake.timeMs; }
inline void FakePrioritySet(uint32_t priorityClass) {
  gFake.priorityChanges.push_back(priorityClass);
  gFake.priorityClass = priorityClass;
}
inline uint32_t FakePriorityGet() { return gFake.priorityClass; }

inline bool PlainCopierForced() {
  const char* value = std::getenv("SNOW_TEST_PLAIN_COPIER");
  return value != nullptr && std::string(value) == "1";
}
inline bool NoProcessorFeatures(CpuFeatureWords* out) {
  *out = CpuFeatureWords{0, 0};
  return true;
}

}  // namespace filter_fixture

class FilterFixture : public ::testing::Test {
 protected:
  explicit FilterFixture(int32_t screenWidth = 64, int32_t screenHeight = 48, uint32_t seed = 1)
      : screenWidth_(screenWidth), screenHeight_(screenHeight), seed_(seed) {}

  void SetUp() override {
    filter_fixture::gFake = filter_fixture::FakePlatform{};
    gPlatformTestHooks = PlatformTestHooks{};
    gPlatformTestHooks.timeMs = filter_fixture::FakeTimeMs;
    gPlatformTestHooks.prioritySet = filter_fixture::FakePrioritySet;
    gPlatformTestHooks.priorityGet = filter_fixture::FakePriorityGet;
    if (filter_fixture::PlainCopierForced()) gPlatformTestHooks.cpu = filter_fixture::NoProcessorFeatures;
    engine_ = std::make_unique<vengine::Engine>(screenWidth_, screenHeight_, seed_);
    engine_->SetDrawHook(&Hook_DrawDC);
    BeforeCreateFilter();
    heapBlocksBefore_ = PlatformLiveHeapBlocks();
    ASSERT_EQ(CreateFilter(engine_.get()), 0);
    filterLive_ = true;
  }

  void TearDown() override {
    if (filterLive_) DeleteFilterNow();
    CheckNothingLeft();
    gPlatformTestHooks = PlatformTestHooks{};
    filter_fixture::gFake = filter_fixture::FakePlatform{};
    engine_.reset();
  }

  // Runs between taking over the platform and CreateFilter: the place to
  // fake the processor (gPlatformTestHooks.cpu) or set up the engine.
  virtual void BeforeCreateFilter() {}

  vengine::Engine& engine() { return *engine_; }

  // One script command through FilterFunc.
  int32_t Run(const vengine::ArgList& args) { return engine_->Call(&FilterFunc, args); }

  // Loads a fully opaque width x height image into the flake image slot,
  // through the archive and LoadFlakeImage as a script would.
  // Puts a fully opaque width x height image record into the archive.
  void AddOpaqueRecord(const std::string& name, int32_t width, int32_t height) {
    const std::vector<uint8_t> alpha(static_cast<size_t>(width) * height, 255);
    const auto encoded = vengine::EncodeAlphaRecord(alpha.data(), width, height);
    ASSERT_TRUE(encoded.has_value());
    engine().Images().AddRecord(name, encoded->record);
  }

  void LoadOpaqueImage(int32_t slot, int32_t width, int32_t height) {
    const std::string name = "opaque" + std::to_string(++opaqueImages_);
    AddOpaqueRecord(name, width, height);
    ASSERT_EQ(Run(vengine::ArgList().Num(CommandLoadFlakeImage).Str(name).Num(slot)), FILTER_OK);
  }

  // Deletes the filter, checks that it left nothing behind, and starts
  // again as SetUp does: a new engine of the same size and seed, the clock
  // at 0, a new filter. For a test that plays the same script twice.
  void StartAfresh() {
    if (filterLive_) DeleteFilterNow();
    CheckNothingLeft();
    filter_fixture::gFake = filter_fixture::FakePlatform{};
    engine_ = std::make_unique<vengine::Engine>(screenWidth_, screenHeight_, seed_);
    engine_->SetDrawHook(&Hook_DrawDC);
    heapBlocksBefore_ = PlatformLiveHeapBlocks();
    ASSERT_EQ(CreateFilter(engine_.get()), 0);
    filterLive_ = true;
  }

  // DeleteFilter now rather than in TearDown; the leak checks still run.
  void DeleteFilterNow() {
    filterLive_ = false;
    EXPECT_EQ(DeleteFilter(), 0);
  }

  // The millisecond clock that the filter reads.
  void SetTimeMs(uint32_t ms) { filter_fixture::gFake.timeMs = ms; }
  void AdvanceTimeMs(uint32_t ms) { filter_fixture::gFake.timeMs += ms; }
  uint32_t TimeMs() const { return filter_fixture::gFake.timeMs; }

  // Every priority class the filter set, in order, and the one in force.
  const std::vector<uint32_t>& PriorityChanges() const { return filter_fixture::gFake.priorityChanges; }
  void ClearPriorityChanges() { filter_fixture::gFake.priorityChanges.clear(); }
  uint32_t PriorityClass() const { return filter_fixture::gFake.priorityClass; }
  // The class the filter will find in force (and save) before it raises it.
  void SetPriorityClass(uint32_t priorityClass) { filter_fixture::gFake.priorityClass = priorityClass; }

  // Off for a test that leaves something behind on purpose.
  void SkipLeakChecks() { checkLeaks_ = false; }

 private:
  void CheckNothingLeft() {
    if (!checkLeaks_ || engine_ == nullptr) return;
    EXPECT_EQ(PlatformLiveHeapBlocks(), heapBlocksBefore_) << "heap blocks left after DeleteFilter";
    EXPECT_EQ(engine_->LiveImageRecords(), 0u) << "image records never given back";
    EXPECT_EQ(engine_->FilterSurfaceIds(), 0u) << "surface ids never freed";
    EXPECT_EQ(engine_->TimerCount(), 0u) << "timers never removed";
  }

  int opaqueImages_ = 0;
  int32_t screenWidth_;
  int32_t screenHeight_;
  uint32_t seed_;
  std::unique_ptr<vengine::Engine> engine_;
  int64_t heapBlocksBefore_ = 0;
  bool filterLive_ = false;
  bool checkLeaks_ = true;
};

#endif
