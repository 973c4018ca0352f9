#include "fuzz/filter_session.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/exports.h"
#include "plugin/filter_state.h"

namespace fuzz {

namespace {

constexpr uint32_t kNormalPriorityClass = 32;

// The platform hooks are plain function pointers; what they serve lives
// here, one set per process, as the filter itself is.
struct FakePlatform {
  uint32_t timeMs = 0;
  uint32_t priorityClass = kNormalPriorityClass;
  CpuFeatureWords cpu = {0, 0};
  int64_t heapAllocsBeforeFailure = -1;  // -1: never fail
};
FakePlatform gFake;

uint32_t FakeTime() { return gFake.timeMs; }
uint32_t FakePriorityGet() { return gFake.priorityClass; }
void FakePrioritySet(uint32_t priorityClass) { gFake.priorityClass = priorityClass; }
bool FakeCpu(CpuFeatureWords* out) {
  *out = gFake.cpu;
  return true;
}
bool FakeHeapFails(size_t) {
  if (gFake.heapAllocsBeforeFailure < 0) return false;
  if (gFake.heapAllocsBeforeFailure-- > 0) return false;
  return true;  // this one fails; the countdown is now -1, so only once
}

// SNOW_FUZZ_TRACE=1 prints every event with the calls the filter made in
// it, to see what an input does.
bool Tracing() {
  static const bool tracing = std::getenv("SNOW_FUZZ_TRACE") != nullptr;
  return tracing;
}

}  // namespace

FilterSession::FilterSession(int32_t screenWidth, int32_t screenHeight, uint32_t seed, CpuFeatureWords cpu)
    : engine_(screenWidth, screenHeight, seed) {
  gFake = FakePlatform{};
  gPlatformTestHooks = PlatformTestHooks{};
  // Only features this processor has: the filter runs their instructions.
  static const CpuFeatureWords real = PlatformProbeCpu();
  gFake.cpu = {cpu.standardEdx & real.standardEdx, cpu.extendedEdx & real.extendedEdx,
               cpu.standardEcx & real.standardEcx};
  gPlatformTestHooks.timeMs = FakeTime;
  gPlatformTestHooks.priorityGet = FakePriorityGet;
  gPlatformTestHooks.prioritySet = FakePrioritySet;
  gPlatformTestHooks.cpu = FakeCpu;
  gPlatformTestHooks.heapShouldFail = FakeHeapFails;
  engine_.SetDrawHook(&Hook_DrawDC);
  heapBlocksBefore_ = PlatformLiveHeapBlocks();
  CreateFilter(&engine_);
  live_ = true;
  Check("CreateFilter");
}

FilterSession::~FilterSession() {
  if (live_) DeleteAndCheckLeaks();
  gPlatformTestHooks = PlatformTestHooks{};
  gFake = FakePlatform{};
}

void FilterSession::Fail(const std::string& what, const std::string& broken) const {
  std::fprintf(stderr, "\n*** broken rule after %s: %s\n", what.c_str(), broken.c_str());
  std::fflush(stderr);
  std::abort();
}

void FilterSession::Check(const char* what) {
  if (Tracing()) {
    std::fprintf(stderr, "-- %s\n", what);
    for (const std::string& line : engine_.Log().Lines())
      if (line.rfind("Random", 0) != 0 && line.rfind("NextScriptArg", 0) != 0) std::fprintf(stderr, "   %s\n", line.c_str());
  }
  // The engine keeps a line for every call the filter makes; nothing here
  // reads them, and a long input would pile them up.
  engine_.Log().Clear();
  engine_.ClearPresents();
  engine_.ClearMessages();
  const std::string broken = CheckFilterInvariants(&unstamped_);
  if (!broken.empty()) Fail(what, broken);
  if (gFake.priorityClass != kNormalPriorityClass)
    Fail(what, "the priority class is " + std::to_string(gFake.priorityClass) + ", not given back");
}

int32_t FilterSession::Command(const vengine::ArgList& args, const char* what) {
  const int32_t result = engine_.Call(&FilterFunc, args);
  if (result != FILTER_OK && result != FILTER_ERROR)
    Fail(what, "FilterFunc returned " + std::to_string(result));
  if (result == FILTER_ERROR) unstamped_.NoteFailedCommand();
  Check(what);
  if (Tracing()) std::fprintf(stderr, "   result %d\n", result);
  return result;
}

void FilterSession::Tick(uint32_t ms) {
  gFake.timeMs += ms;
  for (int32_t result : engine_.FireTimers())
    if (result != TIMER_DONE) Fail("a timer call", "OnTimer returned " + std::to_string(result));
  Check("a timer call");
}

void FilterSession::FailHeapAfter(int32_t after) { gFake.heapAllocsBeforeFailure = after; }

uint32_t FilterSession::TimeMs() const { return gFake.timeMs; }

void FilterSession::DeleteAndCheckLeaks() {
  gFake.heapAllocsBeforeFailure = -1;
  live_ = false;
  if (DeleteFilter() != 0) Fail("DeleteFilter", "DeleteFilter did not return 0");
  if (PlatformLiveHeapBlocks() != heapBlocksBefore_)
    Fail("DeleteFilter", std::to_string(PlatformLiveHeapBlocks() - heapBlocksBefore_) + " heap blocks left");
  if (engine_.LiveImageRecords() != 0)
    Fail("DeleteFilter", std::to_string(engine_.LiveImageRecords()) + " image records never given back");
  if (engine_.FilterSurfaceIds() != 0)
    Fail("DeleteFilter", std::to_string(engine_.FilterSurfaceIds()) + " surface ids never freed");
  if (engine_.TimerCount() != 0) Fail("DeleteFilter", std::to_string(engine_.TimerCount()) + " timers left");
  if (gFake.priorityClass != kNormalPriorityClass) Fail("DeleteFilter", "the priority class was not given back");
}

void FilterSession::Recreate() {
  DeleteAndCheckLeaks();
  unstamped_.Forget();
  heapBlocksBefore_ = PlatformLiveHeapBlocks();
  CreateFilter(&engine_);
  live_ = true;
  Check("CreateFilter again");
}

}  // namespace fuzz
