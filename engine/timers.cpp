#include "engine/timers.h"

#include <algorithm>

namespace vengine {

uintptr_t TimerTable::Add(TimerCallback callback, int32_t period) {
  const uintptr_t handle = nextHandle_++;
  timers_.push_back(Timer{handle, callback, period});
  return handle;
}

bool TimerTable::Remove(uintptr_t handle) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [handle](const Timer& timer) { return timer.handle == handle; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

const Timer* TimerTable::Find(uintptr_t handle) const {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [handle](const Timer& timer) { return timer.handle == handle; });
  return it == timers_.end() ? nullptr : &*it;
}

}  // namespace vengine
