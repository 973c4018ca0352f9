// Timer callbacks registered by the filter. Nothing runs on its own: the
// engine's owner fires them (a test, or the previewer's frame loop).
#ifndef SNOW_ENGINE_TIMERS_H
#define SNOW_ENGINE_TIMERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "snow/host_interface.h"

namespace vengine {

struct Timer {
  uintptr_t handle = 0;
  TimerCallback callback = nullptr;
  int32_t period = 0;
};

class TimerTable {
 public:
  // Handles start at kFirstTimerHandle and never repeat.
  static constexpr uintptr_t kFirstTimerHandle = 0x7100;

  uintptr_t Add(TimerCallback callback, int32_t period);
  bool Remove(uintptr_t handle);
  const Timer* Find(uintptr_t handle) const;
  const std::vector<Timer>& Timers() const { return timers_; }
  size_t Count() const { return timers_.size(); }

 private:
  std::vector<Timer> timers_;  // in the order they were added
  uintptr_t nextHandle_ = kFirstTimerHandle;
};

}  // namespace vengine

#endif
