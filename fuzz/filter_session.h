// One life of the filter for one fuzzer input: an emulated engine, the
// filter created on it with a fake clock and priority class, and the checks
// that every step must pass. A broken rule is a fault: the session prints
// what broke, after which event, and aborts, so libFuzzer keeps the input.
//
// After every step: the record invariants (tests/support/filter_invariants.h)
// and the priority class, which every frame, redraw and mirror copy must
// give back. At the end: DeleteFilter, then nothing may be left of what the
// filter took (heap blocks, image records, surface ids, timers).
#ifndef SNOW_FUZZ_FILTER_SESSION_H
#define SNOW_FUZZ_FILTER_SESSION_H

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "platform/platform.h"
#include "support/filter_invariants.h"

namespace fuzz {

class FilterSession {
 public:
  // cpu: the processor features the filter finds (those of this processor
  // only), which choose its row copier.
  FilterSession(int32_t screenWidth, int32_t screenHeight, uint32_t seed, CpuFeatureWords cpu);
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  vengine::Engine& engine() { return engine_; }

  // One script command through FilterFunc, then the checks.
  int32_t Command(const vengine::ArgList& args, const char* what = "FilterFunc");
  // One round of the engine's timers after the clock has moved on by ms.
  void Tick(uint32_t ms);
  // The checks after an event that the caller made itself.
  void Check(const char* what);

  // DeleteFilter and CreateFilter again on the same engine, as a host that
  // unloads and reloads the filter would; the leak checks run in between.
  void Recreate();

  // The next `after` heap allocations succeed, the one after that fails
  // (once). A negative value turns failures off.
  void FailHeapAfter(int32_t after);

  uint32_t TimeMs() const;

  // Reports a fault: what broke, after which event; then aborts.
  [[noreturn]] void Fail(const std::string& what, const std::string& broken) const;

 private:
  void DeleteAndCheckLeaks();

  vengine::Engine engine_;
  UnstampedMasks unstamped_;
  int64_t heapBlocksBefore_ = 0;
  bool live_ = false;
};

}  // namespace fuzz

#endif
